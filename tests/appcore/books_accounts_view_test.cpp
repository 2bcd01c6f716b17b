/*
 * Checks the screens built over the ledger: the credit-limit bar, totals per currency, the
 * accounts view and account page loaded from a store, the account form's checks and conversion
 * text, the books list, and the passport and book-name checks. Pure helpers get literal inputs.
 * The Book fixture creates a first book in a fresh home and adds accounts and operations through
 * the ledger before loading a view. Lang switches the interface language for a scope and sets
 * Russian back afterwards.
 */
#include <gtest/gtest.h>

#include "appcore/accounts_view.h"
#include "appcore/books_view.h"
#include "appcore/first_book.h"
#include "appcore_test_support.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/local_month.h"
#include "ledger/transaction.h"

namespace zorvik::appcore {
namespace {

// Scoped language switch. The destructor also runs when an ASSERT returns from the test early, so
// Russian is restored for the next test.
struct Lang {
    explicit Lang(i18n::Language language) { i18n::setLanguage(language); }
    ~Lang() { i18n::setLanguage(i18n::Language::Ru); }
};

// Balances are in minor units, with negative meaning debt, and the used share is -balance / limit.
// For example, 810000 / 1000000 = 81% is high, 80% and 50% are warn, and 49.4% rounds down to 49
// and is ok. Exactly 100% is still high. Past the limit the state is over, the fill stays at 100,
// and the text gives the excess: 1500000 − 1000000 = 500000 minor, which is 5 000,00, at 150%.
TEST(CreditBar, StatesTextsAndFillFromBalanceAndLimit) {
    Lang ru(i18n::Language::Ru);
    struct Case {
        std::int64_t balance;
        std::int64_t limit;
        const char* state;
        int fill;
        const char* text;
    };
    const Case cases[] = {
        {-810000, 1000000, "high", 81, "Использовано 81% от лимита"},
        {-800000, 1000000, "warn", 80, "Использовано 80% от лимита"},
        {-500000, 1000000, "warn", 50, "Использовано 50% от лимита"},
        {-494000, 1000000, "ok", 49, "Использовано 49% от лимита"},
        {25000, 1000000, "ok", 0, "Использовано 0% от лимита"},
        // 0,45 % used is a little, never "0%".
        {-4500, 1000000, "ok", 0, "Использовано <1% от лимита"},
        {-1000000, 1000000, "high", 100, "Использовано 100% от лимита"},
        {-1500000, 1000000, "over", 100, "Лимит превышен на 5 000,00 ₽ (150%)"},
    };
    for (const auto& c : cases) {
        const auto bar = creditBar(c.balance, c.limit, "RUB");
        ASSERT_TRUE(bar.has_value()) << c.balance;
        EXPECT_EQ(bar->state, c.state) << c.balance;
        EXPECT_EQ(bar->fillPct, c.fill) << c.balance;
        EXPECT_EQ(bar->text, c.text) << c.balance;
    }
    EXPECT_EQ(creditBar(-810000, 1000000, "RUB")->detail, "8 100,00 / 10 000,00 ₽");
    // No bar without a limit, and none with a zero limit.
    EXPECT_FALSE(creditBar(-810000, std::nullopt, "RUB"));
    EXPECT_FALSE(creditBar(-810000, 0, "RUB"));
    Lang en(i18n::Language::En);
    // Only the wording follows the language; the amount keeps the space grouping and decimal
    // comma.
    EXPECT_EQ(creditBar(-1500000, 1000000, "USD")->text, "Limit exceeded by 5 000,00 $ (150%)");
}

// Sums per currency, drops currencies whose sum is zero (EUR here), and puts the book's currency
// first. RUB: 150000 − 200000 = −50000; USD: 10000 + 5000 = 15000.
TEST(TotalsByCurrency, NeverAddsTwoCurrenciesAndPutsTheBooksFirst) {
    const auto totals = totalsByCurrency(
        {{"USD", 10000}, {"RUB", 150000}, {"USD", 5000}, {"EUR", 0}, {"RUB", -200000}}, "RUB");
    ASSERT_EQ(totals.size(), 2u);
    EXPECT_EQ(totals[0].currency, "RUB");
    EXPECT_EQ(totals[0].minor, -50000);
    EXPECT_TRUE(totals[0].negative);
    EXPECT_EQ(totals[0].text, "−500,00 ₽");
    EXPECT_EQ(totals[1].currency, "USD");
    EXPECT_EQ(totals[1].text, "150,00 $");
    // Nothing but zeros still reads as a zero of the book's currency.
    const auto zero = totalsByCurrency({{"USD", 0}}, "EUR");
    ASSERT_EQ(zero.size(), 1u);
    EXPECT_EQ(zero[0].text, "0,00 €");
    // The sum saturates at INT64_MAX instead of overflowing.
    const auto big = totalsByCurrency({{"RUB", INT64_MAX}, {"RUB", 5}}, "RUB");
    EXPECT_EQ(big[0].minor, INT64_MAX);
}

struct Book : ::testing::Test {
    // Russian is set before the first book is created, and the store is opened before
    // createFirstBook needs it. bookId keeps the id for add and op.
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        store = home.open();
        FirstBook first;
        first.name = "Дом";
        bookId = createFirstBook(*store, first);
    }
    // Creates the account through the ledger with the store's context. Balance and limit are in
    // minor units, and the currency defaults to RUB.
    ledger::Account add(const char* name, const char* kind, std::int64_t balance,
                        std::optional<std::int64_t> limit = std::nullopt,
                        const char* currency = "RUB") {
        ledger::NewAccount account;
        account.bookId = bookId;
        account.name = name;
        account.kind = kind;
        account.currency = currency;
        account.initialBalanceMinor = balance;
        account.creditLimitMinor = limit;
        return ledger::createAccount(store->db(), store->ctx(), account);
    }
    void op(const ledger::Account& account, const char* kind, std::int64_t amount, std::int64_t at,
            std::optional<std::string> description = std::nullopt) {
        ledger::NewTransaction tx;
        tx.bookId = bookId;
        tx.accountId = account.id;
        tx.kind = kind;
        tx.amountMinor = amount;
        tx.occurredAt = at;
        tx.description = description;
        ledger::createTransaction(store->db(), store->ctx(), tx);
    }
    test::AppHome home;
    std::shared_ptr<db::Store> store;
    std::string bookId;
};

TEST_F(Book, AccountsViewGroupsInScreenOrderWithCreditStatesTotalsAndArchive) {
    add("Кредитка", "credit", -810000, 1000000);
    add("Кошелёк", "cash", 150000);
    add("Доллары", "card", 5000, std::nullopt, "USD");
    const auto old = add("Старая", "savings", 700);
    ASSERT_TRUE(ledger::archiveAccount(store->db(), store->ctx(), old.id));

    // Sections follow the order cash, card, credit, not the order of creation. The card section
    // has two entries because the first book brings a card of its own. The archived account stays
    // out of the sections and the count. RUB total: −810000 + 150000 = −660000, shown as −6 600,00
    // ₽; USD stays separate at 50,00 $.
    const auto view = loadAccountsView(store->db(), bookId);
    std::vector<std::string> kinds;
    for (const auto& section : view.sections) {
        kinds.push_back(section.kind);
    }
    EXPECT_EQ(kinds, (std::vector<std::string>{"cash", "card", "credit"}));
    EXPECT_EQ(view.sections[1].title, "Дебетовая карта · 2");  // "Карта" of the new book
    const auto& credit = view.sections[2].cards[0];
    ASSERT_TRUE(credit.credit.has_value());
    EXPECT_EQ(credit.credit->state, "high");
    EXPECT_EQ(credit.credit->text, "Использовано 81% от лимита");
    EXPECT_EQ(credit.color, "wine");
    EXPECT_TRUE(credit.negative);
    EXPECT_EQ(credit.balanceText, "−8 100,00 ₽");
    EXPECT_EQ(view.sections[1].cards[1].currencyBadge, "USD");
    EXPECT_EQ(view.activeCount, 4);
    EXPECT_EQ(view.subtitle, "4 счёта · общий остаток");
    ASSERT_EQ(view.totals.size(), 2u);
    EXPECT_EQ(view.totals[0].text, "−6 600,00 ₽");
    EXPECT_EQ(view.totals[1].text, "50,00 $");
    ASSERT_EQ(view.archived.size(), 1u);
    EXPECT_EQ(view.archivedTitle, "Архивные счета · 1");
    EXPECT_EQ(view.archived[0].name, "Старая");
    EXPECT_EQ(view.archived[0].kindLabel, "Накопительный");
    EXPECT_EQ(view.archived[0].closedText.rfind("Закрыт ", 0), 0u);
}

TEST_F(Book, MovedToKindBannerOnlyForOneKindChangeInTheCurrentLanguage) {
    const auto card = add("Тинькофф", "card", 0);
    auto before = ledger::listAccounts(store->db(), bookId);
    // placementsAfterDrop moves the card into the credit group. The banner names the account and
    // its new group in the current language, and an empty reorder result gives no banner.
    const auto placements = ledger::placementsAfterDrop(before, card.id, "credit", "");
    const auto result = ledger::reorderAccounts(store->db(), store->ctx(), bookId, placements);
    EXPECT_EQ(movedToKindBanner(before, result),
              "Счёт «Тинькофф» перенесён в группу «Кредитная карта».");
    Lang en(i18n::Language::En);
    EXPECT_EQ(movedToKindBanner(before, result),
              "Account “Тинькофф” moved to the “Credit card” group.");
    EXPECT_FALSE(movedToKindBanner(before, ledger::ReorderResult{}));
}

TEST_F(Book, AccountPageFiguresOfTheMonthAndLatestOperations) {
    const auto account = add("Кошелёк", "cash", 100000);
    const std::int64_t now = 1797379200000;  // 2026-12-15 UTC
    const auto month = ledger::localMonthRange(ledger::localMonthOf(now));
    op(account, "income", 50000, *month.fromAt + 1000, "Зарплата");
    op(account, "expense", 12000, *month.fromAt + 2000);
    op(account, "expense", 3000, *month.fromAt - 1000);  // the month before

    // The balance counts every operation: 100000 + 50000 − 12000 − 3000 = 135000. The month line
    // counts only the two inside the month: +50000 − 12000 = +38000. Latest lists newest first,
    // and an operation without a description is titled by its kind.
    const auto page = loadAccountPage(store->db(), account.id, now);
    EXPECT_EQ(page.balanceText, "1 350,00 ₽");
    EXPECT_EQ(page.monthLine, "+380,00 ₽ за декабрь");
    EXPECT_EQ(page.incomeLabel, "Доходы · декабрь");
    EXPECT_EQ(page.incomeText, "500,00 ₽");
    EXPECT_EQ(page.expenseText, "120,00 ₽");
    EXPECT_EQ(page.countText, "2");
    EXPECT_EQ(page.subtitle.rfind("Наличные · открыт ", 0), 0u);
    ASSERT_EQ(page.latest.size(), 3u);
    EXPECT_EQ(page.latest[0].title, "Расход");
    EXPECT_EQ(page.latest[1].title, "Зарплата");
    EXPECT_TRUE(page.latest[0].negative);

    AccountPageView still;
    still.account = account;
    // Takes the figures and the month number directly. Empty figures give the no-movement line,
    // and the count is grouped with a space (1234 becomes 1 234).
    describeAccountMonth(still, {}, 12);
    EXPECT_EQ(still.monthLine, "Без движений за декабрь");
    // Zero in the same form as the neighbouring tile.
    EXPECT_EQ(still.incomeText, "0,00 ₽");
    ledger::AccountPeriodFigures down;
    down.expenseMinor = 4550;
    down.operationCount = 1234;
    describeAccountMonth(still, down, 3);
    EXPECT_EQ(still.monthLine, "−45,50 ₽ за март");
    EXPECT_EQ(still.incomeText, "0,00 ₽");
    EXPECT_EQ(still.expenseText, "45,50 ₽");
    EXPECT_EQ(still.countText, "1 234");
}

TEST(AccountForm, ChecksInTheFormsOrderWithItsMessages) {
    Lang ru(i18n::Language::Ru);
    struct Case {
        AccountFormInput input;
        const char* field;
        const char* message;
    };
    // Each case fails exactly one check. The result names the field and carries the message, tried
    // in the order name, balance, limit, rate. A currency that differs from the stored one
    // requires a positive rate.
    auto form = [](std::string name, std::string kind, std::string balance, std::string limit) {
        AccountFormInput in;
        in.name = std::move(name);
        in.kind = std::move(kind);
        in.balanceText = std::move(balance);
        in.limitText = std::move(limit);
        return in;
    };
    AccountFormInput converting = form("Счёт", "card", "", "");
    converting.storedCurrency = "RUB";
    converting.currency = "USD";
    AccountFormInput badRate = converting;
    badRate.rateText = "-1";
    AccountFormInput zeroRate = converting;
    zeroRate.rateText = "0";
    const Case cases[] = {
        {form("  ", "card", "", ""), "name", "Введите название счёта"},
        {form("Счёт", "card", "12abc", ""), "balance", "Невалидный начальный баланс"},
        {form("Счёт", "credit", "", "много"), "limit", "Лимит должен быть положительным числом"},
        {converting, "rate", "Укажите курс конвертации"},
        {badRate, "rate", "Курс должен быть положительным числом"},
        {zeroRate, "rate", "Курс должен быть положительным числом"},
    };
    for (const auto& c : cases) {
        const auto check = checkAccountForm(c.input);
        EXPECT_EQ(check.field, c.field) << c.message;
        EXPECT_EQ(check.message, c.message);
    }
    // A limit typed on another kind is not kept; zero or negative means no limit.
    EXPECT_FALSE(checkAccountForm(form("Счёт", "card", "", "много")).creditLimitMinor);
    EXPECT_FALSE(checkAccountForm(form("Счёт", "credit", "", "0")).creditLimitMinor);
    EXPECT_FALSE(checkAccountForm(form("Счёт", "credit", "", "-5")).creditLimitMinor);
    // The balance accepts a Unicode minus and space grouping: −1 500,50 becomes −150050 minor, and
    // 10 000 becomes 1000000.
    const auto ok = checkAccountForm(form("Счёт", "credit", "−1 500,50", "10 000"));
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(ok.initialBalanceMinor, -150050);
    EXPECT_EQ(ok.creditLimitMinor, 1000000);
    // The rate text is trimmed. parseConversionRate reads a decimal comma and rejects a second
    // comma, infinity, and a value too large for a double.
    converting.rateText = " 0,011 ";
    EXPECT_EQ(checkAccountForm(converting).rate, "0,011");
    EXPECT_EQ(parseConversionRate("0,011"), 0.011);
    EXPECT_FALSE(parseConversionRate("1,5,2"));
    EXPECT_FALSE(parseConversionRate("inf"));
    EXPECT_FALSE(parseConversionRate("1e400"));
}

TEST(AccountForm, ConversionConfirmationNamesTheCountAndTheRoundedAmounts) {
    Lang ru(i18n::Language::Ru);
    ledger::ConversionPreview preview;
    // The operation count is inflected by number. Amounts below one minor unit in the new currency
    // are stored as ±0.01, and the text gives both the stored total and the exact one.
    preview.operations = 3;
    EXPECT_EQ(conversionConfirmText(preview, "RUB", "USD", "0,011"),
              "Начальный баланс и 3 операции счёта будут пересчитаны из RUB в USD по курсу "
              "0,011. Продолжить?");
    preview.belowOneMinor = 1;
    preview.storedMinor = 1;
    preview.exactMinor = 0;
    EXPECT_NE(conversionConfirmText(preview, "RUB", "USD", "0,011")
                  .find("1 сумма меньше одной копейки в новой валюте будет сохранена как ±0,01: "
                        "всего 0,01 $ вместо 0,00 $."),
              std::string::npos);
}

TEST_F(Book, BooksViewFiguresPerCurrencyCurrentMarkAndArchive) {
    add("Доллары", "card", 5000, std::nullopt, "USD");
    FirstBook other;
    other.name = "ИП";
    other.kind = "business";
    // The second book is created after the first, then the current book is set back to the first.
    // The archived book is listed apart.
    const std::string otherId = createFirstBook(*store, other);
    ledger::setCurrentBookId(store->db(), bookId);
    FirstBook old;
    old.name = "Старая";
    const std::string oldId = createFirstBook(*store, old);
    ASSERT_TRUE(ledger::archiveBook(store->db(), store->ctx(), oldId));

    const auto view = loadBooksView(store->db(), bookId);
    ASSERT_EQ(view.active.size(), 2u);
    EXPECT_TRUE(view.active[0].current);
    EXPECT_FALSE(view.active[1].current);
    EXPECT_EQ(view.active[0].accountsText, "2 счёта");
    EXPECT_EQ(view.active[0].operationsText, "0 операций");
    // The first book's RUB card sums to zero and is dropped, leaving the USD card's 50,00 $ as its
    // only total.
    ASSERT_EQ(view.active[0].totals.size(), 1u);  // the RUB card is at zero
    EXPECT_EQ(view.active[0].totals[0].text, "50,00 $");
    EXPECT_EQ(view.active[1].kindLabel, "Бизнес-книга");
    EXPECT_EQ(view.active[1].taxLabel, "УСН 6%");
    ASSERT_EQ(view.archived.size(), 1u);
    EXPECT_EQ(view.archivedTitle, "Архив · 1");
    // The delete confirmation starts with the book's name and the counts of its accounts and
    // operations. The archived book has one account, the one createFirstBook gave it.
    EXPECT_EQ(deleteBookConfirmText(view.archived[0])
                  .rfind("Книга «Старая» будет удалена вместе с 1 счётом, 0 операциями, ", 0),
              0u);
    (void)otherId;
}

TEST(PassportFields, FirstFailingCheckWithTheLedgersMessages) {
    Lang ru(i18n::Language::Ru);
    struct Case {
        const char* inn;
        const char* ogrn;
        const char* kpp;
        const char* field;  // "" when all pass
    };
    const Case cases[] = {
        {"", "", "", ""},
        {"7707083893", "1027700132195", "773601001", ""},
        {"7707083894", "", "", "inn"},
        {"7707083893", "1027700132196", "", "ogrn"},
        {"7707083893", "", "7736", "kpp"},
        {"500100732259", "", "773601001", "kpp"},
        {"500100732259", "304500116000157", "", ""},
    };
    for (const auto& c : cases) {
        // Returns nothing when all fields pass, otherwise the field and message of the first
        // failing check. A KPP given with a 12-digit INN fails on kpp, with the message below.
        const auto check = checkPassportFields(c.inn, c.ogrn, c.kpp);
        EXPECT_EQ(check ? check->field : std::string(), c.field) << c.inn << " " << c.kpp;
    }
    EXPECT_EQ(checkPassportFields("500100732259", "", "773601001")->message,
              "КПП не задаётся для индивидуального предпринимателя (12-значный ИНН).");
    // Blank input after trimming gives the message; a real name gives nothing.
    EXPECT_EQ(checkBookName("  "), "Введите название книги");
    EXPECT_FALSE(checkBookName("Дом"));
}

}  // namespace
}  // namespace zorvik::appcore
