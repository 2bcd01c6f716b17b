// The desktop program end to end: a running instance, later launches handing
// over their arguments, the log it writes.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;
using zorvik::test::readFile;
using zorvik::test::TempDir;

// Declared here so the constructor can walk the test runner's environment entry by entry and copy
// it into the child's.
extern "C" char** environ;

// Bounded polling: the program runs in its own process and we can only watch.
template <typename Ready>
bool waitUntil(Ready ready, std::chrono::seconds limit = 30s) {
    // Polls `ready` every 20 ms until it returns true or the steady clock passes the deadline, so
    // changes to the wall clock cannot stretch or cut the limit.
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (ready())
            return true;
        std::this_thread::sleep_for(20ms);
    }
    // One last check after the deadline, so a condition that became true during the final sleep
    // still counts as met.
    return ready();
}

// One `zorvik` process on the offscreen platform with the given home; killed
// when the object goes away, whatever the test did.
class AppProcess {
  public:
    // Builds the child's environment and argv before forking, so after the fork the child only has
    // to redirect descriptors, change directory and exec.
    AppProcess(const fs::path& home, const std::vector<std::string>& args,
               const std::string& outputName)
        : output_(home / outputName) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            // Inherited ZORVIK_HOME and QT_QPA_PLATFORM entries are dropped, so the two pushed
            // below are the only ones the program sees.
            if (entry.rfind("ZORVIK_HOME=", 0) != 0 && entry.rfind("QT_QPA_PLATFORM=", 0) != 0) {
                env.push_back(entry);
            }
        }
        env.push_back("ZORVIK_HOME=" + home.string());
        env.push_back("QT_QPA_PLATFORM=offscreen");
        // The program path becomes argv[0]; the first test expects it echoed back in the log as
        // argv[0].
        std::vector<std::string> argv{ZORVIK_APP_PATH};
        argv.insert(argv.end(), args.begin(), args.end());

        // The char* arrays point into the `argv` and `env` strings. These must stay alive and
        // unchanged until execve, which holds because both live in this constructor's frame, and
        // the child continues in it.
        auto pointers = [](std::vector<std::string>& strings) {
            std::vector<char*> out;
            for (auto& s : strings)
                out.push_back(s.data());
            out.push_back(nullptr);
            return out;
        };
        auto argvPtrs = pointers(argv);
        auto envPtrs = pointers(env);
        std::string cwd = home.string();
        std::string out = output_.string();
        // In the parent, pid_ holds the child's id. If the fork fails it is -1, and the destructor
        // then skips the kill.
        pid_ = ::fork();
        if (pid_ == 0) {
            // Stdout and stderr both go to the truncated output file in the home, and stdin reads
            // /dev/null, so the program never waits on the terminal.
            int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int null = ::open("/dev/null", O_RDONLY);
            ::dup2(null, 0);
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            // The working directory is the home, which the first test expects in the
            // single-instance callback line. Exit codes 126 and 127 tell a failed chdir apart from
            // a failed exec.
            if (::chdir(cwd.c_str()) != 0)
                _exit(126);
            ::execve(argvPtrs[0], argvPtrs.data(), envPtrs.data());
            _exit(127);
        }
    }

    // Only a child that has not yet been reaped is killed and waited for. A test that stops early
    // on a failed assertion therefore leaves no running instance or zombie behind.
    ~AppProcess() {
        if (!exitCode_ && pid_ > 0) {
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }

    // The exit code once the process has ended within `limit` (-1: by a signal).
    std::optional<int> waitForExit(std::chrono::seconds limit = 30s) {
        // The result of waitUntil is ignored, because exitCode_ alone tells whether the child
        // ended in time.
        waitUntil(
            [&] {
                int status = 0;
                // WNOHANG keeps each poll from blocking. Once the child is reaped, the code is
                // cached and waitpid is not called for it again.
                if (!exitCode_ && ::waitpid(pid_, &status, WNOHANG) == pid_) {
                    // A process ended by a signal, such as the SIGKILL in the crash test, reports
                    // -1 instead of an exit status.
                    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                }
                return exitCode_.has_value();
            },
            limit);
        return exitCode_;
    }

    // Only sends the signal; the caller waits for the result with waitForExit.
    void signal(int sig) { ::kill(pid_, sig); }
    // Reads the whole file on each call, so it shows everything written so far.
    std::string output() const { return readFile(output_); }

  private:
    fs::path output_;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// Each test gets a fresh TempDir as the program's home, and the log, socket and desktop entry are
// all looked up under it.
class DesktopApp : public ::testing::Test {
  protected:
    fs::path logFile() const { return home_.path() / "logs" / "zorvik.log"; }
    std::string log() const { return readFile(logFile()); }
    bool logHas(const std::string& text) const { return log().find(text) != std::string::npos; }

    // The output file name is a parameter, so a killed first instance's output stays apart from
    // the next primary's.
    std::unique_ptr<AppProcess> startPrimary(const std::string& outputName = "primary.out") {
        auto app =
            std::make_unique<AppProcess>(home_.path(), std::vector<std::string>{}, outputName);
        return app;
    }

    // A later launch: it must hand over and end by itself, with status 0.
    void launchAgain(const std::vector<std::string>& args) {
        // Blocks until the second process ends, for at most the default 30 s. A launch that keeps
        // running means it did not hand over and exit.
        AppProcess second(home_.path(), args, "second.out");
        auto code = second.waitForExit();
        ASSERT_TRUE(code.has_value()) << "the second launch did not end";
        EXPECT_EQ(*code, 0) << second.output();
    }

    static std::size_t count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        // Each search restarts one character past the previous hit, so overlapping occurrences are
        // counted too.
        for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) {
            ++n;
        }
        return n;
    }

    TempDir home_;
};

// Waits for the window line first, so each later launch finds a running instance to hand its
// arguments to.
TEST_F(DesktopApp, SecondLaunchHandsItsLinkToTheRunningInstance) {
    auto primary = startPrimary();
    ASSERT_TRUE(waitUntil([&] { return logHas("[zorvik] main window shown"); }))
        << primary->output();

    launchAgain({"zorvik://oauth/return?x=1"});
    ASSERT_TRUE(waitUntil([&] {
        return logHas("[zorvik-core] deep link received: zorvik://oauth/return\n");
    })) << log();

    std::string text = log();
    // Two argv entries, the program path and the stripped link, along with the second launch's
    // working directory, which is the home.
    EXPECT_NE(
        text.find("[zorvik] single-instance callback: 2 argv, cwd=" + home_.path().string() + "\n"),
        std::string::npos);
    EXPECT_NE(text.find(std::string("[zorvik] single-instance argv[0]=") + ZORVIK_APP_PATH + "\n"),
              std::string::npos);
    EXPECT_NE(text.find("[zorvik] single-instance argv[1]=zorvik://oauth/return\n"),
              std::string::npos);
    EXPECT_NE(text.find("[zorvik] single-instance: emitting deep-link://new-url for "
                        "zorvik://oauth/return\n"),
              std::string::npos);
    EXPECT_EQ(text.find("x=1"), std::string::npos) << text;
    EXPECT_EQ(primary->output().find("x=1"), std::string::npos);

    // A launch without a link only brings the window forward.
    launchAgain({});
    ASSERT_TRUE(waitUntil([&] {
        return logHas(
            "[zorvik] single-instance: no zorvik:// in argv (browser confirm cancelled?)");
    })) << log();
    // A malformed link is reported, and nothing is forwarded.
    launchAgain({"zorvik://bad host/?code=SECRET"});
    ASSERT_TRUE(waitUntil([&] {
        return logHas(
            "[zorvik] single-instance: failed to parse zorvik:// URL "
            "'zorvik://bad host/': invalid domain character");
    })) << log();

    // Still one instance, one window, one link received; no token anywhere.
    text = log();
    // Each line counted exactly once shows that no later launch started a second instance or
    // window, and that only the valid link was forwarded.
    EXPECT_EQ(count(text, "[zorvik] starting "), 1u);
    EXPECT_EQ(count(text, "[zorvik] main window shown"), 1u);
    EXPECT_EQ(count(text, "[zorvik-core] deep link received"), 1u);
    EXPECT_EQ(text.find("SECRET"), std::string::npos);

    // The link scheme was registered for this program inside the test's home.
    auto entry = home_.path() / "data" / "applications" / "app.zorvik.ledger-url-handler.desktop";
    // Polled, since nothing above guarantees the entry was written before these checks.
    ASSERT_TRUE(waitUntil([&] { return fs::exists(entry); }));
    EXPECT_NE(readFile(entry).find(std::string("Exec=\"") + ZORVIK_APP_PATH + "\" %u\n"),
              std::string::npos);

    // SIGTERM must give a clean stop: status 0, the stopped line, and the instance socket removed
    // from the home.
    primary->signal(SIGTERM);
    auto code = primary->waitForExit();
    ASSERT_TRUE(code.has_value()) << "the running instance did not stop";
    EXPECT_EQ(*code, 0);
    EXPECT_TRUE(logHas("[zorvik] stopped"));
    EXPECT_FALSE(fs::exists(home_.path() / "run" / "instance.sock"));
}

// SIGKILL leaves the socket file in place, as checked below. Both runs share one log, so a second
// "main window shown" line proves the new primary started regardless.
TEST_F(DesktopApp, InstanceThatDiedLeavesNoObstacle) {
    {
        auto crashed = startPrimary("crashed.out");
        ASSERT_TRUE(waitUntil([&] { return logHas("[zorvik] main window shown"); }))
            << crashed->output();
        crashed->signal(SIGKILL);
        ASSERT_TRUE(crashed->waitForExit().has_value());
    }
    ASSERT_TRUE(fs::exists(home_.path() / "run" / "instance.sock"));

    auto primary = startPrimary();
    ASSERT_TRUE(waitUntil([&] { return count(log(), "[zorvik] main window shown") == 2; }))
        << primary->output();
    launchAgain({"zorvik://oauth/return?code=1"});
    EXPECT_TRUE(waitUntil([&] {
        return logHas("[zorvik-core] deep link received: zorvik://oauth/return\n");
    })) << log();
    primary->signal(SIGTERM);
    EXPECT_EQ(primary->waitForExit(), 0);
}

// Two instances run at once with different homes. Each writes its own log and shows its own
// window, so the single-instance check is scoped to the home.
TEST_F(DesktopApp, HomesDoNotShareAnInstance) {
    auto first = startPrimary();
    ASSERT_TRUE(waitUntil([&] { return logHas("[zorvik] main window shown"); }));

    TempDir otherHome;
    AppProcess other(otherHome.path(), {}, "other.out");
    auto otherLog = otherHome.path() / "logs" / "zorvik.log";
    EXPECT_TRUE(waitUntil([&] {
        return readFile(otherLog).find("[zorvik] main window shown") != std::string::npos;
    })) << other.output();

    // Both stop on SIGTERM with status 0. `other` is destroyed after the loop with its exit code
    // already cached, so its destructor sends no kill.
    for (auto* app : {first.get(), &other}) {
        app->signal(SIGTERM);
        EXPECT_EQ(app->waitForExit(), 0);
    }
}

}  // namespace
