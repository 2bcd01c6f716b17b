/*
 * Turns stored schedule JSON into occurrence instants and the values around them. Small lenient
 * readers pull typed values out of the JSON. validateRecurrenceSchedule applies the strict rules
 * and throws one message per failure, while parseRecurrenceSchedule reads the same keys leniently
 * into a RecurrenceSchedule. OccurrenceCursor walks that struct one candidate at a time on the UTC
 * calendar, using day numbers from daysFromCivil and civilFromDays, and each of occurrences,
 * firstOccurrence and nextOccurrences drives a fresh cursor. ISO parsing and formatting and uuidV5
 * supply the instants and per-occurrence ids, whereas monthlyDates and localMonthEnd use the
 * process's local time through mktime and localtime_r.
 */
#include "ledger/recurrence.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>

#include "base/hash.h"

namespace zorvik::ledger {
namespace {

// Milliseconds per UTC day: a day number times kDayMs is that day's midnight in epoch ms.
constexpr std::int64_t kDayMs = 86'400'000;

// Proleptic Gregorian calendar on day numbers since 1970-01-01, so the UTC arithmetic
// needs neither timegm nor the process time zone.
std::int64_t daysFromCivil(std::int64_t y, int m, int d) {
    // March becomes month 0 of the year, so a leap day is the last day of its year. January and
    // February count as months 10 and 11 of the year before.
    y -= m <= 2 ? 1 : 0;
    // Eras are 400-year blocks of 146097 days each. The y - 399 makes the division round down for
    // negative years.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // (153 * mp + 2) / 5 is the number of days before month mp in a March-first year. For example,
    // mp 1 (April) gives 31.
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is this count for 1970-01-01: y 1969, era 4, yoe 369, doy 306, doe 135080, and 4 ×
    // 146097 + 135080 = 719468. The epoch therefore comes out as day 0.
    return era * 146097 + doe - 719468;
}

// A calendar date with month 1..12 and day 1..31.
struct Civil {
    std::int64_t y;
    int m;
    int d;
};

// Inverse of daysFromCivil: z = 0 gives {1970, 1, 1}.
Civil civilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // Year of the era, 0..399. The subtracted terms remove leap days, so the era's last day (doe
    // 146096) still maps to 399.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // Months 1 and 2 belong to the following civil year, which undoes the shift made in
    // daysFromCivil.
    return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

bool isLeap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int monthLength(std::int64_t y, int m) {
    static constexpr std::array<int, 12> kDays{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // m must be 1..12; every caller checks or derives it within that range before it indexes
    // kDays.
    return m == 2 && isLeap(y) ? 29 : kDays[static_cast<std::size_t>(m - 1)];
}

std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Rounds toward negative infinity, so an instant before the epoch falls in the previous day:
    // floorDiv(-1, kDayMs) is -1, where plain division gives 0.
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// ---- small parsers of fixed-width digits

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    // Reads exactly n ASCII digits at pos, with no sign allowed. out is left untouched on failure.
    if (pos + n > s.size()) {
        return false;
    }
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') {
            return false;
        }
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

// The text a message shows for a JSON value: a string as it is, anything else as JSON.
std::string shown(const Json* v) {
    // An absent or null value shows as an empty string, so messages quote '' for it.
    if (!v || v->is_null()) {
        return "";
    }
    return v->is_string() ? v->get<std::string>() : v->dump();
}

const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) {
        return nullptr;
    }
    auto it = obj.find(key);
    // A key whose value is JSON null counts as absent, so every caller treats null and missing
    // alike.
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

// An integral JSON number (2 and 2.0 alike), or nothing.
std::optional<std::int64_t> integerOf(const Json* v) {
    if (!v) {
        return std::nullopt;
    }
    if (v->is_number_integer()) {
        return v->get<std::int64_t>();
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // 9.0e15 stays below 2^53 (about 9.007e15), where every integral double converts exactly.
        // 2.0 gives 2, while 2.5 and 1e20 give nothing.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

std::optional<std::int64_t> instantOf(const Json* v) {
    if (!v || !v->is_string()) {
        return std::nullopt;
    }
    // Only a JSON string is parsed; a number of milliseconds is not read as an instant.
    return parseIsoInstant(v->get_ref<const std::string&>());
}

std::optional<RecurrenceSchedule::Kind> kindOf(const Json* v) {
    if (!v || !v->is_string()) {
        return std::nullopt;
    }
    const auto& k = v->get_ref<const std::string&>();
    // Names match exactly and case-sensitively, so "Daily" gives nothing.
    if (k == "daily") {
        return RecurrenceSchedule::Kind::Daily;
    }
    if (k == "weekly") {
        return RecurrenceSchedule::Kind::Weekly;
    }
    if (k == "monthly") {
        return RecurrenceSchedule::Kind::Monthly;
    }
    if (k == "yearly") {
        return RecurrenceSchedule::Kind::Yearly;
    }
    return std::nullopt;
}

std::optional<int> weekdayOf(const Json& v) {
    static constexpr std::array<std::string_view, 7> kNames{"mon", "tue", "wed", "thu",
                                                            "fri", "sat", "sun"};
    if (!v.is_string()) {
        return std::nullopt;
    }
    const auto& text = v.get_ref<const std::string&>();
    // The index in kNames is the weekday number, Monday 0 to Sunday 6, which nextCandidate adds to
    // a week's Monday.
    for (std::size_t i = 0; i < kNames.size(); ++i) {
        if (text == kNames[i]) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// The chosen weekdays: the list, or the older single day when the list is absent or empty.
std::vector<int> weekdaysOf(const Json& schedule) {
    std::vector<int> out;
    const Json* list = member(schedule, "days_of_week");
    // Unknown names in the list are dropped silently, so ["mon", "xyz"] gives {0}. A list made
    // only of unknown names gives an empty result and does not fall back to day_of_week.
    if (list && list->is_array() && !list->empty()) {
        for (const auto& v : *list) {
            if (auto d = weekdayOf(v)) {
                out.push_back(*d);
            }
        }
    } else if (const Json* single = member(schedule, "day_of_week")) {
        if (auto d = weekdayOf(*single)) {
            out.push_back(*d);
        }
    }
    // Sorting and removing duplicates lets the weekly walk visit each day once per week, in order:
    // ["fri", "mon", "fri"] becomes {0, 4}.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool inRange(std::optional<std::int64_t> v, std::int64_t lo, std::int64_t hi) {
    return v && *v >= lo && *v <= hi;
}

// An interval beyond the cap: a number too large for one, or an integral one above it.
bool intervalTooLong(const Json* interval) {
    if (interval == nullptr || !interval->is_number()) {
        return false;
    }
    const auto n = integerOf(interval);
    // The float branch catches what integerOf rejects: 1e20 has no exact int64 but is beyond the
    // cap. 2.5 is not, and is left to the caller's integer rule.
    return n ? *n > kMaxRecurrenceInterval
             : interval->is_number_float() && interval->get<double>() > kMaxRecurrenceInterval;
}

// The last day an ISO text of a schedule can name (9999-12-31): the occurrence walk ends
// there, so that its day and millisecond arithmetic never leaves the int64 range.
const std::int64_t kLastWalkDay = daysFromCivil(9999, 12, 31);

[[noreturn]] void fail(const std::string& message) {
    // Every validation message is prefixed with the function's name.
    throw RecurrenceScheduleError("validateRecurrenceSchedule: " + message);
}

}  // namespace

// ---- ISO instants

std::optional<std::int64_t> parseIsoInstant(std::string_view s) {
    int y = 0, mo = 0, d = 0;
    // The date part is fixed-width YYYY-MM-DD with a four-digit year, so only years 0000..9999
    // parse.
    if (s.size() < 10 || !digits(s, 0, 4, y) || s[4] != '-' || !digits(s, 5, 2, mo) ||
        s[7] != '-' || !digits(s, 8, 2, d)) {
        return std::nullopt;
    }
    // Impossible dates are refused rather than rolled over: 2026-02-29 and 2026-04-31 give
    // nothing.
    if (mo < 1 || mo > 12 || d < 1 || d > monthLength(y, mo)) {
        return std::nullopt;
    }
    const std::int64_t day = daysFromCivil(y, mo, d);
    if (s.size() == 10) {
        // A bare date is UTC midnight, even though a date-time without an offset is read as local
        // time.
        return day * kDayMs;
    }
    int h = 0, mi = 0, sec = 0, ms = 0;
    // The separator may be T, t or a space. Hours and minutes are required and seconds are
    // optional.
    if ((s[10] != 'T' && s[10] != 't' && s[10] != ' ') || !digits(s, 11, 2, h) || s.size() < 16 ||
        s[13] != ':' || !digits(s, 14, 2, mi)) {
        return std::nullopt;
    }
    std::size_t pos = 16;
    // A fraction is accepted only after seconds.
    if (pos < s.size() && s[pos] == ':') {
        if (!digits(s, pos + 1, 2, sec)) {
            return std::nullopt;
        }
        pos += 3;
        if (pos < s.size() && s[pos] == '.') {
            std::size_t start = ++pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
                ++pos;
            }
            const std::size_t n = pos - start;
            // One to nine fraction digits are accepted; a dot followed by no digits is refused.
            if (n == 0 || n > 9) {
                return std::nullopt;
            }
            // Milliseconds keep the first three digits, padded on the right: ".5" reads 500 and
            // ".123456" reads 123, truncated rather than rounded.
            std::string frac(s.substr(start, std::min<std::size_t>(n, 3)));
            frac.resize(3, '0');
            ms = std::stoi(frac);
        }
    }
    // Ranges are checked only after all fields are read, so 24:00 and a leap second 60 are
    // refused.
    if (h > 23 || mi > 59 || sec > 59) {
        return std::nullopt;
    }
    const std::int64_t timeMs = ((h * 60LL + mi) * 60 + sec) * 1000 + ms;
    if (pos == s.size()) {
        // No offset: the local wall clock, as the operation editor means it.
        std::tm tm{};
        tm.tm_year = y - 1900;
        tm.tm_mon = mo - 1;
        tm.tm_mday = d;
        tm.tm_hour = h;
        tm.tm_min = mi;
        tm.tm_sec = sec;
        // tm_isdst -1 lets mktime decide whether daylight saving applies at that wall time.
        tm.tm_isdst = -1;
        // mktime answers -1 both for failure and for 23:59:59 of 31 December 1969 (UTC);
        // only a success fills in the weekday.
        tm.tm_wday = -1;
        const std::time_t t = std::mktime(&tm);
        if (tm.tm_wday < 0) {
            return std::nullopt;
        }
        // mktime works in whole seconds, so the milliseconds are added back here.
        return static_cast<std::int64_t>(t) * 1000 + ms;
    }
    std::int64_t offsetMin = 0;
    // Z must end the text. A Z followed by anything reaches the final else and fails.
    if ((s[pos] == 'Z' || s[pos] == 'z') && pos + 1 == s.size()) {
        offsetMin = 0;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int oh = 0, om = 0;
        std::string_view rest = s.substr(pos + 1);
        // The offset is either +HH:MM or +HHMM and must end the text.
        if (rest.size() == 5 && rest[2] == ':' && digits(rest, 0, 2, oh) &&
            digits(rest, 3, 2, om)) {
        } else if (rest.size() == 4 && digits(rest, 0, 2, oh) && digits(rest, 2, 2, om)) {
        } else {
            return std::nullopt;
        }
        if (oh > 23 || om > 59) {
            return std::nullopt;
        }
        // East offsets are positive: +03:00 gives 180 minutes.
        offsetMin = (oh * 60LL + om) * (s[pos] == '-' ? -1 : 1);
    } else {
        return std::nullopt;
    }
    // Local time minus the offset is UTC, so 2026-03-01T09:00+03:00 yields 06:00 UTC of that day.
    return day * kDayMs + timeMs - offsetMin * 60'000;
}

std::string formatIsoInstant(std::int64_t epochMs) {
    // floorDiv keeps rest within 0..kDayMs-1 for instants before the epoch. For example, -1 ms
    // gives day -1 and rest 86 399 999, printed as 1969-12-31T23:59:59.999Z.
    const std::int64_t day = floorDiv(epochMs, kDayMs);
    const std::int64_t rest = epochMs - day * kDayMs;
    const Civil c = civilFromDays(day);
    char buf[40];
    // The output is always UTC with milliseconds and Z. For years 0000..9999 parseIsoInstant reads
    // it back to the same value.
    std::snprintf(buf, sizeof buf, "%04lld-%02d-%02dT%02lld:%02lld:%02lld.%03lldZ",
                  static_cast<long long>(c.y), c.m, c.d, static_cast<long long>(rest / 3'600'000),
                  static_cast<long long>(rest / 60'000 % 60),
                  static_cast<long long>(rest / 1000 % 60), static_cast<long long>(rest % 1000));
    return buf;
}

// ---- ids

std::string uuidV5(std::string_view namespaceId, std::string_view name) {
    // The 16 namespace bytes followed by the name are what SHA-1 hashes, as a version 5 UUID
    // requires.
    std::string bytes;
    bytes.reserve(16 + name.size());
    int nibbles = 0;
    unsigned acc = 0;
    for (char ch : namespaceId) {
        // Hyphens are skipped wherever they stand, so the namespace needs only 32 hex digits, not
        // the 8-4-4-4-12 layout.
        if (ch == '-') {
            continue;
        }
        unsigned v;
        if (ch >= '0' && ch <= '9') {
            v = static_cast<unsigned>(ch - '0');
        } else if (ch >= 'a' && ch <= 'f') {
            v = static_cast<unsigned>(ch - 'a' + 10);
        } else if (ch >= 'A' && ch <= 'F') {
            v = static_cast<unsigned>(ch - 'A' + 10);
        } else {
            // -1 can never reach 32, so any non-hex character ends in the throw below.
            nibbles = -1;
            break;
        }
        acc = (acc << 4) | v;
        // Every two nibbles make one byte: 'a' then '1' gives 0xa1.
        if (++nibbles % 2 == 0) {
            bytes.push_back(static_cast<char>(acc & 0xff));
            acc = 0;
        }
    }
    // Fewer or more than 32 hex digits are refused as well.
    if (nibbles != 32) {
        throw RecurrenceScheduleError("Некорректный UUID пространства имён: '" +
                                      std::string(namespaceId) + "'");
    }
    bytes.append(name);
    auto h = sha1(bytes);
    // Only the first 16 of the 20 SHA-1 bytes are kept.
    h.resize(16);
    // Sets the top nibble of byte 6 to 5, the version.
    h[6] = static_cast<std::uint8_t>((h[6] & 0x0f) | 0x50);
    // Sets the top two bits of byte 8 to 10, the RFC 4122 variant.
    h[8] = static_cast<std::uint8_t>((h[8] & 0x3f) | 0x80);
    const std::string hex = toHex(h);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" +
           hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

std::string occurrenceId(std::string_view ruleId, std::int64_t at) {
    // The name is the occurrence's canonical UTC text, so the same rule id and instant always give
    // the same id. The rule id must be a UUID text, or uuidV5 throws.
    return uuidV5(ruleId, formatIsoInstant(at));
}

// ---- schedules

void validateRecurrenceSchedule(const Json& schedule) {
    // Checks run in a fixed order and fail() throws at the first broken rule, so a bad kind is
    // reported before a bad anchor.
    const Json* kindValue = member(schedule, "kind");
    const auto kind = kindOf(kindValue);
    if (!kind) {
        fail("неизвестная частота '" + shown(kindValue) + "'.");
    }
    const auto anchor = instantOf(member(schedule, "anchor"));
    if (!anchor) {
        fail("требуется корректный anchor (ISO-дата старта серии).");
    }
    // An absent interval is allowed. The cap is checked before integrality, so 1e20 reports the
    // cap rather than a non-integer.
    if (const Json* interval = member(schedule, "interval")) {
        if (intervalTooLong(interval)) {
            fail("interval не может быть больше " + std::to_string(kMaxRecurrenceInterval) +
                 ", получено '" + shown(interval) + "'.");
        }
        const auto n = integerOf(interval);
        if (!n || *n < 1) {
            fail("interval должен быть целым ≥ 1, получено '" + shown(interval) + "'.");
        }
    }
    const Json* dayValue = member(schedule, "day_of_month");
    // Runs for monthly only when day_of_month is given, and always for yearly, where an absent day
    // fails as out of range.
    auto requireDay = [&] {
        if (!inRange(integerOf(dayValue), 1, 31)) {
            fail("day_of_month должен быть 1..31, получено '" + shown(dayValue) + "'.");
        }
    };
    using Kind = RecurrenceSchedule::Kind;
    // A weekly schedule needs at least one recognised weekday from either key.
    if (*kind == Kind::Weekly && weekdaysOf(schedule).empty()) {
        fail("недельное расписание требует хотя бы один день недели.");
    }
    if (*kind == Kind::Monthly) {
        const Json* lastDay = member(schedule, "last_day");
        // last_day counts only when it is the boolean true; a string "true" is ignored here and in
        // parsing alike.
        if (lastDay && lastDay->is_boolean() && lastDay->get<bool>() && dayValue) {
            fail("last_day и day_of_month взаимоисключают друг друга.");
        }
        if (dayValue) {
            requireDay();
        }
    }
    if (*kind == Kind::Yearly) {
        const Json* month = member(schedule, "month");
        if (!inRange(integerOf(month), 1, 12)) {
            fail("month должен быть 1..12, получено '" + shown(month) + "'.");
        }
        requireDay();
    }
    if (const Json* end = member(schedule, "end")) {
        const Json* modeValue = member(*end, "mode");
        // A missing end.mode means never. A non-string mode is shown as JSON, so 5 fails as
        // unknown mode '5'.
        const std::string mode = modeValue ? shown(modeValue) : "never";
        if (mode == "count") {
            const Json* count = member(*end, "count");
            const auto n = integerOf(count);
            if (!n || *n < 1) {
                fail("end.count должен быть целым ≥ 1, получено '" + shown(count) + "'.");
            }
        } else if (mode == "until") {
            const Json* untilValue = member(*end, "until");
            const auto until = instantOf(untilValue);
            if (!until) {
                fail("end.until — некорректная дата '" + shown(untilValue) + "'.");
            }
            // An until equal to the anchor passes.
            if (*until < *anchor) {
                fail("end.until раньше anchor — серия пустая.");
            }
        } else if (mode != "never") {
            fail("неизвестный режим окончания '" + mode + "'.");
        }
    }
}

std::optional<RecurrenceSchedule> parseRecurrenceSchedule(const Json& schedule) {
    const auto kind = kindOf(member(schedule, "kind"));
    const auto anchor = instantOf(member(schedule, "anchor"));
    // Only kind and anchor are required; everything else has a fallback.
    if (!kind || !anchor) {
        return std::nullopt;
    }
    if (intervalTooLong(member(schedule, "interval"))) {
        return std::nullopt;
    }
    RecurrenceSchedule s;
    s.kind = *kind;
    s.anchor = *anchor;
    const auto interval = integerOf(member(schedule, "interval"));
    // A missing, non-integral or below-1 interval reads as 1.
    s.interval = interval && *interval >= 1 ? *interval : 1;
    s.weekdays = weekdaysOf(schedule);
    // A day_of_month outside 1..31 is ignored, so the walk falls back to the anchor's day.
    if (auto day = integerOf(member(schedule, "day_of_month")); inRange(day, 1, 31)) {
        s.dayOfMonth = static_cast<int>(*day);
    }
    const Json* lastDay = member(schedule, "last_day");
    s.lastDay = lastDay && lastDay->is_boolean() && lastDay->get<bool>();
    if (auto month = integerOf(member(schedule, "month"))) {
        // month is clamped rather than dropped: 0 reads as 1 and 14 as 12.
        s.month = static_cast<int>(std::clamp<std::int64_t>(*month, 1, 12));
    }
    if (const Json* end = member(schedule, "end")) {
        const Json* mode = member(*end, "mode");
        const std::string m = mode ? shown(mode) : "never";
        // A mode other than count or until, unknown ones included, leaves EndMode::Never.
        if (m == "count") {
            s.endMode = RecurrenceSchedule::EndMode::Count;
            // A missing or unreadable count reads as 0, and next() then produces nothing because
            // produced_ 0 already reaches it.
            s.count = integerOf(member(*end, "count")).value_or(0);
        } else if (m == "until") {
            s.endMode = RecurrenceSchedule::EndMode::Until;
            s.until = instantOf(member(*end, "until"));
        }
    }
    return s;
}

// A weekly rule without weekdays, or an interval outside 1..kMaxRecurrenceInterval, starts done,
// so next() returns nothing. This also keeps weekdays[weekdayIndex_] from indexing an empty
// vector.
OccurrenceCursor::OccurrenceCursor(RecurrenceSchedule schedule) : s_(std::move(schedule)) {
    if ((s_.kind == RecurrenceSchedule::Kind::Weekly && s_.weekdays.empty()) || s_.interval < 1 ||
        s_.interval > kMaxRecurrenceInterval) {
        done_ = true;
    }
}

std::optional<std::int64_t> OccurrenceCursor::nextCandidate() {
    // Candidates are counted whether next() later produces or skips them, so a walk stops after
    // kMaxOccurrenceCandidates either way.
    if (candidates_ >= kMaxOccurrenceCandidates) {
        return std::nullopt;
    }
    // Every candidate reuses the anchor's UTC time of day, so occurrences follow the UTC calendar,
    // not local time.
    const std::int64_t anchorDay = floorDiv(s_.anchor, kDayMs);
    const std::int64_t timeOfDay = s_.anchor - anchorDay * kDayMs;
    const Civil d = civilFromDays(anchorDay);
    std::int64_t day = 0;
    using Kind = RecurrenceSchedule::Kind;
    switch (s_.kind) {
        case Kind::Daily:
            // Step k is anchorDay + k × interval.
            day = anchorDay + step_ * s_.interval;
            ++step_;
            break;
        case Kind::Weekly: {
            // 1970-01-01 was a Thursday: day 0 has weekday index 3 counted from Monday.
            const std::int64_t monday = anchorDay - ((anchorDay % 7 + 7 + 3) % 7);
            // Each block of 7 × interval days yields one candidate per chosen weekday, in sorted
            // order. Weekdays earlier in the anchor's week come out before the anchor and are
            // skipped by next().
            day = monday + step_ * 7 * s_.interval + s_.weekdays[weekdayIndex_];
            // After the last chosen weekday the walk moves on to the next week block.
            if (++weekdayIndex_ == s_.weekdays.size()) {
                weekdayIndex_ = 0;
                ++step_;
            }
            break;
        }
        case Kind::Monthly: {
            // Months are counted from year 0, so 2026-01 is index 24312. Adding step × interval
            // and splitting with floorDiv gives the year and a month of 1..12.
            const std::int64_t index = (d.y * 12 + (d.m - 1)) + step_ * s_.interval;
            const std::int64_t y = floorDiv(index, 12);
            const int m = static_cast<int>(index - y * 12) + 1;
            const int len = monthLength(y, m);
            // The day is clamped, not carried: anchor 2026-01-31 gives 2026-02-28 at step 1 and
            // 2026-03-31 at step 2, because each step starts again from the configured or anchor
            // day.
            const int dom = s_.lastDay ? len : std::min(s_.dayOfMonth.value_or(d.d), len);
            day = daysFromCivil(y, m, dom);
            ++step_;
            break;
        }
        case Kind::Yearly: {
            const std::int64_t y = d.y + step_ * s_.interval;
            const int m = s_.month.value_or(d.m);
            // A 29 February anchor falls on 28 February in common years and returns to the 29th in
            // leap years.
            const int dom = std::min(s_.dayOfMonth.value_or(d.d), monthLength(y, m));
            day = daysFromCivil(y, m, dom);
            ++step_;
            break;
        }
    }
    // Days past the last ISO-nameable day end the walk without counting as candidates.
    if (day > kLastWalkDay) {
        return std::nullopt;  // every later candidate lies further still
    }
    ++candidates_;
    return day * kDayMs + timeOfDay;
}

std::optional<std::int64_t> OccurrenceCursor::next() {
    using EndMode = RecurrenceSchedule::EndMode;
    // done_ is sticky: once any end is reached, every later call returns nothing without further
    // work.
    while (!done_) {
        // Count limits produced instants only; candidates skipped before the anchor do not use it
        // up.
        if (s_.endMode == EndMode::Count && produced_ >= s_.count) {
            break;
        }
        const auto at = nextCandidate();
        if (!at) {
            break;
        }
        // Candidates can precede the anchor. A monthly rule with day_of_month 5 and an anchor on
        // the 20th first yields the 5th of the anchor's month, which is skipped here.
        if (*at < s_.anchor) {
            continue;
        }
        // until is inclusive, so an instant equal to it is still produced. An until that could not
        // be parsed sets no limit.
        if (s_.endMode == EndMode::Until && s_.until && *at > *s_.until) {
            break;
        }
        ++produced_;
        return at;
    }
    done_ = true;
    return std::nullopt;
}

std::vector<std::int64_t> occurrences(const Json& schedule) {
    // A never-ending daily rule stops at the candidate cap of 100 000 instants.
    std::vector<std::int64_t> out;
    auto s = parseRecurrenceSchedule(schedule);
    if (!s) {
        return out;
    }
    OccurrenceCursor cursor(*s);
    while (auto at = cursor.next()) {
        out.push_back(*at);
    }
    return out;
}

std::optional<std::int64_t> firstOccurrence(const Json& schedule) {
    auto s = parseRecurrenceSchedule(schedule);
    if (!s) {
        return std::nullopt;
    }
    // The first produced instant is not always the anchor: a weekly rule anchored on a day not in
    // its weekdays starts at the next listed day.
    return OccurrenceCursor(*s).next();
}

std::vector<std::int64_t> nextOccurrences(const Json& schedule, std::int64_t from, std::size_t n) {
    std::vector<std::int64_t> out;
    auto s = parseRecurrenceSchedule(schedule);
    if (!s || n == 0) {
        return out;
    }
    // The walk always starts at the anchor, so instants before from are generated and discarded. A
    // count end still counts from the anchor, not from from.
    OccurrenceCursor cursor(*s);
    while (auto at = cursor.next()) {
        if (*at >= from) {
            out.push_back(*at);
            if (out.size() == n) {
                break;
            }
        }
    }
    return out;
}

// ---- planned series

std::vector<std::int64_t> monthlyDates(std::int64_t start, std::int64_t until, std::size_t max) {
    std::vector<std::int64_t> out;
    if (start > until || max == 0) {
        return out;
    }
    // start itself is always the first date once start ≤ until and max > 0.
    out.push_back(start);
    // Whole seconds go to localtime_r. The millisecond remainder, kept in 0..999 by floorDiv, is
    // added to every later date.
    const std::int64_t startSec = floorDiv(start, 1000);
    const std::int64_t ms = start - startSec * 1000;
    const std::time_t t = static_cast<std::time_t>(startSec);
    std::tm base{};
    localtime_r(&t, &base);
    for (int k = 1; out.size() < max; ++k) {
        // Month index counted from year 0, plus k months. m below is 0-based for tm_mon, hence m +
        // 1 for monthLength.
        const std::int64_t index = (base.tm_year + 1900LL) * 12 + base.tm_mon + k;
        const std::int64_t y = floorDiv(index, 12);
        const int m = static_cast<int>(index - y * 12);
        std::tm tm{};
        tm.tm_year = static_cast<int>(y - 1900);
        tm.tm_mon = m;
        // Each date is clamped from start's day, not from the previous date: 31 January gives 28
        // (or 29) February, then 31 March.
        tm.tm_mday = std::min(base.tm_mday, monthLength(y, m + 1));
        tm.tm_hour = base.tm_hour;
        tm.tm_min = base.tm_min;
        tm.tm_sec = base.tm_sec;
        // mktime chooses daylight saving for each date, so the local clock time stays that of
        // start across a change.
        tm.tm_isdst = -1;
        const std::int64_t at = static_cast<std::int64_t>(std::mktime(&tm)) * 1000 + ms;
        // Dates rise month by month, so the first one past until ends the series; until itself is
        // included.
        if (at > until) {
            break;
        }
        out.push_back(at);
    }
    return out;
}

std::optional<std::int64_t> localMonthEnd(std::string_view text) {
    int y = 0, m = 0;
    // Only the exact form YYYY-MM with a month of 01..12 is accepted.
    if (text.size() != 7 || !digits(text, 0, 4, y) || text[4] != '-' || !digits(text, 5, 2, m) ||
        m < 1 || m > 12) {
        return std::nullopt;
    }
    // The first local midnight of the next month, less one millisecond.
    std::tm tm{};
    tm.tm_year = (m == 12 ? y + 1 : y) - 1900;
    // December rolls over to January of the next year: "2029-12" starts from local midnight of
    // 2030-01-01.
    tm.tm_mon = m == 12 ? 0 : m;
    tm.tm_mday = 1;
    tm.tm_isdst = -1;
    tm.tm_wday = -1;  // left alone only when mktime fails
    const std::time_t t = std::mktime(&tm);
    if (tm.tm_wday < 0) {
        return std::nullopt;
    }
    // "2029-02" gives local midnight of 2029-03-01 minus 1 ms, which is 23:59:59.999 on 28
    // February, local time.
    return static_cast<std::int64_t>(t) * 1000 - 1;
}

}  // namespace zorvik::ledger
