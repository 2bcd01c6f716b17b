/*
 * Exercises computeSummary and the helpers it shares (changePct, changeText, greetingFor,
 * flowModeLabel, buildDonut) against a book read in Moscow time, with "now" fixed at Sunday 16
 * March 2025, 14:30. The fixture creates a book with two rouble accounts, and its helpers add
 * categories, counterparties, operations and card-to-cash transfers, each write taking a fresh
 * write context. summary() then builds the whole screen model, and each test checks one part of
 * it: the month and day buckets, the KPI cards and their change hints, the donut, the recent list,
 * the budgets and the totals shown in other currencies. One test also builds the summary with the
 * local layer present and again with it dropped, and expects the same figures both ways.
 */
#include "insights/summary.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <tuple>

#include "db/db_test_support.h"
#include "db/local_layer.h"
#include "insights/budget_screen.h"
#include "insights/insights_test_support.h"
#include "ledger/account.h"
#include "ledger/budget.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction.h"
#include "ledger/transfer.h"

namespace zorvik::insights {
namespace {

using test::localAt;

// Members initialise in declaration order: the time zone is set before the database and before now
// is computed, so localAt reads Moscow wall-clock time, and bookId can use t because t is declared
// above it.
struct SummaryTest : ::testing::Test {
    test::ScopedTimeZone zone{"Europe/Moscow"};
    db::test::TestDb t;
    std::string bookId = t.addBook("Личная");
    std::string card;
    std::string cash;
    // Sunday 16 March 2025, 14:30 Moscow time.
    std::int64_t now = localAt(2025, 3, 16, 14, 30);

    // Currencies are seeded first because the accounts are opened in RUB. With card and cash, the
    // book holds two accounts, which is what the "2 счёта" hint later counts.
    void SetUp() override {
        ledger::ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        card = ledger::createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
        cash = ledger::createAccount(t.db, ctx(), {bookId, "Наличные", "cash", "RUB"}).id;
    }

    // The test clock is advanced by 1000 before each context is taken, so successive writes in one
    // test never share a clock reading.
    db::WriteContext ctx() {
        t.clock.advance(1000);
        return t.nextCtx();
    }

    // Categories default to the expense kind, which is the kind the donut and the budgets read.
    std::string category(const std::string& name,
                         ledger::CategoryKind kind = ledger::CategoryKind::Expense) {
        return ledger::createCategory(t.db, ctx(), {bookId, name, kind}).id;
    }

    std::string counterparty(const std::string& name) {
        ledger::NewCounterparty in;
        in.bookId = bookId;
        in.name = name;
        return ledger::createCounterparty(t.db, ctx(), in).id;
    }

    // Expense amounts are passed as positive figures, and the kind says which way they go. An
    // empty account name falls back to the card, so only the tests that need another account have
    // to name one.
    ledger::Transaction op(const char* kind, std::int64_t amount, std::int64_t at,
                           std::optional<std::string> categoryId = std::nullopt,
                           std::optional<std::string> counterpartyId = std::nullopt,
                           std::optional<std::string> description = std::nullopt,
                           std::string account = "") {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = account.empty() ? card : account;
        in.kind = kind;
        in.amountMinor = amount;
        in.occurredAt = at;
        in.categoryId = std::move(categoryId);
        in.counterpartyId = std::move(counterpartyId);
        in.description = std::move(description);
        return ledger::createTransaction(t.db, ctx(), in);
    }

    // Every transfer goes from card to cash, so the book's total balance is left unchanged and
    // only the transfer columns move.
    void transfer(std::int64_t amount, std::int64_t at) {
        ledger::NewTransfer in;
        in.bookId = bookId;
        in.sourceAccountId = card;
        in.targetAccountId = cash;
        in.amountSourceMinor = amount;
        in.occurredAt = at;
        ledger::createTransfer(t.db, ctx(), in);
    }

    // Defaults to the six-month flow in Russian, the mode whose month buckets most tests inspect.
    SummaryData summary(FlowMode mode = FlowMode::SixMonths, Lang lang = Lang::Ru) {
        SummaryOptions o;
        o.nowMs = now;
        o.flowMode = mode;
        o.lang = lang;
        return computeSummary(t.db, bookId, o);
    }
};

// 01:00 on 1 March local time falls on 28 February UTC. Each view (month buckets, KPI, donut and
// day bars) must put that expense in March, so every one of them has to bucket by the local
// calendar.
TEST_F(SummaryTest, AnExpenseJustAfterLocalMidnightOnTheFirstCountsInThisMonthEverywhere) {
    std::string cafe = category("Кафе");
    // 01:00 on 1 March in Moscow is still 28 February on the UTC calendar.
    op("expense", 10000, localAt(2025, 3, 1, 1, 0), cafe);
    // 23:30 on 28 February stays in February.
    op("expense", 2500, localAt(2025, 2, 28, 23, 30), cafe);

    SummaryData s = summary();
    ASSERT_EQ(s.monthBuckets.size(), 12u);
    // Twelve month buckets end with the current month, so index 10 is February and the front
    // bucket is April 2024.
    const FlowBucket& march = s.monthBuckets.back();
    const FlowBucket& february = s.monthBuckets[10];
    EXPECT_EQ(march.label, "март 2025");
    EXPECT_EQ(march.shortLabel, "мар");
    EXPECT_EQ(march.start, localAt(2025, 3, 1));
    EXPECT_EQ(march.end, localAt(2025, 4, 1));
    EXPECT_EQ(march.expense, 10000);
    EXPECT_EQ(february.expense, 2500);
    EXPECT_EQ(s.monthBuckets.front().label, "апрель 2024");

    // kpis[2] is the month's expense. Its hint is (10000 − 2500) / 2500 = 3, shown as +300%
    // against February.
    EXPECT_EQ(s.kpis[2].valueMinor, 10000);
    EXPECT_EQ(s.kpis[2].title, "Расход за март");
    EXPECT_EQ(s.kpis[2].hint, "+300% к февралю");
    EXPECT_EQ(s.heroExpenseText, "\u2212100 ₽");
    EXPECT_EQ(s.donut.totalMinor, 10000);
    ASSERT_EQ(s.categorySums.size(), 1u);
    EXPECT_EQ(s.categorySums[0].sumMinor, -10000);

    // The day bars of the month mode place it on 1 March too.
    SummaryData m = summary(FlowMode::Month);
    // The month mode has 30 day bars ending at 16 March (index 29), so 1 March sits at index 14
    // and 28 February at index 13.
    ASSERT_EQ(m.flowBuckets.size(), 30u);
    EXPECT_EQ(m.flowBuckets.back().label, "16 марта");
    const FlowBucket& first = m.flowBuckets[14];
    EXPECT_EQ(first.label, "1 марта");
    EXPECT_EQ(first.expense, 10000);
    EXPECT_EQ(m.flowBuckets[13].expense, 2500);
}

TEST_F(SummaryTest, DonutKeepsFiveCategoriesAndMergesTheRestIntoOther) {
    const std::int64_t at = localAt(2025, 3, 10, 12, 0);
    const char* names[] = {"Жильё", "Еда", "Транспорт", "Кафе", "Связь", "Книги", "Кино"};
    std::int64_t amounts[] = {70000, 60000, 50000, 40000, 30000, 20000, 10000};
    for (int i = 0; i < 7; ++i) {
        op("expense", amounts[i], at, category(names[i]));
    }
    // Refunds above the expenses take a category out of the expense donut.
    std::string gifts = category("Подарки");
    // The gifts category nets 8000 − 5000 = +3000, a refund surplus, so it drops out of the
    // expense donut altogether.
    op("expense", 5000, at, gifts);
    op("income", 8000, at, gifts);
    // Operations without a category are not part of it.
    op("expense", 99900, at);
    // Nor are expenses outside the period.
    op("expense", 12345, localAt(2025, 2, 27), category("Прошлое"));

    // The total is 70000 + 60000 + 50000 + 40000 + 30000 + 20000 + 10000 = 280000. The five
    // largest categories stay, and "Книги" and "Кино" merge into the muted "Прочее" segment of
    // 30000.
    DonutData d = summary().donut;
    EXPECT_EQ(d.state, "data");
    EXPECT_EQ(d.subLabel, "март");
    // 280000 minor units is 2 800 roubles, which the donut centre abbreviates as 2,8 thousand.
    EXPECT_EQ(d.totalMinor, 280000);
    EXPECT_EQ(d.centerText, "2,8 тыс ₽");
    ASSERT_EQ(d.segments.size(), 6u);
    std::string_view expectedNames[] = {"Жильё", "Еда", "Транспорт", "Кафе", "Связь", "Прочее"};
    std::int64_t expectedAmounts[] = {70000, 60000, 50000, 40000, 30000, 30000};
    // The percentages are rounded shares of 280000. For example, 60000 is 21.4%, giving 21, and
    // 50000 is 17.9%, giving 18.
    std::int64_t expectedPct[] = {25, 21, 18, 14, 11, 11};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(d.segments[i].name, expectedNames[i]);
        EXPECT_EQ(d.segments[i].amountMinor, expectedAmounts[i]);
        EXPECT_EQ(d.segments[i].pct, expectedPct[i]) << expectedNames[i];
        EXPECT_EQ(d.segments[i].muted, i == 5);
    }
    EXPECT_EQ(d.segments[5].id, "other");
}

TEST_F(SummaryTest, DonutNamesACategoryThatNoLongerResolves) {
    // Only the deleted_at column is set directly, so the operations keep pointing at a category
    // that no longer resolves.
    std::string gone = category("Старое");
    op("expense", 15000, localAt(2025, 3, 10), gone);
    op("expense", 5000, localAt(2025, 3, 10), category("Еда"));
    // A deletion synchronised from another device leaves the operations pointing at it.
    t.db.run("UPDATE category SET deleted_at = 1 WHERE id = ?", {gone});

    DonutData d = summary().donut;
    ASSERT_EQ(d.segments.size(), 2u);
    EXPECT_EQ(d.segments[0].name, "Без категории");
    // 15000 of the 20000 total is 75%. The unresolved category is named in the summary's language,
    // as the English check below shows.
    EXPECT_EQ(d.segments[0].pct, 75);
    EXPECT_EQ(d.segments[1].name, "Еда");
    EXPECT_EQ(summary(FlowMode::SixMonths, Lang::En).donut.segments[0].name, "Uncategorised");
}

TEST_F(SummaryTest, DonutOfAnEmptyPeriodSaysSo) {
    op("expense", 1000, localAt(2025, 3, 10), category("Еда"));
    SummaryOptions o;
    o.nowMs = now;
    // The period "today" is 16 March, and the only expense is on 10 March, so the donut has
    // nothing to show.
    o.donutPeriod = PeriodState{"today", "", "", {}};
    DonutData d = computeSummary(t.db, bookId, o).donut;
    EXPECT_EQ(d.state, "empty");
    EXPECT_TRUE(d.segments.empty());
    EXPECT_EQ(d.emptyText, "За выбранный период расходов нет.");
    EXPECT_EQ(d.subLabel, "Сегодня");
    EXPECT_EQ(d.centerText, "0 ₽");
}

TEST_F(SummaryTest, NoIncomeThisMonthLeavesTheFreeShareEmpty) {
    op("expense", 150000, localAt(2025, 3, 5));
    SummaryData s = summary();
    // kpis[3] is income minus expense, here 0 − 150000. With no income there is no share to
    // compute, so the hint shows a dash while freeShareText falls back to 0%.
    EXPECT_EQ(s.kpis[3].id, "free");
    EXPECT_EQ(s.kpis[3].valueMinor, -150000);
    EXPECT_EQ(s.kpis[3].hint, "—% дохода");
    EXPECT_EQ(s.freeShareText, "0%");
    EXPECT_EQ(s.heroIncomeText, "+0 ₽");
    // Nothing last month and nothing this month: no change at all.
    EXPECT_EQ(s.kpis[1].hint, "±0% к февралю");
    EXPECT_EQ(s.kpis[1].hintTone, Tone::Positive);
}

TEST_F(SummaryTest, IncomeAfterAMonthWithoutIncomeHasNoChangeToShow) {
    op("income", 1000000, localAt(2025, 3, 5));
    op("expense", 250050, localAt(2025, 3, 6));
    op("expense", 100000, localAt(2025, 2, 6));
    SummaryData s = summary();
    EXPECT_EQ(s.kpis[1].title, "Доход за март");
    // February had no income, so there is no base for a percentage: changePct gives nullopt, and
    // the hint shows a dash in a neutral tone.
    EXPECT_EQ(s.kpis[1].hint, "—% к февралю");
    EXPECT_EQ(s.kpis[1].changePct, std::nullopt);
    EXPECT_EQ(s.kpis[1].hintTone, Tone::Neutral);
    // Expense went from 100000 to 250050, a rise of 150.05%, which shows as +150%.
    EXPECT_EQ(s.kpis[2].hint, "+150% к февралю");
    // The free share is (1000000 − 250050) / 1000000 = 74.995%, which rounds to 75%.
    EXPECT_EQ(s.kpis[3].hint, "75% дохода");
    EXPECT_EQ(s.freeShareText, "75%");
    EXPECT_EQ(s.heroIncomeText, "+10 000 ₽");
    // 250050 minor units is 2 500,50 roubles, and the half rounds up to 2 501 whole roubles.
    EXPECT_EQ(s.heroExpenseText, "\u22122 501 ₽");
    EXPECT_EQ(s.kpis[0].hint, "2 счёта");
    // The balance is 1000000 − 250050 − 100000 = 649950, which is 6 499,50 roubles and shows as 6
    // 500.
    EXPECT_EQ(s.heroAmountText, "6 500 ₽");
}

TEST_F(SummaryTest, AFigureAndItsNegationRoundToTheSameWholeUnits) {
    op("expense", 125050, localAt(2025, 3, 6));
    SummaryData s = summary();
    // The balance is −1 250,50 and the month's expense 1 250,50: one rule, one figure.
    EXPECT_EQ(s.heroAmountText, "\u22121 251 ₽");
    // Both figures have the same magnitude, 1 250,50, and both round to 1 251. Halves round away
    // from zero, so the sign never changes the whole units shown.
    EXPECT_EQ(s.heroExpenseText, "\u22121 251 ₽");
}

TEST_F(SummaryTest, ChangeRules) {
    struct Case {
        std::int64_t current;
        std::int64_t previous;
        std::optional<std::int64_t> pct;
        const char* text;
    } cases[] = {
        {150, 100, 50, "+50% к февралю"},
        {50, 100, -50, "\u221250% к февралю"},
        {100, 100, 0, "±0% к февралю"},
        {0, 0, 0, "±0% к февралю"},
        {100, 0, std::nullopt, "—% к февралю"},
        {0, 100, -100, "\u2212100% к февралю"},
        {1, 3, -67, "\u221267% к февралю"},
        {1, 8, -87, "\u221287% к февралю"},  // −87.5: halves round up
    };
    // Each case checks the percentage and its text. The third argument of changeText is the
    // previous month's number, which picks the month name: 2 gives февралю and 12 gives декабрю.
    for (const auto& c : cases) {
        EXPECT_EQ(changePct(c.current, c.previous), c.pct) << c.current << "/" << c.previous;
        EXPECT_EQ(changeText(Lang::Ru, changePct(c.current, c.previous), 2), c.text);
    }
    EXPECT_EQ(changeText(Lang::En, 12, 2), "+12% vs February");
    // Month 12 shows that changeText takes the month it is given and does not step back from
    // January by itself.
    EXPECT_EQ(changeText(Lang::Ru, 12, 12), "+12% к декабрю");
}

TEST_F(SummaryTest, GreetingFollowsTheLocalHour) {
    struct Case {
        int hour;
        int minute;
        const char* greeting;
    } cases[] = {{0, 0, "Доброй ночи"},   {4, 59, "Доброй ночи"},  {5, 0, "Доброе утро"},
                 {11, 59, "Доброе утро"}, {12, 0, "Добрый день"},  {17, 59, "Добрый день"},
                 {18, 0, "Добрый вечер"}, {23, 59, "Добрый вечер"}};
    // The boundaries are 05:00, 12:00 and 18:00 local time. The cases sit on each side of every
    // boundary.
    for (const auto& c : cases) {
        EXPECT_EQ(greetingFor(Lang::Ru, localAt(2025, 3, 16, c.hour, c.minute)), c.greeting)
            << c.hour << ":" << c.minute;
    }
    EXPECT_EQ(greetingFor(Lang::En, localAt(2025, 3, 16, 18, 0)), "Good evening");
    EXPECT_EQ(summary().subtitle, "Март 2025 · подведём итоги");
}

TEST_F(SummaryTest, OtherCurrenciesAreShownBesideAndNeverAdded) {
    // The dollar account opens with 100000 cents. Its two expenses (2500 + 700) leave 96800, shown
    // beside the rouble total and never added to it.
    std::string dollars =
        ledger::createAccount(t.db, ctx(), {bookId, "Доллары", "cash", "USD", 100000}).id;
    op("expense", 2500, localAt(2025, 3, 3), std::nullopt, std::nullopt, std::nullopt, dollars);
    op("income", 50000, localAt(2025, 3, 3));
    op("expense", 10000, localAt(2025, 3, 4), category("Еда"));
    op("expense", 700, localAt(2025, 3, 4), category("Кафе"), std::nullopt, std::nullopt, dollars);

    SummaryData s = summary();
    EXPECT_EQ(s.displayCurrency, "RUB");  // the book's currency when accounts differ
    EXPECT_EQ(s.totalBalanceMinor, 40000);
    ASSERT_EQ(s.otherBalances.size(), 1u);
    // The rouble total is 50000 − 10000 = 40000 from the card alone. The dollar account's balance
    // lives only in otherBalances.
    EXPECT_EQ(s.otherBalances[0].amountMinor, 96800);
    EXPECT_EQ(s.otherBalances[0].text, "+ 968,00 $");
    EXPECT_EQ(s.monthBuckets.back().income, 50000);
    EXPECT_EQ(s.monthBuckets.back().expense, 10000);
    EXPECT_EQ(s.monthBuckets.back().currencies, (std::set<std::string>{"RUB", "USD"}));
    ASSERT_EQ(s.otherMonthExpense.size(), 1u);
    // This month's dollar expenses, 2500 + 700 = 3200 cents, are shown as 32,00 $ apart from the
    // rouble expense bucket.
    EXPECT_EQ(s.otherMonthExpense[0].text, "\u2212 32,00 $");
    EXPECT_EQ(s.donut.totalMinor, 10000);
    ASSERT_EQ(s.donut.otherCurrencies.size(), 1u);
    // Only the categorised 700 cents reach the donut's other-currency line. The uncategorised 2500
    // stay out of it, just as in roubles.
    EXPECT_EQ(s.donut.otherCurrencies[0].text, "+ 7,00 $");
    EXPECT_EQ(s.kpis[0].hint, "3 счёта");
}

TEST_F(SummaryTest, DisplayCurrencyIsTheOneAllAccountsShare) {
    std::string book = t.addBook("Долларовая");
    ledger::createAccount(t.db, ctx(), {book, "Счёт", "bank", "USD", 123456});
    SummaryOptions o;
    o.nowMs = now;
    SummaryData s = computeSummary(t.db, book, o);
    EXPECT_EQ(s.displayCurrency, "USD");
    // When every account shares one currency, that currency is used for display: 123456 cents is 1
    // 234,56, which rounds to 1 235 $.
    EXPECT_EQ(s.heroAmountText, "1 235 $");
    EXPECT_TRUE(s.otherBalances.empty());
    EXPECT_EQ(s.kpis[0].hint, "1 счёт");
}

TEST_F(SummaryTest, RecentListSkipsTransfersAndGroupsByLocalDay) {
    std::string food = category("Продукты");
    std::string shop = counterparty("Лавка");
    op("expense", 1000, localAt(2025, 3, 3, 9, 0), food, shop, "молоко");
    op("expense", 2000, localAt(2025, 3, 3, 10, 0), food, std::nullopt, "хлеб");
    op("income", 300000, localAt(2025, 3, 4, 0, 30), std::nullopt, std::nullopt, "зарплата");
    op("expense", 400, localAt(2025, 3, 4, 1, 0));
    transfer(5000, localAt(2025, 3, 5));

    SummaryData s = summary();
    // latest holds raw rows: four operations plus the transfer's two legs, six in all. recent is
    // built from these with the transfer rows dropped.
    ASSERT_EQ(s.latest.size(), 6u);  // the transfer's two legs included
    ASSERT_EQ(s.recent.size(), 2u);
    // 00:30 and 01:00 on 4 March local time fall on 3 March UTC, yet both are grouped under 4
    // March. Days are listed newest first.
    EXPECT_EQ(s.recent[0].header, "вт, 4 марта");
    ASSERT_EQ(s.recent[0].operations.size(), 2u);
    // An operation with no category, counterparty or description gets a dash for its title. When
    // there is a counterparty it becomes the title, and the category becomes the subtitle.
    EXPECT_EQ(s.recent[0].operations[0].title, "—");
    EXPECT_EQ(s.recent[0].operations[0].amountText, "\u22124,00 ₽");
    EXPECT_EQ(s.recent[0].operations[1].title, "зарплата");
    EXPECT_EQ(s.recent[0].operations[1].subtitle, "");
    EXPECT_EQ(s.recent[0].operations[1].amountText, "+3 000,00 ₽");
    EXPECT_TRUE(s.recent[0].operations[1].positive);
    EXPECT_EQ(s.recent[1].header, "пн, 3 марта");
    EXPECT_EQ(s.recent[1].operations[0].title, "Продукты");
    EXPECT_EQ(s.recent[1].operations[0].subtitle, "хлеб");
    EXPECT_EQ(s.recent[1].operations[1].title, "Лавка");
    EXPECT_EQ(s.recent[1].operations[1].subtitle, "Продукты");
    EXPECT_EQ(s.recent[1].operations[1].dateText, "3 мар");
    EXPECT_TRUE(s.recentEmptyText.empty());

    SummaryData m = summary(FlowMode::Month);
    // Day bar 18 is 5 March, counted back from 16 March at index 29. The transfer's 5000 appears
    // as both in and out.
    EXPECT_EQ(m.flowBuckets[18].transferIn, 5000);
    EXPECT_EQ(m.flowBuckets[18].transferOut, 5000);
    EXPECT_TRUE(m.flowShowsTransfers);
    EXPECT_EQ(m.flowLegend.back(), "Переводы между своими");
    // Month bars leave transfers out.
    EXPECT_FALSE(s.flowShowsTransfers);
    EXPECT_EQ(s.flowLegend.size(), 3u);
}

TEST_F(SummaryTest, RecentIsEmptyWhenTheLatestTwentyAreTransfers) {
    op("expense", 1000, localAt(2025, 3, 1));
    for (int i = 0; i < 10; ++i) {
        transfer(100 + i, localAt(2025, 3, 2 + i));
    }
    SummaryData s = summary();
    // Ten transfers make twenty legs, all newer than the single expense. latest is cut to twenty,
    // so the expense never reaches it and recent ends up empty.
    EXPECT_EQ(s.latest.size(), 20u);
    EXPECT_TRUE(s.recent.empty());
    EXPECT_EQ(s.recentEmptyText, "Транзакций пока нет.");
}

TEST_F(SummaryTest, FlowModesAndTheirHeadline) {
    op("income", 100000, localAt(2024, 9, 10));
    op("expense", 30000, localAt(2024, 9, 11));
    op("expense", 20000, localAt(2025, 3, 1, 0, 30));

    struct Case {
        FlowMode mode;
        std::size_t buckets;
        const char* firstLabel;
        const char* headline;
    } cases[] = {
        {FlowMode::Month, 30, "15 февраля", "\u2212200,00 ₽"},
        {FlowMode::SixMonths, 6, "октябрь 2024", "\u2212200,00 ₽"},
        {FlowMode::Year, 12, "апрель 2024", "+500,00 ₽"},
        {FlowMode::AllTime, 7, "сентябрь 2024", "+500,00 ₽"},
    };
    // Each mode starts its buckets at its own point. Six months begins in October, so the
    // September income is outside it and only the March expense (−200) counts. Year begins in
    // April 2024 and nets 100000 − 30000 − 20000 = +500. All time begins at the first operation's
    // month, September, which gives seven buckets.
    for (const auto& c : cases) {
        SummaryData s = summary(c.mode);
        ASSERT_EQ(s.flowBuckets.size(), c.buckets) << flowModeId(c.mode);
        EXPECT_EQ(s.flowBuckets.front().label, c.firstLabel) << flowModeId(c.mode);
        EXPECT_EQ(s.flowHeadline, c.headline) << flowModeId(c.mode);
    }
    EXPECT_EQ(flowModeLabel(Lang::Ru, FlowMode::SixMonths), "6 месяцев");
    EXPECT_EQ(flowModeLabel(Lang::Ru, FlowMode::AllTime), "За всё время");
}

TEST_F(SummaryTest, AllTimeOfAnEmptyBookShowsTheLastYear) {
    SummaryData s = summary(FlowMode::AllTime);
    // With no operations there is no first month to start from, so all time falls back to the last
    // twelve months.
    EXPECT_EQ(s.flowBuckets.size(), 12u);
    EXPECT_EQ(s.flowHeadline, "+0,00 ₽");
    EXPECT_EQ(s.budgetsEmptyText, "Бюджеты не настроены");
}

TEST_F(SummaryTest, BudgetsOfTheLocalMonthInTheirOwnCurrency) {
    // Budgets default to roubles; the currency decides which accounts' operations count toward a
    // budget.
    auto budget = [&](ledger::BudgetSubject subject, std::int64_t cap,
                      const char* currency = "RUB") {
        ledger::NewBudget in;
        in.bookId = bookId;
        in.subject = std::move(subject);
        in.limitMinor = cap;
        in.currency = currency;
        in.name = "бюджет";
        return ledger::createBudget(t.db, ctx(), in).id;
    };
    std::string food = category("Еда");
    // Кафе is created as a sub-category of Еда, and its 3950 counts toward the Еда budget: 5000 +
    // 3950 = 8950.
    std::string cafe =
        ledger::createCategory(t.db, ctx(), {bookId, "Кафе", ledger::CategoryKind::Expense, food})
            .id;
    std::string fuel = category("Бензин");
    std::string taxi = category("Такси");
    std::string rent = category("Аренда");
    std::string shop = counterparty("Лавка");
    std::string dollars = ledger::createAccount(t.db, ctx(), {bookId, "Доллары", "cash", "USD"}).id;

    // Food with its sub-category, one of them at 01:00 on the 1st: 8 950 of 10 000.
    op("expense", 5000, localAt(2025, 3, 1, 1, 0), food);
    op("expense", 3950, localAt(2025, 3, 2), cafe, shop);
    // Dollars never count in a rouble budget; February does not count either.
    op("expense", 99999, localAt(2025, 3, 2), food, std::nullopt, std::nullopt, dollars);
    op("expense", 77777, localAt(2025, 2, 28, 23, 0), food);
    op("expense", 13000, localAt(2025, 3, 3), fuel);
    op("expense", 5000, localAt(2025, 3, 3), taxi);
    op("expense", 100, localAt(2025, 3, 3), rent);

    budget(ledger::BudgetSubject::category(food), 10000);
    budget(ledger::BudgetSubject::category(fuel), 10000);
    // The writers refuse a cap of 0, but one can still arrive from another device's data.
    std::string zeroCap = budget(ledger::BudgetSubject::category(taxi), 100);
    // Set directly in the table because createBudget is not used for a cap of 0.
    t.db.run("UPDATE budget SET limit_minor = 0 WHERE id = ?", {zeroCap});
    budget(ledger::BudgetSubject::category(rent), 10000);
    budget(ledger::BudgetSubject::counterparty(shop), 5000);
    budget(ledger::BudgetSubject::category(food), 1000, "USD");

    // fill is capped at 120 and barPct at 100. Examples: fuel spends 13000 of 10000, which is 130%
    // and shows with fill 120 and an overspend of 30,00 ₽. The dollar Еда budget spends 99999 of
    // 1000, an overspend of 98999, or 989,99 $. The cap of 0 gives fill 0 rather than a division.
    struct Row {
        const char* name;
        std::int64_t spent;
        std::int64_t fill;
        bool over;
        bool edge;
        const char* note;
        std::int64_t bar;
        Tone tone;
    } expected[] = {
        {"Еда", 99999, 120, true, false, "перерасход 989,99 $", 100, Tone::Negative},
        {"Бензин", 13000, 120, true, false, "перерасход 30,00 ₽", 100, Tone::Negative},
        {"Еда", 8950, 90, false, true, "на грани", 90, Tone::Warning},  // 89.5 rounds up
        {"Такси", 5000, 0, false, false, "по плану", 0, Tone::Muted},   // a cap of 0
        {"Лавка", 3950, 79, false, false, "по плану", 79, Tone::Muted},
        {"Аренда", 100, 1, false, false, "по плану", 1, Tone::Muted},
    };
    SummaryData s = summary();
    // Each expected row is compared at its index, so the order in which the budgets are returned
    // is checked too.
    ASSERT_EQ(s.budgets.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const auto& r = s.budgets[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.name, e.name) << i;
        EXPECT_EQ(r.spentMinor, e.spent) << e.name;
        EXPECT_EQ(r.fill, e.fill) << e.name;
        EXPECT_EQ(r.over, e.over) << e.name;
        EXPECT_EQ(r.edge, e.edge) << e.name;
        EXPECT_EQ(r.note, e.note) << e.name;
        EXPECT_EQ(r.barPct, e.bar) << e.name;
        EXPECT_EQ(r.noteTone, e.tone) << e.name;
    }
    // 8950 of 10000 rouble kopecks is 89,50 of 100,00, a share of 89.5% that shows as fill 90 and
    // a warning.
    EXPECT_EQ(s.budgets[2].amountText, "89,50 / 100,00 ₽");
    EXPECT_EQ(s.budgets[4].targetKind, "counterparty");
    EXPECT_TRUE(s.budgetsEmptyText.empty());

    // The budgets screen reads the same budgets and names their states in the same words:
    // category and counterparty budgets alike, none left out on either screen.
    std::multiset<std::pair<std::string, std::string>> onSummary;
    // Rows are compared as multisets of name and state text, so the two screens may order them
    // differently. Duplicate names such as the two Еда budgets still have to match in count.
    for (const auto& r : s.budgets) {
        onSummary.emplace(r.name, r.note);
    }
    std::multiset<std::pair<std::string, std::string>> onScreen;
    for (const auto& section : ledger::loadBudgetsScreen(t.db, bookId, now).screen.sections) {
        for (const auto& row : section.rows) {
            onScreen.emplace(row.targetName, ledger::budgetStateText(row));
        }
    }
    // Every budget must appear on both screens with the same state wording.
    EXPECT_EQ(onSummary, onScreen);
}

TEST_F(SummaryTest, DerivedTotalsGiveTheFiguresTheOperationsGive) {
    const std::string food = category("Еда");
    const std::string shop = counterparty("Лавка");
    op("income", 500000, localAt(2025, 1, 5, 9));
    op("expense", 12345, localAt(2025, 3, 1, 0, 30), food, shop);
    op("expense", 700, localAt(2025, 3, 16, 23, 59), food);
    op("income", 2000, localAt(2025, 3, 10), food, shop);  // a refund
    op("expense", 999, localAt(2025, 2, 28, 23, 59), std::nullopt, shop);
    transfer(40000, localAt(2025, 3, 3, 12));
    // For each mode the summary is built from the derived totals, then rebuilt after the local
    // layer is dropped. ensureLocalLayer restores the layer before the next mode, so every mode
    // starts from the same state.
    for (FlowMode mode : kFlowModes) {
        const SummaryData derived = summary(mode);
        db::dropLocalLayer(t.db);
        const SummaryData grouped = summary(mode);
        db::ensureLocalLayer(t.db);
        ASSERT_EQ(derived.flowBuckets.size(), grouped.flowBuckets.size());
        for (std::size_t i = 0; i < derived.flowBuckets.size(); ++i) {
            const FlowBucket& a = derived.flowBuckets[i];
            const FlowBucket& b = grouped.flowBuckets[i];
            EXPECT_EQ(std::tie(a.income, a.expense, a.transferIn, a.transferOut),
                      std::tie(b.income, b.expense, b.transferIn, b.transferOut))
                << flowModeId(mode) << " " << a.label;
        }
        EXPECT_EQ(derived.flowHeadline, grouped.flowHeadline);
        EXPECT_EQ(derived.heroAmountText, grouped.heroAmountText);
        ASSERT_EQ(derived.categorySums.size(), grouped.categorySums.size());
        for (std::size_t i = 0; i < derived.categorySums.size(); ++i) {
            EXPECT_EQ(derived.categorySums[i].sumMinor, grouped.categorySums[i].sumMinor);
            EXPECT_EQ(derived.categorySums[i].count, grouped.categorySums[i].count);
        }
        ASSERT_EQ(derived.counterpartySums.size(), grouped.counterpartySums.size());
        for (std::size_t i = 0; i < derived.counterpartySums.size(); ++i) {
            EXPECT_EQ(derived.counterpartySums[i].positiveMinor,
                      grouped.counterpartySums[i].positiveMinor);
            EXPECT_EQ(derived.counterpartySums[i].negativeMinor,
                      grouped.counterpartySums[i].negativeMinor);
        }
        EXPECT_EQ(derived.donut.centerText, grouped.donut.centerText);
    }
    // The March expenses are 12345 + 700 = 13045. The 2000 refund is income and does not lower
    // this figure, and the 999 on 28 February belongs to February.
    EXPECT_EQ(summary().kpis[2].valueMinor, 13045);
    const SummaryData days = summary(FlowMode::Month);
    ASSERT_TRUE(days.flowShowsTransfers);
    // The transfer of 40000 kopecks counts 400,00 ₽ both in and out, which nets to zero.
    EXPECT_EQ(days.flowTransferInText, "+400,00 ₽");
    EXPECT_EQ(days.flowTransferOutText, "\u2212400,00 ₽");
    EXPECT_EQ(days.flowTransferNetText, "+0,00 ₽");
}

}  // namespace
}  // namespace zorvik::insights

namespace zorvik::insights {
namespace {

TEST(BuildDonut, NeighbouringSegmentsNeverShareAColourFamily) {
    // Three rust-coloured categories in a row, as the default set gives them.
    const std::vector<CategoryExpense> sums = {
        {"a", "Жильё", "terracotta", -50000}, {"b", "Кафе", "wine", -40000},
        {"c", "Покупки", "amber", -30000},    {"d", "Авто", "olive", -20000},
        {"e", "Связь", "terracotta", -10000},
    };
    // The input holds two terracotta categories and three rust colours side by side. buildDonut
    // has to reassign colours, keeping the largest segment's own colour.
    const DonutData d = buildDonut(Lang::Ru, sums, "RUB");
    ASSERT_EQ(d.segments.size(), 5u);
    EXPECT_EQ(d.segments[0].colorId, "terracotta");  // the largest keeps its own colour
    std::set<std::string> colours;
    for (std::size_t i = 0; i < d.segments.size(); ++i) {
        const auto& here = d.segments[i].colorId;
        // The index wraps around, so the last segment is also checked against the first, as they
        // meet on the closed ring.
        const auto& next = d.segments[(i + 1) % d.segments.size()].colorId;
        colours.insert(here);
        EXPECT_NE(here, next) << i;
        const bool rustHere = here == "terracotta" || here == "wine" || here == "amber";
        const bool rustNext = next == "terracotta" || next == "wine" || next == "amber";
        EXPECT_FALSE(rustHere && rustNext) << here << " beside " << next;
    }
    // Five segments with five distinct colours means the repeated terracotta was replaced, not
    // merely moved.
    EXPECT_EQ(colours.size(), 5u);
}

}  // namespace
}  // namespace zorvik::insights
