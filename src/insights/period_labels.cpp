/*
 * Builds the wording shown for periods. Month and weekday names come from `text` under keys built
 * from a form and a number, and larger labels are composed from them: chip labels, donut
 * sub-labels, day spans and custom range labels. Range labels pick one of three shapes: a single
 * day, a shared-month form ("3–5 марта") or a two-ended span. Both ends carry their years whenever
 * either end falls outside the current year. Custom selections go through validCustomRange first,
 * so text that is not a valid range produces a fixed prompt instead of a label.
 */
#include "insights/period_labels.h"

#include <array>

namespace zorvik::insights {
namespace {

std::string_view formKey(MonthForm form) {
    switch (form) {
        case MonthForm::Nominative:
            return "nominative";
        case MonthForm::Genitive:
            return "genitive";
        case MonthForm::Short:
            return "short";
        case MonthForm::Dative:
            return "dative";
    }
    // Reached only for a value outside the four enumerators; such a value falls back to the
    // nominative keys.
    return "nominative";
}

// For example, stem "period.month.genitive" and index 3 give "period.month.genitive.3".
std::string keyWithIndex(std::string_view stem, int index) {
    return std::string(stem) + "." + std::to_string(index);
}

}  // namespace

std::string monthName(Lang lang, int month, MonthForm form) {
    // The key is "period.month.<form>.<month>", so the month number is used as given, with no
    // range check.
    return text(lang, keyWithIndex("period.month." + std::string(formKey(form)), month));
}

// Changes only ASCII a–z and the two-byte UTF-8 lowercase Cyrillic letters; any other first
// character, including other multi-byte ones, is returned unchanged.
std::string capitalized(std::string_view s) {
    std::string out(s);
    if (out.empty()) {
        return out;
    }
    // Example: "март" starts with D0 BC, which falls in the first Cyrillic branch and becomes D0
    // 9C, giving "Март".
    unsigned char c0 = static_cast<unsigned char>(out[0]);
    if (c0 >= 'a' && c0 <= 'z') {
        out[0] = static_cast<char>(c0 - 'a' + 'A');
        return out;
    }
    // Two-byte Cyrillic: а–п (D0 B0–BF) → А–П (D0 90–9F); р–я (D1 80–8F) → Р–Я (D0 A0–AF);
    // ё (D1 91) → Ё (D0 81).
    if (out.size() >= 2) {
        unsigned char c1 = static_cast<unsigned char>(out[1]);
        if (c0 == 0xD0 && c1 >= 0xB0 && c1 <= 0xBF) {
            out[1] = static_cast<char>(c1 - 0x20);
        } else if (c0 == 0xD1 && c1 >= 0x80 && c1 <= 0x8F) {
            // The lead byte must change as well, because р–я sit under D1 while their capitals Р–Я
            // sit under D0.
            out[0] = static_cast<char>(0xD0);
            out[1] = static_cast<char>(c1 + 0x20);
        } else if (c0 == 0xD1 && c1 == 0x91) {
            out[0] = static_cast<char>(0xD0);
            out[1] = static_cast<char>(0x81);
        }
    }
    return out;
}

std::string monthYearLabel(Lang lang, const LocalDate& date) {
    return text(lang, "period.date.monthYear",
                {{"month", monthName(lang, date.month, MonthForm::Nominative)},
                 {"year", std::int64_t{date.year}}});
}

std::string monthYearTitle(Lang lang, const LocalDate& date) {
    return capitalized(monthYearLabel(lang, date));
}

std::string dayMonthLabel(Lang lang, const LocalDate& date) {
    return text(lang, "period.date.dayMonth",
                {{"day", std::int64_t{date.day}},
                 {"month", monthName(lang, date.month, MonthForm::Genitive)}});
}

std::string weekdayDayMonthLabel(Lang lang, const LocalDate& date) {
    // The index from weekdayOf is used directly as the key suffix of the short weekday name.
    return text(lang, "period.date.weekdayDayMonth",
                {{"weekday", text(lang, keyWithIndex("period.weekday.short", weekdayOf(date)))},
                 {"date", dayMonthLabel(lang, date)}});
}

std::string dayShortMonthLabel(Lang lang, const LocalDate& date) {
    // Reuses the day-month template and swaps in the short month form, giving "3 мар" instead of
    // "3 марта".
    return text(lang, "period.date.dayMonth",
                {{"day", std::int64_t{date.day}},
                 {"month", monthName(lang, date.month, MonthForm::Short)}});
}

std::string_view dayCountWord(std::int64_t n) {
    // The sign is ignored, and the 11–14 check runs on the last two digits before the last digit
    // is looked at. Examples: 21 gives "день", 22 gives "дня", and 112 gives "дней" because 112 %
    // 100 is 12.
    std::int64_t a = n < 0 ? -n : n;
    if (a % 100 >= 11 && a % 100 <= 14) {
        return "дней";
    }
    switch (a % 10) {
        case 1:
            return "день";
        case 2:
        case 3:
        case 4:
            return "дня";
        default:
            return "дней";
    }
}

std::string dayCountText(Lang lang, std::int64_t n) {
    return text(lang, "period.days", {{"count", n}});
}

namespace {

// "5 марта", "3–5 марта", "3 марта – 5 апреля"; every day carries its year as soon as
// one end lies outside the current year, so a range over two years never reads as one.
std::string dayLabel(Lang lang, const LocalDate& d, bool withYear) {
    if (!withYear) {
        return dayMonthLabel(lang, d);
    }
    return text(lang, "period.date.dayMonthYear",
                {{"day", std::int64_t{d.day}},
                 {"month", monthName(lang, d.month, MonthForm::Genitive)},
                 {"year", std::to_string(d.year)}});
}

bool leavesYear(const LocalDate& f, const LocalDate& t, int currentYear) {
    // Example: with current year 2025, the range 28 Dec 2025 – 3 Jan 2026 returns true, so both
    // ends are printed with their years.
    return f.year != currentYear || t.year != currentYear;
}

std::string dayRangeLabel(Lang lang, const LocalDate& f, const LocalDate& t, int currentYear) {
    const bool years = leavesYear(f, t, currentYear);
    auto day = [&](const LocalDate& d) { return dayLabel(lang, d, years); };
    if (f == t) {
        return day(f);
    }
    // Both ends lie in the same month, so the month name is written once. The year passed in is
    // that of `f`, and the template uses it only in the "Year" variant.
    if (f.year == t.year && f.month == t.month) {
        return text(lang, years ? "period.range.sameMonthYear" : "period.range.sameMonth",
                    {{"from", std::int64_t{f.day}},
                     {"to", std::int64_t{t.day}},
                     {"month", monthName(lang, f.month, MonthForm::Genitive)},
                     {"year", std::to_string(f.year)}});
    }
    return text(lang, "period.range.span", {{"from", day(f)}, {"to", day(t)}});
}

}  // namespace

std::string daySpanLabel(Lang lang, const LocalDate& first, const LocalDate& last,
                         int currentYear) {
    const bool years = leavesYear(first, last, currentYear);
    if (first == last) {
        return dayLabel(lang, first, years);
    }
    return text(lang, "period.range.span",
                {{"from", dayLabel(lang, first, years)}, {"to", dayLabel(lang, last, years)}});
}

std::string customRangeLabel(Lang lang, std::string_view from, std::string_view to,
                             std::int64_t nowMs) {
    auto range = validCustomRange(from, to);
    if (!range) {
        return text(lang, "operations.period.chip.custom.trigger");
    }
    // The current year comes from `nowMs`, so the same stored range can gain or lose its years
    // when the calendar year turns.
    return dayRangeLabel(lang, range->from, range->to, localDateOf(nowMs).year);
}

std::string presetMenuLabel(Lang lang, PeriodPreset preset, std::int64_t nowMs) {
    LocalDate today = localDateOf(nowMs);
    switch (preset) {
        case PeriodPreset::All:
            return text(lang, "operations.period.chip.all");
        case PeriodPreset::Week:
            return text(lang, "operations.period.chip.week",
                        {{"n", std::int64_t{isoWeekNumber(today)}}});
        case PeriodPreset::ThisMonth:
            return capitalized(monthName(lang, today.month, MonthForm::Nominative));
        case PeriodPreset::Quarter: {
            // quarterOfMonth is treated as zero-based here: the display number is q + 1, and the
            // same q indexes the Roman numeral.
            int q = quarterOfMonth(today.month);
            return text(lang, "operations.period.chip.quarter",
                        {{"roman", std::string(romanQuarter(q))}, {"number", std::int64_t{q + 1}}});
        }
        case PeriodPreset::Year:
            return std::to_string(today.year);
        case PeriodPreset::Last30Days:
            return text(lang, "operations.period.chip.30d");
        case PeriodPreset::Last7Days:
            return text(lang, "operations.period.chip.7d");
        case PeriodPreset::Today:
            return text(lang, "operations.period.chip.today");
        case PeriodPreset::Custom:
            return text(lang, "operations.period.chip.custom.menu");
    }
    return {};
}

std::string periodChipLabel(Lang lang, const PeriodState& state, std::int64_t nowMs) {
    // An unknown or empty period id shows the "all" label and never throws.
    PeriodPreset preset = parsePresetId(state.period).value_or(PeriodPreset::All);
    if (preset == PeriodPreset::Custom) {
        return customRangeLabel(lang, state.customFrom, state.customTo, nowMs);
    }
    return presetMenuLabel(lang, preset, nowMs);
}

std::string donutSubLabel(Lang lang, const PeriodState& state, std::int64_t nowMs) {
    PeriodPreset preset = parsePresetId(state.period).value_or(PeriodPreset::All);
    LocalDate today = localDateOf(nowMs);
    switch (preset) {
        case PeriodPreset::All:
            return text(lang, "summary.donut.period.all");
        case PeriodPreset::Week:
            return text(lang, "summary.donut.period.week",
                        {{"week", std::int64_t{isoWeekNumber(today)}}});
        case PeriodPreset::ThisMonth:
            return monthName(lang, today.month, MonthForm::Nominative);
        case PeriodPreset::Quarter: {
            int q = quarterOfMonth(today.month);
            return text(
                lang, "summary.donut.period.quarter",
                {{"quarter", std::string(romanQuarter(q))}, {"number", std::int64_t{q + 1}}});
        }
        case PeriodPreset::Year:
            return std::to_string(today.year);
        case PeriodPreset::Last30Days:
            return text(lang, "summary.donut.period.30d");
        case PeriodPreset::Last7Days:
            return text(lang, "summary.donut.period.7d");
        case PeriodPreset::Today:
            return text(lang, "summary.donut.period.today");
        case PeriodPreset::Custom: {
            // Relies on summaryDonutRange setting both bounds, which its declaration promises.
            PeriodRange r = summaryDonutRange(state, nowMs);
            LocalDate first = localDateOf(*r.fromAt);
            // An empty range (end at its start) is labelled by its first day.
            LocalDate last = localDateOf(std::max(*r.toAt - 1, *r.fromAt));
            return daySpanLabel(lang, first, last, today.year);
        }
    }
    return {};
}

std::string quickRangeLabel(Lang lang, QuickRange q) {
    return text(lang, "period.custom.quick." + std::string(quickRangeId(q)));
}

std::string customSummaryLine(Lang lang, std::string_view from, std::string_view to,
                              std::int64_t nowMs) {
    auto range = validCustomRange(from, to);
    if (!range) {
        return text(lang, "period.custom.invalid");
    }
    // The day count includes both ends. For 1–31 March the count is daysBetween plus one, which is
    // 31.
    std::int64_t days = daysBetween(range->from, range->to) + 1;
    return text(
        lang, "period.custom.summary",
        {{"range", customRangeLabel(lang, from, to, nowMs)}, {"days", dayCountText(lang, days)}});
}

}  // namespace zorvik::insights
