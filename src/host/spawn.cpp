/*
 * Starts helper programs with posix_spawnp, passing argv and a merged environment directly.
 * startProcess builds the C arrays, moves standard input and output away from the parent's, closes
 * inherited descriptors above 2 and resets signal state; it reports failure as a negative errno.
 * spawnDetached gives the pid to a detached thread that reaps it, while spawnAndWait reaps it in
 * place, and both turn the errno into strerror text. findExecutable searches PATH on its own
 * without starting anything.
 */
#include "host/spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace zorvik::host {
namespace {

// posix_spawn needs a mutable argv/envp; the strings live as long as this object.
struct CStrings {
    std::vector<std::string> storage;
    std::vector<char*> pointers;

    // Must run only after storage is complete: the pointers point into those strings, so any later
    // change to storage could leave them dangling. The trailing null ends the array as exec
    // requires.
    void finish() {
        pointers.clear();
        for (auto& s : storage) {
            pointers.push_back(s.data());
        }
        pointers.push_back(nullptr);
    }
};

CStrings buildEnv(const SpawnOptions& options) {
    CStrings env;
    // Example: with PATH=/bin inherited and options.env holding {PATH, /opt}, the inherited entry
    // is skipped and PATH=/opt is appended after the rest. An entry with no '=' is compared by its
    // whole text.
    for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
        std::string_view entry(*e);
        auto eq = entry.find('=');
        std::string_view name = entry.substr(0, eq);
        bool replaced = false;
        for (const auto& [key, value] : options.env) {
            if (name == key) {
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            env.storage.emplace_back(entry);
        }
    }
    for (const auto& [key, value] : options.env) {
        env.storage.push_back(key + "=" + value);
    }
    env.finish();
    return env;
}

// Returns the pid, or the errno value as a negative number.
pid_t startProcess(const std::string& program, const std::vector<std::string>& args,
                   const SpawnOptions& options) {
    CStrings argv;
    // argv[0] is the program name exactly as given.
    argv.storage.push_back(program);
    argv.storage.insert(argv.storage.end(), args.begin(), args.end());
    argv.finish();
    CStrings env = buildEnv(options);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper must neither read our standard input nor write into our standard
    // output: the CLI's host console speaks JSON lines over both. Its messages go
    // to standard error, and none of our other descriptors (log file, instance
    // lock, sockets) leak into it.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // If descriptor 2 is open, the child's standard output becomes a copy of it; otherwise output
    // goes to /dev/null.
    if (fcntl(2, F_GETFD) != -1) {
        posix_spawn_file_actions_adddup2(&actions, 2, 1);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // A fresh signal mask and default dispositions: the helper must not inherit
    // whatever the GUI toolkit blocked or ignored.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    sigset_t reset;
    sigemptyset(&reset);
    for (int sig : {SIGPIPE, SIGCHLD, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2}) {
        sigaddset(&reset, sig);
    }
    posix_spawnattr_setsigdefault(&attr, &reset);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.pointers.data(),
                          env.pointers.data());
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        // Negated so that a positive pid and a failure share one return type; ENOENT, for example,
        // comes back as -ENOENT.
        return -rc;
    }
    return pid;
}

int waitFor(pid_t pid) {
    int status = 0;
    // Retries when a signal interrupts waitpid; any other error, or an exit caused by a signal,
    // yields -1.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return -1;
        }
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::optional<std::string> spawnDetached(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const SpawnOptions& options) {
    pid_t pid = startProcess(program, args, options);
    if (pid < 0) {
        return std::string(std::strerror(-pid));
    }
    // The thread holds only the pid, by value, and ends once the child has been reaped.
    std::thread([pid] { waitFor(pid); }).detach();
    return std::nullopt;
}

WaitResult spawnAndWait(const std::string& program, const std::vector<std::string>& args,
                        const SpawnOptions& options) {
    WaitResult result;
    pid_t pid = startProcess(program, args, options);
    if (pid < 0) {
        result.spawnError = std::string(std::strerror(-pid));
        return result;
    }
    result.exitCode = waitFor(pid);
    return result;
}

std::optional<std::string> findExecutable(const std::string& name) {
    if (name.empty()) {
        return std::nullopt;
    }
    if (name.find('/') != std::string::npos) {
        // A name containing a slash is not searched for; only its execute permission is checked.
        return access(name.c_str(), X_OK) == 0 ? std::optional(name) : std::nullopt;
    }
    const char* path = std::getenv("PATH");
    std::string_view dirs = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        auto colon = dirs.find(':');
        std::string_view dir = dirs.substr(0, colon);
        std::filesystem::path candidate =
            std::filesystem::path(dir.empty() ? "." : std::string(dir)) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(candidate, ec) &&
            access(candidate.c_str(), X_OK) == 0) {
            return candidate.string();
        }
        // The last component has no colon after it, so it is still tried before the loop ends.
        if (colon == std::string_view::npos) {
            break;
        }
        dirs.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

}  // namespace zorvik::host
