// `zorvik-cli import …`: bring operations in from a bank statement, a spreadsheet or
// another finance application's export — detect the source, preview what would be
// written, apply it as one batch, list the batches and roll one back.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_book.h"
#include "cli/cli_context.h"
#include "cli/datetime_arg.h"
#include "db/store.h"
#include "io/category_suggestions.h"
#include "io/import_batch.h"
#include "io/import_mapping.h"
#include "io/import_table.h"
#include "io/source_parsers.h"
#include "io/universal_import.h"
#include "ledger/account.h"
#include "ledger/money.h"
#include "ledger/search_text.h"

namespace zorvik::cli {
namespace {

// Raised for bad command-line input: an ambiguous or unknown account, a malformed --map, or
// mapping problems.
ZORVIK_DEFINE_ERROR(ImportArgError, Error);

struct ImportArgs {
    std::string file;
    std::optional<std::string> source;
    // Each entry is one COLUMN=ROLE from a repeated --map option.
    std::vector<std::string> maps;
    std::optional<std::string> account;
    bool suggest = false;  // apply: rows without a category take the suggested one
};

// Both separators are accepted, so "C:\\in\\a.csv" and "/in/a.csv" both give "a.csv". A path with
// no separator is returned whole.
std::string baseName(const std::string& path) {
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The argument is tried first as an account id, then as a case-insensitive account name within the
// book. Two accounts with that name are an error, and so is no match.
std::optional<ledger::Account> findAccountArg(CliContext& ctx, const std::string& bookId,
                                              const std::string& arg) {
    const db::Db& db = ctx.store()->db();
    // An id belonging to another book is not used; it falls through to the name lookup.
    if (auto a = ledger::getAccount(db, arg); a && a->bookId == bookId) {
        return a;
    }
    std::optional<ledger::Account> match;
    for (auto& a : ledger::listAccounts(db, bookId)) {
        if (ledger::lowerCaseText(a.name) == ledger::lowerCaseText(arg)) {
            if (match) {
                throw ImportArgError("Несколько счетов называются «" + arg +
                                     "» — укажите id счёта.");
            }
            match = std::move(a);
        }
    }
    if (!match) {
        throw ImportArgError("Счёт не найден: " + arg);
    }
    return match;
}

void applyMapArgs(io::ColumnMapping& mapping, const std::vector<std::string>& headers,
                  const std::vector<std::string>& maps) {
    for (const auto& m : maps) {
        // Splitting at the last '=' lets a header contain '=': "a=b=ROLE" gives column "a=b".
        const auto eq = m.rfind('=');
        if (eq == std::string::npos) {
            throw ImportArgError("--map ждёт КОЛОНКА=РОЛЬ: " + m);
        }
        const std::string column = m.substr(0, eq);
        const std::string role = m.substr(eq + 1);
        // An unknown role fails with the full list of role keys joined by ", ".
        if (!io::isColumnRole(role)) {
            std::string roles;
            for (const auto& r : io::columnRoles()) {
                roles += (roles.empty() ? "" : ", ") + std::string(r.key);
            }
            throw ImportArgError("Неизвестная роль «" + role + "». Возможные: " + roles);
        }
        std::optional<std::size_t> index;
        // A digits-only column is a 1-based number: with 5 headers "3" gives index 2. "0" or "9"
        // is out of range and falls through to header-name matching.
        if (!column.empty() && column.find_first_not_of("0123456789") == std::string::npos) {
            const std::size_t n = std::stoul(column);
            if (n >= 1 && n <= headers.size()) {
                index = n - 1;
            }
        }
        // The loop stops at the first header equal, case-insensitively, to the trimmed argument;
        // the headers themselves are not trimmed.
        for (std::size_t i = 0; !index && i < headers.size(); ++i) {
            if (ledger::lowerCaseText(headers[i]) ==
                ledger::lowerCaseText(ledger::trimText(column))) {
                index = i;
            }
        }
        if (!index) {
            throw ImportArgError("Колонка не найдена: " + column);
        }
        // The ignore role removes the column from the mapping, which also undoes what autoMapping
        // chose. A later --map for the same column overwrites an earlier one.
        if (role == io::kRoleIgnore) {
            mapping.erase(*index);
        } else {
            mapping[*index] = role;
        }
    }
}

// Progress on stderr, only for a person watching a terminal.
io::ProgressFn terminalProgress() {
    // When stderr is not a terminal an empty function is returned, and every caller checks it
    // before calling, so piped runs print no progress.
    if (!isatty(STDERR_FILENO)) {
        return {};
    }
    return [](const io::ImportProgress& p) {
        // "\r" returns to the start of the line and the ANSI erase sequence clears what a longer
        // earlier stage left, so stages overwrite one line. A newline is added only after
        // "Готово".
        std::cerr << "\r" << p.stage;
        if (p.total > 0) {
            std::cerr << ": " << p.done << " из " << p.total;
        }
        std::cerr << "\x1b[K" << (p.stage == "Готово" ? "\n" : "") << std::flush;
    };
}

// Everything preview and apply need from one preparation: the plan, how the file was read, and the
// parser's warnings.
struct Prepared {
    io::ImportPlan plan;
    bool parser = false;
    std::string label;   // the parser's label, or the format ("CSV", "Excel", "JSON")
    std::string format;  // "CSV · ;", "Excel · «Лист1»", or the parser's label
    std::optional<std::string> defaultAccountName;
    std::vector<std::string> warnings;
};

Prepared prepare(CliContext& ctx, const ImportArgs& args) {
    auto store = ctx.store();
    const db::Db& db = store->db();
    const std::string bookId = resolveBookId(ctx);
    const std::string fileName = baseName(args.file);
    const auto progress = terminalProgress();
    if (progress) {
        progress({"Анализ файла", 0, 0});
    }
    // The first progress stage is shown before the file is read, since reading and detection can
    // take time.
    const std::string bytes = io::readImportFile(args.file);

    std::optional<ledger::Account> defaultAccount;
    if (args.account) {
        defaultAccount = findAccountArg(ctx, bookId, *args.account);
    }
    const auto accounts = ledger::listAccounts(db, bookId);
    // Currency comes from --account if given, else the book's first account, else "RUB". It feeds
    // both the parser hints and the plan options.
    std::string currency = "RUB";
    if (defaultAccount) {
        currency = defaultAccount->currency;
    } else if (!accounts.empty()) {
        currency = accounts.front().currency;
    }

    std::string source = args.source.value_or("");
    if (source.empty()) {
        const auto best = io::detectBestSource(fileName, io::detectionHead(bytes));
        // An explicit --source skips detection. A detected source is used only when its confidence
        // exceeds kPresetConfidence; otherwise the file goes down the generic table path.
        source = best && best->confidence > io::kPresetConfidence ? best->source : "generic";
    }
    Prepared out;
    // The parser path returns early. --map is not used there, and --account affects only the
    // currency, since planParserImport receives no default account.
    if (source != "generic") {
        const io::SourceParser* parser = io::findParser(source);
        if (parser == nullptr) {
            throw ImportArgError("Неизвестный источник «" + source + "»");
        }
        const io::ParserResult result = parser->parse(bytes, fileName, io::ParserHints{currency});
        out.parser = true;
        out.label = result.sourceLabel;
        out.format = result.sourceLabel;
        out.warnings = result.warnings;
        out.plan = io::planParserImport(db, store->ctx(), bookId, result, fileName);
        return out;
    }

    io::ReadTable read = io::readImportTable(bytes, fileName);
    // Columns are mapped from the headers first, and --map then overrides that per column.
    io::ColumnMapping mapping = io::autoMapping(read.table.headers);
    applyMapArgs(mapping, read.table.headers, args.maps);
    bool hasAccountColumn = false;
    for (const auto& [i, role] : mapping) {
        hasAccountColumn = hasAccountColumn || role == io::kRoleAccount;
    }
    // As the wizard does, the book's first account is the default when the file names none.
    if (!defaultAccount && !hasAccountColumn && !accounts.empty()) {
        defaultAccount = accounts.front();
    }
    // All mapping problems are joined with spaces into one error, so nothing is planned while any
    // remains.
    const auto problems = io::mappingWarnings(mapping, defaultAccount.has_value());
    if (!problems.empty()) {
        std::string text;
        for (const auto& p : problems) {
            text += (text.empty() ? "" : " ") + p;
        }
        throw ImportArgError(text);
    }
    const auto preview = io::previewRows(read.table, mapping);
    io::PlanOptions options;
    options.bookId = bookId;
    options.source = io::tableKindSource(read.kind);
    options.fileName = fileName;
    options.currency = currency;
    options.transferCategory = true;
    out.label = io::tableKindFormat(read.kind);
    // The table's own source label wins. Otherwise CSV gets its delimiter appended, with a tab
    // shown as "TAB", e.g. "CSV · ;". Other kinds get just the format.
    out.format = read.table.sourceLabel.value_or(
        out.label + (read.kind == io::TableKind::Csv
                         ? " · " + (read.table.delimiter == "\t" ? "TAB" : read.table.delimiter)
                         : ""));
    if (defaultAccount) {
        out.defaultAccountName = defaultAccount->name;
    }
    // The default account's id goes to every row; its name is kept separately for display only.
    out.plan =
        io::planImport(db, store->ctx(), options,
                       io::universalImportRows(
                           preview, defaultAccount ? std::optional<std::string>(defaultAccount->id)
                                                   : std::nullopt));
    return out;
}

// Joins path parts with " / ": {"A","B"} gives "A / B", and an empty path gives "".
std::string pathText(const std::vector<std::string>& path) {
    std::string out;
    for (const auto& p : path) {
        out += (out.empty() ? "" : " / ") + p;
    }
    return out;
}

// A row's own account name wins, then the default account's name, then an empty string.
std::string accountText(const io::AccountRef& ref, const std::optional<std::string>& fallback) {
    if (!ref.name.empty()) {
        return ref.name;
    }
    return fallback.value_or("");
}

Json suggestionJson(const std::optional<io::CategorySuggestion>& s) {
    if (!s) {
        return nullptr;
    }
    Json j = Json::object();
    j["categoryId"] = s->categoryId;
    j["category"] = s->categoryName;
    j["basis"] = s->basis == io::SuggestionBasis::Counterparty ? "counterparty" : "description";
    j["count"] = s->count;
    j["text"] = io::categorySuggestionText(*s);
    return j;
}

// Every key is set to null first, so each JSON row carries the same keys whatever the row holds.
Json rowJson(const io::ImportRow& row, std::size_t index,
             const std::optional<std::string>& defaultAccount,
             const std::optional<io::CategorySuggestion>& suggestion) {
    Json j = Json::object();
    j["index"] = index;
    j["raw"] = row.raw;
    j["date"] = nullptr;
    j["amountMinor"] = nullptr;
    j["description"] = nullptr;
    j["category"] = nullptr;
    j["counterparty"] = nullptr;
    j["account"] = nullptr;
    j["accountTarget"] = nullptr;
    j["isTransfer"] = row.transfer.has_value();
    j["error"] = row.error ? Json(*row.error) : Json(nullptr);
    j["suggestion"] = suggestionJson(suggestion);
    if (row.tx) {
        const auto& tx = *row.tx;
        j["date"] = tx.occurredAt;
        // Amounts are signed for display: an expense of 1500 shows as -1500, while income keeps
        // its sign.
        j["amountMinor"] = tx.kind == "expense" ? -tx.amountMinor : tx.amountMinor;
        j["description"] = tx.description ? Json(*tx.description) : Json(nullptr);
        if (!tx.categoryPath.empty()) {
            j["category"] = pathText(tx.categoryPath);
        }
        if (!tx.counterpartyPath.empty()) {
            j["counterparty"] = pathText(tx.counterpartyPath);
        }
        j["account"] = accountText(tx.account, defaultAccount);
    } else if (row.transfer) {
        const auto& t = *row.transfer;
        j["date"] = t.occurredAt;
        // A transfer shows its outgoing amount as negative, and its target account's name has no
        // fallback.
        j["amountMinor"] = -t.amountFromMinor;
        j["description"] = t.description ? Json(*t.description) : Json(nullptr);
        j["account"] = accountText(t.from, defaultAccount);
        j["accountTarget"] = t.to.name;
        if (!t.counterpartyPath.empty()) {
            j["counterparty"] = pathText(t.counterpartyPath);
        }
    }
    return j;
}

// The marker reads error, then transfer, then ordinary. Indexes print 1-based, so row 0 shows as
// "1.".
std::string rowLine(const Json& j) {
    std::string line;
    if (!j["error"].is_null()) {
        line = "⚠ ";
    } else if (j["isTransfer"].get<bool>()) {
        line = "↔ ";
    } else {
        line = "✓ ";
    }
    line += std::to_string(j["index"].get<std::size_t>() + 1) + ". ";
    if (!j["error"].is_null()) {
        // An error row shows only the error and the raw source text, because its other fields are
        // null.
        return line + j["error"].get<std::string>() + "  [" + j["raw"].get<std::string>() + "]";
    }
    line += formatDateTimeLocal(j["date"].get<std::int64_t>()) + "  " +
            ledger::toDecimalString(j["amountMinor"].get<std::int64_t>()) + "  " +
            j["account"].get<std::string>();
    if (!j["accountTarget"].is_null()) {
        line += " → " + j["accountTarget"].get<std::string>();
    }
    for (const char* key : {"description", "counterparty"}) {
        // Description and counterparty always get a slot, with a dash when empty, so the columns
        // line up from row to row.
        line += " · " + (j[key].is_null() ? std::string("—") : j[key].get<std::string>());
    }
    if (!j["category"].is_null()) {
        line += " · " + j["category"].get<std::string>();
    } else if (const Json& s = j["suggestion"]; !s.is_null()) {
        // Marked as a suggestion: the person accepts it (apply --suggest) or not.
        line +=
            " · " + s["category"].get<std::string>() + "? (" + s["text"].get<std::string>() + ")";
    } else {
        line += " · —";
    }
    return line;
}

// A file matching no known source prints JSON null, or "none" in text mode.
void runDetect(CliContext& ctx, const std::string& file) {
    const std::string bytes = io::readImportFile(file);
    const auto best = io::detectBestSource(baseName(file), io::detectionHead(bytes));
    if (!best) {
        ctx.print(Json(nullptr), {"none"});
        return;
    }
    Json j = Json::object();
    j["source"] = best->source;
    j["sourceLabel"] = best->sourceLabel;
    j["confidence"] = best->confidence;
    if (ctx.json) {
        ctx.print(j, {});
        return;
    }
    // Tab-separated for scripts: the tabs are the format, the texts are made safe apart.
    char conf[16];
    // Confidence prints with two decimals, e.g. 0.9 as "0.90".
    std::snprintf(conf, sizeof conf, "%.2f", best->confidence);
    std::cout << terminalSafe(best->source) << '\t' << terminalSafe(best->sourceLabel) << '\t'
              << conf << '\n';
}

void runPreview(CliContext& ctx, const ImportArgs& args) {
    // Preview always computes suggestions so they can be shown; apply uses them only with
    // --suggest.
    Prepared p = prepare(ctx, args);
    io::suggestPlanCategories(ctx.store()->db(), p.plan);
    const io::ImportResult summary = io::summarizePlan(p.plan);
    Json rows = Json::array();
    std::vector<std::string> lines;
    lines.push_back("Файл: " + p.plan.options.fileName + " · " + p.format + " · " +
                    std::to_string(p.plan.rows.size()) + " строк.");
    // The import count is rows minus skipped: 10 rows with 2 skipped gives 8.
    lines.push_back(
        "Импортирую " + std::to_string(summary.rows - summary.skipped) + " транзакций" +
        (summary.transfers > 0 ? " · из них переводов: " + std::to_string(summary.transfers) : "") +
        (summary.skipped > 0 ? " · " + std::to_string(summary.skipped) + " строк будут пропущены"
                             : "") +
        ".");
    std::int64_t suggested = 0;
    for (std::size_t i = 0; i < p.plan.rows.size(); ++i) {
        // suggestions is read at the same index as rows, one entry per plan row.
        Json j = rowJson(p.plan.rows[i], i, p.defaultAccountName, p.plan.suggestions[i]);
        suggested += p.plan.suggestions[i] ? 1 : 0;
        lines.push_back(rowLine(j));
        rows.push_back(std::move(j));
    }
    // An empty list adds no line at all.
    auto listLine = [&](const char* title, const std::vector<std::string>& names) {
        if (!names.empty()) {
            std::string text;
            for (const auto& n : names) {
                text += (text.empty() ? "" : ", ") + n;
            }
            lines.push_back(std::string(title) + " " + text + ".");
        }
    };
    listLine("Будут созданы счета:", p.plan.newAccounts);
    listLine("Будут созданы категории:", p.plan.newCategories);
    listLine("Будут созданы контрагенты:", p.plan.newCounterparties);
    for (const auto& w : p.warnings) {
        lines.push_back("Внимание: " + w);
    }
    if (suggested > 0) {
        lines.push_back("Подсказано категорий: " + std::to_string(suggested) +
                        " (со знаком «?»; применить — import apply --suggest).");
    }
    Json j = Json::object();
    // The table path reports "generic"; the parser path reports the plan's source.
    j["source"] = p.parser ? p.plan.options.source : "generic";
    j["sourceLabel"] = p.label;
    j["format"] = p.format;
    j["fileName"] = p.plan.options.fileName;
    j["rows"] = std::move(rows);
    j["warnings"] = p.warnings;
    j["accountsToCreate"] = p.plan.newAccounts;
    j["categoriesToCreate"] = p.plan.newCategories;
    j["counterpartiesToCreate"] = p.plan.newCounterparties;
    j["willImport"] = summary.rows - summary.skipped;
    j["skipped"] = summary.skipped;
    j["transfers"] = summary.transfers;
    j["suggested"] = suggested;
    ctx.print(j, lines);
}

void runApply(CliContext& ctx, const ImportArgs& args) {
    Prepared p = prepare(ctx, args);
    std::int64_t suggested = 0;
    if (args.suggest) {
        io::suggestPlanCategories(ctx.store()->db(), p.plan);
        // Only the accepted count is reported, under suggestedCategories.
        suggested = io::acceptCategorySuggestions(p.plan);
    }
    // The backup hook is optional. If it fails, that is only a warning on stderr and the import
    // still runs.
    if (const auto& backup = io::importHooks().backup) {
        try {
            backup(ctx.store()->db(), p.plan.options.bookId, "import");
        } catch (const std::exception& e) {
            std::cerr << terminalSafe(std::string("Бэкап перед импортом не создан: ") + e.what())
                      << '\n';
        }
    }
    const io::ImportResult result =
        io::applyImportPlan(ctx.store()->db(), p.plan, terminalProgress());
    // The result message is worded differently for a known parser and for a generic table.
    const std::string message = p.parser ? io::parserResultMessage(result, p.label)
                                         : io::universalResultMessage(result, p.label);
    Json j = io::importResultToJson(result);
    std::vector<std::string> lines{message};
    if (args.suggest) {
        j["suggestedCategories"] = suggested;
        lines.push_back("Категорий по подсказке: " + std::to_string(suggested) + ".");
    }
    ctx.print(j, lines);
}

void runList(CliContext& ctx) {
    const std::string bookId = resolveBookId(ctx);
    Json list = Json::array();
    std::vector<std::string> lines;
    for (const auto& b : io::listImportBatches(ctx.store()->db(), bookId)) {
        list.push_back(io::importBatchToJson(b));
        lines.push_back(b.id + "  " + formatDateTimeLocal(b.importedAt) + "  " + b.fileName + "  " +
                        b.source + "  записей: " + std::to_string(b.recordCount) +
                        (b.status == "applied" ? "" : "  (откатан)"));
    }
    if (lines.empty()) {
        lines.emplace_back("Импортов пока нет.");
    }
    ctx.print(list, lines);
}

void runRollback(CliContext& ctx, const std::string& batchId) {
    auto store = ctx.store();
    const std::string bookId = resolveBookId(ctx);
    const auto batch = io::findImportBatch(store->db(), batchId);
    // A batch from another book is reported exactly like a missing one.
    if (!batch || batch->bookId != bookId) {
        throw io::ImportBatchNotFoundError("Импорт не найден: " + batchId);
    }
    const std::int64_t n = io::rollbackImportBatch(store->db(), store->ctx(), batchId);
    Json j = Json::object();
    j["batchId"] = batchId;
    j["withdrawn"] = n;
    ctx.print(j, {"Импорт откатан: снято операций — " + std::to_string(n) + "."});
}

void addImportCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand(
        "import", "Import operations from statements, spreadsheets and other apps' exports");
    group->require_subcommand(1);
    // Every import subcommand gets --json and --book.
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print the result as JSON");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    // Only preview and apply take a file with source, mapping and account options.
    auto fileOptions = [](CLI::App* cmd, ImportArgs& args) {
        cmd->add_option("FILE", args.file, "CSV, TXT, XLSX, JSON or QIF file")->required();
        cmd->add_option("--source", args.source,
                        "generic, zenmoney, coinkeeper, onemoney, elba, alzex, "
                        "spreadsheet-template, bank-tbank, bank-sber, bank-alfa, bank-vtb "
                        "(default: detected)");
        cmd->add_option("--map", args.maps,
                        "COLUMN=ROLE: a header text or 1-based number and a role key");
        cmd->add_option("--account", args.account, "Account (id or name) for rows that name none");
    };

    // Held by shared_ptr so the parsed value outlives this function until the callback runs.
    auto detectFile = std::make_shared<std::string>();
    auto* detect = group->add_subcommand("detect", "Which known export a file looks like");
    detect->add_option("FILE", *detectFile, "The file")->required();
    common(detect);
    detect->callback([&ctx, detectFile] { runDetect(ctx, *detectFile); });

    auto previewArgs = std::make_shared<ImportArgs>();
    auto* preview = group->add_subcommand("preview", "Show what an import would write");
    fileOptions(preview, *previewArgs);
    common(preview);
    preview->callback([&ctx, previewArgs] { runPreview(ctx, *previewArgs); });

    auto applyArgs = std::make_shared<ImportArgs>();
    auto* apply = group->add_subcommand("apply", "Import a file into the book as one batch");
    fileOptions(apply, *applyArgs);
    // --suggest exists only on apply, since preview always shows suggestions.
    apply->add_flag("--suggest", applyArgs->suggest,
                    "Rows without a category take the one the book's history suggests");
    common(apply);
    apply->callback([&ctx, applyArgs] { runApply(ctx, *applyArgs); });

    auto* list = group->add_subcommand("list", "Import batches of the book, newest first");
    common(list);
    list->callback([&ctx] { runList(ctx); });

    auto rollbackId = std::make_shared<std::string>();
    auto* rollback =
        group->add_subcommand("rollback", "Withdraw every operation of an import batch");
    rollback->add_option("BATCH_ID", *rollbackId, "The batch id (import list)")->required();
    common(rollback);
    rollback->callback([&ctx, rollbackId] { runRollback(ctx, *rollbackId); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addImportCommands);

}  // namespace zorvik::cli
