/*
 * Tests for suggestCategories, which takes a batch of queries (counterparty, description, kind,
 * currency) and returns one optional category suggestion per query, in query order, drawn from the
 * book's past operations. The fixture builds a book with a second account in dollars, and helpers
 * create categories, counterparties and operations dated one day apart, so later calls are always
 * newer. The tests check four things: counterparty history ranks above description history; ties
 * break by the query currency and then by recency; deleted, planned and other-kind operations are
 * ignored; and only the newest kSuggestionWindow operations decide.
 */
#include "io/category_suggestions.h"

#include <gtest/gtest.h>

#include "io/io_test_support.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/transaction.h"

namespace zorvik::io {
namespace {

// b is declared before dollarsId, so the book exists when the dollar account is created in the
// member initializer; reordering these fields would break construction.
struct CategorySuggestions : ::testing::Test {
    test::ImportBook b;
    std::string dollarsId =
        ledger::createAccount(b.t.db, b.t.nextCtx(), {b.bookId, "Доллары", "card", "USD"}).id;
    // Shared clock for op: it is pre-incremented, so the first operation is one day after the base
    // time.
    std::int64_t day = 0;

    std::string category(const std::string& name,
                         ledger::CategoryKind kind = ledger::CategoryKind::Expense) {
        // Every call takes a fresh context from b.t.nextCtx(); the returned id is what operations
        // reference.
        return ledger::createCategory(b.t.db, b.t.nextCtx(), {b.bookId, name, kind}).id;
    }
    std::string counterparty(const std::string& name) {
        ledger::NewCounterparty input;
        input.bookId = b.bookId;
        input.name = name;
        return ledger::createCounterparty(b.t.db, b.t.nextCtx(), input).id;
    }
    // Each operation a day later than the one before.
    std::string op(const std::string& categoryId, std::optional<std::string> counterpartyId,
                   std::optional<std::string> description, const std::string& kind = "expense",
                   bool dollars = false) {
        ledger::NewTransaction t;
        t.bookId = b.bookId;
        // Without the dollars flag, operations go to the book's card, which the currency tests
        // treat as the rouble account.
        t.accountId = dollars ? dollarsId : b.cardId;
        t.kind = kind;
        t.amountMinor = 1000;
        // Timestamps are in milliseconds: the third call gives 1,700,000,000,000 + 86,400,000 × 3
        // = 1,700,259,200,000.
        t.occurredAt = 1'700'000'000'000 + 86'400'000 * ++day;
        t.categoryId = categoryId;
        t.counterpartyId = std::move(counterpartyId);
        t.description = std::move(description);
        return ledger::createTransaction(b.t.db, b.t.nextCtx(), t).id;
    }
    // Wraps one query in a one-element batch and returns its single entry, which is empty when
    // nothing matches.
    std::optional<CategorySuggestion> suggest(CategorySuggestionQuery q) {
        return suggestCategories(b.t.db, b.bookId, {std::move(q)}).front();
    }
};

// Food has two operations with the shop counterparty, and cafe has three whose description equals
// the text the first two queries send.
TEST_F(CategorySuggestions, TheCounterpartyComesBeforeTheDescription) {
    const std::string food = category("Продукты");
    const std::string cafe = category("Кафе");
    const std::string shop = counterparty("Пятёрочка");
    const std::string stranger = counterparty("Ашан");
    op(food, shop, "покупка");
    op(food, shop, "покупка");
    for (int i = 0; i < 3; ++i) {
        op(cafe, std::nullopt, "Пятёрочка Москва");
    }

    // The counterparty's two operations win over the description's three.
    const auto results =
        suggestCategories(b.t.db, b.bookId,
                          {{shop, std::string("Пятёрочка Москва"), "expense", "RUB"},
                           // A counterparty without history falls back to the description, read in
                           // its normal form with ё as е and outer spaces dropped.
                           {stranger, std::string("  ПЯТЕРОЧКА москва "), "expense", "RUB"},
                           {std::nullopt, std::string("такси"), "expense", "RUB"},
                           {std::nullopt, std::nullopt, "expense", "RUB"}});
    // One result per query, in the order the queries were given, including the empty ones.
    ASSERT_EQ(results.size(), 4u);
    ASSERT_TRUE(results[0]);
    EXPECT_EQ(results[0]->categoryId, food);
    EXPECT_EQ(results[0]->categoryName, "Продукты");
    EXPECT_EQ(results[0]->basis, SuggestionBasis::Counterparty);
    EXPECT_EQ(results[0]->count, 2);
    EXPECT_EQ(categorySuggestionText(*results[0], i18n::Language::Ru),
              "как у 2 операций «Пятёрочка»");
    EXPECT_EQ(categorySuggestionText(*results[0], i18n::Language::En),
              "like 2 operations with “Пятёрочка”");
    ASSERT_TRUE(results[1]);
    EXPECT_EQ(results[1]->categoryId, cafe);
    EXPECT_EQ(results[1]->basis, SuggestionBasis::Description);
    EXPECT_EQ(results[1]->count, 3);
    EXPECT_EQ(categorySuggestionText(*results[1], i18n::Language::Ru),
              "как у 3 операций с описанием «ПЯТЕРОЧКА москва»");
    // "такси" has no matching history, and the last query has neither a counterparty nor a
    // description, so both come back empty.
    EXPECT_FALSE(results[2]);
    EXPECT_FALSE(results[3]);
}

// For the kiosk, А and Б have one operation each and Б is newer. For the shop, each has two: А
// once in dollars and once in roubles, Б twice in roubles.
TEST_F(CategorySuggestions, TiesGoToTheQueryCurrencyThenToTheLastUsed) {
    const std::string a = category("А");
    const std::string c = category("Б");
    const std::string kiosk = counterparty("Ларёк");
    op(a, kiosk, std::nullopt);
    op(c, kiosk, std::nullopt);  // newer
    const std::string shop = counterparty("Лавка");
    op(a, shop, std::nullopt, "expense", true);  // dollars
    op(a, shop, std::nullopt);
    op(c, shop, std::nullopt);
    op(c, shop, std::nullopt);  // the newest

    struct Case {
        std::string counterpartyId;
        std::string currency;
        std::string expected;
    };
    const std::vector<Case> cases{
        {kiosk, "RUB", c},  // one each: the one used last
        {shop, "RUB", c},   // two each, but Б twice in roubles
        {shop, "USD", a},   // two each, but only А in dollars, however old
    };
    for (const auto& k : cases) {
        // Asking twice checks that tie-breaking gives the same category on every call.
        for (int round = 0; round < 2; ++round) {  // the same answer every time
            const auto s = suggest({k.counterpartyId, std::nullopt, "expense", k.currency});
            ASSERT_TRUE(s);
            EXPECT_EQ(s->categoryId, k.expected) << k.currency;
            // Count is the number of matching operations behind the winner: one per category at
            // the kiosk, two at the shop.
            EXPECT_EQ(s->count, k.counterpartyId == kiosk ? 1 : 2);
        }
    }
}

TEST_F(CategorySuggestions, OnlyLiveCategoriesAndCompletedOperationsOfTheRowKindCount) {
    const std::string gone = category("Старое");
    const std::string food = category("Продукты");
    const std::string refunds = category("Возвраты", ledger::CategoryKind::Income);
    const std::string shop = counterparty("Пятёрочка");
    for (int i = 0; i < 3; ++i) {
        op(gone, shop, "чек");
    }
    op(food, shop, "чек");
    op(refunds, shop, "возврат", "income");
    const std::string removed = op(food, shop, "чек");
    // Soft deletion is done straight in SQL; any non-null deleted_at removes the row from
    // suggestions.
    b.t.db.run("UPDATE category SET deleted_at = 1 WHERE id = ?", {gone});
    b.t.db.run("UPDATE \"transaction\" SET deleted_at = 1 WHERE id = ?", {removed});
    // A planned operation is not history yet.
    ledger::NewTransaction planned;
    planned.bookId = b.bookId;
    planned.accountId = b.cardId;
    planned.kind = "income";
    planned.amountMinor = 5;
    planned.occurredAt = 1'800'000'000'000;
    planned.expectedAt = planned.occurredAt;
    // A planned income on the same counterparty with its own category must not compete with
    // "Возвраты" for the income query.
    planned.status = "planned";
    planned.categoryId = category("Бонусы", ledger::CategoryKind::Income);
    planned.counterpartyId = shop;
    ledger::createTransaction(b.t.db, b.t.nextCtx(), planned);

    const auto expense = suggest({shop, std::nullopt, "expense", "RUB"});
    ASSERT_TRUE(expense);
    EXPECT_EQ(expense->categoryId, food);  // the deleted category's three are not counted
    EXPECT_EQ(expense->count, 1);          // nor the deleted operation
    // The counterparty's income history wins here, so the description "чек", common in expense
    // rows, does not pull in expense categories.
    const auto income = suggest({shop, std::string("чек"), "income", "RUB"});
    ASSERT_TRUE(income);
    EXPECT_EQ(income->categoryId, refunds);
    EXPECT_EQ(income->count, 1);
    // Transfers and other kinds get nothing.
    EXPECT_FALSE(suggest({shop, std::string("чек"), "transfer", "RUB"}));
}

// Rows are bulk-inserted, bypassing createTransaction, so amounts are given already signed and
// currency is set by hand.
TEST_F(CategorySuggestions, TheNewestOperationsDecide) {
    const std::string before = category("Раньше");
    const std::string now = category("Теперь");
    const std::string shop = counterparty("Магазин");
    // One context serves every row and the bulk statements.
    const auto ctx = b.t.nextCtx();
    std::vector<ledger::Transaction> rows;
    auto add = [&](const std::string& categoryId, int n) {
        for (int i = 0; i < n; ++i) {
            ledger::Transaction t = ledger::newTransactionRow(b.t.db, ctx);
            t.bookId = b.bookId;
            t.accountId = b.cardId;
            t.kind = "expense";
            t.amountMinor = -100;
            t.currency = "RUB";
            // Rows are one minute apart in insertion order, so every "now" row is newer than every
            // "before" row.
            t.occurredAt = 1'700'000'000'000 + 60'000 * static_cast<std::int64_t>(rows.size());
            t.categoryId = categoryId;
            t.counterpartyId = shop;
            rows.push_back(std::move(t));
        }
    };
    // The old category has 50 more operations than the window holds, yet none of them fall inside
    // the newest kSuggestionWindow.
    add(before, kSuggestionWindow + 50);
    add(now, kSuggestionWindow);
    b.t.db.batch(ledger::transactionsBulkInsertStatements(b.t.db, ctx, b.bookId, rows));

    const auto s = suggest({shop, std::nullopt, "expense", "RUB"});
    ASSERT_TRUE(s);
    // More operations overall had the old category, but the habit changed.
    EXPECT_EQ(s->categoryId, now);
    // The count equals the window size, so only the newest kSuggestionWindow operations were
    // weighed.
    EXPECT_EQ(s->count, kSuggestionWindow);
}

}  // namespace
}  // namespace zorvik::io
