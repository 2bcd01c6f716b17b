/*
 * Converts currency amounts exactly, with rates held as integer fractions. Typed text is trimmed,
 * its comma turned into a dot, and then split by parseDecimal into a reduced Rate or into an
 * out-of-range kind (too small, too large, zero or invalid). Conversions multiply in 128 bits,
 * round through divideRoundingHalfUp and check the result against the int64 range before
 * narrowing. The one state kept between calls is the rate basis chosen for each ordered currency
 * pair, stored in the local key/value store.
 */
#include "ledger/exchange_rate.h"

#include <exception>
#include <limits>

#include "db/local_kv.h"
#include "ledger/money.h"

namespace zorvik::ledger {

namespace {

using u128 = unsigned __int128;

// These limits are checked against 128-bit results before they are narrowed to 64 bits.
constexpr u128 kMaxU64 = std::numeric_limits<std::uint64_t>::max();
constexpr __int128 kMaxI64 = std::numeric_limits<std::int64_t>::max();
constexpr __int128 kMinI64 = std::numeric_limits<std::int64_t>::min();
// Decimals a typed rate keeps: 10^19 is the largest power of ten below 2^64.
constexpr std::size_t kMaxRateDecimals = 19;

// Euclid's algorithm; gcd(x, 0) is x, so each caller first makes sure that the two inputs are not
// both zero.
u128 gcd(u128 a, u128 b) {
    while (b != 0) {
        const u128 t = a % b;
        a = b;
        b = t;
    }
    return a;
}

// Callers pass at most 19, so the result stays below 2^64 and far below the u128 limit.
u128 powerOfTen(std::size_t exponent) {
    u128 p = 1;
    for (std::size_t i = 0; i < exponent; ++i) {
        p *= 10;
    }
    return p;
}

// What a decimal text holds, told apart finely enough that a conversion can still give
// the exact answer for values a Rate cannot hold (a rate beyond 2^64 turns any amount
// into an overflow one way and into zero the other way).
enum class DecimalKind { Ok, Zero, TooSmall, TooLarge, Invalid };

// `rate` holds a value only when `kind` is Ok.
struct ParsedDecimal {
    DecimalKind kind = DecimalKind::Invalid;
    Rate rate;
};

// Reads "digits[.digits]" (either side may be empty, not both); "." is the separator.
ParsedDecimal parseDecimal(std::string_view s) {
    // With no dot, substr(0, npos) takes the whole text as the integer part.
    const std::size_t dot = s.find('.');
    std::string_view intDigits = s.substr(0, dot);
    std::string_view fracDigits =
        dot == std::string_view::npos ? std::string_view() : s.substr(dot + 1);
    // An empty text or a lone "." is Invalid.
    if (intDigits.empty() && fracDigits.empty()) {
        return {};
    }
    // A sign, a space or a second dot (which lands in fracDigits) fails this check and gives
    // Invalid.
    for (std::string_view part : {intDigits, fracDigits}) {
        for (char c : part) {
            if (c < '0' || c > '9') {
                return {};
            }
        }
    }
    // Leading integer zeros and trailing fraction zeros do not change the value; stripping them
    // keeps "00.500" from using decimals it doesn't need.
    while (!intDigits.empty() && intDigits.front() == '0') {
        intDigits.remove_prefix(1);
    }
    while (!fracDigits.empty() && fracDigits.back() == '0') {
        fracDigits.remove_suffix(1);
    }
    // "0.000" counts as Zero, which is kept apart from Invalid.
    if (intDigits.empty() && fracDigits.empty()) {
        return {DecimalKind::Zero, {}};
    }
    // Twenty-one or more digits is at least 10^20, which is above 2^64. Stopping here also keeps
    // the digit loop below the u128 limit.
    if (intDigits.size() > 20) {
        return {DecimalKind::TooLarge, {}};
    }
    u128 integerPart = 0;
    for (char c : intDigits) {
        integerPart = integerPart * 10 + static_cast<unsigned>(c - '0');
    }
    // Twenty-digit values above 2^64−1 end up here.
    if (integerPart > kMaxU64) {
        return {DecimalKind::TooLarge, {}};
    }
    // Keep as many decimals as fit (integerPart·10^19 < 2^128), rounding half up on the
    // first one dropped, and fewer while the numerator in lowest terms exceeds 64 bits.
    for (std::size_t k = std::min(fracDigits.size(), kMaxRateDecimals) + 1; k-- > 0;) {
        // n = integerPart·10^k plus the first k fraction digits, and n < 2^64·10^19 < 2^128, so it
        // cannot wrap.
        u128 n = integerPart;
        for (std::size_t i = 0; i < k; ++i) {
            n = n * 10 + static_cast<unsigned>(fracDigits[i] - '0');
        }
        // The first dropped digit rounds half up: "0.125" at k=2 gives 12, the '5' makes it 13, so
        // the result is 13/100.
        if (k < fracDigits.size() && fracDigits[k] >= '5') {
            n += 1;
        }
        // At the largest k this means the value is below half of 10^-19, as in "0." followed by
        // nineteen zeros and then "1".
        if (n == 0) {
            return {DecimalKind::TooSmall, {}};
        }
        u128 d = powerOfTen(k);
        // The fraction is reduced: 92.5 gives 925/10, g=5, so 185/2.
        const u128 g = gcd(n, d);
        n /= g;
        d /= g;
        // The denominator is at most 10^19, so only the numerator can fail to fit; when it does,
        // the next pass tries one decimal fewer.
        if (n <= kMaxU64) {
            return {DecimalKind::Ok,
                    Rate{static_cast<std::uint64_t>(n), static_cast<std::uint64_t>(d)}};
        }
    }
    // Reached when even k=0 fails. Example: "18446744073709551615.5" rounds up to 2^64.
    return {DecimalKind::TooLarge, {}};
}

// Only the first comma changes, so "1,5,0" still holds a comma afterwards and parses as Invalid.
std::string replaceFirstComma(std::string_view text) {
    std::string s(text);
    if (const auto pos = s.find(','); pos != std::string::npos) {
        s[pos] = '.';
    }
    return s;
}

std::string replaceAll(std::string s, char from, char to) {
    for (char& c : s) {
        if (c == from) {
            c = to;
        }
    }
    return s;
}

// Decimal digits of a 128-bit value, built from the least significant digit up.
std::string digitsOf(u128 v) {
    if (v == 0) {
        return "0";
    }
    std::string out;
    while (v > 0) {
        out.insert(out.begin(), static_cast<char>('0' + static_cast<int>(v % 10)));
        v /= 10;
    }
    return out;
}

// `scaled` / 10^decimals as "int,frac" with `decimals` digits after the comma.
std::string fixedPoint(u128 scaled, std::size_t decimals) {
    // The fraction is left-padded with zeros: scaled=5 and decimals=2 give "0,05".
    const u128 scale = powerOfTen(decimals);
    std::string fraction = digitsOf(scaled % scale);
    return digitsOf(scaled / scale) + "," + std::string(decimals - fraction.size(), '0') + fraction;
}

// Approximate US-dollar value of one unit, in ten-thousandths, to tell which currency of
// a pair is the "bigger" unit; only the order matters.
int approximateUsdValue(std::string_view code) {
    // Unknown codes count as 10,000, the dollar level; only the comparison at the basis choice
    // uses these values.
    if (code == "JPY")
        return 67;
    if (code == "RUB")
        return 110;
    if (code == "CNY")
        return 1'400;
    if (code == "EUR")
        return 10'700;
    if (code == "GBP")
        return 12'700;
    return 10'000;
}

// An error result has targetMinor 0 and an empty rateText.
TransferConversion conversionError(std::string_view key) {
    TransferConversion result;
    result.errorKey = std::string(key);
    return result;
}

}  // namespace

std::optional<Rate> Rate::ratio(std::uint64_t num, std::uint64_t den) {
    if (num == 0 || den == 0) {
        return std::nullopt;
    }
    // The gcd is no larger than either argument, so narrowing it to 64 bits loses nothing.
    // Example: 300/200 becomes 3/2.
    const auto g = static_cast<std::uint64_t>(gcd(num, den));
    return Rate{num / g, den / g};
}

// Example: target 925000 and source 10000 give 185/2.
std::optional<Rate> Rate::derived(std::int64_t targetMinor, std::int64_t sourceMinor) {
    if (targetMinor <= 0 || sourceMinor <= 0) {
        return std::nullopt;
    }
    return ratio(static_cast<std::uint64_t>(targetMinor), static_cast<std::uint64_t>(sourceMinor));
}

std::strong_ordering operator<=>(const Rate& a, const Rate& b) {
    // Both cross products are below 2^128, so the comparison is exact without dividing.
    return static_cast<u128>(a.num) * b.den <=> static_cast<u128>(b.num) * a.den;
}

std::string_view rateBasisName(RateBasis basis) {
    return basis == RateBasis::PerSrc ? "per-src" : "per-dst";
}

std::optional<RateBasis> parseRateBasis(std::string_view text) {
    if (text == "per-src") {
        return RateBasis::PerSrc;
    }
    if (text == "per-dst") {
        return RateBasis::PerDst;
    }
    return std::nullopt;
}

// Any other character, a minus sign included, is dropped without a trace. Example: "1.234,5"
// becomes "1,2345".
std::string filterRateInput(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool commaKept = false;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            out += c;
        } else if (c == '.' || c == ',') {
            if (!commaKept) {
                out += ',';
                commaKept = true;
            }
        }
    }
    return out;
}

std::string formatTargetAmountInput(std::string_view text) {
    // TooSmall would round to zero hundredths, so it shows as "0,00". Zero, Invalid and TooLarge
    // stay as typed.
    const ParsedDecimal parsed = parseDecimal(replaceFirstComma(trimMoneyWhitespace(text)));
    if (parsed.kind == DecimalKind::TooSmall) {
        return "0,00";
    }
    if (parsed.kind != DecimalKind::Ok) {
        return std::string(text);
    }
    // Example: "1.005" is 201/200; times 100 that is 100.5, which rounds to 101 and shows as
    // "1,01".
    const auto hundredths =
        divideRoundingHalfUp(static_cast<__int128>(parsed.rate.num) * 100, parsed.rate.den);
    return fixedPoint(static_cast<u128>(hundredths), 2);
}

std::optional<Rate> parseRate(std::string_view text) {
    const ParsedDecimal parsed = parseDecimal(replaceFirstComma(trimMoneyWhitespace(text)));
    if (parsed.kind != DecimalKind::Ok) {
        return std::nullopt;
    }
    return parsed.rate;
}

std::string formatRate(const Rate& rate) {
    if (!rate.valid()) {
        return {};
    }
    const u128 num = rate.num;
    const u128 den = rate.den;
    // Example: 185/2 is not ≥ 200 but is ≥ 2, so 4 decimals: 1,850,000/2 = 925000, giving
    // "92,5000" and then "92,5". num·10^6 stays below 2^127.
    const std::size_t decimals = num >= 100 * den ? 2 : num >= den ? 4 : 6;
    const auto scaled = static_cast<u128>(divideRoundingHalfUp(
        static_cast<__int128>(num * powerOfTen(decimals)), static_cast<__int128>(den)));
    std::string text = fixedPoint(scaled, decimals);
    // fixedPoint always writes a comma, so this trimming stops at that comma at the latest. A rate
    // below 5·10^-7 becomes "0".
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == ',') {
        text.pop_back();
    }
    return text;
}

// Rounding makes the inverse approximate: "92,5" becomes 2/185 and then "0,010811".
std::string invertRateText(std::string_view rateText) {
    const auto rate = parseRate(rateText);
    if (!rate) {
        return std::string(rateText);
    }
    return formatRate(rate->reciprocal());
}

RateBasis defaultRateBasis(std::string_view sourceCode, std::string_view destinationCode,
                           const std::optional<Rate>& derivedRate,
                           const std::optional<RateBasis>& rememberedBasis) {
    // A transfer within one currency always uses per-src, whatever was remembered.
    if (sourceCode == destinationCode) {
        return RateBasis::PerSrc;
    }
    if (rememberedBasis) {
        return *rememberedBasis;
    }
    if (derivedRate && derivedRate->valid()) {
        return derivedRate->num >= derivedRate->den ? RateBasis::PerSrc : RateBasis::PerDst;
    }
    // Example: for RUB→USD, 10,000 > 110 gives PerDst; for USD→RUB, PerSrc. Either way the user
    // types roubles per dollar. Equal values give PerSrc.
    return approximateUsdValue(destinationCode) > approximateUsdValue(sourceCode)
               ? RateBasis::PerDst
               : RateBasis::PerSrc;
}

std::string rateBasisStorageKey(std::string_view sourceCode, std::string_view destinationCode) {
    // The key uses the ordered pair, so USD_RUB and RUB_USD are remembered separately.
    std::string key = "zorvik.fx-rate-basis.v1.";
    key += sourceCode;
    key += '_';
    key += destinationCode;
    return key;
}

std::optional<RateBasis> loadRememberedRateBasis(const db::LocalKeyValueStore& storage,
                                                 std::string_view sourceCode,
                                                 std::string_view destinationCode) {
    // A missing key, a value other than the two literals, or a storage exception all read as
    // nothing.
    try {
        const auto stored = storage.get(rateBasisStorageKey(sourceCode, destinationCode));
        return stored ? parseRateBasis(*stored) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void rememberRateBasis(db::LocalKeyValueStore& storage, std::string_view sourceCode,
                       std::string_view destinationCode, RateBasis basis) {
    try {
        storage.set(rateBasisStorageKey(sourceCode, destinationCode),
                    std::string(rateBasisName(basis)));
    } catch (const std::exception&) {
        // A lost preference only means the next transfer asks in the default basis.
    }
}

// The texts are always Russian, whatever the interface language.
std::string fxErrorText(std::string_view errorKey) {
    if (errorKey == kFxTargetRequired)
        return "Укажите сумму зачисления";
    if (errorKey == kFxTargetPositive)
        return "Сумма зачисления должна быть положительной";
    if (errorKey == kFxAmountZero)
        return "Сумма поступления не может быть нулевой";
    if (errorKey == kFxRequired)
        return "Укажите курс конвертации";
    if (errorKey == kFxPositive)
        return "Курс должен быть положительным числом";
    if (errorKey == kFxTargetTooLarge)
        return "Сумма зачисления слишком велика";
    return std::string(errorKey);
}

TransferConversion convertTransferAmount(FxLastEdited lastEdited, std::string_view rateText,
                                         std::string_view targetText, RateBasis basis,
                                         std::int64_t sourceMinor) {
    // In this branch the received amount was typed, and the rate is derived from it.
    if (lastEdited == FxLastEdited::Target) {
        // Trimming comes first, so a field with only whitespace reports "required".
        const std::string_view target = trimMoneyWhitespace(targetText);
        if (target.empty()) {
            return conversionError(kFxTargetRequired);
        }
        const ParsedDecimal parsed = parseDecimal(replaceFirstComma(target));
        if (parsed.kind == DecimalKind::TooLarge) {
            return conversionError(kFxTargetTooLarge);
        }
        if (parsed.kind != DecimalKind::Ok) {
            return conversionError(kFxTargetPositive);
        }
        // The target is taken to two decimals, so "0.004" parses as Ok but rounds to 0 and is
        // refused just below.
        const __int128 targetMinor =
            divideRoundingHalfUp(static_cast<__int128>(parsed.rate.num) * 100, parsed.rate.den);
        if (targetMinor == 0) {
            return conversionError(kFxTargetPositive);
        }
        if (targetMinor > kMaxI64) {
            return conversionError(kFxTargetTooLarge);
        }
        // The source amount is checked only after the target itself is valid, so target errors
        // come first.
        if (sourceMinor <= 0) {
            return conversionError(kFxAmountZero);
        }
        TransferConversion result;
        result.targetMinor = static_cast<std::int64_t>(targetMinor);
        // derived cannot be empty here because both amounts are positive. Example: 925000 over
        // 10000 gives "92,5", stored as "92.5".
        result.rateText =
            replaceAll(formatRate(*Rate::derived(result.targetMinor, sourceMinor)), ',', '.');
        return result;
    }

    // Unlike parseRate, every comma becomes a dot, so "1,2,3" reads as Invalid.
    const std::string typed = replaceAll(std::string(trimMoneyWhitespace(rateText)), ',', '.');
    if (typed.empty()) {
        return conversionError(kFxRequired);
    }
    const ParsedDecimal parsed = parseDecimal(typed);
    if (parsed.kind == DecimalKind::Zero || parsed.kind == DecimalKind::Invalid) {
        return conversionError(kFxPositive);
    }
    if (sourceMinor <= 0) {
        return conversionError(kFxAmountZero);
    }
    // Rates beyond what a Rate holds still have an exact outcome: the target either
    // rounds to zero or exceeds every amount.
    const bool perSrc = basis == RateBasis::PerSrc;
    // An enormous per-src rate overflows every target. The same rate per-dst makes every target
    // round to zero.
    if (parsed.kind == DecimalKind::TooLarge) {
        return conversionError(perSrc ? kFxTargetTooLarge : kFxAmountZero);
    }
    if (parsed.kind == DecimalKind::TooSmall) {
        return conversionError(perSrc ? kFxAmountZero : kFxTargetTooLarge);
    }
    // Example: per-dst 92.5 on 10000 source minor units gives 2/185; 20000/185 = 108.1, which
    // rounds to 108.
    const Rate perSourceUnit = perSrc ? parsed.rate : parsed.rate.reciprocal();
    const __int128 targetMinor = divideRoundingHalfUp(
        static_cast<__int128>(sourceMinor) * perSourceUnit.num, perSourceUnit.den);
    if (targetMinor == 0) {
        return conversionError(kFxAmountZero);
    }
    if (targetMinor > kMaxI64) {
        return conversionError(kFxTargetTooLarge);
    }
    TransferConversion result;
    result.targetMinor = static_cast<std::int64_t>(targetMinor);
    // A per-src rate is stored as typed, with dots and without normalising. A per-dst rate is
    // stored as its reciprocal rounded to at most 6 decimals.
    result.rateText = perSrc ? typed : replaceAll(formatRate(perSourceUnit), ',', '.');
    return result;
}

std::int64_t convertAmountAtRate(std::int64_t amount, const Rate& rate) {
    if (!rate.valid()) {
        // Only a rate with a zero part, such as a default-constructed one, reaches this throw.
        throw Error("convertAmountAtRate: курс должен быть положительным");
    }
    // |amount| ≤ 2^63 and num < 2^64, so the product fits signed 128 bits.
    const __int128 converted =
        divideRoundingHalfUp(static_cast<__int128>(amount) * rate.num, rate.den);
    if (converted > kMaxI64 || converted < kMinI64) {
        throw AmountOverflowError("Сумма после пересчёта по курсу вне допустимого диапазона");
    }
    return static_cast<std::int64_t>(converted);
}

// Example: 1 at a rate of 1/3 rounds to 0, so the result is 1; −1 gives −1.
std::int64_t convertOperationAmountAtRate(std::int64_t amount, const Rate& rate) {
    const std::int64_t converted = convertAmountAtRate(amount, rate);
    if (converted == 0 && amount != 0) {
        return amount > 0 ? 1 : -1;
    }
    return converted;
}

}  // namespace zorvik::ledger
