/*
 * Tests createFirstBook, which writes the first book, makes it the current book and gives it one
 * account in the book's currency. A personal book also gets categories. The tests also cover the
 * helpers taxRegimeOfChoice and defaultBookName. Each test opens a fresh store inside a test app
 * home.
 */
#include "appcore/first_book.h"

#include <gtest/gtest.h>

#include "appcore_test_support.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"

namespace zorvik::appcore {
namespace {

// `home` is declared before `store` because the store is opened from it during member
// initialisation.
struct FirstBookTest : ::testing::Test {
    test::AppHome home;
    std::shared_ptr<db::Store> store = home.open();
};

TEST_F(FirstBookTest, BusinessBookWithABlankNameTakesTheDefaultAndTheChosenRegime) {
    FirstBook input;
    input.kind = "business";
    // A name of only spaces counts as blank and takes the default business name.
    input.name = "   ";
    input.taxChoice = "npd";
    const std::string id = createFirstBook(*store, input);
    const auto book = ledger::requireBook(store->db(), id);
    EXPECT_EQ(book.name, "ИП Соколова");
    EXPECT_TRUE(book.isBusiness());
    EXPECT_EQ(book.taxRegime, "npd");
    // Creating the book also marks it as the current book.
    EXPECT_EQ(ledger::getCurrentBookId(store->db()), id);
    const auto accounts = ledger::listAccounts(store->db(), id);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Карта");
    EXPECT_EQ(accounts[0].kind, "card");
    EXPECT_EQ(accounts[0].currency, "RUB");
}

// Every choice maps to its stored regime, and an unknown choice ("flat") maps to an empty string.
// Each pass adds another book to the same store.
TEST_F(FirstBookTest, EachTaxChoiceIsStoredAsItsRegime) {
    const std::pair<const char*, const char*> cases[] = {
        {"usn6", "usn_income"}, {"usn15", "usn_income_minus_expenses"},
        {"npd", "npd"},         {"patent", "patent"},
        {"osn", "osn"},
    };
    for (const auto& [choice, regime] : cases) {
        EXPECT_EQ(taxRegimeOfChoice(choice), regime);
        FirstBook input;
        input.kind = "business";
        input.name = choice;
        input.taxChoice = choice;
        const auto book = ledger::requireBook(store->db(), createFirstBook(*store, input));
        EXPECT_EQ(book.taxRegime, regime) << choice;
    }
    EXPECT_EQ(taxRegimeOfChoice("flat"), "");
}

TEST_F(FirstBookTest, PersonalBookInEnglishWithItsCurrency) {
    FirstBook input;
    // The surrounding spaces are trimmed ("Home"), the kind is left unset and is stored as
    // personal, and the account name follows the chosen language.
    input.name = "  Home  ";
    input.currency = "USD";
    input.language = i18n::Language::En;
    const std::string id = createFirstBook(*store, input);
    const auto book = ledger::requireBook(store->db(), id);
    EXPECT_EQ(book.name, "Home");
    EXPECT_EQ(book.kind, "personal");
    EXPECT_EQ(book.defaultCurrency, "USD");
    EXPECT_FALSE(book.taxRegime.has_value());
    const auto accounts = ledger::listAccounts(store->db(), id);
    ASSERT_EQ(accounts.size(), 1u);
    EXPECT_EQ(accounts[0].name, "Card");
    EXPECT_EQ(accounts[0].currency, "USD");
    // Only this personal case checks that categories are seeded.
    EXPECT_FALSE(ledger::listCategories(store->db(), id).empty());
}

TEST_F(FirstBookTest, DefaultNamesPerKindAndLanguage) {
    EXPECT_EQ(defaultBookName("personal", i18n::Language::Ru), "Семейная");
    EXPECT_EQ(defaultBookName("business", i18n::Language::Ru), "ИП Соколова");
    EXPECT_EQ(defaultBookName("personal", i18n::Language::En), "Family");
}

TEST_F(FirstBookTest, AnUnknownCurrencyFallsBackToRoubles) {
    FirstBook input;
    // "XXX" is not accepted as a currency, so the book falls back to RUB.
    input.currency = "XXX";
    const auto book = ledger::requireBook(store->db(), createFirstBook(*store, input));
    EXPECT_EQ(book.defaultCurrency, "RUB");
}

}  // namespace
}  // namespace zorvik::appcore
