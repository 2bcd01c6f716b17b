/*
 * Checks the read-only aggregate queries over operations: buckets by UTC month and day, trailing
 * month totals, per-category and per-actor sums, weekday spending, balance events and the years
 * that hold operations. The fixture sets the process time zone to a far-east zone before each test
 * and removes it afterwards. As a result, any bucket computed in local time would land on a
 * different date than the test expects. Operations are created through createTransaction on one
 * shared account. Each test mixes completed, planned and soft-deleted rows to show which of them
 * are counted.
 */
#include "ledger/transaction_aggregates.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "db/db_test_support.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/currency.h"

namespace zorvik::ledger {
namespace {

using db::test::TestDb;

// 2024-01-31T23:30:00Z, a Wednesday; its local date in most zones is another day, which
// is why the buckets must come out on the UTC calendar.
constexpr std::int64_t kJan31 = 1'706'743'800'000;
constexpr std::int64_t kHour = 3'600'000;
constexpr std::int64_t kDay = 24 * kHour;

struct AggregateFixture : ::testing::Test {
    TestDb t;
    std::string bookId = t.addBook("Личная");
    std::string accountId;
    std::string categoryId;

    // tzset makes the C time functions read TZ again. Without it, the new zone may not be in
    // effect for the queries.
    void SetUp() override {
        ::setenv("TZ", "Asia/Vladivostok", 1);
        ::tzset();
        // Seeds currencies with a fixed context instead of t.nextCtx, so this write does not
        // advance the fixture's context sequence.
        ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
        categoryId = createCategory(t.db, ctx(), {bookId, "Еда", CategoryKind::Expense}).id;
    }
    void TearDown() override {
        ::unsetenv("TZ");
        ::tzset();
    }

    db::WriteContext ctx(std::optional<std::string> actor = std::string("m1")) {
        return t.nextCtx(std::move(actor));
    }

    // Amounts are passed as given. The totals below show that expenses end up negative: an expense
    // of 1000 is summed as -1000. Planned rows get an expectedAt equal to their occurredAt.
    Transaction add(const std::string& kind, std::int64_t amount, std::int64_t at,
                    std::optional<std::string> category = std::nullopt,
                    const std::string& status = "completed",
                    std::optional<std::string> actor = std::string("m1")) {
        NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = at;
        in.categoryId = std::move(category);
        in.status = status;
        if (status == "planned") {
            in.expectedAt = at;
        }
        return createTransaction(t.db, ctx(std::move(actor)), in);
    }
};

TEST_F(AggregateFixture, MonthAndDayBucketsFollowTheUtcCalendar) {
    add("expense", 1000, kJan31, categoryId);         // 2024-01-31 UTC
    add("income", 5000, kJan31 + kHour, categoryId);  // 2024-02-01 UTC
    add("expense", 300, kJan31 + kHour + 1);          // 2024-02-01 UTC
    // Neither the planned row nor the soft-deleted one may appear in any bucket below.
    add("expense", 7777, kJan31, std::nullopt, "planned");
    auto gone = add("expense", 8888, kJan31);
    softDeleteTransaction(t.db, ctx(), gone.id);

    // From 0 to ten days after kJan31, only two months hold completed rows, and months without
    // rows are not returned.
    auto months = bucketTotals(t.db, bookId, BucketUnit::Month, 0, kJan31 + 10 * kDay);
    ASSERT_EQ(months.size(), 2u);
    EXPECT_EQ(months[0].bucket, "2024-01");
    EXPECT_EQ(months[0].startAt, 1'704'067'200'000);  // 2024-01-01T00:00Z
    EXPECT_EQ(months[0].negativeMinor, -1000);
    EXPECT_EQ(months[1].bucket, "2024-02");
    EXPECT_EQ(months[1].positiveMinor, 5000);
    EXPECT_EQ(months[1].negativeMinor, -300);

    // The range starts at kJan31 + kHour, so the 31 Jan expense is left out. The bucket start
    // 1'706'745'600'000 is kJan31 plus 30 minutes, which is midnight UTC on 1 Feb.
    auto days = bucketTotals(t.db, bookId, BucketUnit::Day, kJan31 + kHour, kJan31 + kDay);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(days[0].bucket, "2024-02-01");
    EXPECT_EQ(days[0].startAt, 1'706'745'600'000);
    // A range whose start equals its end returns nothing, even though a row sits exactly at that
    // instant.
    EXPECT_TRUE(bucketTotals(t.db, bookId, BucketUnit::Day, kJan31, kJan31).empty());

    // Three months ending with the month of the given instant, oldest first. 2023-12 is included
    // with zero totals although no rows fall there.
    auto last = lastMonthsTotals(t.db, bookId, 3, kJan31 + 2 * kHour);
    ASSERT_EQ(last.size(), 3u);
    EXPECT_EQ(last[0].month, "2023-12");
    EXPECT_EQ(last[0].positiveMinor, 0);
    EXPECT_EQ(last[1].month, "2024-01");
    EXPECT_EQ(last[1].negativeMinor, -1000);
    EXPECT_EQ(last[2].month, "2024-02");
    EXPECT_EQ(last[2].positiveMinor, 5000);

    auto years = operationYears(t.db, bookId);
    EXPECT_EQ(years, std::vector<int>{2024});
}

TEST_F(AggregateFixture, SumsCountsAndRanges) {
    add("expense", 1000, kJan31, categoryId);
    // This income has no actor, so it does not show up in the per-actor counts and totals below.
    add("income", 5000, kJan31 + kHour, categoryId, "completed", std::nullopt);
    add("expense", 300, kJan31 + 2 * kHour);
    add("expense", 7777, kJan31, categoryId, "planned");
    add("expense", 50, 1'600'000'000'000);  // 2020

    // Four completed rows; the planned 7777 is not counted.
    EXPECT_EQ(countCompletedTransactions(t.db, bookId), 4);
    auto byCat = sumByCategory(t.db, bookId);
    EXPECT_EQ(byCat[categoryId].count, 2);
    // -1000 + 5000 = 4000 over two rows. The planned row in the same category is excluded.
    EXPECT_EQ(byCat[categoryId].sumMinor, 4000);
    // The range takes the expense at kJan31 but not the income exactly at kJan31 + kHour.
    auto inRange = sumByCategory(t.db, bookId, {kJan31, kJan31 + kHour});
    EXPECT_EQ(inRange[categoryId].count, 1);
    EXPECT_EQ(inRange[categoryId].sumMinor, -1000);

    // From kJan31 with no end: income 5000, expenses -1000 - 300 = -1300, three rows in all. The
    // 2020 row lies before the start.
    auto totals = totalsExcludingTransfers(t.db, bookId, {kJan31, std::nullopt});
    EXPECT_EQ(totals.positiveMinor, 5000);
    EXPECT_EQ(totals.negativeMinor, -1300);
    EXPECT_EQ(totals.count, 3);

    // The latest completed row in the category is the income at kJan31 + kHour.
    EXPECT_EQ(lastUsedByCategory(t.db, bookId)[categoryId], kJan31 + kHour);
    EXPECT_EQ(countByActor(t.db, bookId)["m1"], 3);
    auto actors = totalsByActor(t.db, bookId);
    EXPECT_EQ(actors.size(), 1u);
    // m1's expenses are -1000 - 300 - 50 = -1350. The income has no actor, so m1's income stays 0.
    EXPECT_EQ(actors["m1"].expenseMinor, -1350);
    EXPECT_EQ(actors["m1"].incomeMinor, 0);

    // Index 2 is Wednesday and index 3 is Thursday, so index 0 is Monday. Days are taken on the
    // UTC calendar even though TZ is set.
    auto weekdays = expenseByWeekday(t.db, bookId);
    EXPECT_EQ(weekdays[2].sumAbsMinor, 1000);  // Wednesday 31 Jan (UTC)
    EXPECT_EQ(weekdays[3].sumAbsMinor, 300);   // Thursday 1 Feb (UTC)
    EXPECT_EQ(weekdays[3].distinctDates, 1);

    // Four completed rows with the oldest first, so the 2020 expense of -50 leads.
    auto events = balanceEvents(t.db, bookId);
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events.front().amountMinor, -50);
    // Years are listed newest first.
    EXPECT_EQ(operationYears(t.db, bookId), (std::vector<int>{2024, 2020}));
    EXPECT_EQ(recentTransactions(t.db, bookId, 2).size(), 2u);
}

}  // namespace
}  // namespace zorvik::ledger
