// Amounts of money: signed 64-bit counts of minor units, what a user types turned into
// them exactly, and them turned back into display text. No floating point anywhere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorvik::ledger {

// What a user typed is not an amount. The message names the fault and quotes the input.
ZORVIK_DEFINE_ERROR(MoneyParseError, Error);

// Every currency is entered, shown and converted with two decimals.
inline constexpr int kMinorUnit = 2;
// The largest minor unit the helpers accept (10^18 still fits an int64).
inline constexpr int kMaxMinorUnit = 18;

// The strict parser for every amount a user types: whitespace (also U+00A0 and U+202F)
// anywhere is ignored, one "," or "." separates the decimals, an optional "+"/"-" leads.
// Throws MoneyParseError for ambiguous or repeated separators, anything that is not a
// number, more decimals than `minorUnit`, and values outside the int64 range.
std::int64_t parseMoney(std::string_view text, int minorUnit = kMinorUnit);

// Plain decimal text for form fields and files: "-" for negatives, "." and all decimals
// ("-0.07"). With minor unit 0 there is no separator.
std::string toDecimalString(std::int64_t minor, int minorUnit = kMinorUnit);

// Display text: integer digits grouped in threes by U+0020, decimal comma, two decimals,
// "−" (U+2212) before negatives: "1 234 567,89", "−0,05". Total over the whole int64 range.
std::string formatMoney(std::int64_t minor);

// formatMoney, one space, then currencySymbol(code): "9 250,00 ₽".
std::string formatMoneyWithSymbol(std::int64_t minor, std::string_view currencyCode);

// Rounded to whole units (halves away from zero, so a figure and its negation read
// alike), grouped like formatMoney: 123456 → "1 235", −125050 → "−1 251".
std::string formatMoneyWhole(std::int64_t minor);

// Chart axes and tight tiles: whole units, from a thousand on with one decimal and
// "k", from a million on with "M", "." as the decimal mark: "12.3k", "2.5M".
std::string formatMoneyCompact(std::int64_t minor);

// Cleans an amount field on every keystroke: spaces stay, one leading sign ("+", "-",
// or "−" which becomes "-"), digits, the first "," or "." (with "0" put before a bare
// separator); "ю" and "б" (the period key of a Russian layout) become the decimal comma
// until a separator exists and are dropped afterwards; any other character stays, so
// that a text which is not a number is refused when read instead of changing meaning.
std::string filterAmountInput(std::string_view text);

// The text without leading and trailing whitespace (the same set parseMoney ignores).
std::string_view trimMoneyWhitespace(std::string_view text);

// n / d rounded to the nearest integer, halves toward +∞ (2.5 → 3, −2.5 → −2): the one
// rounding rule of money. `d` must be positive.
__int128 divideRoundingHalfUp(__int128 n, __int128 d);

}  // namespace zorvik::ledger
