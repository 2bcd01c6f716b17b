/*
 * Converts epoch milliseconds to and from local calendar days through the C library's time-zone
 * functions. Date arithmetic runs on a plain count of days from 1970-01-01 that does not depend on
 * the zone. dayNumber and dateOfDayNumber are inverses of each other, and day shifts, weekdays and
 * ISO weeks are built on them. Parsers and formatters for "YYYY-MM-DD" and "DD.MM.YYYY" check
 * month length, leap years included.
 */
#include "insights/local_calendar.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace zorvik::insights {
namespace {

std::tm localTm(std::int64_t epochMs) {
    // Floor division, so that instants before 1970 land on the right second;
    // no instant, INT64_MIN included, overflows on the way.
    std::time_t t = static_cast<std::time_t>(epochMs / 1000 - (epochMs % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

}  // namespace

LocalDate localDateOf(std::int64_t epochMs) {
    std::tm tm = localTm(epochMs);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

int localHourOf(std::int64_t epochMs) {
    return localTm(epochMs).tm_hour;
}

std::int64_t localMidnight(const LocalDate& date) {
    std::tm tm{};
    tm.tm_year = date.year - 1900;
    tm.tm_mon = date.month - 1;
    tm.tm_mday = date.day;
    tm.tm_isdst = -1;  // let the zone's rules decide
    // mktime normalizes out-of-range fields, so a day of 32 rolls into the next month. On failure
    // mktime returns -1, which becomes -1000.
    std::time_t t = std::mktime(&tm);
    return static_cast<std::int64_t>(t) * 1000;
}

std::int64_t dayNumber(const LocalDate& date) {
    // The year is counted from March, so February comes last and the leap day sits at the year's
    // end. For 1970-01-01 this gives y=1969, era=4, yoe=369, doy=306, doe=135080, and 584388 +
    // 135080 - 719468 = 0.
    int y = date.year - (date.month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (date.month + (date.month > 2 ? -3 : 9)) + 2) / 5 + date.day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

LocalDate dateOfDayNumber(std::int64_t days) {
    days += 719468;
    // Floor division of the era, so days before year 0 land in the right 400-year cycle.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(days - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    const int y = static_cast<int>(yoe) + static_cast<int>(era * 400) + (m <= 2 ? 1 : 0);
    return {y, m, d};
}

LocalDate addDays(const LocalDate& date, std::int64_t days) {
    return dateOfDayNumber(dayNumber(date) + days);
}

LocalDate firstOfMonthShifted(const LocalDate& date, int months) {
    // Months are counted from year 0, with floor division so that negative totals still give
    // months 1–12.
    int total = date.year * 12 + (date.month - 1) + months;
    int y = total >= 0 ? total / 12 : (total - 11) / 12;
    return {y, total - y * 12 + 1, 1};
}

int daysInMonth(int year, int month) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // `month` must be 1–12, since it indexes the table directly.
    return month == 2 && isLeap(year) ? 29 : kDays[month - 1];
}

LocalDate lastOfMonth(const LocalDate& date) {
    return {date.year, date.month, daysInMonth(date.year, date.month)};
}

std::int64_t daysBetween(const LocalDate& from, const LocalDate& to) {
    return dayNumber(to) - dayNumber(from);
}

int weekdayOf(const LocalDate& date) {
    // 1970-01-01 was a Thursday (4).
    std::int64_t n = dayNumber(date);
    // 0 is Sunday and 6 is Saturday. Adding 7 corrects the negative remainder of days before 1970.
    return static_cast<int>(((n % 7) + 7 + 4) % 7);
}

int mondayIndexOf(const LocalDate& date) {
    // Monday becomes 0 and Sunday 6.
    return (weekdayOf(date) + 6) % 7;
}

LocalDate mondayOf(const LocalDate& date) {
    return addDays(date, -mondayIndexOf(date));
}

namespace {

LocalDate thursdayOf(const LocalDate& date) {
    return addDays(mondayOf(date), 3);
}

}  // namespace

int isoWeekYear(const LocalDate& date) {
    // An ISO week belongs to the year of its Thursday. The week of Monday 2024-12-30 has its
    // Thursday on 2025-01-02, so it is in 2025.
    return thursdayOf(date).year;
}

int isoWeekNumber(const LocalDate& date) {
    LocalDate thursday = thursdayOf(date);
    // 4 January always falls in ISO week 1.
    LocalDate firstThursday = thursdayOf({thursday.year, 1, 4});
    return static_cast<int>(1 + daysBetween(firstThursday, thursday) / 7);
}

int isoWeeksInYear(int year) {
    // 28 December always falls in the last ISO week of its year, so its number is the count of
    // weeks.
    return isoWeekNumber({year, 12, 28});
}

LocalDate isoWeekMonday(int year, int week) {
    return addDays(mondayOf({year, 1, 4}), 7 * static_cast<std::int64_t>(week - 1));
}

int quarterOfMonth(int month) {
    // The quarter is zero-based: April (4) gives 1.
    return (month - 1) / 3;
}

std::string_view romanQuarter(int quarterIndex) {
    static constexpr std::array<std::string_view, 4> kRoman{"I", "II", "III", "IV"};
    // An index outside 0–3 gives an empty view.
    return quarterIndex >= 0 && quarterIndex < 4 ? kRoman[quarterIndex] : std::string_view{};
}

LocalDate quarterStart(int year, int quarterIndex) {
    return {year, quarterIndex * 3 + 1, 1};
}

std::optional<LocalDate> parseIsoDate(std::string_view text) {
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') {
        return std::nullopt;
    }
    auto digits = [&](std::size_t at, std::size_t n) -> std::optional<int> {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return std::nullopt;
            }
            v = v * 10 + (text[i] - '0');
        }
        return v;
    };
    auto y = digits(0, 4);
    auto m = digits(5, 2);
    auto d = digits(8, 2);
    // Invalid days such as 2023-02-29 are rejected through daysInMonth.
    if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) {
        return std::nullopt;
    }
    return LocalDate{*y, *m, *d};
}

std::string formatIsoDate(const LocalDate& date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", date.year, date.month, date.day);
    return buf;
}

std::optional<LocalDate> parseDottedDate(std::string_view text) {
    if (text.size() != 10 || text[2] != '.' || text[5] != '.') {
        return std::nullopt;
    }
    // The dotted text is rearranged into ISO form, so a single validator checks both formats.
    std::string iso;
    iso.append(text.substr(6, 4))
        .append("-")
        .append(text.substr(3, 2))
        .append("-")
        .append(text.substr(0, 2));
    return parseIsoDate(iso);
}

std::string formatDottedDate(const LocalDate& date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", date.day, date.month, date.year);
    return buf;
}

std::string formatLocalIso(std::int64_t epochMs) {
    std::tm tm = localTm(epochMs);
    char buf[80];  // room for any int field, so the compiler sees no truncation
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

}  // namespace zorvik::insights
