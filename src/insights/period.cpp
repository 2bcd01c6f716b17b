/*
 * Turns a stored period choice (a preset id, custom ISO date texts and a calendar period for
 * analytics) into millisecond ranges and inclusive day ranges for several screens. Each screen
 * reads the same PeriodState its own way: the operations filter leaves ends open, the summary
 * donut always closes them at tomorrow's midnight, analytics fills an absent start with a floor,
 * and the date form shows inclusive days. Preset ids map to PeriodPreset by their position in a
 * table. Anonymous helpers resolve today's local midnights and the first day of each
 * calendar-aligned preset.
 */
#include "insights/period.h"

#include <algorithm>

namespace zorvik::insights {
namespace {

// A preset's index here is its enum value: presetId and parsePresetId cast between the two, so the
// order must follow PeriodPreset's.
constexpr std::array<std::string_view, 9> kPresetIds{"all", "week", "this-month", "quarter", "year",
                                                     "30d", "7d",   "today",      "custom"};

PeriodPreset presetOf(const PeriodState& state) {
    // A stored id the code no longer knows widens to everything rather than failing.
    return parsePresetId(state.period).value_or(PeriodPreset::All);
}

// Today's local date with its midnight and the next day's midnight; `tomorrow` is the exclusive
// end of any range that runs "up to today".
struct Today {
    LocalDate date;
    std::int64_t midnight;
    std::int64_t tomorrow;
};

Today todayOf(std::int64_t nowMs) {
    LocalDate d = localDateOf(nowMs);
    return {d, localMidnight(d), localMidnight(addDays(d, 1))};
}

LocalDate firstOfMonth(const LocalDate& d) {
    return {d.year, d.month, 1};
}

LocalDate firstOfQuarter(const LocalDate& d) {
    return quarterStart(d.year, quarterOfMonth(d.month));
}

// The first day of the preset's span for the presets that start on a calendar day.
std::optional<LocalDate> calendarStart(PeriodPreset preset, const LocalDate& today) {
    switch (preset) {
        case PeriodPreset::Today:
            return today;
        case PeriodPreset::Week:
            return mondayOf(today);
        case PeriodPreset::ThisMonth:
            return firstOfMonth(today);
        case PeriodPreset::Quarter:
            return firstOfQuarter(today);
        case PeriodPreset::Year:
            return LocalDate{today.year, 1, 1};
        // All, Last7Days, Last30Days and Custom have no calendar start; callers dereference the
        // result only for presets that reach their own default branch.
        default:
            return std::nullopt;
    }
}

// Declared here because analyticsRangeWith reaches it through operationsFilterRange, which is
// defined before it.
PeriodRange openEndedRange(const PeriodState& state, std::int64_t nowMs);

// Fills a missing start with `absentFrom` and a missing end with tomorrow's midnight, then lifts
// the end to at least one millisecond past the start. For All with absentFrom 0, the result runs
// from the epoch to tomorrow's midnight.
PeriodRange complete(PeriodRange r, std::int64_t absentFrom, std::int64_t nowMs) {
    if (!r.fromAt) {
        r.fromAt = absentFrom;
    }
    if (!r.toAt) {
        r.toAt = todayOf(nowMs).tomorrow;
    }
    r.toAt = std::max(*r.toAt, *r.fromAt + 1);
    return r;
}

// A custom choice in analytics reads the calendar period in analyticsCustom, not the
// customFrom/customTo texts the operations filter uses.
PeriodRange analyticsRangeWith(const PeriodState& state, std::int64_t nowMs,
                               std::int64_t absentFrom) {
    if (presetOf(state) == PeriodPreset::Custom) {
        return complete(calendarPeriodRange(state.analyticsCustom), absentFrom, nowMs);
    }
    return complete(operationsFilterRange(state, nowMs), absentFrom, nowMs);
}

}  // namespace

// Unchecked index into kPresetIds, so `preset` must be one of the table's nine values.
std::string_view presetId(PeriodPreset preset) {
    return kPresetIds[static_cast<std::size_t>(preset)];
}

// Linear search over the table; an unknown id gives nullopt, which presetOf widens to All.
std::optional<PeriodPreset> parsePresetId(std::string_view id) {
    for (std::size_t i = 0; i < kPresetIds.size(); ++i) {
        if (kPresetIds[i] == id) {
            return static_cast<PeriodPreset>(i);
        }
    }
    return std::nullopt;
}

std::string_view granularityId(Granularity g) {
    switch (g) {
        case Granularity::Week:
            return "week";
        case Granularity::Month:
            return "month";
        case Granularity::Quarter:
            return "quarter";
        case Granularity::Year:
            return "year";
    }
    // Reached only for a value outside the enumerators.
    return "year";
}

PeriodState operationsFilterDefaultState() {
    return PeriodState{"all", "", "", {}};
}

PeriodState summaryDonutDefaultState() {
    return PeriodState{"this-month", "", "", {}};
}

// Seeds the custom texts with this month so far and the calendar period with today's year, ISO
// week, zero-based month and quarter, so changing granularity lands on the period that holds
// today.
PeriodState analyticsDefaultState(std::int64_t nowMs) {
    LocalDate today = localDateOf(nowMs);
    PeriodState s;
    s.period = "year";
    s.customFrom = formatIsoDate(firstOfMonth(today));
    s.customTo = formatIsoDate(today);
    s.analyticsCustom = {Granularity::Year, today.year, isoWeekNumber(today), today.month - 1,
                         quarterOfMonth(today.month)};
    return s;
}

// Each text is parsed on its own; an unreadable one leaves that end open. The end is the midnight
// after the "to" day, so a "to" on the ninth includes the whole ninth.
PeriodRange dateTextsToRange(std::string_view from, std::string_view to) {
    PeriodRange r;
    if (auto f = parseIsoDate(from)) {
        r.fromAt = localMidnight(*f);
    }
    if (auto t = parseIsoDate(to)) {
        r.toAt = localMidnight(addDays(*t, 1));
    }
    return r;
}

// With hideFuture an open end becomes tomorrow's midnight and a later end is cut back to it; an
// earlier end stays.
PeriodRange operationsFilterRange(const PeriodState& state, std::int64_t nowMs, bool hideFuture) {
    PeriodRange r = openEndedRange(state, nowMs);
    if (hideFuture) {
        std::int64_t tomorrow = todayOf(nowMs).tomorrow;
        r.toAt = std::min(r.toAt.value_or(tomorrow), tomorrow);
    }
    return r;
}

namespace {

// Only Today and a custom range carry an end here. The rolling presets count back from the current
// instant: at 15:00, Last7Days starts at 15:00 seven days earlier rather than at a midnight.
PeriodRange openEndedRange(const PeriodState& state, std::int64_t nowMs) {
    PeriodPreset preset = presetOf(state);
    Today today = todayOf(nowMs);
    switch (preset) {
        case PeriodPreset::All:
            return {};
        case PeriodPreset::Today:
            return {today.midnight, today.tomorrow};
        case PeriodPreset::Last7Days:
            return {nowMs - 7 * kDayMs, std::nullopt};
        case PeriodPreset::Last30Days:
            return {nowMs - 30 * kDayMs, std::nullopt};
        case PeriodPreset::Custom:
            return dateTextsToRange(state.customFrom, state.customTo);
        default:
            // Reached for Week, ThisMonth, Quarter and Year, all of which calendarStart resolves,
            // so the dereference holds.
            return {localMidnight(*calendarStart(preset, today.date)), std::nullopt};
    }
}

}  // namespace

PeriodRange summaryDonutRange(const PeriodState& state, std::int64_t nowMs) {
    PeriodPreset preset = presetOf(state);
    Today today = todayOf(nowMs);
    switch (preset) {
        case PeriodPreset::All:
            // All starts at the epoch so the donut always has a closed range.
            return {0, today.tomorrow};
        // Seven and thirty whole days including today, the same days the date form
        // shows, so that "7 дней" never spans eight calendar days.
        case PeriodPreset::Last7Days:
            return {localMidnight(addDays(today.date, -6)), today.tomorrow};
        case PeriodPreset::Last30Days:
            return {localMidnight(addDays(today.date, -29)), today.tomorrow};
        case PeriodPreset::Custom: {
            // Unreadable custom texts fall back to the first of this month and today, the same
            // days dateFormRange shows.
            LocalDate from = parseIsoDate(state.customFrom).value_or(firstOfMonth(today.date));
            LocalDate to = parseIsoDate(state.customTo).value_or(today.date);
            std::int64_t fromAt = localMidnight(from);
            // An inverted custom range ("to" before "from") yields the empty range [fromAt,
            // fromAt) instead of a negative span.
            std::int64_t toAt = std::max(localMidnight(addDays(to, 1)), fromAt);
            return {fromAt, toAt};
        }
        default:
            return {localMidnight(*calendarStart(preset, today.date)), today.tomorrow};
    }
}

DateRange dateFormRange(const PeriodState& state, std::int64_t nowMs) {
    LocalDate today = localDateOf(nowMs);
    switch (presetOf(state)) {
        case PeriodPreset::All:
            // "All time" has no dates of its own, so the form offers this month so far.
            return {firstOfMonth(today), today};
        case PeriodPreset::Today:
            return {today, today};
        case PeriodPreset::Last7Days:
            return {addDays(today, -6), today};
        case PeriodPreset::Last30Days:
            return {addDays(today, -29), today};
        case PeriodPreset::Week: {
            LocalDate monday = mondayOf(today);
            return {monday, addDays(monday, 6)};
        }
        case PeriodPreset::ThisMonth:
            return {firstOfMonth(today), lastOfMonth(today)};
        case PeriodPreset::Quarter: {
            LocalDate first = firstOfQuarter(today);
            // The quarter ends on the last day of its third month: first shifted by two months,
            // then lastOfMonth.
            return {first, lastOfMonth(firstOfMonthShifted(first, 2))};
        }
        case PeriodPreset::Year:
            return {{today.year, 1, 1}, {today.year, 12, 31}};
        case PeriodPreset::Custom:
            return {parseIsoDate(state.customFrom).value_or(firstOfMonth(today)),
                    parseIsoDate(state.customTo).value_or(today)};
    }
    return {today, today};
}

PeriodRange calendarPeriodRange(const CalendarPeriod& p) {
    switch (p.granularity) {
        case Granularity::Year:
            // Every branch is half-open, ending at the midnight that starts the next period.
            return {localMidnight({p.year, 1, 1}), localMidnight({p.year + 1, 1, 1})};
        case Granularity::Quarter: {
            // Indices are clamped into range: quarter 0–3 and month 0–11 are zero-based, the week
            // runs 1 to the year's ISO week count.
            LocalDate first = quarterStart(p.year, std::clamp(p.quarterIndex, 0, 3));
            return {localMidnight(first), localMidnight(firstOfMonthShifted(first, 3))};
        }
        case Granularity::Month: {
            LocalDate first{p.year, std::clamp(p.monthIndex, 0, 11) + 1, 1};
            return {localMidnight(first), localMidnight(firstOfMonthShifted(first, 1))};
        }
        case Granularity::Week: {
            int week = std::clamp(p.weekIndex, 1, isoWeeksInYear(p.year));
            LocalDate monday = isoWeekMonday(p.year, week);
            return {localMidnight(monday), localMidnight(addDays(monday, 7))};
        }
    }
    // Reached only for a granularity outside the enumerators.
    return {};
}

PeriodRange analyticsRange(const PeriodState& state, std::int64_t nowMs) {
    // An absent start becomes the epoch, so All covers every operation up to today.
    return analyticsRangeWith(state, nowMs, 0);
}

PeriodRange businessAnalyticsRange(const PeriodState& state, std::int64_t nowMs) {
    LocalDate today = localDateOf(nowMs);
    // A business book's All reaches back only to the first of January five years before this year.
    return analyticsRangeWith(state, nowMs, localMidnight({today.year - 5, 1, 1}));
}

std::string_view quickRangeId(QuickRange q) {
    switch (q) {
        case QuickRange::Last90Days:
            return "90d";
        case QuickRange::PreviousMonth:
            return "prev-month";
        case QuickRange::PreviousQuarter:
            return "prev-quarter";
        case QuickRange::YearToDate:
            return "ytd";
    }
    return "";
}

DateRange quickRangeDates(QuickRange q, std::int64_t nowMs) {
    LocalDate today = localDateOf(nowMs);
    switch (q) {
        case QuickRange::Last90Days:
            return {addDays(today, -89), today};
        case QuickRange::PreviousMonth: {
            LocalDate first = firstOfMonthShifted(today, -1);
            return {first, lastOfMonth(first)};
        }
        case QuickRange::PreviousQuarter: {
            // The previous quarter starts three months before this quarter's first day and ends on
            // the last day of its third month.
            LocalDate first = firstOfMonthShifted(firstOfQuarter(today), -3);
            return {first, lastOfMonth(firstOfMonthShifted(first, 2))};
        }
        case QuickRange::YearToDate:
            return {{today.year, 1, 1}, today};
    }
    return {today, today};
}

std::optional<QuickRange> activeQuickRange(std::string_view from, std::string_view to,
                                           std::int64_t nowMs) {
    auto f = parseIsoDate(from);
    auto t = parseIsoDate(to);
    if (!f || !t) {
        return std::nullopt;
    }
    // The first matching quick range in kQuickRanges order wins; both texts must parse and match
    // exactly.
    for (QuickRange q : kQuickRanges) {
        if (quickRangeDates(q, nowMs) == DateRange{*f, *t}) {
            return q;
        }
    }
    return std::nullopt;
}

// The latest "from" the picker allows is the chosen "to", or today when "to" is unreadable.
LocalDate customFromLatest(std::string_view to, std::int64_t nowMs) {
    return parseIsoDate(to).value_or(localDateOf(nowMs));
}

std::optional<LocalDate> customToEarliest(std::string_view from) {
    return parseIsoDate(from);
}

std::optional<DateRange> validCustomRange(std::string_view from, std::string_view to) {
    auto f = parseIsoDate(from);
    auto t = parseIsoDate(to);
    // A single day (from equal to to) is valid; a "to" before "from" or an unreadable text is not.
    if (!f || !t || *t < *f) {
        return std::nullopt;
    }
    return DateRange{*f, *t};
}

// Validates before writing anything, so a rejected range leaves `state` unchanged; on success the
// preset switches to custom.
bool applyCustomRange(PeriodState& state, std::string_view from, std::string_view to) {
    if (!validCustomRange(from, to)) {
        return false;
    }
    state.customFrom = std::string(from);
    state.customTo = std::string(to);
    state.period = std::string(presetId(PeriodPreset::Custom));
    return true;
}

}  // namespace zorvik::insights
