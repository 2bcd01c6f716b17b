/*
 * Tests the home screen data in Russian and English. It covers the book card hint, with its
 * account-count plurals and currency sign, and the screen built for a book. That screen has
 * accounts grouped into kind sections, formatted balances, a signed total and the list of all
 * books. Each screen test opens a fresh app home and creates a first book through createFirstBook.
 */
#include "appcore/screen_data.h"

#include <gtest/gtest.h>

#include "appcore/first_book.h"
#include "appcore_test_support.h"
#include "ledger/account.h"
#include "ledger/book.h"

namespace zorvik::appcore {
namespace {

// Russian needs three plural forms. 1 and 21 take "счёт", 2, 4 and 22 take "счёта", and 0, 5, 11,
// 12 and 111 take "счетов", because 11–14 ignore their last digit. English only singles out
// exactly 1, so 21 is still "accounts".
TEST(BookCardHint, RussianAndEnglishPlurals) {
    struct Case {
        std::int64_t n;
        const char* ru;
        const char* en;
    };
    const Case cases[] = {
        {0, "0 счетов · ₽", "0 accounts · ₽"},
        {1, "1 счёт · ₽", "1 account · ₽"},
        {2, "2 счёта · ₽", "2 accounts · ₽"},
        {4, "4 счёта · ₽", "4 accounts · ₽"},
        {5, "5 счетов · ₽", "5 accounts · ₽"},
        {11, "11 счетов · ₽", "11 accounts · ₽"},
        {12, "12 счетов · ₽", "12 accounts · ₽"},
        {21, "21 счёт · ₽", "21 accounts · ₽"},
        {22, "22 счёта · ₽", "22 accounts · ₽"},
        {111, "111 счетов · ₽", "111 accounts · ₽"},
    };
    // The language is switched before each call, because bookCardHint reads the current global
    // language.
    for (const auto& c : cases) {
        i18n::setLanguage(i18n::Language::Ru);
        EXPECT_EQ(bookCardHint(c.n, "RUB"), c.ru);
        i18n::setLanguage(i18n::Language::En);
        EXPECT_EQ(bookCardHint(c.n, "RUB"), c.en);
    }
    // A currency code other than RUB gets its own sign, here "$" for USD.
    i18n::setLanguage(i18n::Language::Ru);
    EXPECT_EQ(bookCardHint(3, "USD"), "3 счёта · $");
}

// Every account the first book created is archived first, so the only active account is the USD
// one. The hint must then show "$", the currency its accounts share.
TEST(ScreenData, BookCardNamesTheCurrencyItsAccountsShare) {
    i18n::setLanguage(i18n::Language::Ru);
    test::AppHome home;
    auto store = home.open();
    FirstBook first;
    first.name = "Дом";
    const std::string id = createFirstBook(*store, first);
    for (const auto& account : ledger::listAccounts(store->db(), id)) {
        ASSERT_TRUE(ledger::archiveAccount(store->db(), store->ctx(), account.id));
    }
    ledger::NewAccount usd;
    usd.bookId = id;
    usd.name = "Доллары";
    usd.kind = "card";
    usd.currency = "USD";
    ledger::createAccount(store->db(), store->ctx(), usd);
    EXPECT_EQ(loadScreenData(store->db(), id).bookCardHint, "1 счёт · $");
}

// Three accounts are active: the one createFirstBook made, the cash one and the credit one. The
// archived "Старая" is not counted, and the second book "Дача" must not leak into this book's
// sections.
TEST(ScreenData, AccountsByKindWithBalancesTotalsAndBooks) {
    i18n::setLanguage(i18n::Language::Ru);
    test::AppHome home;
    auto store = home.open();
    FirstBook first;
    first.name = "Дом";
    const std::string id = createFirstBook(*store, first);
    auto add = [&](const char* name, const char* kind, std::int64_t balance) {
        ledger::NewAccount account;
        account.bookId = id;
        account.name = name;
        account.kind = kind;
        account.initialBalanceMinor = balance;
        return ledger::createAccount(store->db(), store->ctx(), account);
    };
    add("Кошелёк", "cash", 150000);
    add("Кредитка", "credit", -2500050);
    auto old = add("Старая", "card", 100);
    ASSERT_TRUE(ledger::archiveAccount(store->db(), store->ctx(), old.id));
    FirstBook other;
    other.name = "Дача";
    createFirstBook(*store, other);

    const auto data = loadScreenData(store->db(), id);
    EXPECT_EQ(data.book.name, "Дом");
    EXPECT_EQ(data.activeAccountCount, 3);
    EXPECT_EQ(data.bookCardHint, "3 счёта · ₽");
    // Sections are expected in the order cash, debit card, credit card, each titled with its kind
    // and count.
    ASSERT_EQ(data.sections.size(), 3u);
    EXPECT_EQ(data.sections[0].title, "Наличные · 1");
    EXPECT_EQ(data.sections[1].title, "Дебетовая карта · 1");
    EXPECT_EQ(data.sections[2].title, "Кредитная карта · 1");
    const auto& credit = data.sections[2].accounts[0];
    // Balances are in minor units with two decimals: -2,500,050 is shown as "−25 000,50 ₽". It
    // uses a minus sign, a space between thousands and a decimal comma.
    EXPECT_EQ(credit.balanceMinor, -2500050);
    EXPECT_TRUE(credit.negative);
    EXPECT_EQ(credit.balanceText, "−25 000,50 ₽");
    // The total is 150,000 − 2,500,050 = −2,350,050, shown as "−23 500,50 ₽". This implies the
    // first book's own account contributes 0.
    EXPECT_EQ(data.totalBalanceMinor, 150000 - 2500050);
    EXPECT_TRUE(data.totalNegative);
    EXPECT_EQ(data.totalBalanceText, "−23 500,50 ₽");
    // The book list holds both books. The second one counts only the single account its own
    // createFirstBook made.
    ASSERT_EQ(data.books.size(), 2u);
    EXPECT_EQ(data.books[1].name, "Дача");
    EXPECT_EQ(data.books[1].accountCount, 1);
}

}  // namespace
}  // namespace zorvik::appcore
