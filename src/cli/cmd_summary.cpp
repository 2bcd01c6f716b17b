// `zorvik-cli summary`: the summary dashboard of the current (or --book) book at an
// instant — hero, KPI cards, cash-flow buckets, expense donut, latest operations and
// budgets — as text or as one JSON object.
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
#include "insights/local_calendar.h"
#include "insights/period.h"
#include "insights/summary.h"
#include "ledger/money.h"

namespace zorvik::cli {
namespace {

using namespace insights;

// Raw summary options with their defaults: a six-month flow chart, an expense donut for this month
// and Russian texts. at, from and to stay empty unless given.
struct SummaryArgs {
    std::optional<std::string> at;
    std::string flow = "6m";
    std::string donut = "this-month";
    std::optional<std::string> from;
    std::optional<std::string> to;
    std::string lang = "ru";
};

// One JSON object per amount in another currency: its code, the minor units and the preformatted
// text. It is used for the hero balances, the hero month income and expense, and the donut.
Json otherJson(const std::vector<CurrencyAmount>& list) {
    Json a = Json::array();
    for (const auto& c : list) {
        Json j = Json::object();
        j["currency"] = c.currency;
        j["amountMinor"] = c.amountMinor;
        j["text"] = c.text;
        a.push_back(j);
    }
    return a;
}

// One cash-flow bucket. Raw start and end are kept, plus startLocal, which is start formatted as
// local ISO time. Income, expense and transfer totals are written as they are in the bucket.
Json bucketJson(const FlowBucket& b) {
    Json j = Json::object();
    j["label"] = b.label;
    // A missing short label is written as null rather than omitted.
    j["shortLabel"] = b.shortLabel ? Json(*b.shortLabel) : Json(nullptr);
    j["start"] = b.start;
    j["end"] = b.end;
    j["startLocal"] = formatLocalIso(b.start);
    j["income"] = b.income;
    j["expense"] = b.expense;
    j["transferIn"] = b.transferIn;
    j["transferOut"] = b.transferOut;
    // The bucket's currencies are put into a vector so they serialize as a JSON array of codes.
    j["currencies"] = Json(std::vector<std::string>(b.currencies.begin(), b.currencies.end()));
    Json other = Json::array();
    for (const auto& o : b.otherCurrencies) {
        Json oj = Json::object();
        oj["currency"] = o.currency;
        oj["income"] = o.income;
        oj["expense"] = o.expense;
        other.push_back(oj);
    }
    j["otherCurrencies"] = other;
    return j;
}

// One recent operation, carrying both the raw amount in minor units with its currency and the
// display texts for date and amount.
Json operationJson(const RecentOperation& r) {
    Json j = Json::object();
    j["id"] = r.id;
    j["occurredAt"] = r.occurredAt;
    j["kind"] = r.kind;
    j["amountMinor"] = r.amountMinor;
    j["currency"] = r.currency;
    j["title"] = r.title;
    j["subtitle"] = r.subtitle;
    j["date"] = r.dateText;
    j["amount"] = r.amountText;
    // Operations whose category has no icon get a null icon.
    j["icon"] = r.categoryIcon ? Json(*r.categoryIcon) : Json(nullptr);
    j["positive"] = r.positive;
    return j;
}

// Builds the whole dashboard as one object: hero, balances, KPIs, flow, donut, recent days and
// budgets. The empty-state texts for recent operations and budgets are included next to their
// arrays, so a consumer can show them when the arrays are empty.
Json summaryJson(const SummaryData& s) {
    Json out = Json::object();
    out["bookId"] = s.bookId;
    out["at"] = s.nowMs;
    out["displayCurrency"] = s.displayCurrency;
    out["greeting"] = s.greeting;
    out["subtitle"] = s.subtitle;

    Json hero = Json::object();
    hero["title"] = s.heroTitle;
    hero["month"] = s.heroMonth;
    hero["balanceMinor"] = s.totalBalanceMinor;
    hero["balance"] = s.heroAmountText;
    hero["otherBalances"] = otherJson(s.otherBalances);
    hero["income"] = s.heroIncomeText;
    hero["expense"] = s.heroExpenseText;
    hero["otherIncome"] = otherJson(s.otherMonthIncome);
    hero["otherExpense"] = otherJson(s.otherMonthExpense);
    hero["freeSharePct"] = s.freeSharePct;
    hero["freeShare"] = s.freeShareText;
    out["hero"] = hero;

    Json balances = Json::array();
    for (const auto& b : s.balances) {
        Json j = Json::object();
        j["accountId"] = b.accountId;
        j["name"] = b.name;
        j["currency"] = b.currency;
        j["archived"] = b.archived;
        j["balanceMinor"] = b.balanceMinor;
        balances.push_back(j);
    }
    out["balances"] = balances;

    Json kpis = Json::array();
    for (const auto& k : s.kpis) {
        Json j = Json::object();
        j["id"] = k.id;
        j["title"] = k.title;
        j["valueMinor"] = k.valueMinor;
        j["value"] = k.valueText;
        j["hint"] = k.hint;
        // changePct is null when the KPI has no comparison value. The tone is written as the
        // string id from toneId.
        j["changePct"] = k.changePct ? Json(*k.changePct) : Json(nullptr);
        j["hintTone"] = std::string(toneId(k.hintTone));
        kpis.push_back(j);
    }
    out["kpis"] = kpis;

    Json flow = Json::object();
    // The flow mode is written as the id from flowModeId, not as the enum value.
    flow["mode"] = std::string(flowModeId(s.flowMode));
    flow["netMinor"] = s.flowNetMinor;
    flow["headline"] = s.flowHeadline;
    flow["legend"] = Json(s.flowLegend);
    Json buckets = Json::array();
    for (const auto& b : s.flowBuckets) {
        buckets.push_back(bucketJson(b));
    }
    flow["buckets"] = buckets;
    out["flow"] = flow;

    Json donut = Json::object();
    donut["state"] = s.donut.state;
    // Each end of the donut's range is null when that side is open.
    donut["fromAt"] = s.donut.range.fromAt ? Json(*s.donut.range.fromAt) : Json(nullptr);
    donut["toAt"] = s.donut.range.toAt ? Json(*s.donut.range.toAt) : Json(nullptr);
    donut["subLabel"] = s.donut.subLabel;
    donut["totalMinor"] = s.donut.totalMinor;
    donut["center"] = s.donut.centerText;
    donut["emptyText"] = s.donut.emptyText;
    Json segments = Json::array();
    for (const auto& seg : s.donut.segments) {
        Json j = Json::object();
        j["id"] = seg.id;
        j["name"] = seg.name;
        j["colorId"] = seg.colorId;
        j["muted"] = seg.muted;
        j["amountMinor"] = seg.amountMinor;
        j["amount"] = seg.amountText;
        j["pct"] = seg.pct;
        segments.push_back(j);
    }
    donut["segments"] = segments;
    donut["otherCurrencies"] = otherJson(s.donut.otherCurrencies);
    out["donut"] = donut;

    Json recent = Json::array();
    for (const auto& day : s.recent) {
        Json d = Json::object();
        d["header"] = day.header;
        Json ops = Json::array();
        for (const auto& r : day.operations) {
            ops.push_back(operationJson(r));
        }
        d["operations"] = ops;
        recent.push_back(d);
    }
    out["recent"] = recent;
    out["recentEmptyText"] = s.recentEmptyText;

    Json budgets = Json::array();
    for (const auto& b : s.budgets) {
        Json j = Json::object();
        j["id"] = b.id;
        j["name"] = b.name;
        j["targetKind"] = b.targetKind;
        j["targetId"] = b.targetId;
        j["currency"] = b.currency;
        j["capMinor"] = b.capMinor;
        // spentMinor is null whenever figuresFit is false, even though capMinor is always written.
        j["spentMinor"] = b.figuresFit ? Json(b.spentMinor) : Json(nullptr);
        j["fill"] = b.fill;
        j["over"] = b.over;
        j["edge"] = b.edge;
        j["note"] = b.note;
        j["noteTone"] = std::string(toneId(b.noteTone));
        j["amount"] = b.amountText;
        j["barPct"] = b.barPct;
        budgets.push_back(j);
    }
    out["budgets"] = budgets;
    out["budgetsEmptyText"] = s.budgetsEmptyText;
    return out;
}

// Adds one indented line per amount, using only its preformatted text.
void appendOthers(std::vector<std::string>& lines, const std::vector<CurrencyAmount>& list,
                  const std::string& indent) {
    for (const auto& c : list) {
        lines.push_back(indent + c.text);
    }
}

// The text form of the summary, in the same section order as the JSON, with a blank line between
// sections.
std::vector<std::string> summaryLines(const SummaryData& s) {
    std::vector<std::string> lines;
    lines.push_back(s.greeting);
    lines.push_back(s.subtitle);
    lines.push_back("");
    lines.push_back(s.heroTitle + " · " + s.heroMonth + ": " + s.heroAmountText);
    appendOthers(lines, s.otherBalances, "  ");
    // Month income, expense and free share go on one line, separated by three spaces.
    // Other-currency incomes follow, then expenses, each on its own line.
    lines.push_back("  " + s.heroIncomeText + "   " + s.heroExpenseText + "   " + s.freeShareText);
    appendOthers(lines, s.otherMonthIncome, "  ");
    appendOthers(lines, s.otherMonthExpense, "  ");
    lines.push_back("");
    for (const auto& k : s.kpis) {
        lines.push_back(k.title + ": " + k.valueText + " — " + k.hint);
    }
    lines.push_back("");
    lines.push_back("Денежный поток (" + std::string(flowModeId(s.flowMode)) +
                    "): " + s.flowHeadline);
    for (const auto& b : s.flowBuckets) {
        // Each bucket reads "+income / −expense", using the U+2212 minus sign. Transfer totals are
        // added in the same form only when hasTransfers() is true.
        std::string line = "  " + b.label + ": +" + ledger::formatMoney(b.income) + " / \u2212" +
                           ledger::formatMoney(b.expense);
        if (b.hasTransfers()) {
            line += "  переводы +" + ledger::formatMoney(b.transferIn) + " / \u2212" +
                    ledger::formatMoney(b.transferOut);
        }
        lines.push_back(line);
    }
    lines.push_back("");
    lines.push_back("Расходы по категориям · " + s.donut.subLabel + ": " + s.donut.centerText);
    // When there are no segments, the empty text stands in for the list. Amounts in other
    // currencies are still appended below it.
    if (s.donut.segments.empty()) {
        lines.push_back("  " + s.donut.emptyText);
    }
    for (const auto& seg : s.donut.segments) {
        // seg.pct is turned into text with std::to_string and followed by a percent sign.
        lines.push_back("  " + seg.name + ": " + seg.amountText + " (" + std::to_string(seg.pct) +
                        "%)");
    }
    appendOthers(lines, s.donut.otherCurrencies, "  ");
    lines.push_back("");
    lines.push_back("Последние операции");
    if (s.recent.empty()) {
        lines.push_back("  " + s.recentEmptyText);
    }
    for (const auto& day : s.recent) {
        lines.push_back("  " + day.header);
        for (const auto& r : day.operations) {
            std::string line = "    " + r.title;
            // The subtitle appears in parentheses only when it is non-empty. Date and amount
            // always follow, after two spaces each.
            if (!r.subtitle.empty()) {
                line += " (" + r.subtitle + ")";
            }
            lines.push_back(line + "  " + r.dateText + "  " + r.amountText);
        }
    }
    lines.push_back("");
    lines.push_back("Бюджеты");
    if (s.budgets.empty()) {
        lines.push_back("  " + s.budgetsEmptyText);
    }
    for (const auto& b : s.budgets) {
        lines.push_back("  " + b.name + ": " + b.amountText + " · " + b.note);
    }
    return lines;
}

// An absent option gives an empty string. A present one must parse as a YYYY-MM-DD day, otherwise
// a DateTimeArgError naming the option is thrown. The text is returned exactly as typed.
std::string checkedDate(const std::optional<std::string>& text, const char* option) {
    if (!text) {
        return {};
    }
    if (!parseIsoDate(*text)) {
        throw DateTimeArgError(std::string("Дата ") + option +
                               " должна быть днём в виде ГГГГ-ММ-ДД: «" + *text + "».");
    }
    return *text;
}

void runSummary(CliContext& ctx, const SummaryArgs& a) {
    auto store = ctx.store();
    SummaryOptions o;
    // Without --at, the instant is the store's current time. With it, the argument is parsed as
    // local time.
    o.nowMs = a.at ? parseDateTimeArg(*a.at) : store->now();
    // An id that parseFlowModeId does not recognise falls back to the six-month mode.
    o.flowMode = parseFlowModeId(a.flow).value_or(FlowMode::SixMonths);
    // --from and --to are checked whatever the donut preset is, so a malformed date fails even for
    // a preset that does not use it.
    o.donutPeriod =
        PeriodState{a.donut, checkedDate(a.from, "--from"), checkedDate(a.to, "--to"), {}};
    // Every value except "en" selects Russian.
    o.lang = a.lang == "en" ? Lang::En : Lang::Ru;
    SummaryData s = computeSummary(store->db(), resolveBookId(ctx), o);
    ctx.print(summaryJson(s), summaryLines(s));
}

// Registers `summary`. The accepted --donut values are the presetId of each entry in
// kPeriodPresets, so the check always matches the presets that insights defines.
void addSummaryCommands(CLI::App& app, CliContext& ctx) {
    auto a = std::make_shared<SummaryArgs>();
    auto* cmd = app.add_subcommand("summary", "The summary of the current book (or --book ID)");
    std::vector<std::string> presets;
    for (auto p : kPeriodPresets) {
        presets.emplace_back(presetId(p));
    }
    cmd->add_option("--at", a->at,
                    "The instant: ДД.ММ.ГГГГ ЧЧ:ММ or ISO 8601, local time (default now)");
    cmd->add_option("--flow", a->flow, "Cash-flow chart: month, 6m (default), year or all")
        ->check(CLI::IsMember({"month", "6m", "year", "all"}));
    cmd->add_option("--donut", a->donut, "Period of the expense donut (default this-month)")
        ->check(CLI::IsMember(presets));
    cmd->add_option("--from", a->from, "First day of a custom donut period, YYYY-MM-DD");
    cmd->add_option("--to", a->to, "Last day of a custom donut period (inclusive), YYYY-MM-DD");
    cmd->add_option("--lang", a->lang, "Language of the texts: ru (default) or en")
        ->check(CLI::IsMember({"ru", "en"}));
    cmd->add_flag("--json", ctx.json, "Print as one JSON object");
    cmd->add_option("--book", ctx.book, "Book id (default: the current book)");
    cmd->callback([&ctx, a] { runSummary(ctx, *a); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addSummaryCommands);

}  // namespace zorvik::cli
