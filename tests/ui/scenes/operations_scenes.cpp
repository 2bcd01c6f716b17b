// The operations journal: the list with day groups, a drill-down filter, a long custom
// period that wraps the filter chips, the column pop-over, the calendar view, the narrow layout,
// the table on an account page and the business book's journal.
#include <QDate>
#include <QDateTime>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

#include "screenshot_scenes.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/operations/column_picker.h"
#include "ui/screens/operations/operations_screen.h"

namespace {

// Unlike the calendar file's helper, this one also waits for the counting to finish, so totals are
// in place before each shot.
zorvik::ui::OperationsScreen* journal(zorvik::test::SceneContext& ctx) {
    auto* screen =
        static_cast<zorvik::ui::OperationsScreen*>(ctx.currentShell().screenWidget("diary"));
    zorvik::test::waitFor([&] { return !screen->loading() && !screen->counting(); });
    return screen;
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(operations) {
    ctx.shell.navigate("diary");
    journal(ctx);
    ctx.shot("operations");

    // The filtered shot is skipped when the sample has no "Продукты" category.
    if (auto it = ctx.sample.personalCategories.find("Продукты");
        it != ctx.sample.personalCategories.end()) {
        ctx.shell.navigate("diary",
                           {{"categoryIds", QStringList{QString::fromStdString(it->second)}}});
        journal(ctx);
        ctx.shot("operations-filtered");
        // Navigating with an empty list clears the category filter before the next scene.
        ctx.shell.navigate("diary", {{"categoryIds", QStringList{}}});
        journal(ctx);
    }

    // A drill-down of two categories: one chip stands for both.
    {
        const auto& cats = ctx.sample.personalCategories;
        auto a = cats.find("Продукты");
        auto b = cats.find("Кафе и рестораны");
        if (a != cats.end() && b != cats.end()) {
            ctx.shell.navigate("diary",
                               {{"categoryIds", QStringList{QString::fromStdString(a->second),
                                                            QString::fromStdString(b->second)}}});
            journal(ctx);
            ctx.shot("operations-several");
            ctx.shell.navigate("diary", {{"categoryIds", QStringList{}}});
            journal(ctx);
        }
    }

    // A whole year as a custom period at the window's 1,200 px: the chips take two rows.
    {
        // Both bounds are built in local time at midnight, from January 1 of this year to January
        // 1 of the next.
        const int year = QDate::currentDate().year();
        ctx.shell.navigate(
            "diary", {{"from", QDateTime(QDate(year, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()},
                      {"to", QDateTime(QDate(year + 1, 1, 1), QTime(0, 0)).toMSecsSinceEpoch()}});
        journal(ctx);
        ctx.shot("operations-long-period");
        // journal is called again so the reset button is searched only after the screen settles.
        if (auto* reset = journal(ctx)->findChild<QPushButton*>("operationsReset")) {
            reset->click();
        }
        journal(ctx);
    }

    auto* screen = journal(ctx);
    // The columns button can be null, in which case the pop-over shot is skipped.
    if (auto* button = screen->columnsButton()) {
        button->click();
        QTest::qWait(50);
        ctx.shot("operations-columns");
        if (auto* picker = screen->columnPicker()) {
            // The picker is dismissed so it does not stay open over the later shots.
            picker->dismiss();
        }
    }

    // The narrow window: the list alone with the description and amount.
    {
        // The current size is saved so the window can be restored after the 860-pixel shot.
        const QSize wide = ctx.home.window().size();
        ctx.home.window().resize(860, wide.height());
        QTest::qWait(100);
        journal(ctx);
        ctx.shot("operations-narrow");
        ctx.home.window().resize(wide);
        QTest::qWait(100);
        journal(ctx);
    }

    if (auto it = ctx.sample.personalAccounts.find("Карта");
        it != ctx.sample.personalAccounts.end()) {
        ctx.shell.navigate("account", {{"id", QString::fromStdString(it->second)}});
        auto* page = static_cast<zorvik::ui::AccountScreen*>(ctx.shell.screenWidget("account"));
        // The wait needs the account page's journal to have a model and to be done both loading
        // and counting.
        zorvik::test::waitFor([&] {
            return page->journal()->model() && !page->journal()->loading() &&
                   !page->journal()->counting();
        });
        QTest::qWait(100);
        ctx.shot("operations-account");
        if (auto* scroll = page->findChild<QScrollArea*>("screenScroll")) {
            // Scrolling to the bottom brings the operations table into view for the second shot.
            scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        }
        ctx.shot("operations-account-table");
        // The scene returns to the journal, where the calendar scene continues.
        ctx.shell.navigate("diary");
    }

    screen = journal(ctx);
    if (auto* calendar = screen->findChild<QPushButton*>("operationsCalendarView")) {
        calendar->click();
        journal(ctx);
        // The calendar's own read.
        QTest::qWait(500);
        ctx.shot("operations-calendar");
        if (auto* list = screen->findChild<QPushButton*>("operationsListView")) {
            list->click();
        }
    }

    ctx.shell.switchBook(ctx.sample.businessId);
    // After the book switch, the scene waits for the boot to be Ready and for the current shell's
    // data to belong to the business book.
    zorvik::test::waitFor([&] {
        return ctx.home.root().status() == zorvik::appcore::BootStatus::Ready &&
               ctx.currentShell().data()->book.id == ctx.sample.businessId;
    });
    ctx.currentShell().navigate("diary");
    journal(ctx);
    ctx.shot("operations-business");
}
