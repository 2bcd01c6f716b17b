// What the cashback drawer checks and shows before anything is written: the percentage
// and the monthly cap as typed, the chosen end date as its stored instant, the hint of
// the default period, and the first missing item that keeps Save disabled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ledger/cashback.h"
#include "ledger/local_month.h"

namespace zorvik::ledger {

// Trimmed text with "," or "." as the decimal mark, a number within 0–100; else nothing.
std::optional<double> parseCashbackPctInput(std::string_view text);

// Spaces ignored, "," or "." as the decimal mark, × 100 to the nearest integer (halves
// up), read without floating point; nothing unless it is a number whose cap is > 0.
std::optional<std::int64_t> parseCashbackLimitInput(std::string_view text);

// The stored form of a chosen day: its UTC midnight in epoch ms.
std::int64_t cashbackDayInstant(const LocalDate& day);

// The day a stored `period_until` names.
LocalDate cashbackDayOf(std::int64_t utcMidnightMs);

// The last day of `today`'s month.
LocalDate lastDayOfMonth(const LocalDate& today);

// "По умолчанию кэшбек действует месяц — … Действует до 31.12.2026."
std::string cashbackMonthHint(const LocalDate& today);

struct CashbackDrawerInput {
    bool accountChosen = false;
    CashbackTarget::Kind targetKind = CashbackTarget::Kind::Category;
    bool targetChosen = false;
    std::string pctText;
    CashbackPeriodKind periodKind = CashbackPeriodKind::Month;
    std::optional<LocalDate> untilDay;
    bool limitOn = false;
    std::string limitText;
};

struct CashbackDrawerCheck {
    std::optional<double> pct;
    std::optional<std::int64_t> periodUntil;        // for "until" only
    std::optional<std::int64_t> monthlyLimitMinor;  // nothing: no cap
    std::optional<std::string> error;               // what saving would report
    std::optional<std::string> saveBlockedReason;   // the disabled Save button's tooltip
};

// Checks in the drawer's order: card, target, percentage, end date, cap. Save is blocked
// by the first missing item (an invalid value is reported on saving, not blocked).
CashbackDrawerCheck checkCashbackDrawer(const CashbackDrawerInput& input);

}  // namespace zorvik::ledger
