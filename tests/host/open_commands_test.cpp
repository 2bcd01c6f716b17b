/*
 * Tests the host commands that hand URLs and paths to an external opener: openExternalUrl,
 * openPath and openLogsFolder. The fixture points ZORVIK_OPENER at a recorder script, so a test
 * can read the exact arguments the started handler received. handlerArgs waits for the record
 * because the handler runs as a separate process. Refusals and spawn failures surface as
 * HostCommandError, which errorOf turns into text.
 */
#include "host/open_commands.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>

#include "host/app_dirs.h"
#include "host/host_test_util.h"

namespace zorvik::host {
namespace {
namespace fs = std::filesystem;
using test::ScopedEnv;
using test::TempDir;

class OpenCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        record_ = dir_.path() / "argv.out";
        // The ScopedEnv is built in SetUp once record_ is known, and its destructor restores
        // ZORVIK_OPENER after each test.
        opener_.emplace("ZORVIK_OPENER", test::writeRecorder(dir_.path(), record_).string());
    }

    // The arguments the stand-in handler received.
    std::vector<std::string> handlerArgs() {
        // The recorder renames its .part file only when it has finished, so once the record exists
        // every argument is in it.
        EXPECT_TRUE(test::waitUntil([&] { return fs::exists(record_); }))
            << "the handler was not started";
        return test::splitNul(test::readFile(record_));
    }

    std::string errorOf(const std::function<void()>& command) {
        try {
            command();
        } catch (const HostCommandError& e) {
            return e.what();
        }
        return "(no error)";
    }

    TempDir dir_;
    fs::path record_;
    std::optional<ScopedEnv> opener_;
};

TEST_F(OpenCommands, UrlReachesTheHandlerAsOneUnalteredArgument) {
    // The URL mixes &, =, ;, %20 and a fragment. The handler must receive it byte for byte as one
    // argument.
    const std::string url = "https://pay.example.com/form?sum=1500&to=a=b&note=x%20y;z#part";
    openExternalUrl(url);
    EXPECT_EQ(handlerArgs(), std::vector<std::string>{url});
}

TEST_F(OpenCommands, RefusedLinksNameTheReason) {
    struct Case {
        const char* url;
        const char* error;
    } cases[] = {
        {"mailto:someone@example.org", "scheme `mailto` is not allowed"},
        {"zorvik://oauth/return", "scheme `zorvik` is not allowed"},
        {"file:///etc/passwd", "scheme `file` is not allowed"},
        {"javascript:alert(1)", "scheme `javascript` is not allowed"},
        {"not a url", "invalid url: relative URL without a base"},
        {"", "invalid url: relative URL without a base"},
        {"https://example.com:70000/", "invalid url: invalid port number"},
    };
    // Each URL fails on its scheme or on a parse error before any process is started.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(errorOf([&] { openExternalUrl(c.url); }), c.error);
    }
    // None of them started the handler; a valid link afterwards is the first to.
    openExternalUrl("http://example.com/");
    // The record holds only this URL, so none of the refused links reached the handler.
    EXPECT_EQ(handlerArgs(), std::vector<std::string>{"http://example.com/"});
}

TEST_F(OpenCommands, MissingHandlerIsASpawnFailure) {
    ScopedEnv missing("ZORVIK_OPENER", (dir_.path() / "no-such-opener").string());
    // The start and explorer prefixes name the spawn step in the message, followed by the errno
    // text.
    EXPECT_EQ(errorOf([] { openExternalUrl("https://example.com/"); }),
              "start spawn failed: No such file or directory");
    EXPECT_EQ(errorOf([&] { openPath(dir_.path().string()); }),
              "explorer spawn failed: No such file or directory");
}

TEST_F(OpenCommands, OpenPathNeedsAnExistingPath) {
    auto missing = (dir_.path() / "exports" / "zorvik_export.xlsx").string();
    EXPECT_EQ(errorOf([&] { openPath(missing); }), "path does not exist: " + missing);
    // An empty path gives the same message with nothing after the colon.
    EXPECT_EQ(errorOf([] { openPath(""); }), "path does not exist: ");
}

TEST_F(OpenCommands, OpenPathHandsOverAnAbsolutePath) {
    // A file whose name reads like an option must still arrive as a path.
    auto file = dir_.path() / "--help";
    std::ofstream(file) << "x";
    auto previous = fs::current_path();
    // Changing into the folder makes the relative "--help" resolve to the file. The handler must
    // get the absolute path, so it cannot be read as an option.
    fs::current_path(dir_.path());
    openPath("--help");
    fs::current_path(previous);
    EXPECT_EQ(handlerArgs(), std::vector<std::string>{file.string()});
}

TEST_F(OpenCommands, LogsFolderIsCreatedAndOpened) {
    auto dirs = resolveAppDirs(dir_.path() / "home");
    // openLogsFolder takes its folders from this process-wide setting, not from an argument.
    setProcessAppDirs(dirs);
    ASSERT_FALSE(fs::exists(dirs.log));
    openLogsFolder();
    EXPECT_TRUE(fs::is_directory(dirs.log));
    EXPECT_EQ(handlerArgs(), std::vector<std::string>{dirs.log.string()});
}

TEST_F(OpenCommands, LogsFolderThatCannotBeCreated) {
    auto dirs = resolveAppDirs(dir_.path() / "home");
    setProcessAppDirs(dirs);
    fs::create_directories(dirs.log.parent_path());
    // A file in place of the log folder makes folder creation fail.
    std::ofstream(dirs.log) << "a file where the folder belongs";
    std::string error = errorOf([] { openLogsFolder(); });
    EXPECT_EQ(error.rfind("failed to create log dir: ", 0), 0u) << error;
}

// The handler is never waited for, yet no zombie process stays behind.
TEST_F(OpenCommands, StartedHandlersAreReaped) {
    openExternalUrl("https://example.com/");
    handlerArgs();
    auto zombieChildren = [] {
        int count = 0;
        DIR* proc = opendir("/proc");
        // Scans each /proc entry's stat line; entries that are not processes fail to open and are
        // skipped.
        while (dirent* e = readdir(proc)) {
            std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
            std::string line;
            if (!std::getline(stat, line))
                continue;
            // The command name in parentheses may contain spaces or ')', so parsing starts after
            // the last ')', where the state and the parent pid follow.
            auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            char state = 0;
            int ppid = 0;
            if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &ppid) == 2 &&
                ppid == ::getpid() && state == 'Z') {
                ++count;
            }
        }
        closedir(proc);
        return count;
    };
    // Polls because the handler may still be exiting when its record appears.
    EXPECT_TRUE(test::waitUntil([&] { return zombieChildren() == 0; }));
}

}  // namespace
}  // namespace zorvik::host
