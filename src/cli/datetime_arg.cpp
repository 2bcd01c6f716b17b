/*
 * Turns a command-line date or time argument into epoch milliseconds, and formats epoch
 * milliseconds back as local text. parseDateTimeArg first tries the "DD.MM.YYYY[ HH:MM]" form and
 * then ISO 8601, filling one Parts record. It checks the result against the calendar. Text with an
 * offset goes to UTC through daysFromCivil; otherwise mktime reads the fields as local time.
 * parseEndDateTimeArg combines parseDateTimeArg and formatDateTimeLocal to find the end of a local
 * day.
 */
#include "cli/datetime_arg.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace zorvik::cli {
namespace {

// Fields filled in by one parser; any field a form lacks stays zero, so a date alone means
// midnight.
struct Parts {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millis = 0;
    std::optional<int> offsetMinutes;  // from UTC, when the text names one
};

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, int& out) {
    if (pos + n > s.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = s[pos + i];
        if (!std::isdigit(static_cast<unsigned char>(c))) {
            return false;
        }
        v = v * 10 + (c - '0');
    }
    // pos moves only on success, so a failed read leaves it where it was.
    pos += n;
    out = v;
    return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
    // Advances only on a match, which lets parseIso try 'T' and then ' ' at the same position.
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool parseTime(std::string_view s, std::size_t& pos, Parts& p, bool allowSeconds) {
    if (!digits(s, pos, 2, p.hour) || !expect(s, pos, ':') || !digits(s, pos, 2, p.minute)) {
        return false;
    }
    // Seconds and a fraction are read only when allowed, so the Russian form stops at minutes.
    if (allowSeconds && expect(s, pos, ':')) {
        if (!digits(s, pos, 2, p.second)) {
            return false;
        }
        if (expect(s, pos, '.')) {
            std::size_t start = pos;
            int ms = 0;
            int count = 0;
            // Every fraction digit is consumed, but only the first three count: ".5" becomes 500
            // through the padding below, and ".1239" becomes 123.
            while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
                if (count < 3) {
                    ms = ms * 10 + (s[pos] - '0');
                }
                ++count;
                ++pos;
            }
            if (pos == start) {
                return false;
            }
            for (; count < 3; ++count) {
                ms *= 10;
            }
            p.millis = ms;
        }
    }
    return true;
}

bool parseRussian(std::string_view s, Parts& p) {
    std::size_t pos = 0;
    if (!digits(s, pos, 2, p.day) || !expect(s, pos, '.') || !digits(s, pos, 2, p.month) ||
        !expect(s, pos, '.') || !digits(s, pos, 4, p.year)) {
        return false;
    }
    // A date with nothing after it is accepted; otherwise a single space and a time must follow,
    // and the time must end the text.
    if (pos == s.size()) {
        return true;
    }
    if (!expect(s, pos, ' ')) {
        return false;
    }
    return parseTime(s, pos, p, false) && pos == s.size();
}

bool parseIso(std::string_view s, Parts& p) {
    std::size_t pos = 0;
    if (!digits(s, pos, 4, p.year) || !expect(s, pos, '-') || !digits(s, pos, 2, p.month) ||
        !expect(s, pos, '-') || !digits(s, pos, 2, p.day)) {
        return false;
    }
    if (pos == s.size()) {
        return true;
    }
    if (!expect(s, pos, 'T') && !expect(s, pos, ' ')) {
        return false;
    }
    if (!parseTime(s, pos, p, true)) {
        return false;
    }
    if (pos == s.size()) {
        return true;
    }
    if (expect(s, pos, 'Z')) {
        p.offsetMinutes = 0;
        return pos == s.size();
    }
    int sign = 0;
    if (expect(s, pos, '+')) {
        sign = 1;
    } else if (expect(s, pos, '-')) {
        sign = -1;
    } else {
        return false;
    }
    int oh = 0, om = 0;
    if (!digits(s, pos, 2, oh)) {
        return false;
    }
    // The colon is optional, so "+0300" and "+03:00" both give 180 minutes.
    expect(s, pos, ':');
    if (!digits(s, pos, 2, om) || pos != s.size() || oh > 23 || om > 59) {
        return false;
    }
    p.offsetMinutes = sign * (oh * 60 + om);
    return true;
}

bool isLeap(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// Expects m in 1..12; the caller's month check runs before this call.
int daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}

// Days from 1970-01-01 to the civil date (proleptic Gregorian).
std::int64_t daysFromCivil(int y, int m, int d) {
    // Years are counted from March so the leap day falls at the end. For 1970-01-01 this gives era
    // 4, yoe 369, doy 306 and doe 135080, and 4*146097+135080-719468 = 0.
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

}  // namespace

std::int64_t parseDateTimeArg(std::string_view text) {
    Parts p;
    if (!parseRussian(text, p)) {
        // The failed first attempt may have filled some fields, so they are reset before the ISO
        // attempt.
        p = Parts{};
        if (!parseIso(text, p)) {
            throw DateTimeArgError("Не удалось разобрать дату «" + std::string(text) +
                                   "»: ожидается ДД.ММ.ГГГГ ЧЧ:ММ, ДД.ММ.ГГГГ или ISO 8601");
        }
    }
    // Any year the four digits name: schedules and imports hold dates before 1970 too.
    if (p.month < 1 || p.month > 12 || p.day < 1 || p.day > daysInMonth(p.year, p.month) ||
        p.hour > 23 || p.minute > 59 || p.second > 59) {
        throw DateTimeArgError("Такой даты не бывает: «" + std::string(text) + "»");
    }
    if (p.offsetMinutes) {
        // Text with an offset bypasses the local zone: "2026-12-14T09:30+03:00" takes 180*60
        // seconds off 09:30, giving 06:30 UTC.
        std::int64_t days = daysFromCivil(p.year, p.month, p.day);
        std::int64_t secs = days * 86400 + p.hour * 3600 + p.minute * 60 + p.second -
                            static_cast<std::int64_t>(*p.offsetMinutes) * 60;
        return secs * 1000 + p.millis;
    }
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    // mktime answers -1 both for failure and for the last second of 1969 (UTC); only a
    // success fills in the weekday.
    tm.tm_wday = -1;
    std::time_t t = std::mktime(&tm);
    if (tm.tm_wday < 0) {
        throw DateTimeArgError("Такой даты не бывает: «" + std::string(text) + "»");
    }
    return static_cast<std::int64_t>(t) * 1000 + p.millis;
}

std::int64_t parseEndDateTimeArg(std::string_view text) {
    const std::int64_t at = parseDateTimeArg(text);
    // Both date-only forms, "14.12.2026" and "2026-12-14", are exactly ten characters, and any
    // text with a time is longer.
    if (text.size() != 10) {
        return at;
    }
    // 36 hours after local midnight lands inside the next day even when a day is 23 or 25 hours
    // long. That day's midnight minus one millisecond ends the given day. For "14.12.2026" the
    // probe formats as "15.12.2026 12:00".
    const std::int64_t probe = at + 36LL * 3600 * 1000;
    return parseDateTimeArg(formatDateTimeLocal(probe).substr(0, 10)) - 1;
}

std::string formatDateTimeLocal(std::int64_t epochMs) {
    // Floor division without overflow, INT64_MIN included.
    std::time_t t = static_cast<std::time_t>(epochMs / 1000 - (epochMs % 1000 < 0 ? 1 : 0));
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d %02d:%02d", tm.tm_mday, tm.tm_mon + 1,
                  tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
    return buf;
}

}  // namespace zorvik::cli
