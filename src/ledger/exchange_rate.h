// Conversion between currencies: exact rates, the rate and received-amount fields of
// the transfer editor, the basis a rate is typed in, and amounts converted at a rate.
// Rates are fractions of integers, never floating point, so a conversion is exact.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace zorvik::db {
class LocalKeyValueStore;
}

namespace zorvik::ledger {

// A converted amount does not fit the int64 range.
ZORVIK_DEFINE_ERROR(AmountOverflowError, Error);

// A positive rate num/den in lowest terms. Typed rates keep up to 19 decimals; a value
// whose numerator or denominator would not fit 64 bits is rounded to fewer decimals.
struct Rate {
    std::uint64_t num = 0;  // 0 only in a default-constructed (invalid) rate
    std::uint64_t den = 1;

    // num/den in lowest terms; nothing when either is zero.
    static std::optional<Rate> ratio(std::uint64_t num, std::uint64_t den);
    // target ÷ source of an existing transfer; nothing unless both are positive.
    static std::optional<Rate> derived(std::int64_t targetMinor, std::int64_t sourceMinor);

    Rate reciprocal() const { return Rate{den, num}; }
    bool valid() const { return num > 0 && den > 0; }

    friend bool operator==(const Rate& a, const Rate& b) {
        return a.num == b.num && a.den == b.den;
    }
    friend std::strong_ordering operator<=>(const Rate& a, const Rate& b);
};

// How the user types a rate: "per-src" — destination units one source unit buys;
// "per-dst" — source units one destination unit costs.
enum class RateBasis { PerSrc, PerDst };

std::string_view rateBasisName(RateBasis basis);  // "per-src", "per-dst"
// Nothing for anything but the two literals.
std::optional<RateBasis> parseRateBasis(std::string_view text);

// Keeps digits, "." and ","; every "." becomes ","; only the first "," stays. For the
// rate field and the received-amount field of the transfer editor.
std::string filterRateInput(std::string_view text);

// The received-amount field on leaving it: a valid positive number is rewritten with two
// decimals and a comma ("9250" → "9250,00"); anything else is left as typed.
std::string formatTargetAmountInput(std::string_view text);

// Trimmed, the first "," read as ".", then a plain decimal ("92,5", ".5", "5."). Nothing
// when empty, not a decimal, zero, or outside what a Rate holds (below 10^-19 or from
// 2^64 on).
std::optional<Rate> parseRate(std::string_view text);

// Display text: 2 decimals from 100 on, 4 from 1 on, else 6 (halves rounded up), trailing
// zeros and a bare separator removed, decimal comma: 92.5 → "92,5", 150 → "150". Empty
// for an invalid rate.
std::string formatRate(const Rate& rate);

// The rate field after the basis is switched: the typed rate r becomes formatRate(1/r),
// so the conversion stays the same. Text that is no rate is left as it is.
std::string invertRateText(std::string_view rateText);

// The basis to ask in: "per-src" for one currency; else the remembered one; else from a
// derived rate (≥ 1 "per-src", below 1 "per-dst"); else "per-dst" when a destination unit
// is worth more than a source unit, so roubles per dollar is asked both ways.
RateBasis defaultRateBasis(std::string_view sourceCode, std::string_view destinationCode,
                           const std::optional<Rate>& derivedRate,
                           const std::optional<RateBasis>& rememberedBasis);

// "zorvik.fx-rate-basis.v1.{SRC}_{DST}" in the local key/value storage.
std::string rateBasisStorageKey(std::string_view sourceCode, std::string_view destinationCode);
// The remembered basis for the ordered pair; a foreign value or a storage failure reads
// as nothing.
std::optional<RateBasis> loadRememberedRateBasis(const db::LocalKeyValueStore& storage,
                                                 std::string_view sourceCode,
                                                 std::string_view destinationCode);
// Remembers the basis for the ordered pair; a storage failure is ignored (a preference).
void rememberRateBasis(db::LocalKeyValueStore& storage, std::string_view sourceCode,
                       std::string_view destinationCode, RateBasis basis);

// Error keys of the conversion (resolved by the translation catalogue).
inline constexpr std::string_view kFxTargetRequired = "tx-drawer.error.fx-target-required";
inline constexpr std::string_view kFxTargetPositive = "tx-drawer.error.fx-target-positive";
inline constexpr std::string_view kFxAmountZero = "tx-drawer.error.fx-amount-zero";
inline constexpr std::string_view kFxRequired = "tx-drawer.error.fx-required";
inline constexpr std::string_view kFxPositive = "tx-drawer.error.fx-positive";
// The received amount would not fit the int64 range of an amount.
inline constexpr std::string_view kFxTargetTooLarge = "tx-drawer.error.fx-target-too-large";

// The Russian text of a conversion error key; the key itself when unknown.
std::string fxErrorText(std::string_view errorKey);

// Which field of the rate block the user edited last.
enum class FxLastEdited { Rate, Target };

struct TransferConversion {
    std::string errorKey;  // empty on success
    std::int64_t targetMinor = 0;
    std::string rateText;  // for transfer_link.exchange_rate: "." as separator

    bool ok() const { return errorKey.empty(); }
};

// The received amount and the stored rate of a transfer between currencies.
// `sourceMinor` is the absolute source amount. Problems come back as error keys.
TransferConversion convertTransferAmount(FxLastEdited lastEdited, std::string_view rateText,
                                         std::string_view targetText, RateBasis basis,
                                         std::int64_t sourceMinor);

// amount × rate to the nearest integer (halves toward +∞). Throws AmountOverflowError.
std::int64_t convertAmountAtRate(std::int64_t amount, const Rate& rate);

// An operation's amount when its account changes currency: like convertAmountAtRate, but
// a non-zero amount never becomes zero (it becomes ±1 with its former sign).
std::int64_t convertOperationAmountAtRate(std::int64_t amount, const Rate& rate);

}  // namespace zorvik::ledger
