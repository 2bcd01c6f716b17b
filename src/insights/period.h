// The one period model every screen with a time filter shares: the nine presets, the
// per-screen selection, and the range each consumer resolves a preset to on the local
// calendar (operations filter, summary donut, date form, analytics).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "insights/local_calendar.h"

namespace zorvik::insights {

enum class PeriodPreset {
    All,
    Week,
    ThisMonth,
    Quarter,
    Year,
    Last30Days,
    Last7Days,
    Today,
    Custom
};

// The order of the chip menu.
inline constexpr std::array<PeriodPreset, 9> kPeriodPresets{
    PeriodPreset::All,       PeriodPreset::Week,  PeriodPreset::ThisMonth,
    PeriodPreset::Quarter,   PeriodPreset::Year,  PeriodPreset::Last30Days,
    PeriodPreset::Last7Days, PeriodPreset::Today, PeriodPreset::Custom};

// "all", "week", "this-month", "quarter", "year", "30d", "7d", "today", "custom".
std::string_view presetId(PeriodPreset preset);
std::optional<PeriodPreset> parsePresetId(std::string_view id);

enum class Granularity { Week, Month, Quarter, Year };
std::string_view granularityId(Granularity g);  // "week", "month", "quarter", "year"

// A whole calendar unit picked on analytics-style screens. Only the index matching the
// granularity counts; the others are kept so that switching back restores them.
struct CalendarPeriod {
    Granularity granularity = Granularity::Year;
    int year = 1970;
    int weekIndex = 1;     // ISO week 1–53
    int monthIndex = 0;    // 0–11
    int quarterIndex = 0;  // 0–3
};

// One screen's selection; kept in memory only.
struct PeriodState {
    std::string period = "all";  // a preset id
    std::string customFrom;      // "YYYY-MM-DD" or empty
    std::string customTo;        // inclusive
    CalendarPeriod analyticsCustom;
};

PeriodState operationsFilterDefaultState();
PeriodState summaryDonutDefaultState();
PeriodState analyticsDefaultState(std::int64_t nowMs);

// fromAt inclusive, toAt exclusive; an absent bound is open.
struct PeriodRange {
    std::optional<std::int64_t> fromAt;
    std::optional<std::int64_t> toAt;

    bool operator==(const PeriodRange&) const = default;
};

// Both days inclusive.
struct DateRange {
    LocalDate from;
    LocalDate to;

    bool operator==(const DateRange&) const = default;
    bool isValid() const { return from <= to; }
};

// Local midnight of `from` … local midnight of the day after `to`; a text that is not a
// real "YYYY-MM-DD" day leaves its bound open.
PeriodRange dateTextsToRange(std::string_view from, std::string_view to);

// The operations list: open-ended presets (an unknown id counts as "all"). With
// `hideFuture` nothing after today 23:59:59.999 is included. (Planned operations are
// left out by the list's status filter.)
PeriodRange operationsFilterRange(const PeriodState& state, std::int64_t nowMs,
                                  bool hideFuture = false);
// The summary donut: both bounds always set, ending tomorrow 00:00 for the presets.
PeriodRange summaryDonutRange(const PeriodState& state, std::int64_t nowMs);
// The dates that seed the custom picker.
DateRange dateFormRange(const PeriodState& state, std::int64_t nowMs);
// Analytics: the operations-filter range completed (no start → 0, no end → tomorrow
// 00:00, at least 1 ms long); `custom` resolves from the calendar period.
PeriodRange analyticsRange(const PeriodState& state, std::int64_t nowMs);
// Business analytics completes an absent start with 1 January five years back instead.
PeriodRange businessAnalyticsRange(const PeriodState& state, std::int64_t nowMs);
// A year, its quarter, its month or its ISO week as local midnights.
PeriodRange calendarPeriodRange(const CalendarPeriod& period);

// The custom popover's quick buttons, in their order.
enum class QuickRange { Last90Days, PreviousMonth, PreviousQuarter, YearToDate };
inline constexpr std::array<QuickRange, 4> kQuickRanges{
    QuickRange::Last90Days, QuickRange::PreviousMonth, QuickRange::PreviousQuarter,
    QuickRange::YearToDate};
std::string_view quickRangeId(QuickRange q);  // "90d", "prev-month", "prev-quarter", "ytd"
DateRange quickRangeDates(QuickRange q, std::int64_t nowMs);
// The button whose range equals the typed dates, if any.
std::optional<QuickRange> activeQuickRange(std::string_view from, std::string_view to,
                                           std::int64_t nowMs);

// The popover's date limits: "С" no later than "по" (or today when "по" is empty), "по"
// no earlier than "С".
LocalDate customFromLatest(std::string_view to, std::int64_t nowMs);
std::optional<LocalDate> customToEarliest(std::string_view from);
// Both dates real days and from ≤ to: what enables "Применить".
std::optional<DateRange> validCustomRange(std::string_view from, std::string_view to);
// "Применить": stores both dates and selects `custom`; an invalid range changes nothing.
bool applyCustomRange(PeriodState& state, std::string_view from, std::string_view to);

}  // namespace zorvik::insights
