/*
 * Tests the callback that runs when a second launch hands its arguments to the running instance.
 * runCallback installs hooks that count focus requests and record emitted events, runs the
 * callback against a fresh log, and reads the log file back. The tests check four things. Every
 * argv entry is logged with URL queries and fragments cut off. Only the first argument starting
 * exactly with the scheme prefix is parsed, normalised and emitted in full. Throwing hooks never
 * escape the callback. redactArgument is checked on its own at the end.
 */
#include "host/single_instance.h"

#include <gtest/gtest.h>

#include "host/log.h"
#include "support/test_support.h"

namespace zorvik::host {
namespace {
using test::TempDir;

// Runs the callback with a fresh log and records what reached the hooks.
struct CallbackRun {
    // Whole text of the log file written during this one run, read after the log is flushed.
    std::string log;
    // Number of calls to the focus hook; it stays 0 when withWindow is false and no hook is
    // installed.
    int focused = 0;
    // Event name and payload of each successful emit, in call order; an emit that throws records
    // nothing.
    std::vector<std::pair<std::string, Json>> emitted;
};

// Each call gets its own temporary directory and starts logging there, so the log read back holds
// only this run's lines. withWindow false leaves focusMainWindow unset, as when there is no main
// window. emitFails makes emit throw before recording. The focus hook always throws, so every test
// also shows that a refused focus is absorbed.
CallbackRun runCallback(const std::vector<std::string>& argv, bool withWindow = true,
                        bool emitFails = false) {
    TempDir dir;
    initLogging(dir.path(), false);
    CallbackRun run;
    SingleInstanceHooks hooks;
    if (withWindow) {
        hooks.focusMainWindow = [&] {
            // Count first, so a test can tell the hook was reached even though it then fails.
            ++run.focused;
            throw std::runtime_error("window manager said no");
        };
    }
    hooks.emit = [&](const std::string& event, Json payload) {
        if (emitFails)
            throw std::runtime_error("event bus is shut down");
        run.emitted.emplace_back(event, std::move(payload));
    };
    // The second argument is the working directory of the new launch; it reappears as cwd= in the
    // first log line.
    runSingleInstanceCallback(argv, "/home/anna/Downloads", hooks);
    // Flush before reading so buffered lines are in the file when it is read.
    flushLog();
    run.log = test::readFile(dir.path() / kLogFileName);
    return run;
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The log lines stop at the path, while the emitted payload keeps the query and fragment: a
// one-element JSON array holding the link as given.
TEST(SingleInstance, LogsTheHandOverAndForwardsTheLinkWithoutLoggingItsQuery) {
    CallbackRun run =
        runCallback({"/usr/bin/zorvik", "zorvik://oauth/return?code=SECRET&state=S2#frag"});
    EXPECT_TRUE(
        contains(run.log, "[zorvik] single-instance callback: 2 argv, cwd=/home/anna/Downloads"));
    EXPECT_TRUE(contains(run.log, "[zorvik] single-instance argv[0]=/usr/bin/zorvik"));
    // The trailing newline anchors the match: a logged line that still held ?code or #frag would
    // not match here.
    EXPECT_TRUE(contains(run.log, "[zorvik] single-instance argv[1]=zorvik://oauth/return\n"));
    EXPECT_TRUE(contains(
        run.log,
        "[zorvik] single-instance: emitting deep-link://new-url for zorvik://oauth/return\n"));
    EXPECT_FALSE(contains(run.log, "SECRET"));
    EXPECT_FALSE(contains(run.log, "frag"));
    // The application layer gets the whole link: it needs the code.
    ASSERT_EQ(run.emitted.size(), 1u);
    EXPECT_EQ(run.emitted[0].first, "deep-link://new-url");
    EXPECT_EQ(run.emitted[0].second,
              Json::array({"zorvik://oauth/return?code=SECRET&state=S2#frag"}));
    // A refused focus request changes nothing.
    EXPECT_EQ(run.focused, 1);
}

// name labels the trace output. forwarded is the exact payload text expected, or nullopt when
// nothing may be emitted. logLine is a substring the log must contain.
struct LinkCase {
    const char* name;
    std::vector<std::string> argv;
    std::optional<std::string> forwarded;
    const char* logLine;
};

// The prefix is matched case-sensitively and in full, so an upper-case scheme, or an argument
// shorter than the prefix, is passed over. Only the first match is used, even after an unrelated
// flag. argv[0] is scanned too, as the normalised case shows. When the first link fails to parse,
// the scan stops and a valid link after it is ignored.
TEST(SingleInstance, PicksOnlyTheFirstExactLink) {
    const LinkCase cases[] = {
        {"no arguments",
         {"zorvik"},
         std::nullopt,
         "[zorvik] single-instance: no zorvik:// in argv (browser confirm cancelled?)"},
        {"upper-case scheme",
         {"zorvik", "ZORVIK://oauth/return?code=1"},
         std::nullopt,
         "no zorvik:// in argv"},
        {"shorter than the prefix",
         {"zorvik", "zorvik:/", "zorvik:"},
         std::nullopt,
         "no zorvik:// in argv"},
        {"two links",
         {"zorvik", "--flag", "zorvik://oauth/return?code=A", "zorvik://second"},
         "zorvik://oauth/return?code=A",
         "emitting deep-link://new-url for zorvik://oauth/return\n"},
        {"exactly the prefix",
         {"zorvik", "zorvik://"},
         "zorvik://",
         "emitting deep-link://new-url for zorvik://\n"},
        {"normalised on the way",
         {"zorvik://OAuth/./return"},
         "zorvik://OAuth/return",
         "emitting deep-link://new-url for zorvik://OAuth/return\n"},
        {"malformed first link stops the scan",
         {"zorvik", "zorvik://o auth/return?code=SECRET", "zorvik://oauth/return"},
         std::nullopt,
         "[zorvik] single-instance: failed to parse zorvik:// URL 'zorvik://o auth/return': "
         "invalid domain character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CallbackRun run = runCallback(c.argv);
        // Streaming run.log prints the whole log when the expected line is missing.
        EXPECT_TRUE(contains(run.log, c.logLine)) << run.log;
        // No case may leak the query, not even the parse-error line, which quotes the URL only up
        // to its path.
        EXPECT_FALSE(contains(run.log, "SECRET"));
        // Every case asks for focus exactly once, whether or not a link was found.
        EXPECT_EQ(run.focused, 1);
        if (c.forwarded) {
            ASSERT_EQ(run.emitted.size(), 1u);
            EXPECT_EQ(run.emitted[0].second, Json::array({*c.forwarded}));
        } else {
            EXPECT_TRUE(run.emitted.empty());
            // Checking the log as well ensures a case that emits nothing doesn't log an emit
            // either.
            EXPECT_FALSE(contains(run.log, "emitting"));
        }
    }
}

// With emitFails the emit hook throws. The callback logs the exception text under a warning prefix
// instead of letting it propagate.
TEST(SingleInstance, FailedEmitIsAWarning) {
    CallbackRun run = runCallback({"zorvik", "zorvik://oauth/return?code=1"}, true, true);
    EXPECT_TRUE(contains(run.log,
                         "[warning] [zorvik] single-instance: failed to emit deep-link "
                         "event: event bus is shut down"))
        << run.log;
}

// Without a focus hook the link is still emitted and no focus is counted.
TEST(SingleInstance, WorksWithoutAWindow) {
    CallbackRun run = runCallback({"zorvik", "zorvik://oauth/return"}, false);
    EXPECT_EQ(run.focused, 0);
    EXPECT_EQ(run.emitted.size(), 1u);
}

// redactArgument cuts the query and fragment from anything with a scheme, in any case and even
// without //. It also works on a URL inside a larger argument, where the text after a space is
// kept. A path containing ? but no scheme, and a plain flag, pass through unchanged.
TEST(SingleInstance, ArgumentsThatLookLikeUrlsAreRedacted) {
    EXPECT_EQ(redactArgument("zorvik:oauth/return?code=1"), "zorvik:oauth/return");
    EXPECT_EQ(redactArgument("ZORVIK://x#t"), "ZORVIK://x");
    EXPECT_EQ(redactArgument("--open=https://e.example/?token=1 now"),
              "--open=https://e.example/ now");
    EXPECT_EQ(redactArgument("/home/anna/what?.txt"), "/home/anna/what?.txt");
    EXPECT_EQ(redactArgument("--home"), "--home");
}

}  // namespace
}  // namespace zorvik::host
