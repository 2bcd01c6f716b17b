// Calendar dates on the machine's local calendar: the day an instant falls on, local
// midnights, plain date arithmetic, ISO weeks and quarters. Only localDateOf,
// localHourOf and localMidnight consult the time zone (TZ is honoured); the rest is
// arithmetic on the proleptic Gregorian calendar.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zorvik::insights {

struct LocalDate {
    int year = 1970;
    int month = 1;  // 1–12
    int day = 1;    // 1–31

    auto operator<=>(const LocalDate&) const = default;
};

inline constexpr std::int64_t kDayMs = 86'400'000;

// The local date of an instant.
LocalDate localDateOf(std::int64_t epochMs);
// The local hour (0–23) of an instant.
int localHourOf(std::int64_t epochMs);
// The first instant of the local day. A day whose midnight is skipped by a clock change
// starts at the first instant that exists.
std::int64_t localMidnight(const LocalDate& date);

// Days since 1970-01-01 and back: the one arithmetic every other helper uses.
std::int64_t dayNumber(const LocalDate& date);
LocalDate dateOfDayNumber(std::int64_t days);

LocalDate addDays(const LocalDate& date, std::int64_t days);
// The first day of the month `months` after (or before) the month of `date`.
LocalDate firstOfMonthShifted(const LocalDate& date, int months);
int daysInMonth(int year, int month);
LocalDate lastOfMonth(const LocalDate& date);
// Whole days from `from` to `to` (negative when `to` is earlier).
std::int64_t daysBetween(const LocalDate& from, const LocalDate& to);

// 0 = Sunday … 6 = Saturday.
int weekdayOf(const LocalDate& date);
// 0 = Monday … 6 = Sunday: weeks start on Monday.
int mondayIndexOf(const LocalDate& date);
LocalDate mondayOf(const LocalDate& date);

// ISO 8601 week number (1–53); the week belongs to the year of its Thursday.
int isoWeekNumber(const LocalDate& date);
// The year the ISO week of `date` belongs to.
int isoWeekYear(const LocalDate& date);
// 52 or 53: the week number of 28 December.
int isoWeeksInYear(int year);
// The Monday of ISO week `week` of `year`.
LocalDate isoWeekMonday(int year, int week);

// 0–3 for a month 1–12.
int quarterOfMonth(int month);
// "I", "II", "III", "IV" for 0–3.
std::string_view romanQuarter(int quarterIndex);
LocalDate quarterStart(int year, int quarterIndex);

// A date typed as exactly "YYYY-MM-DD" that names a real day; nothing otherwise.
std::optional<LocalDate> parseIsoDate(std::string_view text);
std::string formatIsoDate(const LocalDate& date);
// The way a person types a day: "DD.MM.YYYY" naming a real day; nothing otherwise.
std::optional<LocalDate> parseDottedDate(std::string_view text);
std::string formatDottedDate(const LocalDate& date);
// "YYYY-MM-DDTHH:MM:SS" in local time.
std::string formatLocalIso(std::int64_t epochMs);

}  // namespace zorvik::insights
