// `zorvik-cli period PRESET`: how each screen resolves a period preset at an instant —
// the range of every consumer (local time and epoch ms) and the labels in both languages.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "cli/cli_context.h"
#include "cli/datetime_arg.h"
#include "db/clock.h"
#include "insights/local_calendar.h"
#include "insights/period.h"
#include "insights/period_labels.h"

namespace zorvik::cli {
namespace {

using insights::Lang;

// Prints how a period preset resolves at one instant for each consumer: the operations filter, the
// summary donut, analytics and the date form. It also prints the chip, donut and custom-summary
// labels in Russian and English. runPeriod builds one PeriodState from the arguments and passes
// the same state and instant to every range and label function, so their results can be compared
// side by side. Open bounds appear as JSON null, or as "открыто" in text. PeriodArgs holds the raw
// option texts, and the preset must be an id from insights::kPeriodPresets.
struct PeriodArgs {
    std::string preset;
    std::optional<std::string> at;
    std::optional<std::string> from;
    std::optional<std::string> to;
};

Json boundJson(const std::optional<std::int64_t>& at) {
    return at ? Json(*at) : Json(nullptr);
}

// Each bound appears twice, as epoch milliseconds and as local ISO text, and both are null when
// that side is open.
Json rangeJson(const insights::PeriodRange& r) {
    Json j = Json::object();
    j["fromAt"] = boundJson(r.fromAt);
    j["from"] = r.fromAt ? Json(insights::formatLocalIso(*r.fromAt)) : Json(nullptr);
    j["toAt"] = boundJson(r.toAt);
    j["to"] = r.toAt ? Json(insights::formatLocalIso(*r.toAt)) : Json(nullptr);
    return j;
}

std::string boundText(const std::optional<std::int64_t>& at) {
    return at ? insights::formatLocalIso(*at) + " (" + std::to_string(*at) + ")"
              : std::string("открыто");
}

// `name` carries its own padding, so the ranges line up in the text output.
std::string rangeLine(const char* name, const insights::PeriodRange& r) {
    return std::string(name) + boundText(r.fromAt) + " … " + boundText(r.toAt);
}

// An absent option yields an empty string, which goes into the state as is. A present text must
// parse as a YYYY-MM-DD day, or a DateTimeArgError is thrown. The text is returned as typed, not
// reformatted.
std::string checkedDate(const std::optional<std::string>& text, const char* option) {
    if (!text) {
        return {};
    }
    if (!insights::parseIsoDate(*text)) {
        throw DateTimeArgError(std::string("Дата ") + option +
                               " должна быть днём в виде ГГГГ-ММ-ДД: «" + *text + "».");
    }
    return *text;
}

void runPeriod(CliContext& ctx, const PeriodArgs& a) {
    // Without --at, the instant comes straight from the system clock; no store is opened for this
    // command.
    const std::int64_t now = a.at ? parseDateTimeArg(*a.at) : db::systemNowMs();
    insights::PeriodState state;
    state.period = a.preset;
    state.customFrom = checkedDate(a.from, "--from");
    state.customTo = checkedDate(a.to, "--to");
    // Analytics screens keep today's calendar period for `custom`; start from their defaults.
    state.analyticsCustom = insights::analyticsDefaultState(now).analyticsCustom;

    const auto operations = insights::operationsFilterRange(state, now);
    const auto donut = insights::summaryDonutRange(state, now);
    const auto analytics = insights::analyticsRange(state, now);
    // The date form gets days rather than instants, so only ISO dates are printed for it.
    const auto form = insights::dateFormRange(state, now);

    Json out = Json::object();
    out["preset"] = a.preset;
    out["at"] = now;
    out["atLocal"] = insights::formatLocalIso(now);
    out["customFrom"] = state.customFrom;
    out["customTo"] = state.customTo;
    Json ranges = Json::object();
    ranges["operations"] = rangeJson(operations);
    ranges["donut"] = rangeJson(donut);
    ranges["analytics"] = rangeJson(analytics);
    Json formJson = Json::object();
    formJson["from"] = insights::formatIsoDate(form.from);
    formJson["to"] = insights::formatIsoDate(form.to);
    ranges["dateForm"] = formJson;
    out["ranges"] = ranges;
    Json labels = Json::object();
    // Both languages are built from the same state and instant, and only the Lang value differs.
    for (auto [key, lang] : {std::pair{"ru", Lang::Ru}, std::pair{"en", Lang::En}}) {
        Json l = Json::object();
        l["chip"] = insights::periodChipLabel(lang, state, now);
        l["donut"] = insights::donutSubLabel(lang, state, now);
        // The custom summary is fed the date form's days, formatted as ISO dates.
        l["customSummary"] = insights::customSummaryLine(lang, insights::formatIsoDate(form.from),
                                                         insights::formatIsoDate(form.to), now);
        labels[key] = l;
    }
    out["labels"] = labels;

    // The text output reads the chip and donut labels back out of the JSON just built, so both
    // outputs always show the same strings.
    std::vector<std::string> lines{
        "Период: " + a.preset + " на " + insights::formatLocalIso(now),
        rangeLine("Фильтр операций:    ", operations),
        rangeLine("Диаграмма сводки:   ", donut),
        rangeLine("Аналитика:          ", analytics),
        "Форма дат:          " + insights::formatIsoDate(form.from) + " … " +
            insights::formatIsoDate(form.to),
        "Метка:              " + labels["ru"]["chip"].get<std::string>() + " / " +
            labels["en"]["chip"].get<std::string>(),
        "Подпись диаграммы:  " + labels["ru"]["donut"].get<std::string>() + " / " +
            labels["en"]["donut"].get<std::string>(),
        "Форма дат, итог:    " + labels["ru"]["customSummary"].get<std::string>() + " / " +
            labels["en"]["customSummary"].get<std::string>(),
    };
    ctx.print(out, lines);
}

void addPeriodCommands(CLI::App& app, CliContext& ctx) {
    auto a = std::make_shared<PeriodArgs>();
    auto* cmd = app.add_subcommand("period", "How each screen resolves a period preset");
    std::vector<std::string> ids;
    // The accepted ids come from kPeriodPresets through presetId, so the check follows that list,
    // while the help text below is a fixed string.
    for (auto p : insights::kPeriodPresets) {
        ids.emplace_back(insights::presetId(p));
    }
    cmd->add_option("PRESET", a->preset,
                    "all, week, this-month, quarter, year, 30d, 7d, today, custom")
        ->required()
        ->check(CLI::IsMember(ids));
    cmd->add_option("--at", a->at,
                    "The instant: ДД.ММ.ГГГГ ЧЧ:ММ or ISO 8601, local time (default now)");
    cmd->add_option("--from", a->from, "First day of the custom range, YYYY-MM-DD");
    cmd->add_option("--to", a->to, "Last day of the custom range (inclusive), YYYY-MM-DD");
    cmd->add_flag("--json", ctx.json, "Print as JSON");
    cmd->callback([&ctx, a] { runPeriod(ctx, *a); });
}

}  // namespace

ZORVIK_CLI_COMMANDS(addPeriodCommands);

}  // namespace zorvik::cli
