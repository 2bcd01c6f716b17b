/*
 * Turns the import core's results into the text and flags the wizard draws. openUniversalFile
 * reads the bytes into a table, maps the columns automatically and may offer a detected parser as
 * a preset. prepareUniversalImport, which uses the person's mapping, or prepareParserImport, which
 * uses a known source, builds the ImportPlan and a PreviewView; fillRows and previewLine render
 * the view's first rows. importProgressView places the core's reported stage on a single bar.
 * importResultBanner and loadImportHistory produce what is shown after the apply.
 */
#include "appcore/import_wizard.h"

#include <algorithm>

#include "appcore/tx_editor.h"
#include "host/sql_value.h"
#include "i18n/translator.h"
#include "insights/local_calendar.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/money.h"

namespace zorvik::appcore {
namespace {

// A separator goes in only once output exists, so {"a","b"} gives "a / b", but {"","b"} gives just
// "b".
std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (const auto& p : parts) {
        out += (out.empty() ? "" : std::string(sep)) + p;
    }
    return out;
}

// A label set by the reader wins. Other kinds take their format name. CSV shows its delimiter with
// tab spelled "TAB", so ";" gives "CSV · ;".
std::string tableFormat(const io::ImportTable& table, io::TableKind kind) {
    if (table.sourceLabel) {
        return *table.sourceLabel;
    }
    if (kind != io::TableKind::Csv) {
        return io::tableKindFormat(kind);
    }
    return "CSV · " + (table.delimiter == "\t" ? std::string("TAB") : table.delimiter);
}

std::string dateText(std::int64_t ms) {
    return insights::formatDottedDate(insights::localDateOf(ms));
}

// One row of the plan as the preview table draws it.
PreviewLine previewLine(const io::ImportRow& row, const std::optional<std::string>& defaultName) {
    // There are three cases: a transaction, a transfer, or an error row. Only transfers replace
    // the target's placeholder.
    PreviewLine line;
    const std::string none = i18n::t("import.preview.empty");
    auto orNone = [&none](const std::optional<std::string>& s) {
        // An empty string counts as missing, the same as nullopt.
        return s && !s->empty() ? *s : none;
    };
    auto path = [&none](const std::vector<std::string>& p) {
        return p.empty() ? none : joined(p, " / ");
    };
    auto account = [&](const io::AccountRef& ref) {
        if (!ref.name.empty()) {
            line.account = ref.name;
        } else {
            // A row without an account name takes the chosen default account's name, or the
            // placeholder when there is none, and is flagged so it is drawn muted.
            line.account = defaultName.value_or(none);
            line.accountIsDefault = true;
        }
    };
    line.target = none;
    if (row.tx) {
        const auto& tx = *row.tx;
        // Expenses are shown negative; an expense of 50000 minor units becomes -50000 before
        // formatting.
        const std::int64_t signedAmount = tx.kind == "expense" ? -tx.amountMinor : tx.amountMinor;
        line.date = dateText(tx.occurredAt);
        line.amount = ledger::toDecimalString(signedAmount);
        line.negative = signedAmount < 0;
        account(tx.account);
        line.description = orNone(tx.description);
        line.counterparty = path(tx.counterpartyPath);
        line.category = path(tx.categoryPath);
        line.mark = PreviewMark::Ok;
        line.markText = "✓";
    } else if (row.transfer) {
        const auto& t = *row.transfer;
        line.date = dateText(t.occurredAt);
        // A transfer is shown from its source account's side, so its amount is always negated and
        // marked negative.
        line.amount = ledger::toDecimalString(-t.amountFromMinor);
        line.negative = true;
        account(t.from);
        line.target = t.to.name.empty() ? none : t.to.name;
        line.description = orNone(t.description);
        line.counterparty = path(t.counterpartyPath);
        line.category = none;
        line.mark = PreviewMark::Transfer;
        line.markText = "↔";
    } else {
        line.mark = PreviewMark::Error;
        line.markText = "⚠";
        // A row with no error text gets an empty tooltip.
        line.error = row.error.value_or("");
        // What the file held, so the person sees which row it was.
        line.description = row.raw;
        // The chained assignment puts the placeholder into all five columns.
        line.date = line.amount = line.account = line.counterparty = line.category = none;
    }
    return line;
}

void fillRows(PreviewView& view, const io::ImportPlan& plan,
              const std::optional<std::string>& defaultName) {
    // Only the first kImportPreviewRows rows are rendered. With 120 rows, 50 lines are drawn and
    // the "more" note carries the total of 120, not the 70 hidden.
    const std::size_t shown = std::min(plan.rows.size(), kImportPreviewRows);
    for (std::size_t i = 0; i < shown; ++i) {
        view.rows.push_back(previewLine(plan.rows[i], defaultName));
    }
    if (plan.rows.size() > kImportPreviewRows) {
        view.more = i18n::t("import.preview.more", {{"count", std::to_string(plan.rows.size())}});
    }
    // The label reads view.importCount, so callers must set it before calling this. Both prepare
    // functions do so.
    view.applyLabel =
        i18n::t("import.preview.apply", {{"count", std::to_string(view.importCount)}});
}

}  // namespace

std::vector<SourceTile> importSourceTiles() {
    std::vector<SourceTile> out;
    std::vector<std::string> keys = io::knownSources();
    // The generic source is appended last, so the universal tile follows the parser tiles.
    keys.emplace_back(kGenericSource);
    for (const auto& key : keys) {
        out.push_back({key, i18n::t("import.tile." + key + ".title"),
                       i18n::t("import.tile." + key + ".subtitle")});
    }
    return out;
}

std::string importSourceTitle(std::string_view key) {
    const std::string titleKey = "import.tile." + std::string(key) + ".title";
    // The key is checked in the Russian catalogue but translated in the current language. Failing
    // that, the parser's own label is used, then the raw key.
    if (i18n::hasKey(i18n::Language::Ru, titleKey)) {
        return i18n::t(titleKey);
    }
    if (const io::SourceParser* parser = io::findParser(key)) {
        return parser->sourceLabel;
    }
    return std::string(key);
}

std::string lastSourceHint(std::string_view stored) {
    const auto& known = io::knownSources();
    // Only parser sources give a hint. A stored "generic" or an unknown value yields an empty
    // string.
    if (std::find(known.begin(), known.end(), stored) == known.end()) {
        return {};
    }
    return i18n::t("import.source.last", {{"title", importSourceTitle(stored)}});
}

std::vector<AccountChoice> importAccountChoices(const db::Db& db, const std::string& bookId) {
    std::vector<AccountChoice> out;
    for (const auto& a : ledger::listAccounts(db, bookId)) {
        // Archived accounts are left out of the choices.
        if (!a.isArchived()) {
            out.push_back({a.id, a.name, a.currency, a.name + " · " + a.currency});
        }
    }
    return out;
}

std::vector<RoleChoice> importRoleChoices() {
    std::vector<RoleChoice> out;
    for (const auto& role : io::columnRoles()) {
        out.push_back({std::string(role.key), i18n::t("import.role." + std::string(role.key))});
    }
    return out;
}

UniversalFile openUniversalFile(std::string bytes, std::string fileName) {
    UniversalFile file;
    io::ReadTable read = io::readImportTable(bytes, fileName);
    file.kind = read.kind;
    file.table = std::move(read.table);
    file.format = tableFormat(file.table, file.kind);
    file.fileLine = i18n::t("import.map.file", {{"name", fileName},
                                                {"format", file.format},
                                                {"count", std::to_string(file.table.rows.size())}});
    // Each header gets one mapping column. An empty header gets a 1-based number, so the third
    // column is named with n=3. The example comes from the first data row when that row has the
    // cell, and stays empty otherwise.
    for (std::size_t i = 0; i < file.table.headers.size(); ++i) {
        MappingColumn column;
        column.header = file.table.headers[i];
        if (column.header.empty()) {
            column.header = i18n::t("import.map.unnamed", {{"n", std::to_string(i + 1)}});
        }
        if (!file.table.rows.empty() && i < file.table.rows.front().size()) {
            column.example = file.table.rows.front()[i];
        }
        file.columns.push_back(std::move(column));
    }
    // The automatic mapping works from the raw headers, not the substituted "unnamed" labels.
    file.mapping = io::autoMapping(file.table.headers);
    // Detection is a convenience: a parser that trips over the head must not stop the read.
    try {
        auto best = io::detectBestSource(fileName, io::detectionHead(bytes));
        if (best && best->confidence > io::kPresetConfidence && io::findParser(best->source)) {
            file.presetBanner = i18n::t("import.map.preset", {{"sourceLabel", best->sourceLabel}});
            file.preset = std::move(best);
        }
    } catch (const std::exception&) {
    }
    // These are moved last because the file line and the detection head above still read them.
    file.fileName = std::move(fileName);
    file.bytes = std::move(bytes);
    return file;
}

std::vector<std::string> mappingChecks(const io::ColumnMapping& mapping, bool hasDefaultAccount) {
    return io::mappingWarnings(mapping, hasDefaultAccount, i18n::currentLanguage());
}

PreparedImport prepareUniversalImport(const db::Db& db, const db::WriteContext& ctx,
                                      const std::string& bookId, const UniversalFile& file,
                                      const UniversalChoice& choice) {
    const auto accounts = ledger::listAccounts(db, bookId);
    // The default account is looked up by id among all accounts, archived ones included. An
    // unmatched id leaves none.
    std::optional<ledger::Account> defaultAccount;
    if (choice.defaultAccountId) {
        for (const auto& a : accounts) {
            if (a.id == *choice.defaultAccountId) {
                defaultAccount = a;
            }
        }
    }
    io::PlanOptions options;
    options.bookId = bookId;
    options.source = io::tableKindSource(file.kind);
    options.fileName = file.fileName;
    // The currency comes from the default account, else from the first account, else it is RUB.
    options.currency = defaultAccount     ? defaultAccount->currency
                       : accounts.empty() ? std::string("RUB")
                                          : accounts.front().currency;
    options.transferCategory = true;
    const auto preview = io::previewRows(file.table, choice.mapping);
    PreparedImport out;
    out.label = io::tableKindFormat(file.kind);
    out.plan = io::planImport(
        db, ctx, options,
        io::universalImportRows(preview,
                                defaultAccount ? std::optional(defaultAccount->id) : std::nullopt));

    const io::ImportResult summary = io::summarizePlan(out.plan);
    PreviewView& view = out.view;
    view.title = i18n::t("import.preview.title");
    // Skipped rows are excluded, so 10 planned rows with 2 skipped give 8.
    view.importCount = summary.rows - summary.skipped;
    view.summary.push_back(
        i18n::t("import.preview.count", {{"count", static_cast<std::int64_t>(view.importCount)}}));
    view.summary.push_back(
        defaultAccount ? i18n::t("import.preview.default-account", {{"name", defaultAccount->name}})
                       : i18n::t("import.preview.no-default-account"));
    std::vector<std::string> tail;
    if (summary.transfers > 0) {
        tail.push_back(i18n::t("import.preview.transfers", {{"count", summary.transfers}}));
    }
    if (summary.skipped > 0) {
        tail.push_back(i18n::t("import.preview.skipped", {{"count", summary.skipped}}));
    }
    if (!tail.empty()) {
        // The transfer and skip sentences are joined with " · " and given one closing period, and
        // only when at least one of them exists.
        view.summary.push_back(joined(tail, " · ") + ".");
    }
    fillRows(view, out.plan, defaultAccount ? std::optional(defaultAccount->name) : std::nullopt);
    return out;
}

PreparedImport prepareParserImport(const db::Db& db, const db::WriteContext& ctx,
                                   const std::string& bookId, const std::string& source,
                                   const std::string& bytes, const std::string& fileName) {
    const io::SourceParser* parser = io::findParser(source);
    if (parser == nullptr) {
        // An unknown source throws before any parse, with the same exception type parser format
        // errors use.
        throw io::ParserFormatError("Парсер «" + source + "» не найден");
    }
    const auto accounts = ledger::listAccounts(db, bookId);
    const io::ParserResult result = parser->parse(
        bytes, fileName,
        io::ParserHints{accounts.empty() ? std::string("RUB") : accounts.front().currency});
    PreparedImport out;
    out.parser = true;
    out.label = result.sourceLabel;
    out.plan = io::planParserImport(db, ctx, bookId, result, fileName);

    const io::ImportResult summary = io::summarizePlan(out.plan);
    PreviewView& view = out.view;
    view.title = i18n::t("import.preview.parser-title", {{"sourceLabel", result.sourceLabel}});
    view.importCount = summary.rows - summary.skipped;
    std::string first = i18n::t("import.preview.parser.file",
                                {{"name", fileName}, {"count", std::to_string(view.importCount)}});
    if (summary.skipped > 0) {
        first += " · " + i18n::t("import.preview.skipped", {{"count", summary.skipped}});
    }
    view.summary.push_back(first + ".");
    if (!out.plan.newAccounts.empty()) {
        view.summary.push_back(i18n::t("import.preview.parser.accounts",
                                       {{"names", joined(out.plan.newAccounts, ", ")}}));
    }
    if (!out.plan.newCategories.empty()) {
        view.categoriesTitle = i18n::t("import.preview.parser.categories",
                                       {{"count", std::to_string(out.plan.newCategories.size())}});
        // "Parent / Child" paths, drawn as a tree: each level indented under its parent.
        std::vector<std::string> paths = out.plan.newCategories;
        // Lexicographic sorting puts a parent such as "Food" before "Food / Cafe", because a
        // prefix sorts first.
        std::sort(paths.begin(), paths.end());
        for (const auto& p : paths) {
            std::size_t depth = 0;
            std::size_t at = 0;
            std::size_t last = 0;
            // Each " / " adds a level of depth, and `last` ends just past the final separator. So
            // "Food / Cafe" becomes four spaces plus "Cafe".
            while ((at = p.find(" / ", at)) != std::string::npos) {
                ++depth;
                at += 3;
                last = at;
            }
            view.categoryLines.push_back(std::string(depth * 4, ' ') + p.substr(last));
        }
    }
    view.warnings = result.warnings;
    fillRows(view, out.plan, std::nullopt);
    return out;
}

ProgressView importProgressView(const io::ImportProgress& p, bool parser, bool withBackup) {
    struct Stage {
        const char* id;
        const char* key;
        double from;
        double to;
    };
    // Each stage owns a share of the bar and moves through it with its rows.
    std::vector<Stage> stages;
    if (parser) {
        // On the parser path, backup and analysis have zero-width shares, so the bar stays at 0
        // until entity preparation, which spans 0–0.25. Writing spans 0.25–0.95.
        stages = {{kStageBackup, "import.stage.backup", 0, 0},
                  {kStageAnalysis, "import.stage.analysis", 0, 0},
                  {"Подготовка справочников", "import.stage.entities", 0, 0.25},
                  {"Запись операций", "import.stage.write", 0.25, 0.95},
                  {"Готово", "import.stage.done", 0.95, 1}};
    } else if (withBackup) {
        // With a backup, the backup takes the first tenth of the bar and analysis the next 8%.
        stages = {{kStageBackup, "import.stage.backup", 0, 0.1},
                  {kStageAnalysis, "import.stage.analysis", 0.1, 0.18},
                  {"Подготовка справочников", "import.stage.entities", 0.18, 0.6},
                  {"Запись операций", "import.stage.write", 0.6, 0.92},
                  {"Готово", "import.stage.done", 0.92, 1}};
    } else {
        stages = {{kStageBackup, "import.stage.backup", 0, 0},
                  {kStageAnalysis, "import.stage.analysis", 0, 0.1},
                  {"Подготовка справочников", "import.stage.entities", 0.1, 0.55},
                  {"Запись операций", "import.stage.write", 0.55, 0.92},
                  {"Готово", "import.stage.done", 0.92, 1}};
    }
    ProgressView view;
    for (const auto& s : stages) {
        // Stages are matched by id. A stage that isn't listed returns the default view, with an
        // empty label and fraction 0.
        if (p.stage != s.id) {
            continue;
        }
        view.label = i18n::t(s.key);
        const std::string detailKey = std::string(s.key) + ".detail";
        view.detail = i18n::t(detailKey);
        double within = 0;
        // A zero total leaves `within` at 0 and avoids dividing by zero. The clamp stops done >
        // total from overshooting the stage.
        if (p.total > 0) {
            within =
                std::clamp(static_cast<double>(p.done) / static_cast<double>(p.total), 0.0, 1.0);
        }
        if (std::string_view(s.key) == "import.stage.write") {
            if (parser) {
                view.detail = i18n::t("import.stage.write.parser");
            } else if (p.total > 0) {
                view.detail =
                    i18n::t("import.stage.write.rows",
                            {{"done", std::to_string(p.done)}, {"total", std::to_string(p.total)}});
            }
        }
        // On the universal path without a backup, writing 30 of 60 rows gives 0.55 + 0.37 × 0.5 =
        // 0.735.
        view.fraction = s.from + (s.to - s.from) * within;
        if (std::string_view(s.key) == "import.stage.done") {
            // The done stage always shows a full bar, whatever the counts.
            view.fraction = 1;
        }
        return view;
    }
    return view;
}

ResultBanner importResultBanner(const PreparedImport& prepared, const io::ImportResult& result) {
    const auto lang = i18n::currentLanguage();
    ResultBanner banner;
    banner.text = prepared.parser ? io::parserResultMessage(result, prepared.label, lang)
                                  : io::universalResultMessage(result, prepared.label, lang);
    // Success needs at least one operation or transfer written; a result where every row was
    // skipped shows as a failure.
    banner.success = result.inserted + result.transfers > 0;
    return banner;
}

HistoryView loadImportHistory(const db::Db& db, const std::string& bookId) {
    HistoryView view;
    const auto book = ledger::getBook(db, bookId);
    // A missing book gives an empty name rather than an error.
    view.bookNote =
        i18n::t("import.history.book-note", {{"bookName", book ? book->name : std::string()}});
    view.empty = i18n::t("import.history.empty");
    for (const auto& b : io::listImportBatches(db, bookId)) {
        HistoryRow row;
        row.id = b.id;
        row.date = tx::formatLocalMinutes(b.importedAt);
        // Table formats show their format name; any other source is treated as a parser key.
        if (b.source == "csv" || b.source == "xlsx" || b.source == "json") {
            row.source = io::tableKindFormat(b.source == "csv"    ? io::TableKind::Csv
                                             : b.source == "xlsx" ? io::TableKind::Xlsx
                                                                  : io::TableKind::Json);
        } else {
            row.source = importSourceTitle(b.source);
        }
        row.fileName = b.fileName;
        row.records = b.recordCount;
        // Any status other than "applied" counts as rolled back.
        row.rolledBack = b.status != "applied";
        if (!row.rolledBack) {
            // Live operations are counted only for applied batches, and soft-deleted ones are
            // excluded. A rolled-back batch keeps 0, which its confirm text then shows.
            if (auto r = db.get("SELECT count(*) FROM \"transaction\" WHERE import_batch_id = ? "
                                "AND deleted_at IS NULL",
                                {b.id})) {
                row.operations = host::asInt((*r)[0]);
            }
        }
        row.status = i18n::t(row.rolledBack ? "import.history.status.rolled-back"
                                            : "import.history.status.applied");
        row.confirmText =
            i18n::t("import.history.confirm.text",
                    {{"file", b.fileName}, {"count", std::to_string(row.operations)}});
        view.rows.push_back(std::move(row));
    }
    return view;
}

}  // namespace zorvik::appcore
