// `zorvik-cli report list|build`: the reports a business book offers, and one of them built
// for a period — saved as XLSX or CSV, or printed as its model with --json.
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
#include "insights/business_report.h"
#include "io/report_files.h"
#include "io/saved_file.h"
#include "ledger/book.h"
#include "ledger/money.h"

namespace zorvik::cli {
namespace {

// Raw option text for `report build`, filled in by CLI11 while the command line is parsed. The
// params entries are unsplit KEY=VALUE strings, and an empty format or out means the default is
// used.
struct BuildArgs {
    std::string id;
    std::string from;
    std::string to;
    std::vector<std::string> params;
    std::optional<std::string> format;
    std::optional<std::string> out;
};

// Maps one ReportValue alternative to JSON: integers pass through unchanged, strings become JSON
// strings, and a ReportDecimal is rendered from its scaled integer and digit count.
Json valueJson(const insights::ReportValue& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) {
        return *i;
    }
    if (const auto* d = std::get_if<insights::ReportDecimal>(&v)) {
        // A JSON number with the figure's own decimals, written from the integer.
        return Json::parse(ledger::toDecimalString(d->scaled, d->digits));
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        return *s;
    }
    // Any alternative not matched above ends up as JSON null.
    return nullptr;
}

// One JSON object per record. Each key becomes a member that holds valueJson of its value.
Json recordJson(const insights::ReportRecord& r) {
    Json j = Json::object();
    for (const auto& [key, value] : r) {
        j[key] = valueJson(value);
    }
    return j;
}

// Builds the model printed by `report build --json`. It has a meta object (type, title, period
// bounds, book identity, generation time and an optional NPD limit block) and one entry per
// section, holding columns, rows, optional totals and an optional meta.
Json reportJson(const insights::BusinessReport& report) {
    const auto& m = report.meta;
    Json book = Json::object();
    book["id"] = m.book.id;
    book["name"] = m.book.name;
    // Absent legal name, INN and tax regime are written as explicit nulls, so these keys are
    // present even when the book lacks them.
    book["legalName"] = m.book.legalName ? Json(*m.book.legalName) : Json(nullptr);
    book["inn"] = m.book.inn ? Json(*m.book.inn) : Json(nullptr);
    book["taxRegime"] = m.book.taxRegime ? Json(*m.book.taxRegime) : Json(nullptr);
    Json meta = Json::object();
    meta["reportType"] = m.reportType;
    meta["title"] = m.title;
    meta["period"] = Json{{"fromAt", m.fromAt}, {"toAt", m.toAt}};
    meta["book"] = book;
    meta["generatedAtMs"] = m.generatedAtMs;
    if (m.npdLimitProgress) {
        const auto& p = *m.npdLimitProgress;
        // Income and limit go through insights::money and valueJson, so they use the same decimal
        // form as the report cells. fraction is income over limit as doubles: incomeMinor
        // 120000000 over limitMinor 240000000 gives 0.5.
        meta["npdLimitProgress"] = Json{
            {"year", p.year},
            {"incomeRub", valueJson(insights::money(p.incomeMinor))},
            {"limitRub", valueJson(insights::money(p.limitMinor))},
            {"fraction", static_cast<double>(p.incomeMinor) / static_cast<double>(p.limitMinor)}};
    }
    Json sections = Json::array();
    for (const auto& s : report.sections) {
        Json js = Json::object();
        js["title"] = s.title;
        Json cols = Json::array();
        for (const auto& c : s.columns) {
            Json jc = Json::object();
            jc["key"] = c.key;
            jc["header"] = c.header;
            // Unlike the book fields, width and numFmt are left out entirely when unset rather
            // than written as null.
            if (c.width) {
                jc["width"] = *c.width;
            }
            if (c.numFmt) {
                jc["numFmt"] = *c.numFmt;
            }
            cols.push_back(jc);
        }
        js["columns"] = cols;
        Json rows = Json::array();
        for (const auto& r : s.rows) {
            rows.push_back(recordJson(r));
        }
        js["rows"] = rows;
        // The totals key exists only for sections that carry a totals record.
        if (s.totals) {
            js["totals"] = recordJson(*s.totals);
        }
        // A section gets a meta object only if it has a note or a signature block. signatureBlock
        // is written as true when present and is otherwise left out.
        if (s.note || s.signatureBlock) {
            Json jm = Json::object();
            if (s.note) {
                jm["note"] = *s.note;
            }
            if (s.signatureBlock) {
                jm["signatureBlock"] = true;
            }
            js["meta"] = jm;
        }
        sections.push_back(js);
    }
    Json out = Json::object();
    out["meta"] = meta;
    out["sections"] = sections;
    return out;
}

// Resolves the book, then lists the reports offered for its tax regime. ctx.print is given both
// forms: JSON items with id, title and group, and text lines of id, a tab and the title.
void runList(CliContext& ctx) {
    auto store = ctx.store();
    const auto book = ledger::requireBook(store->db(), resolveBookId(ctx));
    Json items = Json::array();
    std::vector<std::string> lines;
    for (const auto& e : insights::reportsForRegime(book.taxRegime)) {
        items.push_back(Json{{"id", e.id}, {"title", e.title}, {"group", e.group}});
        lines.push_back(e.id + "\t" + e.title);
    }
    ctx.print(items, lines);
}

void runBuild(CliContext& ctx, const BuildArgs& a) {
    auto store = ctx.store();
    insights::ReportRequest request;
    request.bookId = resolveBookId(ctx);
    request.reportId = a.id;
    // Whole local days: from the first midnight to the last millisecond of the last day.
    request.fromAt = parseDateTimeArg(a.from.substr(0, 10));
    request.toAt = parseEndDateTimeArg(a.to.substr(0, 10));
    // nowMs comes from the store's clock, not the system clock.
    request.nowMs = store->now();
    // Each --param is split at its first '=', so the value may itself contain '='. For example,
    // baseNameOverride=a=b sets the value a=b. A key repeated later overwrites the earlier value.
    for (const auto& p : a.params) {
        const auto eq = p.find('=');
        if (eq == std::string::npos) {
            throw Error("Параметр отчёта пишется как КЛЮЧ=ЗНАЧЕНИЕ: " + p);
        }
        const std::string key = p.substr(0, eq);
        const std::string value = p.substr(eq + 1);
        if (key == "groupBy") {
            request.params.groupBy = value;
        } else if (key == "counterpartyId") {
            request.params.counterpartyId = value;
        } else if (key == "baseNameOverride") {
            request.params.baseNameOverride = value;
        } else if (key == "quarter") {
            // The value must be an integer that stoi consumes completely. With "3x", used is 1,
            // not 2, so invalid_argument is thrown and turned into ReportParameterError.
            // Non-numbers and out-of-range numbers from stoi end up in the same error. Leading
            // whitespace is accepted: " 2" gives used 2 and the value 2. Only parsing happens
            // here.
            try {
                std::size_t used = 0;
                request.params.quarter = std::stoi(value, &used);
                if (used != value.size()) {
                    throw std::invalid_argument(value);
                }
            } catch (const std::exception&) {
                throw insights::ReportParameterError("quarter должен быть 1..4, получено: " +
                                                     value);
            }
        } else {
            throw Error("Неизвестный параметр отчёта: " + key +
                        " (есть groupBy, counterpartyId, baseNameOverride, quarter)");
        }
    }
    // The report is built only after every parameter has parsed, so a bad --param never reaches
    // the database query.
    const auto report = insights::buildBusinessReport(store->db(), request);
    // The model is printed only with --json and no --format. If --format is given, the file is
    // saved even under --json, and the JSON output then describes the saved file.
    if (ctx.json && !a.format) {
        ctx.print(reportJson(report), {});
        return;
    }
    // The CLI11 check limits --format to xlsx or csv, so every value other than "csv", including
    // the default, produces XLSX.
    const std::string format = a.format.value_or("xlsx");
    const auto file = format == "csv" ? io::reportCsv(report) : io::reportXlsx(report);
    // --out names the target folder. Without it, the file goes to the context's downloads folder.
    const std::filesystem::path folder = a.out ? std::filesystem::path(*a.out) : ctx.dirs.downloads;
    // The file name is built from the request by reportBaseName, plus the extension chosen by the
    // writer above.
    const auto saved =
        io::saveNewFile(folder, insights::reportBaseName(request), file.ext, file.bytes);
    // JSON output carries the path and file name; text output is the path alone.
    ctx.print(Json{{"path", saved.path}, {"fileName", saved.fileName}}, {saved.path});
}

// Registers `report` with exactly one required subcommand. The common lambda binds --json and
// --book to the shared CliContext fields, so both subcommands write into the same ctx.json and
// ctx.book that runList and runBuild later read.
void addReportCommands(CLI::App& app, CliContext& ctx) {
    auto* group = app.add_subcommand("report", "Reports of a business book");
    group->require_subcommand(1);
    auto common = [&ctx](CLI::App* cmd) {
        cmd->add_flag("--json", ctx.json, "Print JSON");
        cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    };
    auto* list = group->add_subcommand("list", "The reports this book offers");
    common(list);
    list->callback([&ctx] { runList(ctx); });

    // Options are bound by reference and the callback runs after this function returns. BuildArgs
    // therefore lives in a shared_ptr, and the lambda's copy keeps it alive.
    auto args = std::make_shared<BuildArgs>();
    auto* build = group->add_subcommand("build", "Build a report for a period");
    build->add_option("id", args->id, "Report id (see `report list`)")->required();
    build->add_option("--from", args->from, "First day (inclusive)")->required();
    build->add_option("--to", args->to, "Last day (inclusive)")->required();
    build->add_option("--param", args->params,
                      "KEY=VALUE: groupBy=month|quarter|total, counterpartyId=ID, "
                      "baseNameOverride=NAME, quarter=1..4");
    // IsMember rejects any other format while the command line is parsed, before runBuild runs.
    build->add_option("--format", args->format, "xlsx (default) or csv")
        ->check(CLI::IsMember({"xlsx", "csv"}));
    build->add_option("--out", args->out, "Folder to save into (default: the downloads folder)");
    common(build);
    build->callback([&ctx, args] { runBuild(ctx, *args); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addReportCommands);

}  // namespace zorvik::cli
