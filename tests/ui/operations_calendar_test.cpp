// The journal's calendar view on a small book: the toggle shows it, a period chooses its
// layout, the skeleton stands while the read runs, and a newer request wins.
#include <gtest/gtest.h>

#include <QPushButton>

#include "insights/local_calendar.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "ledger/transaction.h"
#include "ui/kit/period_selector.h"
#include "ui/screens/operations/journal_calendar.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

struct Calendar : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.name = "Дом";
        // The book gets four expenses from its first account, three on today's local date and one
        // on the day before, all placed from localMidnight so they stay on their local day.
        bookId = home.seedBook(book);
        {
            auto store = home.openStore();
            const auto& db = store->db();
            ledger::setCurrentBookId(db, bookId);
            const std::string accountId = ledger::listAccounts(db, bookId).front().id;
            const insights::LocalDate today = insights::localDateOf(store->now());
            // Three expenses today at 00:30, 09:00 and 10:00, one yesterday.
            for (int i = 0; i < 4; ++i) {
                ledger::NewTransaction in;
                in.bookId = bookId;
                in.accountId = accountId;
                in.kind = "expense";
                // The amounts in minor units are 100055, 200055, 300055 and 400055. Today's three
                // add up to 600165, which the view shows as "−6 001 ₽", and the largest of them,
                // 300055, appears as "−3 000".
                in.amountMinor = (i + 1) * 100'000 + 55;
                const insights::LocalDate day = i == 3 ? insights::addDays(today, -1) : today;
                // Minutes after midnight: i=0 gives 30 (00:30), i=1 gives 540+60=600 (10:00), i=2
                // gives 540+120=660 (11:00), and i=3 gives 720 on the previous day.
                in.occurredAt =
                    insights::localMidnight(day) + (i == 0 ? 30 : 540 + i * 60) * 60'000;
                ledger::createTransaction(db, store->ctx(), in);
            }
        }
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
        home.shell().navigate("diary");
        screen = static_cast<OperationsScreen*>(home.shell().screenWidget("diary"));
        ASSERT_NE(screen, nullptr);
        ASSERT_TRUE(test::waitFor([&] { return !screen->loading(); }));
    }

    // Sets the selector's state and emits stateChanged itself, so the screen takes the new period
    // as if a person had chosen it.
    void choose(const insights::PeriodState& state) {
        auto* selector = screen->findChild<PeriodSelector*>("operationsPeriod");
        ASSERT_NE(selector, nullptr);
        selector->setState(state);
        Q_EMIT selector->stateChanged();
    }

    bool settled() {
        // Settled means the calendar's own read has finished, whatever the journal table is doing.
        return test::waitFor([&] { return !screen->calendar()->loading(); });
    }

    test::DesktopHome home;
    std::string bookId;
    OperationsScreen* screen = nullptr;
};

TEST_F(Calendar, TheToggleShowsTheLayoutOfThePeriod) {
    auto* toggle = screen->findChild<QPushButton*>("operationsCalendarView");
    ASSERT_NE(toggle, nullptr);
    QTest::mouseClick(toggle, Qt::LeftButton);
    // The skeleton stands until the read answers.
    EXPECT_TRUE(screen->calendar()->loading());
    ASSERT_TRUE(settled());
    EXPECT_TRUE(screen->calendar()->isVisible());

    choose({"today", "", "", {}});
    ASSERT_TRUE(settled());
    const auto& today = screen->calendar()->view();
    EXPECT_EQ(today.layout.kind, insights::CalendarLayoutKind::Today);
    EXPECT_EQ(today.dayRowsTitle, "Операции дня");
    ASSERT_EQ(today.days.size(), 1u);
    // Only today's three operations fall into the single day of the Today layout; yesterday's
    // fourth is left out.
    ASSERT_EQ(today.days[0].rows.size(), 3u);
    EXPECT_EQ(today.days[0].rows[0].amount, "−3 000");
    EXPECT_EQ(today.spentText, "−6 001 ₽");

    // The cells take the keyboard: the focused one's figures are its description.
    screen->calendar()->setFocus();
    // The repaint lays out the cells before the arrow key moves between them. After one press the
    // focused cell's description carries today's 6 001 ₽.
    screen->calendar()->repaint();
    QTest::keyClick(screen->calendar(), Qt::Key_Right);
    EXPECT_TRUE(screen->calendar()->accessibleDescription().contains("6 001 ₽"));

    // Two requests at once: the later one is what shows.
    choose({"custom", "2025-03-03", "2025-03-09", {}});
    choose({"custom", "2025-03-01", "2025-04-30", {}});
    // The first custom week is replaced before it settles. The view must show the later March to
    // April range as two mini months, and an answer that arrives late for the first request must
    // not take its place.
    ASSERT_TRUE(settled());
    EXPECT_EQ(screen->calendar()->view().layout.kind, insights::CalendarLayoutKind::MiniMonths);
    EXPECT_EQ(screen->calendar()->view().months.size(), 2u);
}

}  // namespace
}  // namespace zorvik::ui
