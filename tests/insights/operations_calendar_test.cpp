/*
 * Tests the operations calendar. calendarLayout picks a layout kind, a first date and a count from
 * a period, now and the earliest operation. dayFlowsOf totals operations per local day and
 * currency, and shownRowsOf picks the rows each shown day lists. calendarView turns all of that,
 * with display names and a language, into texts, shades and cells. The pure functions are driven
 * through viewOf in the same order the read uses. Then readCalendarData on a real book is compared
 * against a plain read of the matching rows, under three time zones.
 */
#include "insights/operations_calendar.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "db/db_test_support.h"
#include "insights/insights_test_support.h"
#include "ledger/account.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"
#include "ledger/transaction_query.h"
#include "ledger/transfer.h"

namespace zorvik::insights {
namespace {

using test::localAt;

// The zone must be set before now is computed, because localAt reads local time; member order
// gives that.
struct CalendarTest : ::testing::Test {
    test::ScopedTimeZone zone{"Europe/Moscow"};
    // Sunday 16 March 2025, 14:30 Moscow time.
    std::int64_t now = localAt(2025, 3, 16, 14, 30);

    // The static counter keeps ids unique across every call in the test binary. The kind follows
    // the sign unless given, so a transfer must be named explicitly.
    static CalendarOperation op(std::int64_t at, std::int64_t amount,
                                const std::string& currency = "RUB", const std::string& kind = "") {
        static int n = 0;
        CalendarOperation o;
        o.id = "op" + std::to_string(++n);
        o.occurredAt = at;
        o.amountMinor = amount;
        o.currency = currency;
        o.kind = kind.empty() ? (amount < 0 ? "expense" : "income") : kind;
        return o;
    }

    // Mirrors the read path: the earliest occurrence goes to the layout so "all" can span from it,
    // and an empty list passes nullopt.
    CalendarView viewOf(const PeriodState& period, const std::vector<CalendarOperation>& ops,
                        const CalendarNames& names = {}, Lang lang = Lang::Ru) {
        std::optional<std::int64_t> earliest;
        for (const auto& o : ops) {
            // value_or lets the first operation seed the minimum.
            earliest = std::min(earliest.value_or(o.occurredAt), o.occurredAt);
        }
        CalendarData data;
        data.layout = calendarLayout(period, now, earliest);
        data.days = dayFlowsOf(ops);
        data.rows = shownRowsOf(ops, data.layout, now);
        return calendarView(lang, period, data, names, now);
    }
};

TEST_F(CalendarTest, LayoutsByPeriod) {
    struct Case {
        PeriodState period;
        CalendarLayoutKind kind;
        LocalDate first;
        int count;
    };
    // Seven days give a strip, two months give two mini months, fifteen months give a matrix of
    // two years, and twenty days give a grid. "week" and "7d" both start on Monday 10 March here.
    // "30d" runs 15 February to 16 March, that is 14 + 16 = 30 days.
    const Case cases[] = {
        {{"custom", "2025-03-03", "2025-03-09", {}}, CalendarLayoutKind::DayStrip, {2025, 3, 3}, 7},
        {{"custom", "2025-03-01", "2025-04-30", {}},
         CalendarLayoutKind::MiniMonths,
         {2025, 3, 1},
         2},
        {{"custom", "2025-01-01", "2026-03-31", {}},
         CalendarLayoutKind::YearMatrix,
         {2025, 1, 1},
         2},
        {{"custom", "2025-03-01", "2025-03-20", {}}, CalendarLayoutKind::DayGrid, {2025, 3, 1}, 20},
        {{"custom", "2025-03-05", "2025-03-05", {}}, CalendarLayoutKind::DayStrip, {2025, 3, 5}, 1},
        // Only the start: up to now + 24 h, 7.6 days, so eight ending today.
        {{"custom", "2025-03-10", "", {}}, CalendarLayoutKind::DayGrid, {2025, 3, 9}, 8},
        // Neither: from the 1st of this month, 16.6 days.
        {{"custom", "", "", {}}, CalendarLayoutKind::DayGrid, {2025, 2, 28}, 17},
        {{"today", "", "", {}}, CalendarLayoutKind::Today, {2025, 3, 16}, 1},
        {{"week", "", "", {}}, CalendarLayoutKind::DayStrip, {2025, 3, 10}, 7},
        {{"7d", "", "", {}}, CalendarLayoutKind::DayStrip, {2025, 3, 10}, 7},
        {{"30d", "", "", {}}, CalendarLayoutKind::DayGrid, {2025, 2, 15}, 30},
        {{"this-month", "", "", {}}, CalendarLayoutKind::Month, {2025, 3, 1}, 1},
        {{"quarter", "", "", {}}, CalendarLayoutKind::MiniMonths, {2025, 1, 1}, 3},
        {{"year", "", "", {}}, CalendarLayoutKind::MiniMonths, {2025, 1, 1}, 12},
        {{"all", "", "", {}}, CalendarLayoutKind::Month, {2025, 3, 1}, 1},
    };
    for (const auto& c : cases) {
        // No earliest operation, so "all" falls back to the current month.
        CalendarLayout l = calendarLayout(c.period, now, std::nullopt);
        const std::string label =
            c.period.period + " " + c.period.customFrom + " " + c.period.customTo;
        EXPECT_EQ(l.kind, c.kind) << label;
        EXPECT_EQ(l.first, c.first) << label;
        EXPECT_EQ(l.count, c.count) << label;
    }
    // "all" by the span from the earliest operation to now + 24 h.
    struct AllCase {
        std::int64_t earliest;
        CalendarLayoutKind kind;
        LocalDate first;
        int count;
    };
    // 1 June 2023 spans three calendar years from January 2023. From 12 March to now + 24 h (17
    // March 14:30) is 5.6 days, so 6. From 20 February it is 25.6 days, so 26 days ending today,
    // starting 19 February. From 20 October it is six months, October to March.
    const AllCase all[] = {
        {localAt(2023, 6, 1), CalendarLayoutKind::YearMatrix, {2023, 1, 1}, 3},
        {localAt(2025, 3, 12), CalendarLayoutKind::DayStrip, {2025, 3, 12}, 6},
        {localAt(2025, 2, 20), CalendarLayoutKind::DayGrid, {2025, 2, 19}, 26},
        {localAt(2024, 10, 20), CalendarLayoutKind::MiniMonths, {2024, 10, 1}, 6},
    };
    for (const auto& c : all) {
        CalendarLayout l = calendarLayout({"all", "", "", {}}, now, c.earliest);
        // Whole layouts are compared with ==; the failure message shows the earliest instant.
        EXPECT_EQ(l, (CalendarLayout{c.kind, c.first, c.count})) << formatLocalIso(c.earliest);
    }
}

TEST_F(CalendarTest, HeatScale) {
    // Intensity is the ratio to the maximum, held to 1 above it and 0 at zero (250 / 100 gives
    // 1.0).
    EXPECT_DOUBLE_EQ(heatIntensity(50, 100), 0.5);
    EXPECT_DOUBLE_EQ(heatIntensity(250, 100), 1.0);
    EXPECT_DOUBLE_EQ(heatIntensity(0, 100), 0.0);
    struct Case {
        double t, spend, income;
    };
    // Spend shades run from 0 to 0.66 and income shades from 0.24 to 0.70 over t in [0, 1].
    const Case cases[] = {
        {0, 0, 0.24},      {0.12, 0.11, 0.34}, {0.4, 0.30, 0.48}, {0.5, 0.37, 0.52},
        {0.7, 0.49, 0.60}, {0.85, 0.57, 0.65}, {1, 0.66, 0.70},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(spendShade(c.t), c.spend) << c.t;
        EXPECT_DOUBLE_EQ(incomeShade(c.t), c.income) << c.t;
    }
    // dayMaxSpend is at least 1,00; the month limits at least one minor unit.
    CalendarView small = viewOf({"this-month", "", "", {}}, {op(localAt(2025, 3, 2, 10), -40)});
    // 40 minor spent against the 100 floor gives heat 0.4; days[1] is 2 March, counting from the
    // 1st.
    EXPECT_EQ(small.dayMaxSpend, 100);
    EXPECT_DOUBLE_EQ(small.days[1].heat, 0.4);
    // The scale spans every filtered day, not only those on screen.
    CalendarView week = viewOf({"all", "", "", {}}, {op(localAt(2025, 1, 10, 10), -80'000),
                                                     op(localAt(2025, 3, 14, 10), -20'000)});
    // 80 000 comes from the January day, though the current month holds only the 20 000 one. With
    // no income, the month gain keeps its floor of one minor unit.
    EXPECT_EQ(week.dayMaxSpend, 80'000);
    EXPECT_EQ(week.monthMaxLoss, 80'000);
    EXPECT_EQ(week.monthMaxGain, 1);
}

TEST_F(CalendarTest, AmountTexts) {
    EXPECT_EQ(wholeAmount(123'456), "1 234");  // cut, not rounded
    // The sign is dropped, and thousands are grouped with a space.
    EXPECT_EQ(wholeAmount(-123'456'789), "1 234 567");
    EXPECT_EQ(wholeAmount(99), "0");
    EXPECT_EQ(wholeAmount(100'000'000), "1 000 000");

    const std::vector<CalendarOperation> ops = {
        op(localAt(2025, 3, 4, 10), -123'456), op(localAt(2025, 3, 4, 12), 50'000),
        op(localAt(2025, 3, 5, 12), -900, "RUB", "transfer"),
        op(localAt(2025, 3, 6, 9), -2'000'00, "USD"),
        // A day of two currencies shows each; the symbol falls back to the book's.
        op(localAt(2025, 3, 7, 9), -1'000'00), op(localAt(2025, 3, 7, 10), -15'99, "USD")};
    // The strip runs 3 to 9 March, so index 1 is 4 March: 123 456 minor spent shows "1 234 ₽", and
    // 50 000 minor earned shows "+500 ₽".
    CalendarView strip = viewOf({"custom", "2025-03-03", "2025-03-09", {}}, ops);
    ASSERT_EQ(strip.days.size(), 7u);
    EXPECT_EQ(strip.days[1].spendText, "1 234 ₽");
    EXPECT_EQ(strip.days[1].incomeText, "+500 ₽");
    EXPECT_EQ(strip.days[2].spendText, "0");  // a transfer is no spending
    EXPECT_EQ(strip.days[3].spendText, "2 000 $");
    // The USD 15,99 is cut to "15 $". The numeric spend and currency keep only the RUB side.
    EXPECT_EQ(strip.days[4].spendText, "1 000 ₽ · 15 $");
    EXPECT_EQ(strip.days[4].spend, 1'000'00);
    EXPECT_EQ(strip.days[4].currency, "RUB");
    EXPECT_EQ(strip.days[6].spendText, "0");
    ASSERT_EQ(strip.days[1].rows.size(), 2u);
    // Row amounts use the signed compact form; the larger amount is listed first. A row with no
    // category, counterparty or description gets a dash as title.
    EXPECT_EQ(strip.days[1].rows[0].amount, "−1,2 тыс");
    EXPECT_EQ(strip.days[1].rows[1].amount, "+500");
    EXPECT_EQ(strip.days[1].rows[0].title, "—");

    CalendarView months = viewOf({"custom", "2025-03-01", "2025-04-30", {}}, ops);
    ASSERT_EQ(months.months.size(), 2u);
    // RUB income and spending only: 500 − 1 234,56 − 1 000 = −1 734,56, shown as "−1,7 тыс". The 2
    // 000 USD does not enter it, or the total would be near −3,7 тыс.
    EXPECT_EQ(months.months[0].netText, "−1,7 тыс");
    EXPECT_EQ(months.months[0].lead, 5);  // 1 March 2025 is a Saturday
    EXPECT_EQ(months.months[0].days[3].spendCompact, "1,2 тыс");
    EXPECT_EQ(months.months[0].days[0].spendCompact, "0");
    // April lies after now: its net is a dash, and its days show nothing rather than "0".
    EXPECT_EQ(months.months[1].netText, "—");
    EXPECT_TRUE(months.months[1].future);
    EXPECT_EQ(months.months[1].days[0].spendCompact, "");
    // Weekday initials start on Monday.
    EXPECT_EQ(months.weekdayInitials,
              (std::vector<std::string>{"П", "В", "С", "Ч", "П", "С", "В"}));
    CalendarView earlier = viewOf({"custom", "2024-11-01", "2025-02-28", {}}, ops);
    // A month outside now's year gets a short year suffix; a month of 2025 does not.
    EXPECT_EQ(earlier.months[0].label, "ноя ’24");
    EXPECT_EQ(earlier.months[3].label, "фев");
}

TEST_F(CalendarTest, TodayAndMonthCells) {
    CalendarNames names;
    names.categories["food"] = {"Продукты", "basket", "green"};
    names.counterparties["cafe"] = {"Кофейня"};
    // Attaches the optional ids and description that names resolve against.
    auto withNames = [](CalendarOperation o, std::optional<std::string> cat,
                        std::optional<std::string> cp, std::optional<std::string> text) {
        o.categoryId = std::move(cat);
        o.counterpartyId = std::move(cp);
        o.description = std::move(text);
        return o;
    };
    const std::vector<CalendarOperation> ops = {
        withNames(op(localAt(2025, 3, 16, 9), -350'00), "food", "cafe", "латте"),
        withNames(op(localAt(2025, 3, 16, 10), -1'250'50), "food", std::nullopt, "рынок"),
        withNames(op(localAt(2025, 3, 16, 11), 2'000'00), std::nullopt, std::nullopt, "зарплата"),
    };
    CalendarView today = viewOf({"today", "", "", {}}, ops, names);
    EXPECT_EQ(today.heading, "Сегодня · Воскресенье, 16 марта 2025");
    EXPECT_EQ(today.todayNumber, "16");
    EXPECT_EQ(today.todayWeekday, "Воскресенье");
    EXPECT_EQ(today.todayBadge, "сегодня");
    EXPECT_EQ(today.spentLabel, "Потрачено за день");
    // 350 + 1 250,50 = 1 600,50 is cut to "−1 600 ₽"; row amounts are cut the same way.
    EXPECT_EQ(today.spentText, "−1 600 ₽");
    EXPECT_EQ(today.todayIncome, "+2 000 ₽");
    EXPECT_EQ(today.dayRowsTitle, "Операции дня");
    ASSERT_EQ(today.days[0].rows.size(), 3u);
    EXPECT_EQ(today.days[0].rows[0].amount, "+2 000");
    // A row with only a category takes the category name as title and the description as note. A
    // row with a counterparty takes the counterparty name but still carries the category colour.
    EXPECT_EQ(today.days[0].rows[1].title, "Продукты");
    EXPECT_EQ(today.days[0].rows[1].note, "рынок");
    EXPECT_EQ(today.days[0].rows[1].amount, "−1 250");
    EXPECT_EQ(today.days[0].rows[2].title, "Кофейня");
    EXPECT_TRUE(today.days[0].rows[2].hasCategory);
    EXPECT_EQ(today.days[0].rows[2].color, "green");

    // With no operations, the today view shows placeholder texts instead of amounts.
    CalendarView quiet = viewOf({"today", "", "", {}}, {});
    EXPECT_EQ(quiet.spentLabel, "Без расходов");
    EXPECT_EQ(quiet.spentText, "—");
    EXPECT_EQ(quiet.emptyDayText, "За сегодня пока нет операций.");

    CalendarView month = viewOf({"this-month", "", "", {}}, ops, names);
    EXPECT_EQ(month.heading, "Март 2025");
    // 1 March is a Saturday, so 5 empty cells lead. 5 + 31 = 36 cells need 6 rows of seven.
    EXPECT_EQ(month.lead, 5);
    EXPECT_EQ(month.weeks, 6);
    EXPECT_EQ(month.days[15].spendText, "1 600 ₽");
    // days[15] is 16 March: one operation's description joined with the day's count of three.
    EXPECT_EQ(month.days[15].label, "зарплата · 3");
    EXPECT_TRUE(month.days[15].today);
    // Days after now carry no spend text and are marked future.
    EXPECT_EQ(month.days[16].spendText, "");
    EXPECT_TRUE(month.days[16].future);
    EXPECT_EQ(month.weekdayHeads.front(), "пн");
    EXPECT_EQ(month.legendSpend, "траты");
    EXPECT_EQ(month.legendIncome, "доход");
    EXPECT_EQ(month.legendFuture, "впереди");

    CalendarView en = viewOf({"today", "", "", {}}, ops, names, Lang::En);
    EXPECT_EQ(en.dayRowsTitle, "Today's operations");
    EXPECT_EQ(en.todayWeekday, "Sunday");
}

// The heading shares what the range shares. One month names it once, two months abbreviate both,
// and two years show both years. A day-cell grid appends its cell size, as does a month-cell
// matrix.
TEST_F(CalendarTest, Headings) {
    struct Case {
        PeriodState period;
        const char* heading;
    };
    const Case cases[] = {
        {{"custom", "2025-03-03", "2025-03-09", {}}, "3 – 9 марта 2025"},
        {{"custom", "2025-02-24", "2025-03-02", {}}, "24 фев – 2 мар 2025"},
        {{"custom", "2024-12-29", "2025-01-04", {}}, "29 дек 2024 – 4 янв 2025"},
        {{"30d", "", "", {}}, "15 фев – 16 мар 2025"},
        {{"this-month", "", "", {}}, "Март 2025"},
        {{"year", "", "", {}}, "2025 · ячейка = день"},
        {{"quarter", "", "", {}}, "Январь – Март 2025 · ячейка = день"},
        {{"custom", "2024-11-01", "2025-02-28", {}}, "Ноябрь 2024 – Февраль 2025 · ячейка = день"},
        {{"custom", "2025-01-01", "2026-03-31", {}},
         "Произвольный период · 2025–2026, ячейка = месяц"},
        {{"custom", "2024-01-01", "2024-12-31", {}}, "2024 · ячейка = день"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(viewOf(c.period, {}).heading, c.heading) << c.period.period;
    }
    // One operation in May 2023 makes "all" a matrix of 2023 to 2025.
    CalendarView all = viewOf({"all", "", "", {}}, {op(localAt(2023, 5, 1, 12), -100)});
    EXPECT_EQ(all.heading, "Всё время · 2023–2025, ячейка = месяц");
    ASSERT_EQ(all.years.size(), 3u);
    // May 2023 spent 100 minor, shown whole as "1" and marked as no gain.
    EXPECT_EQ(all.years[0].months[4].netText, "1");
    EXPECT_FALSE(all.years[0].months[4].gain);
    // March 2025 is the current month; April is future.
    EXPECT_TRUE(all.years[2].months[2].current);
    EXPECT_TRUE(all.years[2].months[3].future);
    EXPECT_EQ(all.monthHeads[0], "янв");
    EXPECT_EQ(viewOf({"custom", "2025-03-03", "2025-03-09", {}}, {}, {}, Lang::En).heading,
              "3 – March 9, 2025");
}

// ---- the read, on a small book

struct CalendarReadTest : CalendarTest {
    // The book is added in the member initialiser, so bookId exists before SetUp runs.
    db::test::TestDb t;
    std::string bookId = t.addBook("Книга");
    std::string rub, usd, cash;
    std::vector<std::string> categories, counterparties;

    void SetUp() override {
        // Seed currencies are written first, before the accounts in RUB and USD are created.
        ledger::ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        rub = ledger::createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
        cash = ledger::createAccount(t.db, ctx(), {bookId, "Наличные", "cash", "RUB"}).id;
        usd = ledger::createAccount(t.db, ctx(), {bookId, "Доллары", "card", "USD"}).id;
        const auto parent = ledger::createCategory(t.db, ctx(), {bookId, "Еда"}).id;
        // Кафе is a child of Еда. Filtering by the parent goes through the same journal filters in
        // both reads, so the comparison holds whatever the parent matches.
        categories = {parent,
                      ledger::createCategory(
                          t.db, ctx(), {bookId, "Кафе", ledger::CategoryKind::Expense, parent})
                          .id,
                      ledger::createCategory(t.db, ctx(), {bookId, "Дом"}).id};
        for (const char* name : {"Кофейня", "Рынок"}) {
            counterparties.push_back(ledger::createCounterparty(t.db, ctx(), {bookId, name}).id);
        }
    }

    // Each write takes the next context from the test database.
    db::WriteContext ctx() { return t.nextCtx(); }

    // The kind follows the sign, and the amount is stored signed.
    void add(std::int64_t at, std::int64_t amount, const std::string& account,
             std::optional<std::string> category = {}, std::optional<std::string> cp = {},
             std::optional<std::string> text = {}) {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = account;
        in.kind = amount < 0 ? "expense" : "income";
        in.amountMinor = amount;
        in.occurredAt = at;
        in.categoryId = std::move(category);
        in.counterpartyId = std::move(cp);
        in.description = std::move(text);
        ledger::createTransaction(t.db, ctx(), in);
    }

    // Every row the filter matches, read plainly and grouped in memory.
    std::vector<CalendarOperation> plainRows(const OperationsFilter& filter) {
        // Reads the same journal filters the calendar starts from, each with unbounded set, and
        // concatenates every row they return.
        JournalRequest j;
        j.bookId = bookId;
        j.filter = filter;
        j.nowMs = now;
        std::vector<CalendarOperation> out;
        for (auto f : journalReadFilters(t.db, j)) {
            f.unbounded = true;
            for (const auto& r : ledger::listTransactions(t.db, f)) {
                out.push_back({r.id, r.occurredAt, r.kind, r.amountMinor, r.currency, r.categoryId,
                               r.counterpartyId, r.description});
            }
        }
        return out;
    }
};

TEST_F(CalendarReadTest, AnOperationAtHalfPastMidnightCountsOnItsLocalDay) {
    // 00:30 Moscow on 1 March is 21:30 UTC on 28 February.
    add(localAt(2025, 3, 1, 0, 30), -700'00, rub);
    // 23:50 on 28 February stays in February locally.
    add(localAt(2025, 2, 28, 23, 50), -1'00, rub);
    CalendarRequest r{bookId, {}, now};
    r.filter.period = {"this-month", "", "", {}};
    CalendarView v = readCalendarView(t.db, Lang::Ru, r);
    ASSERT_EQ(v.layout.kind, CalendarLayoutKind::Month);
    EXPECT_EQ(v.days[0].spendText, "700 ₽");
    EXPECT_EQ(v.days[0].count, 1);
    // The day before is outside the filter of this month.
    CalendarData data = readCalendarData(t.db, r);
    // Days are keyed by dayNumber; the February day is absent because the filter is this month.
    EXPECT_EQ(data.days.count(dayNumber({2025, 2, 28})), 0u);
    r.filter.period = {"all", "", "", {}};
    data = readCalendarData(t.db, r);
    // Flows are keyed by day, then by currency.
    EXPECT_EQ(data.days.at(dayNumber({2025, 2, 28})).at("RUB").spend, 1'00);
    EXPECT_EQ(data.days.at(dayNumber({2025, 3, 1})).at("RUB").spend, 700'00);
}

TEST_F(CalendarReadTest, TheAggregateReadEqualsAPlainReadOfTheRows) {
    // A fixed seed makes the random book the same on every run.
    std::mt19937 rng(20250316);
    const std::int64_t start = localAt(2024, 1, 1);
    // The span ends on 10 April, after now, so some operations lie in the future for "hide
    // future".
    const std::int64_t span = localAt(2025, 4, 10) - start;
    const std::vector<std::string> accounts = {rub, cash, usd};
    for (int i = 0; i < 700; ++i) {
        const std::int64_t at = start + static_cast<std::int64_t>(rng() % span);
        const std::string& account = accounts[rng() % 3];
        std::int64_t amount = 1 + static_cast<std::int64_t>(rng() % 500'000);
        // Three of four operations are expenses.
        if (rng() % 4 != 0) {
            amount = -amount;
        }
        std::optional<std::string> cat, cp;
        if (rng() % 3 != 0) {
            cat = categories[rng() % categories.size()];
        }
        if (rng() % 2 == 0) {
            cp = counterparties[rng() % counterparties.size()];
        }
        add(at, amount, account, cat, cp,
            rng() % 5 == 0 ? std::optional<std::string>("кофе") : std::nullopt);
        // Every 25th operation adds a transfer one millisecond later, so transfers sit among the
        // rows.
        if (i % 25 == 0) {
            ledger::NewTransfer tr;
            tr.bookId = bookId;
            tr.sourceAccountId = rub;
            tr.targetAccountId = cash;
            tr.amountSourceMinor = 10'000;
            tr.occurredAt = at + 1;
            ledger::createTransfer(t.db, ctx(), tr);
        }
    }
    // Two on the same instant and amount: the order of the shown rows is still settled.
    add(localAt(2025, 3, 14, 12), -5'000'00, rub);
    add(localAt(2025, 3, 14, 12), -5'000'00, cash);

    struct Case {
        const char* label;
        OperationsFilter filter;
    };
    std::vector<Case> cases;
    // Builds a filter by applying an edit to a default one.
    auto with = [](auto edit) {
        OperationsFilter f;
        edit(f);
        return f;
    };
    const std::vector<PeriodState> periods = {
        {"all", "", "", {}},  {"year", "", "", {}},    {"this-month", "", "", {}},
        {"7d", "", "", {}},   {"30d", "", "", {}},     {"today", "", "", {}},
        {"week", "", "", {}}, {"quarter", "", "", {}}, {"custom", "2024-02-10", "2024-02-14", {}}};
    for (const auto& p : periods) {
        cases.push_back({p.period.c_str(), with([&](OperationsFilter& f) { f.period = p; })});
    }
    cases.push_back({"account", with([&](OperationsFilter& f) { f.accountIds = {usd}; })});
    cases.push_back({"category", with([&](OperationsFilter& f) {
                         f.categoryIds = {categories[0]};
                         f.period = {"this-month", "", "", {}};
                     })});
    cases.push_back({"counterparty", with([&](OperationsFilter& f) {
                         f.counterpartyIds = {counterparties[1]};
                         f.period = {"week", "", "", {}};
                     })});
    cases.push_back({"kind", with([&](OperationsFilter& f) { f.kinds = {"income"}; })});
    cases.push_back({"hide future", with([&](OperationsFilter& f) { f.hideFuture = true; })});
    cases.push_back({"two dimensions", with([&](OperationsFilter& f) {
                         f.accountIds = {rub};
                         f.counterpartyIds = {counterparties[0]};
                         f.period = {"this-month", "", "", {}};
                     })});
    cases.push_back({"several accounts and kinds", with([&](OperationsFilter& f) {
                         f.accountIds = {rub, usd};
                         f.kinds = {"income", "expense"};
                     })});
    cases.push_back({"search", with([&](OperationsFilter& f) {
                         f.search = "кофе";
                         f.period = {"7d", "", "", {}};
                     })});
    // Moscow cuts every UTC day at 21:00; New York changes its clocks inside the range;
    // Kolkata's midnights fall on the half hour.
    for (const char* zone : {"Europe/Moscow", "America/New_York", "Asia/Kolkata"}) {
        // Overrides the fixture's zone for one iteration and restores it afterwards. now stays the
        // instant computed in Moscow, so the local wall clock differs per zone.
        test::ScopedTimeZone inZone(zone);
        SCOPED_TRACE(zone);
        for (const auto& c : cases) {
            CalendarRequest r{bookId, c.filter, now};
            const CalendarData read = readCalendarData(t.db, r);
            const auto rows = plainRows(c.filter);
            // The matrix shows months only. The check builds a second view from plainly grouped
            // flows and compares each month's spend, income, tooltip and the two scale limits.
            if (read.layout.kind == CalendarLayoutKind::YearMatrix) {
                // Months only: compare what the matrix shows.
                CalendarData plain{read.layout, dayFlowsOf(rows), {}};
                const auto a = calendarView(Lang::Ru, c.filter.period, read, {}, now);
                const auto b = calendarView(Lang::Ru, c.filter.period, plain, {}, now);
                ASSERT_EQ(a.years.size(), b.years.size()) << c.label;
                for (std::size_t y = 0; y < a.years.size(); ++y) {
                    for (std::size_t m = 0; m < 12; ++m) {
                        EXPECT_EQ(a.years[y].months[m].spend, b.years[y].months[m].spend)
                            << c.label;
                        EXPECT_EQ(a.years[y].months[m].income, b.years[y].months[m].income)
                            << c.label;
                        EXPECT_EQ(a.years[y].months[m].tooltip, b.years[y].months[m].tooltip)
                            << c.label;
                    }
                }
                EXPECT_EQ(a.monthMaxGain, b.monthMaxGain) << c.label;
                EXPECT_EQ(a.monthMaxLoss, b.monthMaxLoss) << c.label;
                continue;
            }
            // Otherwise the day flows must match exactly, and each shown day must list the same
            // ids in the same order.
            EXPECT_EQ(read.days, dayFlowsOf(rows)) << c.label;
            const auto shown = shownRowsOf(rows, read.layout, now);
            ASSERT_EQ(read.rows.size(), shown.size()) << c.label;
            for (const auto& [day, list] : shown) {
                ASSERT_EQ(read.rows.at(day).size(), list.size()) << c.label << " " << day;
                for (std::size_t i = 0; i < list.size(); ++i) {
                    EXPECT_EQ(read.rows.at(day)[i].id, list[i].id) << c.label << " " << day;
                }
            }
        }
    }
}

}  // namespace
}  // namespace zorvik::insights
