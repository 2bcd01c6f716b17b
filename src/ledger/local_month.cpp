/*
 * Converts between epoch milliseconds and local calendar dates through the C time functions, so
 * the process time zone and its daylight-saving rules shape every result. Months round-trip
 * through the "YYYY-MM" text that localMonthKey writes and parseLocalMonth reads.
 */
#include "ledger/local_month.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "i18n/translator.h"

namespace zorvik::ledger {
namespace {

std::tm localTm(std::int64_t epochMs) {
    // Floor division, so that instants before 1970 fall into the right second.
    // Written so that no instant, INT64_MIN included, overflows on the way.
    std::time_t t = static_cast<std::time_t>(epochMs / 1000 - (epochMs % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

// Local midnight of the first day of the month; mktime carries month 13 into the next year.
std::int64_t localMonthStart(int year, int month) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = 1;
    // -1 lets mktime decide whether daylight saving applies at that midnight.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}

}  // namespace

LocalDate localDateOf(std::int64_t epochMs) {
    const std::tm tm = localTm(epochMs);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

LocalMonth localMonthOf(std::int64_t epochMs) {
    const LocalDate d = localDateOf(epochMs);
    return {d.year, d.month};
}

TimeRange localMonthRange(const LocalMonth& month) {
    // The end is the next month's start, so consecutive ranges meet with no gap or overlap.
    return {localMonthStart(month.year, month.month), localMonthStart(month.year, month.month + 1)};
}

int daysInMonth(const LocalMonth& month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const int y = month.year;
    // 2000 and 2024 are leap years; 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return month.month == 2 && leap ? 29 : kDays[(month.month - 1) % 12];
}

std::optional<LocalMonth> parseLocalMonth(std::string_view text) {
    // A '-' at index 0 or 5 is refused because from_chars would read it as a sign, as in
    // "-026-01".
    if (text.size() != 7 || text[4] != '-' || text[0] == '-' || text[5] == '-') {
        return std::nullopt;
    }
    int year = 0;
    int month = 0;
    auto [p1, e1] = std::from_chars(text.data(), text.data() + 4, year);
    auto [p2, e2] = std::from_chars(text.data() + 5, text.data() + 7, month);
    // Each end pointer must reach its field's end, so "2026-1x" fails.
    if (e1 != std::errc() || p1 != text.data() + 4 || e2 != std::errc() || p2 != text.data() + 7 ||
        month < 1 || month > 12) {
        return std::nullopt;
    }
    return LocalMonth{year, month};
}

std::string localMonthKey(const LocalMonth& month) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d", month.year, month.month);
    return buf;
}

std::string localMonthLabel(const LocalMonth& month) {
    static constexpr const char* kNames[] = {"январь",   "февраль", "март",   "апрель",
                                             "май",      "июнь",    "июль",   "август",
                                             "сентябрь", "октябрь", "ноябрь", "декабрь"};
    // The Russian names are fixed whatever the interface language, unlike localMonthTitle.
    return std::string(kNames[(month.month - 1) % 12]) + " " + std::to_string(month.year);
}

std::string localMonthTitle(const LocalMonth& month) {
    return i18n::t("budgets.monthYear",
                   {{"month", i18n::t("period.month.nominative." + std::to_string(month.month))},
                    {"year", std::to_string(month.year)}});
}

}  // namespace zorvik::ledger
