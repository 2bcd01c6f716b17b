/*
 * Pins down the ledger money helpers with table-driven GoogleTest cases. parseMoney turns typed
 * text into a signed integer count of minor units, and the formatters turn that count back into
 * text. filterAmountInput cleans keystrokes before they reach the parser. Several tests chain
 * these calls, so formatted or filtered text must parse back to the same integer, at both int64
 * limits too. Each loop tags its check with SCOPED_TRACE or a streamed value, so a failing row
 * names its input.
 */
#include "ledger/money.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace zorvik::ledger {
namespace {

// With two decimals kMax reads 92233720368547758.07 and kMin reads minus 92233720368547758.08, one
// unit larger in magnitude, so the negative edge needs its own rows everywhere.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

// U+2212 and the no-break spaces spelled out, so the tests do not depend on how an
// editor shows them.
const std::string kMinus = "\xE2\x88\x92";
const std::string kNbsp = "\xC2\xA0";
const std::string kNarrowNbsp = "\xE2\x80\xAF";

// expected counts minor units at minorUnit decimals: "1 234,5" with the default 2 is 1234.50 × 100
// = 123450.
struct ParseCase {
    std::string input;
    std::int64_t expected;
    int minorUnit = 2;
};

TEST(ParseMoney, AcceptsWhatUsersType) {
    // Plain, no-break and narrow no-break spaces and tabs may group digits anywhere, and either
    // comma or dot is the decimal mark. Leading zeros and a plus are accepted, and short fractions
    // are padded, so "1,5" at minorUnit 3 gives 1500.
    const std::vector<ParseCase> cases = {
        {"0", 0},
        {"1 234,5", 123450},
        {"-0,07", -7},
        {"  -1 000,50 ", -100050},
        {"1 000.5", 100050},
        {"+5", 500},
        {"007", 700},
        {"1" + kNbsp + "234" + kNarrowNbsp + "567,89", 123456789},
        {"\t12,3\n", 1230},
        {"1 2 3 4", 123400},
        {"0000000000000000000000000000000001", 100},
        {"92233720368547758.07", kMax},
        {"-92233720368547758.08", kMin},
        {"12", 12, 0},
        {"1,5", 1500, 3},
        {"-0,001", -1, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(parseMoney(c.input, c.minorUnit), c.expected);
    }
}

// message is the whole what() text compared byte for byte, so rewording an error in the parser
// breaks these rows.
struct FailCase {
    std::string input;
    std::string message;
    int minorUnit = 2;
};

TEST(ParseMoney, RefusesWithTheExactMessage) {
    const std::vector<FailCase> cases = {
        {"12.345", "Слишком много знаков после запятой: \"12.345\" для minor_unit=2"},
        {"1,5", "Слишком много знаков после запятой: \"1,5\" для minor_unit=0", 0},
        {"1.234,56", "Неоднозначный десятичный разделитель: \"1.234,56\""},
        {"1,000.50", "Неоднозначный десятичный разделитель: \"1,000.50\""},
        // Ambiguity is decided before repetition.
        {"1.2.3,4", "Неоднозначный десятичный разделитель: \"1.2.3,4\""},
        {"1,2,3", "Несколько разделителей: \"1,2,3\""},
        {"1..2", "Несколько разделителей: \"1..2\""},
        // The message quotes the input exactly as passed, whitespace included.
        {"  1,2,3 ", "Несколько разделителей: \"  1,2,3 \""},
        {"1.", "Не число: \"1.\""},
        {".5", "Не число: \".5\""},
        {"", "Не число: \"\""},
        {"   ", "Не число: \"   \""},
        {"-", "Не число: \"-\""},
        {"abc", "Не число: \"abc\""},
        {"1e5", "Не число: \"1e5\""},
        {"--1", "Не число: \"--1\""},
        {"1-", "Не число: \"1-\""},
        {"12ю5", "Не число: \"12ю5\""},
        // The display minus is output only; typed amounts pass through filterAmountInput.
        {kMinus + "5", "Не число: \"" + kMinus + "5\""},
        {"\xFF"
         "5",
         "Не число: \"\xFF"
         "5\""},
        {"92233720368547758.08", "Переполнение: \"92233720368547758.08\""},
        {"-92233720368547758.09", "Переполнение: \"-92233720368547758.09\""},
        {"9223372036854775808", "Переполнение: \"9223372036854775808\"", 0},
        {"99999999999999999999999999999999999999999999",
         "Переполнение: \"99999999999999999999999999999999999999999999\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        // try/catch is used instead of EXPECT_THROW so what() and name() can be compared.
        // ADD_FAILURE, unlike FAIL, lets the loop go on to the next row.
        try {
            parseMoney(c.input, c.minorUnit);
            ADD_FAILURE() << "parsed";
        } catch (const MoneyParseError& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
            EXPECT_STREQ(e.name(), "MoneyParseError");
        }
    }
}

// Catching the base Error shows MoneyParseError derives from it, and name() still reports the
// derived name through the base reference.
TEST(ParseMoney, MoneyParseErrorIsAZorvikError) {
    try {
        parseMoney("x");
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.name(), "MoneyParseError");
    }
}

// The accepted range is 0 to 18. At 18, "9" becomes 9 × 10^18, which still fits under kMax (about
// 9.22 × 10^18), while at 19 a single unit would already exceed it.
TEST(ParseMoney, RefusesAMinorUnitOutsideTheSupportedRange) {
    EXPECT_THROW(parseMoney("1", -1), Error);
    EXPECT_THROW(parseMoney("1", 19), Error);
    EXPECT_EQ(parseMoney("9", 18), 9'000'000'000'000'000'000);
}

// The output has no grouping, a dot as the mark, an ASCII hyphen and exactly minorUnit decimals,
// so -7 at 2 is "-0.07" and zero still shows "0.00".
TEST(ToDecimalString, PlainTextWithAllDecimals) {
    struct Case {
        std::int64_t value;
        int minorUnit;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {-7, 2, "-0.07"},
        {0, 2, "0.00"},
        {5, 2, "0.05"},
        {123456789, 2, "1234567.89"},
        {kMax, 2, "92233720368547758.07"},
        {kMin, 2, "-92233720368547758.08"},
        {5, 0, "5"},
        {-1234, 3, "-1.234"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(toDecimalString(c.value, c.minorUnit), c.expected) << c.value;
    }
}

// Each value goes through text at the default scale and at scale 0 and must come back unchanged,
// including kMin, whose magnitude has no positive int64.
TEST(ToDecimalString, RoundTripsThroughTheParser) {
    for (std::int64_t v : {kMin, kMin + 1, std::int64_t{-100}, std::int64_t{-1}, std::int64_t{0},
                           std::int64_t{1}, std::int64_t{99}, std::int64_t{100}, kMax - 1, kMax}) {
        EXPECT_EQ(parseMoney(toDecimalString(v)), v);
        EXPECT_EQ(parseMoney(toDecimalString(v, 0), 0), v);
    }
}

// The output uses a comma as the mark, groups of three split by a space, and U+2212 as the minus.
// The kMin row shows the digits are produced without negating the value.
TEST(FormatMoney, GroupsWithPlainSpaceAndUsesTheDisplayMinus) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {123456789, "1 234 567,89"},
        {-5, kMinus + "0,05"},
        {0, "0,00"},
        {-123456, kMinus + "1 234,56"},
        {99, "0,99"},
        {99999, "999,99"},
        {100000, "1 000,00"},
        {kMax, "92 233 720 368 547 758,07"},
        // The smallest amount has no positive counterpart: negating it would overflow.
        {kMin, kMinus + "92 233 720 368 547 758,08"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(formatMoney(value), expected) << value;
    }
    // The grouping character is U+0020 and the minus the three bytes of U+2212.
    EXPECT_EQ(formatMoney(-100000),
              "\xE2\x88\x92"
              "1\x20"
              "000,00");
}

// The amount is formatted as in formatMoney, then a space and a symbol follow. For KZT the code
// itself is printed.
TEST(FormatMoney, WithSymbol) {
    EXPECT_EQ(formatMoneyWithSymbol(925000, "RUB"), "9 250,00 ₽");
    EXPECT_EQ(formatMoneyWithSymbol(-1050, "USD"), kMinus + "10,50 $");
    EXPECT_EQ(formatMoneyWithSymbol(100, "KZT"), "1,00 KZT");
}

// This rounds to whole units with halves away from zero: -125050 is 1250.50 in magnitude and
// prints 1251. A value that rounds to zero, such as -49, prints "0" with no minus.
TEST(FormatMoneyWhole, RoundsHalvesAwayFromZero) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {123456, "1 235"},
        {123449, "1 234"},
        {150, "2"},
        // Halves go away from zero: a sign never changes the digits.
        {-150, kMinus + "2"},
        {-151, kMinus + "2"},
        {-149, kMinus + "1"},
        {-125050, kMinus + "1 251"},
        {-49, "0"},
        {-50, kMinus + "1"},
        {49, "0"},
        {50, "1"},
        {kMax, "92 233 720 368 547 758"},
        {kMin, kMinus + "92 233 720 368 547 758"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(formatMoneyWhole(value), expected) << value;
    }
}

// Thresholds apply after rounding: 99999900 is 999999 units and stays "1000.0k", while 99999999
// rounds to 1000000 and becomes "1.0M". Negative amounts get no suffix and use an ASCII hyphen.
TEST(FormatMoneyCompact, ThresholdsAfterRoundingAndExactTies) {
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {99900, "999"},
        // 999.5 units round to 1000, which already takes the thousands form.
        {99950, "1.0k"},
        {1234567, "12.3k"},
        // 12 350 units: 12.35k is an exact tie and rounds up (binary floating point
        // would see 12.3499… and round down).
        {1235000, "12.4k"},
        {99999900, "1000.0k"},
        {99999999, "1.0M"},
        {250000000, "2.5M"},
        {kMax, "92233720368.5M"},
        {-500000, "-5000"},
        {kMin, "-92233720368547758"},
    };
    for (const auto& [value, expected] : cases) {
        EXPECT_EQ(formatMoneyCompact(value), expected) << value;
    }
}

// ю and б in either case become a comma, and a leading separator gains a 0. Only the first
// separator survives, so "1.2.3" becomes "1.23". One sign is kept only before any digit, and later
// minus signs are dropped; everything else passes through.
TEST(FilterAmountInput, CleansKeystrokes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"12ю5", "12,5"},
        {"12б5", "12,5"},
        {",5", "0,5"},
        {"1.2.3", "1.23"},
        {"12,5ю", "12,5"},
        {"ю", "0,"},
        {"Б5", "0,5"},
        // Other letters are kept for the check to refuse, never read as a separator.
        {"abc", "abc"},
        {"1e5", "1e5"},
        {"5к", "5к"},
        {"-,5", "-0,5"},
        {"  -5", "  -5"},
        {" 1 000,5", " 1 000,5"},
        {"1" + kNbsp + "000" + kNarrowNbsp + "5", "1" + kNbsp + "000" + kNarrowNbsp + "5"},
        {"+7", "+7"},
        {"+-5", "+5"},
        {"--5", "-5"},
        {"5-3", "53"},
        {"1,5-", "1,5"},
        {"\xFF"
         "5",
         "\xFF"
         "5"},
        {"", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(filterAmountInput(input), expected) << input;
    }
}

TEST(FilterAmountInput, KeepsALeadingMinusOfEitherKind) {
    // A pasted display amount keeps its sign instead of the minus turning into "0,".
    EXPECT_EQ(filterAmountInput(kMinus + "1 234,56"), "-1 234,56");
    EXPECT_EQ(filterAmountInput("  " + kMinus + "5"), "  -5");
    EXPECT_EQ(filterAmountInput("-1 234,56"), "-1 234,56");
    EXPECT_EQ(filterAmountInput(kMinus + ",5"), "-0,5");
    // These two lines close the full loop, format then filter then parse, so the parser must
    // accept the plain-space grouping formatMoney emits, even at kMin.
    EXPECT_EQ(parseMoney(filterAmountInput(formatMoney(-123456))), -123456);
    EXPECT_EQ(parseMoney(filterAmountInput(formatMoney(kMin))), kMin);
}

// Separator slips must come out parseable: "-ю07" becomes "-0,07", which is -7. Letters are left
// in place so parseMoney still refuses them with MoneyParseError.
TEST(FilterAmountInput, FilteredTextParses) {
    for (const std::string input : {"12ю5", ",5", "1.2.3", "  -1 000,50 ", "-ю07"}) {
        SCOPED_TRACE(input);
        EXPECT_NO_THROW(parseMoney(filterAmountInput(input)));
    }
    EXPECT_EQ(parseMoney(filterAmountInput("-ю07")), -7);
    for (const std::string input : {"1e5", "5к", "abc"}) {
        SCOPED_TRACE(input);
        EXPECT_THROW(parseMoney(filterAmountInput(input)), MoneyParseError);
    }
}

// Ties go toward plus infinity, unlike formatMoneyWhole: -250/100 is -2.5 and gives -2, while
// -251/100 gives -3.
TEST(DivideRoundingHalfUp, HalvesGoTowardPlusInfinity) {
    const auto div = [](__int128 n, __int128 d) {
        return static_cast<std::int64_t>(divideRoundingHalfUp(n, d));
    };
    EXPECT_EQ(div(5, 2), 3);
    EXPECT_EQ(div(-5, 2), -2);
    EXPECT_EQ(div(-7, 2), -3);
    EXPECT_EQ(div(-249, 100), -2);
    EXPECT_EQ(div(-250, 100), -2);
    EXPECT_EQ(div(-251, 100), -3);
    EXPECT_EQ(div(0, 7), 0);
    EXPECT_EQ(div(kMin, 1), kMin);
    // The numerator 2·kMax − 1 exceeds int64, and the quotient kMax − 0.5 rounds up to exactly
    // kMax, showing the 128-bit range is used.
    EXPECT_EQ(div(static_cast<__int128>(kMax) * 2 - 1, 2), kMax);
}

// ASCII whitespace and both no-break spaces are stripped from the ends only, so inner spaces
// survive. In "\xFF " only the trailing space goes and the lone byte stays.
TEST(TrimMoneyWhitespace, TrimsUnicodeSpacesOnly) {
    EXPECT_EQ(trimMoneyWhitespace(kNbsp + " 1 2\t" + kNarrowNbsp), "1 2");
    EXPECT_EQ(trimMoneyWhitespace("   "), "");
    EXPECT_EQ(trimMoneyWhitespace("\xFF "), "\xFF");
}

}  // namespace
}  // namespace zorvik::ledger
