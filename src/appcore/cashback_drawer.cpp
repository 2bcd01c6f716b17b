/*
 * Parses and checks the fields of the cashback drawer: the typed percentage and monthly limit, a
 * chosen day held as the UTC midnight of that date, and the month-end hint. checkCashbackDrawer
 * combines them into two results, the reason a save is blocked and the error to show, and returns
 * the parsed values with them.
 */
#include "appcore/cashback_drawer.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "i18n/translator.h"
#include "ledger/money.h"

namespace zorvik::ledger {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Drops ASCII spaces and the no-break and narrow no-break spaces a pasted amount carries.
std::string withoutSpaces(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isSpace(text[i])) {
            continue;
        }
        if (text.substr(i, 2) == "\xC2\xA0") {
            ++i;
            continue;
        }
        if (text.substr(i, 3) == "\xE2\x80\xAF") {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

bool allDigits(std::string_view s) {
    for (char c : s) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

}  // namespace

std::optional<double> parseCashbackPctInput(std::string_view text) {
    // Surrounding whitespace is trimmed and a comma is taken as the decimal separator, so " 1,5 "
    // gives 1.5.
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    std::string s(text);
    for (char& c : s) {
        if (c == ',') {
            c = '.';
        }
    }
    // The first character must be a digit or a dot, which stops from_chars from taking a minus
    // sign, "inf" or "nan".
    if (s.empty() || !(allDigits(s.substr(0, 1)) || s[0] == '.')) {
        return std::nullopt;
    }
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    // The whole text must be consumed and the value must be finite and within 0 to 100 inclusive;
    // "12%" or "150" give nothing.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value) || value < 0 ||
        value > 100) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::int64_t> parseCashbackLimitInput(std::string_view text) {
    std::string s = withoutSpaces(text);
    for (char& c : s) {
        if (c == ',') {
            c = '.';
        }
    }
    // Splits at the first dot. A second dot lands in the fraction and fails the digit check, and
    // "12." with no fraction is refused.
    const auto dot = s.find('.');
    const std::string whole = s.substr(0, dot);
    const std::string fraction = dot == std::string::npos ? std::string() : s.substr(dot + 1);
    // Fifteen digits of whole units stay far inside int64 once multiplied by 100.
    if (whole.empty() || whole.size() > 15 || !allDigits(whole) || !allDigits(fraction) ||
        (dot != std::string::npos && fraction.empty())) {
        return std::nullopt;
    }
    std::int64_t minor = std::stoll(whole) * 100;
    // Rounds half up to minor units on the third fraction digit and drops the rest: "1 234,567"
    // gives 123400 + 56 + 1 = 123457.
    const std::string cents = (fraction + "000").substr(0, 3);
    minor += (cents[0] - '0') * 10 + (cents[1] - '0') + (cents[2] >= '5' ? 1 : 0);
    // A limit that rounds to zero is refused: "0,004" gives 0 and nothing, while "0,005" gives 1.
    if (minor <= 0) {
        return std::nullopt;
    }
    return minor;
}

std::int64_t cashbackDayInstant(const LocalDate& day) {
    std::tm tm{};
    tm.tm_year = day.year - 1900;
    tm.tm_mon = day.month - 1;
    tm.tm_mday = day.day;
    // timegm reads the fields as UTC, so the result is the UTC midnight of the date in any local
    // time zone.
    return static_cast<std::int64_t>(timegm(&tm)) * 1000;
}

LocalDate cashbackDayOf(std::int64_t utcMidnightMs) {
    // Negative instants are floored, not truncated toward zero: -1 ms becomes -1 s and so
    // 1969-12-31, not 1970-01-01.
    std::time_t t = static_cast<std::time_t>(utcMidnightMs >= 0 ? utcMidnightMs / 1000
                                                                : (utcMidnightMs - 999) / 1000);
    std::tm tm{};
    gmtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

LocalDate lastDayOfMonth(const LocalDate& today) {
    return {today.year, today.month, daysInMonth({today.year, today.month})};
}

std::string cashbackMonthHint(const LocalDate& today) {
    const LocalDate last = lastDayOfMonth(today);
    char date[32];
    std::snprintf(date, sizeof date, "%02d.%02d.%04d", last.day, last.month, last.year);
    return i18n::t("cashback.drawer.period.monthHint", {{"date", std::string(date)}});
}

CashbackDrawerCheck checkCashbackDrawer(const CashbackDrawerInput& in) {
    CashbackDrawerCheck check;
    const bool category = in.targetKind == CashbackTarget::Kind::Category;
    // The blocked reason names the first missing item in the order account, target, percentage,
    // date; at this point the percentage only has to be non-blank, not valid.
    const bool pctEmpty = trimMoneyWhitespace(in.pctText).empty();
    const bool dateMissing = in.periodKind == CashbackPeriodKind::Until && !in.untilDay;
    if (!in.accountChosen) {
        check.saveBlockedReason = i18n::t("cashback.drawer.missing.account");
    } else if (!in.targetChosen) {
        check.saveBlockedReason = i18n::t(category ? "cashback.drawer.missing.category"
                                                   : "cashback.drawer.missing.counterparty");
    } else if (pctEmpty) {
        check.saveBlockedReason = i18n::t("cashback.drawer.missing.pct");
    } else if (dateMissing) {
        check.saveBlockedReason = i18n::t("cashback.drawer.missing.date");
    }

    // Both numbers are parsed even when the save is blocked, so the caller gets whatever already
    // parses.
    check.pct = parseCashbackPctInput(in.pctText);
    if (in.periodKind == CashbackPeriodKind::Until && in.untilDay) {
        check.periodUntil = cashbackDayInstant(*in.untilDay);
    }
    // The limit is parsed only when its switch is on and its text holds more than spaces;
    // otherwise monthlyLimitMinor is not set here.
    const bool limitGiven = in.limitOn && !withoutSpaces(in.limitText).empty();
    if (limitGiven) {
        check.monthlyLimitMinor = parseCashbackLimitInput(in.limitText);
    }

    // The shown error has its own order: a missing account or target repeats the blocked reason,
    // then comes an unparseable percentage (a blank one included), a missing date, and a limit
    // that is given but fails to parse.
    if (!in.accountChosen || !in.targetChosen) {
        check.error = check.saveBlockedReason;
    } else if (!check.pct) {
        check.error = i18n::t("cashback.drawer.error.pct");
    } else if (dateMissing) {
        check.error = i18n::t("cashback.drawer.missing.date");
    } else if (limitGiven && !check.monthlyLimitMinor) {
        check.error = i18n::t("cashback.drawer.error.limit");
    }
    return check;
}

}  // namespace zorvik::ledger
