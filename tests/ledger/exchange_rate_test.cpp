/*
 * Tests the exchange-rate helpers. Rate is an exact, reduced unsigned fraction, so comparisons and
 * conversions stay exact where a double would round. Around it sit parsing and formatting of typed
 * rates with a comma as the decimal mark, filtering and inversion of the rate field, and the
 * choice of quote direction, which is remembered per ordered currency pair in a local key-value
 * store whose failures are swallowed. convertTransferAmount works from whichever field the user
 * edited last. It returns either a target in minor units together with a dot-decimal rate, or an
 * error key that fxErrorText turns into a message.
 */
#include "ledger/exchange_rate.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "db/local_kv.h"
#include "ledger/money.h"
#include "support/test_support.h"

namespace zorvik::ledger {
namespace {

// The int64 limits, used to probe rounding and overflow at both ends.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// ratio reduces to lowest terms (10/4 becomes 5/2) and rejects zero on either side. derived builds
// a rate from two amounts: 925000/10000 also becomes 185/2.
TEST(Rate, LowestTermsAndExactOrder) {
    EXPECT_EQ(Rate::ratio(10, 4), (Rate{5, 2}));
    EXPECT_EQ(Rate::ratio(0, 4), std::nullopt);
    EXPECT_EQ(Rate::ratio(4, 0), std::nullopt);
    EXPECT_EQ(Rate::derived(925000, 10000), (Rate{185, 2}));
    EXPECT_EQ(Rate::derived(0, 10000), std::nullopt);
    // derived rejects a negative amount as well as a zero one.
    EXPECT_EQ(Rate::derived(100, -5), std::nullopt);
    EXPECT_LT((Rate{1, 3}), (Rate{1, 2}));
    // Values a double cannot tell apart.
    constexpr std::uint64_t big = std::numeric_limits<std::uint64_t>::max();
    EXPECT_LT((Rate{big - 2, big - 1}), (Rate{big - 1, big}));
}

struct RateCase {
    std::string text;
    std::optional<Rate> expected;
};

// Accepts a comma or a dot, surrounding spaces, a missing integer or fraction part, and leading
// zeros. Rejects signs, exponents, a second separator, zero, and integer parts above 2^64 - 1.
// Fractions longer than 19 decimals are rounded to 19 so the denominator stays 10^19, and a value
// that rounds to zero there, such as 10^-23, is refused as zero.
TEST(ParseRate, PlainDecimalsOnly) {
    const std::vector<RateCase> cases = {
        {"92,5", Rate{185, 2}},
        {" 92.5 ", Rate{185, 2}},
        {"0,011", Rate{11, 1000}},
        {".5", Rate{1, 2}},
        {"5.", Rate{5, 1}},
        {"0007,50", Rate{15, 2}},
        {"18446744073709551615", Rate{18446744073709551615u, 1}},
        {"0.1234567890123456789", Rate{1234567890123456789u, 10000000000000000000u}},
        // Decimals beyond what 64 bits hold are rounded (half up) rather than refused.
        {"0.33333333333333333333333", Rate{3333333333333333333u, 10000000000000000000u}},
        {"0.66666666666666666666666", Rate{6666666666666666667u, 10000000000000000000u}},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"0", std::nullopt},
        {"0,000", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"abc", std::nullopt},
        {".", std::nullopt},
        {"1,2,3", std::nullopt},
        {"1e3", std::nullopt},
        {"18446744073709551616", std::nullopt},
        {"0.00000000000000000000001", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseRate(c.text), c.expected);
    }
}

// Below 1 a rate shows six decimals, below 100 four, and 1234.565 shows two. Trailing zeros and a
// bare separator are then dropped, so 150 prints as 150. A default Rate prints as an empty string.
TEST(FormatRate, DecimalsByMagnitude) {
    const std::vector<std::pair<Rate, std::string>> cases = {
        {Rate{185, 2}, "92,5"},
        {Rate{1, 92}, "0,01087"},  // 0.0108695… to six decimals, trailing zero dropped
        {Rate{150, 1}, "150"},
        {Rate{100, 1}, "100"},
        {Rate{1, 1}, "1"},
        {Rate{1, 2}, "0,5"},
        {Rate{123456, 100000}, "1,2346"},
        {Rate{246913, 200}, "1234,57"},  // 1234.565: the tie rounds up
        {Rate{9999999, 100000}, "100"},  // 99.99999 rounds to 100.0000 at four decimals
        {Rate{1, 10000000}, "0"},
        {Rate{}, ""},
    };
    // A failure prints the fraction, since a rate has no text form of its own.
    for (const auto& [rate, expected] : cases) {
        EXPECT_EQ(formatRate(rate), expected) << rate.num << "/" << rate.den;
    }
}

// filterRateInput keeps the digits and the first separator, turned into a comma. It drops spaces,
// signs, letters and any later separator, so 1.2.3 becomes 1,23.
TEST(RateFields, FilterAndBlurFormatting) {
    EXPECT_EQ(filterRateInput("9 250.5"), "9250,5");
    EXPECT_EQ(filterRateInput("1.2.3"), "1,23");
    EXPECT_EQ(filterRateInput("1,2,3"), "1,23");
    EXPECT_EQ(filterRateInput("abc12ю"), "12");
    EXPECT_EQ(filterRateInput("-5"), "5");

    // On blur a parsable positive amount is shown with exactly two decimals, rounded half up
    // (0,005 becomes 0,01). Text that does not parse, zero and empty text are left as typed.
    EXPECT_EQ(formatTargetAmountInput("9250"), "9250,00");
    EXPECT_EQ(formatTargetAmountInput("9250,5"), "9250,50");
    EXPECT_EQ(formatTargetAmountInput("0,005"), "0,01");
    EXPECT_EQ(formatTargetAmountInput("abc"), "abc");
    EXPECT_EQ(formatTargetAmountInput("0"), "0");
    EXPECT_EQ(formatTargetAmountInput(""), "");
}

// 1 / 92.5 = 0.0108108…, shown to six decimals because it is below 1.
TEST(RateFields, SwitchingTheBasisInvertsTheTypedRate) {
    EXPECT_EQ(invertRateText("92,5"), "0,010811");
    // Inverting the rounded text gives 92.4984 at four decimals, not 92,5, so switching the basis
    // back and forth can drift.
    EXPECT_EQ(invertRateText("0,010811"), "92,4984");
    EXPECT_EQ(invertRateText("0,5"), "2");
    EXPECT_EQ(invertRateText("abc"), "abc");
    EXPECT_EQ(invertRateText(""), "");
}

// Arguments are source code, destination code, an optional rate and an optional remembered basis.
// A pair of equal codes always gives PerSrc, even against a remembered PerDst. Otherwise a
// remembered basis wins. Next, a known rate of at least 1 gives PerSrc and a rate below 1 gives
// PerDst. With neither, a fixed rule on the pair decides.
TEST(DefaultRateBasis, RememberedThenDerivedThenUnitValue) {
    const auto perSrc = RateBasis::PerSrc;
    const auto perDst = RateBasis::PerDst;
    // Same currency: the remembered PerDst is overridden.
    EXPECT_EQ(defaultRateBasis("USD", "USD", Rate{1, 100}, perDst), perSrc);
    EXPECT_EQ(defaultRateBasis("USD", "RUB", Rate{185, 2}, perDst), perDst);
    EXPECT_EQ(defaultRateBasis("RUB", "USD", Rate{185, 2}, std::nullopt), perSrc);
    EXPECT_EQ(defaultRateBasis("USD", "RUB", Rate{1, 92}, std::nullopt), perDst);
    EXPECT_EQ(defaultRateBasis("USD", "EUR", Rate{1, 1}, std::nullopt), perSrc);
    // Roubles per dollar is asked both ways.
    EXPECT_EQ(defaultRateBasis("RUB", "USD", std::nullopt, std::nullopt), perDst);
    EXPECT_EQ(defaultRateBasis("USD", "RUB", std::nullopt, std::nullopt), perSrc);
    EXPECT_EQ(defaultRateBasis("JPY", "RUB", std::nullopt, std::nullopt), perDst);
    EXPECT_EQ(defaultRateBasis("USD", "EUR", std::nullopt, std::nullopt), perDst);
    EXPECT_EQ(defaultRateBasis("GBP", "EUR", std::nullopt, std::nullopt), perSrc);
    EXPECT_EQ(defaultRateBasis("CNY", "KZT", std::nullopt, std::nullopt), perDst);
    EXPECT_EQ(defaultRateBasis("KZT", "USD", std::nullopt, std::nullopt), perSrc);
    // A default Rate counts as no rate, so the pair rule decides.
    EXPECT_EQ(defaultRateBasis("RUB", "USD", Rate{}, std::nullopt), perDst);
}

// One key per ordered pair, SRC_DST after a versioned prefix, so each direction is remembered
// separately.
TEST(RememberedRateBasis, StoredPerOrderedPair) {
    test::TempDir dir;
    db::LocalKeyValueStore storage(dir.path() / "local-storage.json");
    EXPECT_EQ(rateBasisStorageKey("USD", "RUB"), "zorvik.fx-rate-basis.v1.USD_RUB");
    EXPECT_EQ(loadRememberedRateBasis(storage, "USD", "RUB"), std::nullopt);

    rememberRateBasis(storage, "USD", "RUB", RateBasis::PerDst);
    EXPECT_EQ(storage.get("zorvik.fx-rate-basis.v1.USD_RUB"), "per-dst");
    EXPECT_EQ(loadRememberedRateBasis(storage, "USD", "RUB"), RateBasis::PerDst);
    // The reverse pair has its own key and stays unset.
    EXPECT_EQ(loadRememberedRateBasis(storage, "RUB", "USD"), std::nullopt);

    // Only per-src and per-dst are read back; any other stored text reads as nothing.
    storage.set("zorvik.fx-rate-basis.v1.RUB_USD", "per-dollar");
    EXPECT_EQ(loadRememberedRateBasis(storage, "RUB", "USD"), std::nullopt);
    EXPECT_EQ(parseRateBasis("per-src"), RateBasis::PerSrc);
    EXPECT_EQ(rateBasisName(RateBasis::PerDst), "per-dst");
}

TEST(RememberedRateBasis, StorageFailuresAreIgnored) {
    test::TempDir dir;
    // The storage's folder is a plain file, so every access fails.
    std::ofstream(dir.path() / "blocker") << "x";
    // The store's path lies under a regular file, so its directory can never be created.
    db::LocalKeyValueStore storage(dir.path() / "blocker" / "local-storage.json");
    EXPECT_NO_THROW(rememberRateBasis(storage, "USD", "RUB", RateBasis::PerDst));
    EXPECT_EQ(loadRememberedRateBasis(storage, "USD", "RUB"), std::nullopt);
}

// An empty errorKey marks success, and only then are targetMinor and rateText checked. rateText
// uses a dot, unlike the comma display format.
struct ConversionCase {
    std::string name;
    FxLastEdited last;
    std::string rate;
    std::string target;
    RateBasis basis;
    std::int64_t source;
    std::string errorKey;
    std::int64_t targetMinor = 0;
    std::string rateText = {};
};

// With R the typed rate drives the result. Per source, target = source × rate (10000 × 92.5 =
// 925000); per destination, target = source ÷ rate (925000 ÷ 92.5 = 10000), with halves rounding
// up (1 ÷ 2 gives 1). With T the rate field is ignored and the received amount, in major units,
// gives the target directly (9250 gives 925000); the rate is then target ÷ source. Rates that
// parseRate refuses as too large or too small still convert here, and their results hit the zero
// or too-large errors.
TEST(ConvertTransferAmount, Table) {
    const auto R = FxLastEdited::Rate;
    const auto T = FxLastEdited::Target;
    const auto src = RateBasis::PerSrc;
    const auto dst = RateBasis::PerDst;
    const std::string ok;
    const std::vector<ConversionCase> cases = {
        {"100 USD at 92,5 per source unit", R, "92,5", "", src, 10000, ok, 925000, "92.5"},
        {"typed text kept as typed", R, " 92,50 ", "", src, 10000, ok, 925000, "92.50"},
        {"received amount typed instead", T, "", "9250", src, 10000, ok, 925000, "92.5"},
        {"received amount with decimals", T, "", "9250,5", src, 10000, ok, 925050, "92.505"},
        {"roubles to dollars per destination unit", R, "92,5", "", dst, 925000, ok, 10000,
         "0.010811"},
        {"a third, rounded", R, "3", "", dst, 100, ok, 33, "0.333333"},
        {"half a minor unit rounds up", R, "2", "", dst, 1, ok, 1, "0.5"},
        {"half a minor unit rounds up per source", R, "0,0001", "", src, 5000, ok, 1, "0.0001"},
        {"tiny received amount makes a tiny rate", T, "", "1", src, 10000, ok, 100, "0.01"},
        {"received amount rounds to a minor unit", T, "", "0,005", src, 10000, ok, 1, "0.0001"},
        {"no rate", R, "", "", src, 10000, "tx-drawer.error.fx-required"},
        {"blank rate", R, "   ", "", src, 10000, "tx-drawer.error.fx-required"},
        {"zero rate", R, "0", "", src, 10000, "tx-drawer.error.fx-positive"},
        {"negative rate", R, "-1", "", src, 10000, "tx-drawer.error.fx-positive"},
        {"not a number", R, "abc", "", src, 10000, "tx-drawer.error.fx-positive"},
        {"several separators", R, "1,2,3", "", src, 10000, "tx-drawer.error.fx-positive"},
        {"rate so small the target is zero", R, "0,0001", "", src, 100,
         "tx-drawer.error.fx-amount-zero"},
        {"no source amount", R, "92,5", "", src, 0, "tx-drawer.error.fx-amount-zero"},
        {"no received amount", T, "92,5", "", src, 10000, "tx-drawer.error.fx-target-required"},
        {"zero received amount", T, "", "0", src, 10000, "tx-drawer.error.fx-target-positive"},
        {"received amount below a minor unit", T, "", "0,004", src, 10000,
         "tx-drawer.error.fx-target-positive"},
        {"received amount not a number", T, "", "x", src, 10000,
         "tx-drawer.error.fx-target-positive"},
        {"received amount without a source amount", T, "", "9250", src, 0,
         "tx-drawer.error.fx-amount-zero"},
        {"target beyond int64", R, "2", "", src, kMax, "tx-drawer.error.fx-target-too-large"},
        {"rate beyond 2^64 per source", R, "99999999999999999999999", "", src, 1,
         "tx-drawer.error.fx-target-too-large"},
        {"rate beyond 2^64 per destination", R, "99999999999999999999999", "", dst, kMax,
         "tx-drawer.error.fx-amount-zero"},
        {"rate below 10^-19 per source", R, "0,00000000000000000000001", "", src, kMax,
         "tx-drawer.error.fx-amount-zero"},
        {"rate below 10^-19 per destination", R, "0,00000000000000000000001", "", dst, 1,
         "tx-drawer.error.fx-target-too-large"},
        {"received amount beyond int64", T, "", "99999999999999999999", src, 10000,
         "tx-drawer.error.fx-target-too-large"},
        {"received amount beyond 2^64", T, "", "999999999999999999999999", src, 10000,
         "tx-drawer.error.fx-target-too-large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Arguments: last edited field, rate text, received-amount text, basis, source amount in
        // minor units.
        const auto result = convertTransferAmount(c.last, c.rate, c.target, c.basis, c.source);
        EXPECT_EQ(result.errorKey, c.errorKey);
        // ok() must agree with an empty error key.
        EXPECT_EQ(result.ok(), c.errorKey.empty());
        if (c.errorKey.empty()) {
            EXPECT_EQ(result.targetMinor, c.targetMinor);
            EXPECT_EQ(result.rateText, c.rateText);
        }
    }
}

TEST(ConvertTransferAmount, LargestAmountsStayExact) {
    // 2^63 - 1 minor units at 1/3: a double would lose the last digits.
    const auto r = convertTransferAmount(FxLastEdited::Rate, "3", "", RateBasis::PerDst, kMax);
    ASSERT_TRUE(r.ok());
    // kMax ÷ 3 = 3074457345618258602.33…, which rounds down.
    EXPECT_EQ(r.targetMinor, 3074457345618258602);
    // A rate of 1 per source returns kMax itself without overflowing.
    const auto s = convertTransferAmount(FxLastEdited::Rate, "1", "", RateBasis::PerSrc, kMax);
    EXPECT_EQ(s.targetMinor, kMax);
}

// The filter turns "9 250" into "9250", which then parses as the received amount.
TEST(ConvertTransferAmount, TypedReceivedAmountGoesThroughTheRateFilter) {
    const auto result = convertTransferAmount(FxLastEdited::Target, "", filterRateInput("9 250"),
                                              RateBasis::PerSrc, 10000);
    EXPECT_EQ(result.targetMinor, 925000);
    EXPECT_EQ(result.rateText, "92.5");
}

TEST(ConvertTransferAmount, ErrorKeysHaveTexts) {
    EXPECT_EQ(fxErrorText(kFxTargetRequired), "Укажите сумму зачисления");
    EXPECT_EQ(fxErrorText(kFxTargetPositive), "Сумма зачисления должна быть положительной");
    EXPECT_EQ(fxErrorText(kFxAmountZero), "Сумма поступления не может быть нулевой");
    EXPECT_EQ(fxErrorText(kFxRequired), "Укажите курс конвертации");
    EXPECT_EQ(fxErrorText(kFxPositive), "Курс должен быть положительным числом");
    EXPECT_EQ(fxErrorText(kFxTargetTooLarge), "Сумма зачисления слишком велика");
    // An unknown key comes back as itself.
    EXPECT_EQ(fxErrorText("tx-drawer.error.unknown"), "tx-drawer.error.unknown");
}

TEST(ConvertAmountAtRate, NearestIntegerAndNoOperationReachesZero) {
    const Rate rubToUsd = *parseRate("0,011");
    EXPECT_EQ(convertOperationAmountAtRate(-50, rubToUsd), -1);
    EXPECT_EQ(convertOperationAmountAtRate(100000, rubToUsd), 1100);

    const Rate hundredth = *parseRate("0,01");
    // 250 × 0.01 = 2.5, rounded up to 3.
    EXPECT_EQ(convertAmountAtRate(250, hundredth), 3);
    EXPECT_EQ(convertAmountAtRate(-250, hundredth), -2);
    // -0.4 rounds to 0 here; the operation variant below gives -1 instead.
    EXPECT_EQ(convertAmountAtRate(-40, hundredth), 0);
    EXPECT_EQ(convertOperationAmountAtRate(-40, hundredth), -1);
    EXPECT_EQ(convertOperationAmountAtRate(40, hundredth), 1);
    EXPECT_EQ(convertOperationAmountAtRate(0, hundredth), 0);

    // At a rate of 1, kMin passes through exactly.
    EXPECT_EQ(convertAmountAtRate(kMin, Rate{1, 1}), kMin);
    EXPECT_EQ(convertAmountAtRate(kMax, Rate{1, 3}), 3074457345618258602);
    // kMax × 2 and kMin × 1.5 both exceed int64 and throw, and a default Rate throws the general
    // Error.
    EXPECT_THROW(convertAmountAtRate(kMax, Rate{2, 1}), AmountOverflowError);
    EXPECT_THROW(convertAmountAtRate(kMin, Rate{3, 2}), AmountOverflowError);
    EXPECT_THROW(convertAmountAtRate(100, Rate{}), Error);
}

}  // namespace
}  // namespace zorvik::ledger
