// What every zorvik-cli command shares: global options and the opened core.
#pragma once

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "host/app_dirs.h"

namespace zorvik::db {
class Store;
}

namespace zorvik::cli {

struct CliContext {
    std::optional<std::filesystem::path> home;  // --home DIR
    bool json = false;                          // --json
    std::optional<std::string> book;            // --book ID

    // Resolved once the options are parsed.
    host::AppDirs dirs;
    int exitCode = 0;

    // The installation's store, opened (created and migrated) on first use.
    std::shared_ptr<db::Store> store();
    // The store when a command opened it, else null (nothing is opened by asking).
    const std::shared_ptr<db::Store>& openedStore() const { return store_; }

    // Prints a result: `json` as one JSON line under --json (control characters escaped
    // as JSON escapes them), else `human`, one line each, through terminalSafe.
    void print(const Json& json, const std::vector<std::string>& human) const;

  private:
    std::shared_ptr<db::Store> store_;
};

// `text` with every control character shown as an escape ("\e", "\n", "\r", "\t",
// "\x7f", "\u009b", and the bidirectional controls as "\u202e"), so that a stored name
// can neither drive the terminal, nor reorder the rest of its line, nor break the
// one-record-per-line output.
std::string terminalSafe(std::string_view text);

// Each command group adds its subcommands; the callbacks set ctx.exitCode.
using CommandRegistrar = std::function<void(CLI::App&, CliContext&)>;
std::vector<CommandRegistrar>& commandRegistry();

// Registers a group at static-initialisation time: `ZORVIK_CLI_COMMANDS(addDbCommands);`
struct CommandRegistration {
    explicit CommandRegistration(CommandRegistrar r) { commandRegistry().push_back(std::move(r)); }
};
#define ZORVIK_CLI_COMMANDS(fn)                                         \
    static const ::zorvik::cli::CommandRegistration fn##_registration { \
        fn                                                              \
    }

}  // namespace zorvik::cli
