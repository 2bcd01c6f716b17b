// Starting helper programs (URL handler, file manager, xdg-mime) as separate
// processes: argv handed over as-is, never through a shell.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zorvik::host {

struct SpawnOptions {
    // Variables set (or replaced) in the child's environment on top of ours.
    std::vector<std::pair<std::string, std::string>> env;
};

// Starts `program` (looked up in PATH unless it contains a slash) with `args`
// and returns without waiting; a background thread reaps the child so no zombie
// is left. Returns the error text (strerror) when the program cannot be started.
std::optional<std::string> spawnDetached(const std::string& program,
                                         const std::vector<std::string>& args,
                                         const SpawnOptions& options = {});

struct WaitResult {
    std::optional<std::string> spawnError;  // set when the program did not start
    int exitCode = -1;                      // -1 when killed by a signal
};

// Starts `program` and waits for it to end.
WaitResult spawnAndWait(const std::string& program, const std::vector<std::string>& args,
                        const SpawnOptions& options = {});

// The first executable `name` in PATH (or `name` itself when it holds a slash
// and is executable).
std::optional<std::string> findExecutable(const std::string& name);

}  // namespace zorvik::host
