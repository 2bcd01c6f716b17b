/*
 * Tests the validators for Russian taxpayer and bank identifiers, together with digitsOnly and
 * resolveNpdRate. Each validator returns an IdCheck that tells a valid value from an empty,
 * non-digit, wrong-length, malformed or checksum-failing one. The cases show the checks run in a
 * fixed order: emptiness, then characters, then length, then control digits. The
 * settlement-account check also validates the BIK before its checksum.
 */
#include "ledger/legal_ids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zorvik::ledger {
namespace {

struct IdCase {
    std::string value;
    IdCheck expected;
};

// Compares through idCheckCode so a failure prints a readable code, and shows the value in
// guillemets so spaces and blanks are visible.
void expectAll(IdCheck (*check)(std::string_view), const std::vector<IdCase>& cases) {
    for (const auto& c : cases) {
        EXPECT_EQ(idCheckCode(check(c.value)), idCheckCode(c.expected))
            << "value: «" << c.value << "»";
    }
}

// A 10-digit INN has one control digit and a 12-digit INN two. Characters are checked before
// length, so "12345 67894" is NonDigits, not BadLength. Full-width digits are multi-byte and count
// as non-digits.
TEST(ValidateInn, ControlDigitsOfBothLengths) {
    expectAll(validateInn, {
                               {"1234567894", IdCheck::Valid},
                               {"1234567895", IdCheck::ChecksumMismatch},
                               {"123456789047", IdCheck::Valid},
                               {"7707083893", IdCheck::Valid},
                               {"500100732259", IdCheck::Valid},
                               // Each of the two control digits of a 12-digit INN counts.
                               {"123456789037", IdCheck::ChecksumMismatch},
                               {"123456789048", IdCheck::ChecksumMismatch},
                               {"", IdCheck::Empty},
                               {"12345 67894", IdCheck::NonDigits},
                               {"123456789O", IdCheck::NonDigits},
                               {"１２３４５６７８９４", IdCheck::NonDigits},
                               {"123456789", IdCheck::BadLength},
                               {"12345678901", IdCheck::BadLength},
                               {"1234567890123", IdCheck::BadLength},
                           });
}

TEST(ValidateInn, EveryChangedDigitOfAValidInnIsCaught) {
    // The weights are all non-zero, so any one changed digit moves the sum; mod 11 mod 10
    // lets a few through, which is why the count of survivors is checked, not zero.
    for (std::string inn : {std::string("7707083893"), std::string("500100732259")}) {
        int caught = 0;
        int changes = 0;
        for (std::size_t i = 0; i < inn.size(); ++i) {
            for (char d = '0'; d <= '9'; ++d) {
                if (d == inn[i]) {
                    continue;
                }
                std::string changed = inn;
                changed[i] = d;
                ++changes;
                caught += validateInn(changed) == IdCheck::ChecksumMismatch;
            }
        }
        // Integer division sets the bar: 90 changes for the 10-digit INN need more than 72 caught,
        // and 108 changes for the 12-digit one need more than 86.
        EXPECT_GT(caught, changes * 8 / 10) << inn;
        // A changed control digit alone is always caught.
        std::string last = inn;
        // Steps the last digit by one, wrapping 9 to 0, so it always differs from the original.
        last.back() = last.back() == '9' ? '0' : static_cast<char>(last.back() + 1);
        EXPECT_EQ(validateInn(last), IdCheck::ChecksumMismatch) << inn;
    }
}

// 13 and 15 digits are the only valid lengths; 14 is BadLength even though it lies between them.
TEST(ValidateOgrn, ThirteenAndFifteenDigits) {
    expectAll(validateOgrn, {
                                {"1234567890127", IdCheck::Valid},
                                {"1027700132195", IdCheck::Valid},
                                {"312774600001232", IdCheck::Valid},
                                {"1234567890128", IdCheck::ChecksumMismatch},
                                {"312774600001233", IdCheck::ChecksumMismatch},
                                {"12345678901234", IdCheck::BadLength},
                                {"123456789012", IdCheck::BadLength},
                                {"", IdCheck::Empty},
                                {"123456789012-", IdCheck::NonDigits},
                            });
}

TEST(ValidateOgrn, RemainderOfLongNumbersIsExact) {
    // The 14-digit body exceeds 32 bits: 99999999999999 mod 13 = 8.
    EXPECT_EQ(validateOgrn("999999999999998"), IdCheck::Valid);
    // With the correct control digit being 8, any other last digit must fail.
    EXPECT_EQ(validateOgrn("999999999999999"), IdCheck::ChecksumMismatch);
    // 999999999999 mod 11 = 0 → control digit 0.
    EXPECT_EQ(validateOgrn("9999999999990"), IdCheck::Valid);
}

// Nine characters: positions 5 and 6 may be digits or Latin capitals A–Z, and every other position
// must be a digit. Lowercase letters, Cyrillic look-alikes, letters in other positions and wrong
// lengths all give BadFormat, with no separate length or character result.
TEST(ValidateKpp, PatternWithLettersInTheMiddle) {
    expectAll(validateKpp, {
                               {"770701001", IdCheck::Valid},
                               {"7707AB001", IdCheck::Valid},
                               {"77070Z001", IdCheck::Valid},
                               {"7707ab001", IdCheck::BadFormat},
                               {"770AB1001", IdCheck::BadFormat},
                               {"7707АВ001", IdCheck::BadFormat},  // Cyrillic А and В
                               {"77070100", IdCheck::BadFormat},
                               {"7707010011", IdCheck::BadFormat},
                               {"", IdCheck::Empty},
                           });
}

// A BIK has no control digit, so any nine digits are valid, all zeros included.
TEST(ValidateBik, NineDigitsWithoutControl) {
    expectAll(validateBik, {
                               {"044525999", IdCheck::Valid},
                               {"000000000", IdCheck::Valid},
                               {"04452599", IdCheck::BadLength},
                               {"0445259990", IdCheck::BadLength},
                               {"04452599x", IdCheck::NonDigits},
                               {"", IdCheck::Empty},
                           });
}

// The account's checksum is computed together with the BIK, so the same 20 digits are valid under
// one bank and not another.
TEST(ValidateSettlementAccount, ControlKeyedByTheBik) {
    const std::string bik = "044525999";
    const std::string account = "40702810000000000012";
    EXPECT_EQ(validateSettlementAccount(account, bik), IdCheck::Valid);
    // Each position carries weight 7, 1 or 3, all coprime with 10, so any one changed
    // digit breaks the sum.
    for (std::size_t i = 0; i < account.size(); ++i) {
        for (char d = '0'; d <= '9'; ++d) {
            if (d == account[i]) {
                continue;
            }
            std::string changed = account;
            changed[i] = d;
            EXPECT_EQ(validateSettlementAccount(changed, bik), IdCheck::ChecksumMismatch)
                << changed;
        }
    }
    // The same account under another bank's BIK no longer fits.
    EXPECT_EQ(validateSettlementAccount(account, "044525998"), IdCheck::ChecksumMismatch);
}

TEST(ValidateSettlementAccount, AccountFaultsComeBeforeTheBik) {
    EXPECT_EQ(validateSettlementAccount("", "044525999"), IdCheck::Empty);
    EXPECT_EQ(validateSettlementAccount("4070281000000000001X", "044525999"), IdCheck::NonDigits);
    EXPECT_EQ(validateSettlementAccount("4070281000000000001", "044525999"), IdCheck::BadLength);
    // A well-formed account checked against an 8-digit BIK never reaches the checksum.
    EXPECT_EQ(validateSettlementAccount("40702810000000000012", "04452599"), IdCheck::BikInvalid);
    // Even an account whose checksum would fail reports BikInvalid, which shows the BIK is checked
    // before the checksum.
    EXPECT_EQ(validateSettlementAccount("40702810000000000013", "04452599"), IdCheck::BikInvalid);
    EXPECT_EQ(validateSettlementAccount("40702810000000000012", ""), IdCheck::BikInvalid);
}

// Drops every non-digit; an optional limit keeps only the first n digits.
TEST(DigitsOnly, KeepsDigitsUpToTheLimit) {
    EXPECT_EQ(digitsOnly("77 07-08/38 93"), "7707083893");
    // Stops after ten digits, cutting the 12-digit number short.
    EXPECT_EQ(digitsOnly("ИНН: 500100732259 (ИП)", 10), "5001007322");
    EXPECT_EQ(digitsOnly("нет цифр"), "");
}

// Legal form decides first: sole_proprietor and legal_entity give 6 and individual gives 4. A
// missing or unknown form falls back to the INN, where 10 digits after trimming spaces give 6 and
// anything else, including 12 digits, 9 digits, empty or none, gives 4.
TEST(ResolveNpdRate, LegalFormThenInn) {
    struct Case {
        NpdRateInput input;
        int percent;
    };
    const std::vector<Case> cases = {
        {{std::string("500100732259"), std::string("sole_proprietor")}, 6},
        {{std::string("7707083893"), std::string("individual")}, 4},
        {{std::nullopt, std::string("legal_entity")}, 6},
        {{std::string("7707083893"), std::nullopt}, 6},
        {{std::string(" 7707083893 "), std::nullopt}, 6},
        {{std::string("500100732259"), std::nullopt}, 4},
        {{std::string("770708389"), std::nullopt}, 4},
        {{std::string(""), std::nullopt}, 4},
        {{std::nullopt, std::nullopt}, 4},  // no counterparty at all
        // An unknown form falls through to the INN.
        {{std::string("7707083893"), std::string("partnership")}, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(resolveNpdRate(c.input).percent, c.percent)
            << c.input.inn.value_or("<none>") << " / " << c.input.legalForm.value_or("<none>");
    }
}

}  // namespace
}  // namespace zorvik::ledger
