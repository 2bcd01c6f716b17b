// zorvik-cli: the terminal face of the core. One program, one subcommand per area.
#include <iostream>

#include "base/build_info.h"
#include "base/error.h"
#include "cli/cli_context.h"
#include "host/log.h"

namespace zorvik::cli {
std::vector<CommandRegistrar>& commandRegistry() {
    static std::vector<CommandRegistrar> registry;
    return registry;
}
}  // namespace zorvik::cli

int main(int argc, char** argv) {
    using namespace zorvik;
    cli::CliContext ctx;
    CLI::App app{"zorvik-cli — the zorvik ledger from the terminal", "zorvik-cli"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("zorvik-cli ") + build::kVersion);
    app.add_option("--home", ctx.home, "Root folder for all of zorvik's data (as ZORVIK_HOME)");
    app.add_flag("--json", ctx.json, "Print results as JSON");
    app.add_option("--book", ctx.book, "Book id (default: the current book)");
    app.parse_complete_callback([&] {
        ctx.dirs = host::resolveAppDirs(ctx.home);
        host::setProcessAppDirs(ctx.dirs);
        try {
            host::initLogging(ctx.dirs.log, false);
        } catch (const std::exception&) {
            // A read-only log folder must not stop the tool.
        }
    });
    for (auto& registrar : cli::commandRegistry()) {
        registrar(app, ctx);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        app.exit(e);
        return 2;  // a usage error, told apart from a failed command (1)
    } catch (const Error& e) {
        std::cerr << e.what() << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        return 1;
    }
    return ctx.exitCode;
}
