/*
 * Checks the operations journal's presentation and read layer: column choices stored as JSON per
 * book kind and page, toggling and drag reordering of columns, pager and footer texts, subtitles,
 * empty texts, day headers with per-currency day totals, row cells, and paged reads of a small
 * database book. The pure functions run with fixed inputs under a pinned time zone and a fixed
 * now. The read tests first build a book, accounts and transactions through the ledger API. They
 * then walk the pages by passing each page's next cursor back as the request's after.
 */
#include "insights/operations_view.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "db/db_test_support.h"
#include "insights/insights_test_support.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/category.h"
#include "ledger/counterparty.h"
#include "ledger/currency.h"

namespace zorvik::insights {
namespace {

using ledger::OperationColumn;
using test::localAt;
using C = OperationColumn;

// Pins the process time zone for the fixture's lifetime so that localAt and every day label use
// the same wall clock. Members initialise in declaration order, so zone must stay above now for
// now to be computed in that zone.
struct JournalViewTest : ::testing::Test {
    test::ScopedTimeZone zone{"Europe/Moscow"};
    // Sunday 16 March 2025, 14:30 Moscow time.
    std::int64_t now = localAt(2025, 3, 16, 14, 30);
};

// Each case goes through visibleColumnsFromStored. A missing, empty, non-JSON or non-array value
// falls back to defaultColumns. A parsed array keeps the first occurrence of each known id in its
// stored order and drops unknown ids.
TEST_F(JournalViewTest, ColumnChoicesReadFromStorage) {
    struct Case {
        const char* label;
        std::optional<std::string> stored;
        JournalBookKind kind;
        bool accountPage;
        std::vector<C> expected;
    };
    // Business books add Name right after Date. An account page drops Account for both kinds, and
    // the last case shows this holds even when Account was stored.
    const std::vector<Case> cases = {
        {"personal, none stored",
         std::nullopt,
         JournalBookKind::Personal,
         false,
         {C::Date, C::Description, C::Counterparty, C::Account, C::Amount}},
        {"personal account page",
         std::nullopt,
         JournalBookKind::Personal,
         true,
         {C::Date, C::Description, C::Counterparty, C::Amount}},
        {"business",
         std::nullopt,
         JournalBookKind::Business,
         false,
         {C::Date, C::Name, C::Description, C::Counterparty, C::Account, C::Amount}},
        {"business account page",
         std::nullopt,
         JournalBookKind::Business,
         true,
         {C::Date, C::Name, C::Description, C::Counterparty, C::Amount}},
        {"duplicates and unknown ids",
         R"(["amount","date","amount","x"])",
         JournalBookKind::Personal,
         false,
         {C::Amount, C::Date}},
        {"empty array", "[]", JournalBookKind::Personal, false,
         defaultColumns(JournalBookKind::Personal, false)},
        {"not JSON", "amount,date", JournalBookKind::Personal, false,
         defaultColumns(JournalBookKind::Personal, false)},
        {"not an array", R"({"a":1})", JournalBookKind::Personal, false,
         defaultColumns(JournalBookKind::Personal, false)},
        {"account on an account page",
         R"(["account","amount"])",
         JournalBookKind::Personal,
         true,
         {C::Amount}},
    };
    // The label is streamed into the failure message so that a broken case names itself.
    for (const auto& c : cases) {
        EXPECT_EQ(visibleColumnsFromStored(c.stored, c.kind, c.accountPage), c.expected) << c.label;
    }
    // The Description column's Russian label is the word for category, which matches the title
    // cell showing the category when one is set.
    std::vector<std::string> labels;
    for (auto c : defaultColumns(JournalBookKind::Personal, false)) {
        labels.push_back(columnLabel(Lang::Ru, c));
    }
    EXPECT_EQ(labels,
              (std::vector<std::string>{"Дата", "Категория", "Контрагент", "Счёт", "Сумма"}));
    // The key has a version segment, the book kind, and "fixed" for an account page. Each
    // combination therefore keeps its own choice.
    EXPECT_EQ(columnsStorageKey(JournalBookKind::Business, true),
              "zorvik.ops-columns.v1.business.fixed");
    // Writes a compact JSON array of ids in the given order, which the parse in the cases above
    // reads back.
    EXPECT_EQ(columnsToStored({C::Amount, C::Date}), R"(["amount","date"])");
}

// toggleColumn removes a shown column and appends a hidden one at the end. A removal that would
// empty the list leaves Date instead, and toggling Date while it is the only column changes
// nothing.
TEST_F(JournalViewTest, HidingEveryColumnLeavesTheDateAndShownOnesAppend) {
    std::vector<C> v{C::Amount, C::Account};
    v = toggleColumn(v, C::Amount);
    v = toggleColumn(v, C::Account);
    EXPECT_EQ(v, std::vector<C>{C::Date});
    v = toggleColumn(v, C::Date);
    EXPECT_EQ(v, std::vector<C>{C::Date});
    v = toggleColumn(v, C::Counterparty);
    EXPECT_EQ(v, (std::vector<C>{C::Date, C::Counterparty}));
    // Amount takes Date's index 0 and the others shift right, which is the drop rule that the next
    // test covers case by case.
    EXPECT_EQ(moveColumn({C::Date, C::Name, C::Amount}, C::Amount, C::Date),
              (std::vector<C>{C::Amount, C::Date, C::Name}));
}

// The picker's drop: the dragged column takes the place of the one it lands on; the
// keyboard moves it onto its neighbour.
TEST_F(JournalViewTest, ReorderPutsTheDraggedColumnInPlaceOfTheOneUnderIt) {
    const std::vector<C> shown{C::Date, C::Description, C::Counterparty, C::Amount};
    struct Case {
        const char* label;
        C moved;
        C over;
        std::vector<C> expected;
    };
    // Trace of first onto last: Date is taken out, leaving Description, Counterparty, Amount, and
    // it goes back in at Amount's old index 3, so it ends last. A move onto itself, onto a column
    // missing from shown, or of a column missing from shown returns shown unchanged.
    const std::vector<Case> cases = {
        {"last onto first",
         C::Amount,
         C::Date,
         {C::Amount, C::Date, C::Description, C::Counterparty}},
        {"first onto last",
         C::Date,
         C::Amount,
         {C::Description, C::Counterparty, C::Amount, C::Date}},
        {"down by one",
         C::Description,
         C::Counterparty,
         {C::Date, C::Counterparty, C::Description, C::Amount}},
        {"up by one",
         C::Counterparty,
         C::Description,
         {C::Date, C::Counterparty, C::Description, C::Amount}},
        {"onto itself", C::Amount, C::Amount, shown},
        {"onto a hidden column", C::Date, C::Name, shown},
        {"a hidden column dragged", C::Account, C::Date, shown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(moveColumn(shown, c.moved, c.over), c.expected) << c.label;
    }
}

// Only "calendar" selects the calendar view. Any other stored text, and an absent value, give the
// list.
TEST_F(JournalViewTest, ViewModeStoredPerBookKind) {
    EXPECT_EQ(viewModeStorageKey(JournalBookKind::Personal), "zorvik.ops-view-mode.v1.personal");
    EXPECT_EQ(viewModeFromStored(std::string("calendar")), JournalView::Calendar);
    EXPECT_EQ(viewModeFromStored(std::string("grid")), JournalView::List);
    EXPECT_EQ(viewModeFromStored(std::nullopt), JournalView::List);
}

// Page indices are zero-based but displayed from one. The page count is the total divided by 20
// rows, rounded up, with a minimum of one. An index past the end is clamped to the last page.
TEST_F(JournalViewTest, PagerFiguresAndFooter) {
    struct Case {
        std::int64_t total, page, rows;
        bool loading;
        const char* pageText;
        const char* footer;
        bool back, forward;
    };
    // 45 rows make 3 pages, so index 2 reads 3 / 3 and cannot go forward, and index 9 clamps to
    // the same. An empty book still reads 1 / 1 with both steps off. Loading only appends the
    // loading note to the footer. 21 rows make 2 pages.
    const Case cases[] = {
        {45, 0, 20, false, "1 / 3", "Показано 20 из 45", false, true},
        {45, 2, 5, false, "3 / 3", "Показано 5 из 45", true, false},
        {45, 9, 5, false, "3 / 3", "Показано 5 из 45", true, false},
        {0, 0, 0, false, "1 / 1", "Показано 0 из 0", false, false},
        {20, 0, 20, true, "1 / 1", "Показано 20 из 20 · догружаю…", false, false},
        {21, 1, 1, false, "2 / 2", "Показано 1 из 21", true, false},
    };
    for (const auto& c : cases) {
        PagerView p = journalPager(Lang::Ru, c.total, c.page, c.rows, c.loading);
        EXPECT_EQ(p.pageText, c.pageText);
        EXPECT_EQ(p.footer, c.footer);
        EXPECT_EQ(p.canGoBack, c.back) << c.pageText;
        EXPECT_EQ(p.canGoForward, c.forward) << c.pageText;
    }
    EXPECT_EQ(journalPager(Lang::En, 45, 0, 20, false).footer, "Showing 20 of 45");
    // Counts read like money's integer part.
    PagerView big = journalPager(Lang::Ru, 120000, 1233, 20, false);
    EXPECT_EQ(big.footer, "Показано 20 из 120 000");
    EXPECT_EQ(big.pageText, "1 234 / 6 000");
    // A bounded count that ran past its ceiling speaks before the exact one arrives.
    EXPECT_EQ(journalPagerCounting(Lang::Ru, 0, 20).footer, "Показано 20 · догружаю…");
    EXPECT_EQ(journalPagerCounting(Lang::Ru, 0, 20, kJournalQuickCount).footer,
              "Показано 20 · больше 10 000 · догружаю…");
    EXPECT_EQ(journalPagerCounting(Lang::En, 2, 20, kJournalQuickCount).footer,
              "Showing 20 · more than 10 000 · loading…");
    // The subtitle joins the book name, the grouped and pluralised count, and the period text with
    // middle dots.
    EXPECT_EQ(journalSubtitle(Lang::Ru, "Личная", 120000, operationsFilterDefaultState(), now),
              "Личная · 120 000 операций · всё время");
}

// The search text is trimmed before it is quoted, with guillemets in Russian and curly quotes in
// English. With the flag set, a blank search falls back to the generic no-match text. With the
// flag clear, the empty-book prompt is shown.
TEST_F(JournalViewTest, EmptyTextNamesTheSearch) {
    EXPECT_EQ(journalEmptyText(Lang::Ru, true, "  кофе "), "Ничего не нашлось по «кофе»");
    EXPECT_EQ(journalEmptyText(Lang::En, true, "coffee"), "Nothing found for “coffee”");
    EXPECT_EQ(journalEmptyText(Lang::Ru, true, " "), "По выбранным фильтрам ничего не найдено.");
    EXPECT_EQ(journalEmptyText(Lang::Ru, false, ""),
              "Пока пусто. Нажмите «+ Операция», чтобы начать.");
}

// Russian picks the plural form from the last digits: 1 takes the singular, 3 the few form, and 45
// the many form. 11 takes the many form because 11 to 14 never take the singular or few form.
TEST_F(JournalViewTest, SubtitlePluralsAndPeriodTexts) {
    PeriodState all = operationsFilterDefaultState();
    EXPECT_EQ(journalSubtitle(Lang::Ru, "Личная", 1, all, now), "Личная · 1 операция · всё время");
    EXPECT_EQ(journalSubtitle(Lang::Ru, "Личная", 3, all, now), "Личная · 3 операции · всё время");
    EXPECT_EQ(journalSubtitle(Lang::Ru, "Личная", 45, all, now),
              "Личная · 45 операций · всё время");
    EXPECT_EQ(journalSubtitle(Lang::Ru, "Личная", 11, all, now),
              "Личная · 11 операций · всё время");
    // A custom range inside now's year omits the year. Equal ends collapse to a single day. A to
    // date before the from date gives the generic custom-period text. A range reaching outside
    // now's year names the year at both ends.
    PeriodState custom{"custom", "2025-03-03", "2025-03-09", {}};
    EXPECT_EQ(journalPeriodText(Lang::Ru, custom, now), "3 марта – 9 марта");
    custom.customTo = "2025-03-03";
    EXPECT_EQ(journalPeriodText(Lang::Ru, custom, now), "3 марта");
    custom.customTo = "2025-03-01";
    EXPECT_EQ(journalPeriodText(Lang::Ru, custom, now), "произвольный период");
    EXPECT_EQ(journalPeriodText(Lang::Ru, {"30d", "", "", {}}, now), "последние 30 дней");
    PeriodState twoYears{"custom", "2024-01-01", "2025-12-31", {}};
    EXPECT_EQ(journalPeriodText(Lang::Ru, twoYears, now), "1 января 2024 – 31 декабря 2025");
    EXPECT_EQ(journalSubtitle(Lang::En, "Home", 2, all, now), "Home · 2 operations · all time");
}

// The filter is built with the period left at its default, so a custom date alone keeps it
// inactive. An account filter counts, except on an account page (second argument true), where the
// search still counts.
TEST_F(JournalViewTest, ActiveFilterIgnoresCustomDatesAloneAndTheAccountOfAnAccountPage) {
    OperationsFilter f;
    EXPECT_FALSE(isFilterActive(f, false));
    f.period.customFrom = "2025-03-01";
    EXPECT_FALSE(isFilterActive(f, false));
    f.accountIds = {"a"};
    EXPECT_TRUE(isFilterActive(f, false));
    EXPECT_FALSE(isFilterActive(f, true));
    f.search = "кофе";
    EXPECT_TRUE(isFilterActive(f, true));
}

// The screen sends its field without the spaces around it; the core then matches
// exactly what it was sent.
TEST_F(JournalViewTest, TheSearchFieldIsSentTrimmed) {
    // journalReadFilter needs a real book id, so a throwaway test database supplies one. A search
    // of only spaces and a tab becomes no search at all, not an empty string.
    db::test::TestDb t;
    JournalRequest r;
    r.bookId = t.addBook("Личная");
    r.nowMs = now;
    r.filter.search = "  мёд ";
    EXPECT_EQ(journalReadFilter(t.db, r).search, std::optional<std::string>("мёд"));
    r.filter.search = " \t ";
    EXPECT_FALSE(journalReadFilter(t.db, r).search);
}

// Today and yesterday are named relative to now. Other days get the day, the genitive month and a
// short weekday, and the year is added only outside now's year.
TEST_F(JournalViewTest, DayLabelsAndPerCurrencyTotals) {
    EXPECT_EQ(journalDayLabel(Lang::Ru, {2025, 3, 16}, now), "Сегодня");
    EXPECT_EQ(journalDayLabel(Lang::Ru, {2025, 3, 15}, now), "Вчера");
    EXPECT_EQ(journalDayLabel(Lang::Ru, {2025, 3, 3}, now), "3 марта, пн");
    EXPECT_EQ(journalDayLabel(Lang::Ru, {2024, 12, 31}, now), "31 декабря 2024, вт");

    ledger::Transaction rub;
    rub.currency = "RUB";
    rub.amountMinor = -150'000;
    ledger::Transaction usd;
    usd.currency = "USD";
    usd.amountMinor = 2'000;
    ledger::Transaction rub2 = rub;
    rub2.amountMinor = 150'000;
    // Totals are in minor units, so -150 000 reads −1 500,00. There is one total per currency in
    // first-seen order, joined by a middle dot, each carrying an explicit sign and a typographic
    // minus. Opposite amounts in one currency net to zero, which is written with a plus.
    EXPECT_EQ(journalDayTotal({&rub, &usd}), "−1 500,00 ₽ · +20,00 $");
    EXPECT_EQ(journalDayTotal({&rub, &rub2}), "+0,00 ₽");
}

// With a date sort, each new local day opens a header line before its rows. Three rows over two
// days give five lines: header, row, row, header, row. Any other sort key returns the rows alone.
TEST_F(JournalViewTest, DayHeadersOnlyWhileSortedByDate) {
    std::vector<ledger::Transaction> rows(3);
    rows[0].occurredAt = localAt(2025, 3, 16, 10);
    rows[1].occurredAt = localAt(2025, 3, 16, 9);
    rows[2].occurredAt = localAt(2025, 3, 14, 9);
    for (auto& r : rows) {
        r.currency = "RUB";
        r.amountMinor = -100;
    }
    auto lines = journalLines(Lang::Ru, rows, {C::Date, ledger::SortOrder::Desc}, now);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_TRUE(lines[0].header);
    EXPECT_EQ(lines[0].dayLabel, "Сегодня");
    // The header's total covers both rows of that day: 2 × −100 minor units is −2,00 ₽.
    EXPECT_EQ(lines[0].dayTotal, "−2,00 ₽");
    // Index 3 is the second header, for 14 March, which is neither today nor yesterday, so it gets
    // a day, month and weekday label.
    EXPECT_EQ(lines[3].dayLabel, "14 марта, пт");
    EXPECT_EQ(journalLines(Lang::Ru, rows, {C::Amount, ledger::SortOrder::Desc}, now).size(), 3u);
}

TEST_F(JournalViewTest, RowCells) {
    JournalLookups l;
    l.accountNames = {{"a", "Карта"}};
    l.accountCurrencies = {{"a", "USD"}};
    l.categoryNames = {{"c", "Кафе"}};
    l.counterpartyNames = {{"p", "КОФЕЙНЯ"}};
    ledger::Transaction r;
    r.accountId = "a";
    r.kind = "expense";
    r.amountMinor = -35'000;
    r.currency = "USD";
    r.occurredAt = localAt(2025, 3, 3, 8, 5);
    r.description = " латте ";
    r.counterpartyId = "p";
    const auto personal = defaultColumns(JournalBookKind::Personal, false);

    // A date in now's year shows the short month and the time. With no category, the title falls
    // back to the trimmed description. The amount uses the account's currency from the lookups.
    JournalCells c = journalCells(Lang::Ru, r, l, personal, now);
    EXPECT_EQ(c.date, "3 мар, 08:05");
    EXPECT_EQ(c.title, "латте");  // no category: the description
    EXPECT_EQ(c.note, "");        // the counterparty has its own column
    EXPECT_EQ(c.amount, "−350,00 $");
    EXPECT_FALSE(c.income);

    r.categoryId = "c";
    // With a category set, the title becomes the category name. Because these columns lack
    // Counterparty, the note joins the description and the counterparty's name.
    c = journalCells(Lang::Ru, r, l, {C::Date, C::Description, C::Amount}, now);
    EXPECT_EQ(c.title, "Кафе");
    EXPECT_EQ(c.note, "латте · КОФЕЙНЯ");

    // A date from another year shows the year instead of the time. An account missing from the
    // lookups shows a dash in its cell.
    r.occurredAt = localAt(2024, 3, 3, 8, 5);
    r.accountId = "gone";
    c = journalCells(Lang::Ru, r, l, personal, now);
    EXPECT_EQ(c.date, "3 мар 2024");
    EXPECT_EQ(c.account, "—");
    EXPECT_EQ(c.amount, "−350,00 ₽");  // unknown account: the book's currency

    // A transfer leg's title names the account. A positive amount reads as arriving on the account
    // and marks the row as income. A negative leg reads as leaving the account, and an unknown
    // account shows a question mark.
    ledger::Transaction leg;
    leg.accountId = "a";
    leg.kind = "transfer";
    leg.amountMinor = 500;
    leg.occurredAt = now;
    c = journalCells(Lang::Ru, leg, l, personal, now);
    EXPECT_EQ(c.title, "Перевод на счёт «Карта»");
    EXPECT_TRUE(c.income);
    leg.amountMinor = -500;
    leg.accountId = "x";
    EXPECT_EQ(journalCells(Lang::Ru, leg, l, personal, now).title, "Перевод со счёта «?»");
}

// ---- the read, on a small book

struct JournalReadTest : JournalViewTest {
    // Each test gets its own database. bookId is initialised from it, so t must be declared above
    // bookId.
    db::test::TestDb t;
    std::string bookId = t.addBook("Книга");
    std::string accountId;

    // Seeds currencies with a fixed write context, then creates the single RUB card account that
    // add posts to.
    void SetUp() override {
        ledger::ensureSeedCurrencies(t.db, db::WriteContext{"d", std::nullopt, 0, "h"});
        accountId = ledger::createAccount(t.db, ctx(), {bookId, "Карта", "card", "RUB"}).id;
    }

    db::WriteContext ctx() { return t.nextCtx(); }

    // Posts an expense of 100 minor units at the given instant to the fixture's account.
    void add(std::int64_t at) {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = accountId;
        in.kind = "expense";
        in.amountMinor = 100;
        in.occurredAt = at;
        ledger::createTransaction(t.db, ctx(), in);
    }
};

// 44 expenses, one hour apart from 1 February, plus one at 09:00 tomorrow. A business book leaves
// the future row out of both the rows and the total. A personal book keeps it and puts it first in
// the default order.
TEST_F(JournalReadTest, ABusinessBookNeitherListsNorCountsTomorrow) {
    for (int i = 0; i < 44; ++i) {
        add(localAt(2025, 2, 1) + i * 3'600'000);
    }
    add(localAt(2025, 3, 17, 9));  // tomorrow
    JournalRequest r;
    r.bookId = bookId;
    r.nowMs = now;
    r.bookKind = JournalBookKind::Business;
    JournalPage business = readJournalPage(t.db, r);
    EXPECT_EQ(business.total, 44);
    EXPECT_LT(business.rows.front().occurredAt, localAt(2025, 3, 17));

    r.bookKind = JournalBookKind::Personal;
    JournalPage personal = readJournalPage(t.db, r);
    EXPECT_EQ(personal.total, 45);
    EXPECT_EQ(personal.rows.front().occurredAt, localAt(2025, 3, 17, 9));
    EXPECT_EQ(journalPager(Lang::Ru, personal.total, 0, personal.rows.size(), false).footer,
              "Показано 20 из 45");

    // The third page holds the last five.
    r.after = personal.next;
    // Pages hold 20 rows, so 45 rows split 20, 20, 5. Each request carries the previous page's
    // next cursor in after.
    JournalPage second = readJournalPage(t.db, r);
    r.after = second.next;
    EXPECT_EQ(readJournalPage(t.db, r).rows.size(), 5u);
}

// A drill-down hands several accounts and kinds: every page of the merged read, in each
// order, is the book's own order with the other account's rows left out, and the count
// is theirs.
TEST_F(JournalReadTest, SeveralAccountsAndKindsReadAsOneSetInEveryOrder) {
    const std::string second =
        ledger::createAccount(t.db, ctx(), {bookId, "ёлка", "cash", "RUB"}).id;
    const std::string other =
        ledger::createAccount(t.db, ctx(), {bookId, "Банк", "bank", "RUB"}).id;
    const std::vector<std::string> accounts{accountId, second, other};
    std::vector<std::string> counterparties;
    for (const char* name : {"Ёжик", "Елена", "арбуз"}) {
        ledger::NewCounterparty cp;
        cp.bookId = bookId;
        cp.name = name;
        counterparties.push_back(ledger::createCounterparty(t.db, ctx(), cp).id);
    }
    // 57 rows cycle over three accounts, with every fourth row an income, amounts repeating every
    // 7 rows and times repeating every 11 hours. Sort keys therefore collide, and paging has to
    // break ties the same way on every page. Names mixing ё, е and letter case exercise text
    // ordering.
    for (int i = 0; i < 57; ++i) {
        ledger::NewTransaction in;
        in.bookId = bookId;
        in.accountId = accounts[i % 3];
        in.kind = i % 4 == 0 ? "income" : "expense";
        in.amountMinor = 100 * (1 + i % 7);                          // many equal amounts
        in.occurredAt = localAt(2025, 3, 1) + (i % 11) * 3'600'000;  // equal instants too
        if (i % 5 != 0) {
            in.counterpartyId = counterparties[i % 3];
        }
        if (i % 3 == 1) {
            in.description = i % 2 ? "Ёлочные игрушки" : "елка";
        }
        ledger::createTransaction(t.db, ctx(), in);
    }
    // Follows next cursors until none is left. The guard stops after ten pages so that a cursor
    // which never runs out fails the test instead of looping.
    auto walk = [&](JournalRequest r) {
        std::vector<std::string> ids;
        for (int guard = 0; guard < 10; ++guard) {
            JournalPage page = readJournalPage(t.db, r);
            for (const auto& row : page.rows) {
                ids.push_back(row.id);
            }
            if (!page.next) {
                break;
            }
            r.after = page.next;
        }
        return ids;
    };
    for (C key : {C::Date, C::Amount, C::Description, C::Name, C::Counterparty, C::Account}) {
        for (auto dir : {ledger::SortOrder::Desc, ledger::SortOrder::Asc}) {
            JournalRequest all;
            all.bookId = bookId;
            all.nowMs = now;
            all.sort = {key, dir};
            std::vector<std::string> expected;
            for (const auto& id : walk(all)) {
                const auto tx = ledger::getTransaction(t.db, id);
                // The expected ids are the unfiltered walk with the third account and all
                // non-expense rows removed, keeping the book's own order.
                if (tx->accountId != other && tx->kind == "expense") {
                    expected.push_back(id);
                }
            }
            JournalRequest chosen = all;
            // accountId is listed twice so the test checks that a duplicate id neither repeats
            // rows nor changes the count.
            chosen.filter.accountIds = {accountId, second, accountId};
            chosen.filter.kinds = {"expense"};
            const std::string label = std::string(ledger::operationColumnId(key)) +
                                      (dir == ledger::SortOrder::Desc ? " desc" : " asc");
            EXPECT_EQ(walk(chosen), expected) << label;
            EXPECT_EQ(countJournal(t.db, chosen), static_cast<std::int64_t>(expected.size()))
                << label;
        }
    }
    // The chip shows the first name plus the number of the others.
    EXPECT_EQ(journalChipText(Lang::Ru, {"Карта", "ёлка", "Банк"}), "Карта +2");
    EXPECT_EQ(journalChipText(Lang::Ru, {"Карта"}), "Карта");
}

// The actor's name stands under the date only in a book shared by several members.
TEST_F(JournalReadTest, ActorNamesOnlyForABookOfSeveralMembers) {
    // A book with one member returns no names, so no actor appears under the date.
    ledger::addMembership(t.db, ctx(), bookId, "m-1", "owner", std::nullopt, {"Аня", {}});
    EXPECT_TRUE(journalActorNames(t.db, bookId).empty());
    ledger::addMembership(t.db, ctx(), bookId, "m-2", "editor", std::nullopt, {"  Борис ", {}});
    ledger::addMembership(t.db, ctx(), bookId, "m-3", "viewer", std::nullopt, {});
    const auto names = journalActorNames(t.db, bookId);
    // Names are trimmed, and a member with no display name is left out of the map.
    EXPECT_EQ(names, (std::map<std::string, std::string>{{"m-1", "Аня"}, {"m-2", "Борис"}}));

    JournalLookups l;
    l.actorNames = names;
    ledger::Transaction row;
    row.accountId = accountId;
    row.kind = "expense";
    row.amountMinor = -100;
    row.occurredAt = now;
    row.actorMemberId = "m-2";
    // The actor cell is looked up by the row's actorMemberId in the lookups' actorNames.
    EXPECT_EQ(journalCells(Lang::Ru, row, l, {C::Date, C::Amount}, now).actor, "Борис");
    row.actorMemberId = "m-3";  // no name: nothing under the date
    EXPECT_EQ(journalCells(Lang::Ru, row, l, {C::Date, C::Amount}, now).actor, "");
}

}  // namespace
}  // namespace zorvik::insights
