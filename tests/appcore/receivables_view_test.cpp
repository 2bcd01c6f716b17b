/*
 * Tests the receivables view, which groups planned payments by counterparty. It checks the order
 * of the rows, the overdue days for each row, the net amounts, the totals for what is owed each
 * way, and the effect of a filter. The fixture writes a business book straight into the database
 * and seeds currencies. It then creates one RUB account and two counterparties, so each test
 * starts from the same ledger.
 */
#include "appcore/receivables_view.h"

#include <gtest/gtest.h>

#include <string>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/planned_payment.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// Timestamps here are milliseconds, so one day is 86,400,000.
constexpr std::int64_t kDay = 86'400'000;

// A business book with one account and two counterparties, and plans on them.
struct PlanFixture : ::testing::Test {
    TestDb t;
    std::string bookId;
    std::string accountId;
    std::string clientId;
    std::string supplierId;

    // The currencies are seeded before the account is created, so the RUB account has a currency
    // row to refer to.
    void SetUp() override {
        bookId = t.db.newId();
        t.db.run(
            "INSERT INTO book (id, name, kind, default_currency, created_at, updated_at, hlc, "
            "device_id) VALUES (?, 'ИП', 'business', 'RUB', 0, 0, 'h', 'd')",
            {bookId});
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = createAccount(t.db, ctx(), {bookId, "Расчётный", "bank", "RUB"}).id;
        clientId = createCounterparty(t.db, ctx(), {bookId, "Ромашка"}).id;
        supplierId = createCounterparty(t.db, ctx(), {bookId, "Арбуз"}).id;
    }

    // Each write context comes 1000 ms after the previous one, so successive writes carry strictly
    // later times.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx(std::string("member-1"));
    }

    // Every plan goes on the fixture's single account, so rows differ only by counterparty, kind,
    // amount and expected time.
    Transaction plan(std::int64_t amount, const char* kind, const std::string& counterparty,
                     std::int64_t expectedAt) {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = kind;
        in.amountMinor = amount;
        in.counterpartyId = counterparty;
        in.expectedAt = expectedAt;
        return createPlannedTransaction(t.db, ctx(), in);
    }
};

TEST_F(PlanFixture, ReceivablesViewSortsTheLatestFirstThenByName) {
    const std::int64_t now = db::test::kT0 + 20 * kDay;
    const auto third = createCounterparty(t.db, ctx(), {bookId, "Вектор"}).id;
    // Three days and one millisecond late is expected to show as 3 overdue days.
    plan(10'000, "income", clientId, now - 3 * kDay - 1);  // 3 days late
    plan(2'000, "expense", clientId, now + kDay);
    plan(500, "expense", supplierId, now + 2 * kDay);
    plan(700, "income", third, now + 5 * kDay);
    // Half a day late is expected to show as 1 overdue day, which puts Вектор second behind
    // Ромашка's 3 days.
    plan(300, "income", third, now - kDay / 2);  // late by less than a day

    const auto view = loadReceivablesView(t.db, bookId, now);
    ASSERT_EQ(view.rows.size(), 3u);
    EXPECT_EQ(view.rows[0].counterpartyName, "Ромашка");
    EXPECT_EQ(view.rows[0].overdueDays, 3);
    EXPECT_EQ(view.rows[0].netMinor, 8'000);
    EXPECT_EQ(view.rows[1].counterpartyName, "Вектор");
    EXPECT_EQ(view.rows[1].overdueDays, 1);
    // Of Вектор's two plans, the overdue 300 is expected to be listed first, ahead of the future
    // 700.
    EXPECT_EQ(view.rows[1].plans[0].remainingMinor, 300);
    EXPECT_EQ(view.rows[2].counterpartyName, "Арбуз");
    // Expense plans carry a negative signed remainder, while remainingMinor stays the plain
    // amount.
    EXPECT_EQ(view.rows[2].plans[0].signedRemainingMinor, -500);
    EXPECT_FALSE(view.rows[2].overdue);
    EXPECT_EQ(view.owedToMeMinor, 11'000);
    EXPECT_EQ(view.iOweMinor, 2'500);
    EXPECT_EQ(view.owedToMeCount, 2);
    EXPECT_EQ(view.owedToMeOverdueCount, 2);
    EXPECT_EQ(view.iOweCount, 2);

    // Income-only and overdue-only keeps Ромашка and Вектор. Ромашка's 2,000 expense is dropped,
    // so its iOweMinor becomes 0.
    ReceivablesFilter filter;
    filter.overdueOnly = true;
    filter.kind = "income";
    const auto late = loadReceivablesView(t.db, bookId, now, filter);
    EXPECT_TRUE(late.filtered);
    ASSERT_EQ(late.rows.size(), 2u);
    EXPECT_EQ(late.rows[0].iOweMinor, 0);
}

}  // namespace
}  // namespace zorvik::ledger
