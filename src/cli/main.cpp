// zorvik-cli: the terminal face of the core. One program, one subcommand per area.
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/build_info.h"
#include "base/error.h"
#include "cli/cli_context.h"
#include "dataformat/backups.h"
#include "db/statistics.h"
#include "db/store.h"
#include "host/log.h"
#include "host/sql_bridge.h"
#include "io/import_batch.h"

namespace zorvik::cli {
std::vector<CommandRegistrar>& commandRegistry() {
    static std::vector<CommandRegistrar> registry;
    return registry;
}
namespace {

// The first word the command tree did not understand, with the command it followed and
// the words that would have fitted; nothing when the mistake lies elsewhere.
std::optional<std::string> unknownCommandText(CLI::App& app, int argc, char** argv) {
    CLI::App* current = &app;
    std::string path = app.get_name();
    auto findOption = [&](const std::string& name) -> const CLI::Option* {
        for (CLI::App* a = current; a != nullptr; a = a->get_parent()) {
            if (const CLI::Option* o = a->get_option_no_throw(name)) {
                return o;
            }
        }
        return nullptr;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            return std::nullopt;
        }
        if (arg.size() > 1 && arg[0] == '-') {
            if (arg.find('=') == std::string::npos) {
                const CLI::Option* o = findOption(arg);
                if (o != nullptr && o->get_items_expected_min() > 0) {
                    ++i;  // its value
                }
            }
            continue;
        }
        auto subcommands = current->get_subcommands([](CLI::App*) { return true; });
        if (subcommands.empty()) {
            return std::nullopt;  // a command's own arguments
        }
        CLI::App* next = nullptr;
        std::string names;
        for (CLI::App* sub : subcommands) {
            if (sub->get_name().empty()) {
                continue;  // an option group
            }
            if (sub->check_name(arg)) {
                next = sub;
            }
            names += (names.empty() ? "" : ", ") + sub->get_name();
        }
        if (next == nullptr) {
            return "Неизвестная команда «" + arg + "» после «" + path + "». Возможные: " + names +
                   ". Подробнее: " + path + " --help";
        }
        current = next;
        path += " " + next->get_name();
    }
    return std::nullopt;
}

// The length of the well-formed UTF-8 sequence at `i`, or 0 (overlong forms, surrogates
// and code points past U+10FFFF included).
std::size_t utf8SequenceAt(std::string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
        return 1;
    }
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xbf;  // the allowed range of the second byte
    if (c >= 0xc2 && c <= 0xdf) {
        n = 2;
    } else if (c >= 0xe0 && c <= 0xef) {
        n = 3;
        lo = c == 0xe0 ? 0xa0 : 0x80;
        hi = c == 0xed ? 0x9f : 0xbf;
    } else if (c >= 0xf0 && c <= 0xf4) {
        n = 4;
        lo = c == 0xf0 ? 0x90 : 0x80;
        hi = c == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (i + n > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xbf)) {
            return 0;
        }
    }
    return n;
}

// The argument with each byte that is not UTF-8 text written as \xNN, for the message.
std::optional<std::string> withBadBytesShown(std::string_view arg) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    bool bad = false;
    for (std::size_t i = 0; i < arg.size();) {
        if (const std::size_t n = utf8SequenceAt(arg, i)) {
            out.append(arg.substr(i, n));
            i += n;
            continue;
        }
        const auto c = static_cast<unsigned char>(arg[i++]);
        out += "\\x";
        out += kHex[c >> 4];
        out += kHex[c & 0xf];
        bad = true;
    }
    return bad ? std::optional(out) : std::nullopt;
}

// The first argument that is not UTF-8 text, named by its option or its place: every
// name, description and id the core stores and prints is text.
std::optional<std::string> invalidUtf8Text(CLI::App& app, int argc, char** argv) {
    CLI::App* current = &app;
    std::string valueOf;  // the option the next word is the value of
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        std::string option;
        if (!valueOf.empty()) {
            option = std::exchange(valueOf, {});
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "--") {
            const auto eq = arg.find('=');
            option = arg.substr(0, eq);
            if (eq == std::string::npos) {
                for (CLI::App* a = current; a != nullptr; a = a->get_parent()) {
                    const CLI::Option* o = a->get_option_no_throw(arg);
                    if (o != nullptr) {
                        if (o->get_items_expected_min() > 0) {
                            valueOf = arg;
                        }
                        break;
                    }
                }
            }
        } else {
            for (CLI::App* sub : current->get_subcommands([](CLI::App*) { return true; })) {
                if (!sub->get_name().empty() && sub->check_name(arg)) {
                    current = sub;
                    break;
                }
            }
        }
        if (auto shown = withBadBytesShown(arg)) {
            // "--name=VALUE" shows the value alone, as "--name VALUE" does.
            const auto eq = arg.find('=');
            if (!option.empty() && arg.rfind(option + "=", 0) == 0 && eq != std::string::npos) {
                shown = withBadBytesShown(arg.substr(eq + 1)).value_or(arg.substr(eq + 1));
            }
            const std::string what =
                option.empty() ? "Аргумент №" + std::to_string(i) : "Значение " + option;
            return what + " — не текст в UTF-8: «" + terminalSafe(*shown) +
                   "». Ничего не изменено.";
        }
    }
    return std::nullopt;
}

}  // namespace
}  // namespace zorvik::cli

int main(int argc, char** argv) {
    using namespace zorvik;
    // "--home=" names an empty folder as "--home ''" does; the parser would otherwise take
    // the next word for the folder.
    std::vector<std::string> words(argv, argv + argc);
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "--home=") {
            words[i] = "--home";
            words.insert(words.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::string());
        }
    }
    std::vector<char*> wordPointers;
    for (auto& w : words) {
        wordPointers.push_back(w.data());
    }
    argc = static_cast<int>(wordPointers.size());
    argv = wordPointers.data();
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
    if (auto text = cli::invalidUtf8Text(app, argc, argv)) {
        std::cerr << *text << '\n';
        return 2;  // a usage error: nothing ran
    }
    // An import backs the book up first and a rollback only after a backup (each as its
    // setting says); both bring the planner's statistics up to date afterwards.
    io::setImportHooks(
        {.backup =
             [&ctx](const db::Db& db, const std::string& bookId, std::string_view kind) {
                 const auto& store = ctx.openedStore();
                 dataformat::backupBefore(
                     db, dataformat::BackupStore::underLocalData(ctx.dirs.localData),
                     store ? store->deviceId() : std::string(), bookId,
                     kind == "import" ? dataformat::BackupTrigger::BeforeImport
                                      : dataformat::BackupTrigger::BeforeImportRollback);
             },
         .afterWrite = [](const db::Db& db) { db::refreshStatistics(db); }});
    try {
        app.parse(argc, argv);
        // Writes made by this command count towards the every-N-operations backup like
        // those of the desktop program.
        if (const auto& store = ctx.openedStore(); store && ctx.exitCode == 0) {
            try {
                dataformat::backupAfterEdits(
                    store->db(), dataformat::BackupStore::underLocalData(ctx.dirs.localData),
                    store->deviceId());
            } catch (const std::exception& e) {
                std::cerr << cli::terminalSafe(std::string("Автобэкап не создан: ") + e.what())
                          << '\n';
            }
        }
    } catch (const CLI::Success& e) {
        return app.exit(e);  // --help, --version
    } catch (const CLI::ParseError& e) {
        if (auto text = cli::unknownCommandText(app, argc, argv)) {
            std::cerr << cli::terminalSafe(*text) << '\n';
        } else {
            app.exit(e);
        }
        return 2;  // a usage error, told apart from a failed command (1)
    } catch (const host::SqlBusyError&) {
        std::cerr << "База данных занята: другой процесс zorvik сейчас записывает в неё. "
                     "Ничего не изменено — повторите команду чуть позже.\n";
        return 1;
    } catch (const Error& e) {
        std::cerr << cli::terminalSafe(e.what()) << '\n';
        return 1;
    } catch (const std::exception& e) {
        std::cerr << cli::terminalSafe(e.what()) << '\n';
        return 1;
    }
    return ctx.exitCode;
}
