// The operations journal: the list with day groups, a drill-down filter, the calendar
// view, and the business book's journal.
#include <QPushButton>

#include "screenshot_scenes.h"
#include "ui/screens/operations/operations_screen.h"

namespace {

zorvik::ui::OperationsScreen* journal(zorvik::test::SceneContext& ctx) {
    auto* screen =
        static_cast<zorvik::ui::OperationsScreen*>(ctx.currentShell().screenWidget("diary"));
    zorvik::test::waitFor([&] { return !screen->loading(); });
    return screen;
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(operations) {
    ctx.shell.navigate("diary");
    journal(ctx);
    ctx.shot("operations");

    if (auto it = ctx.sample.personalCategories.find("Продукты");
        it != ctx.sample.personalCategories.end()) {
        ctx.shell.navigate("diary",
                           {{"categoryIds", QStringList{QString::fromStdString(it->second)}}});
        journal(ctx);
        ctx.shot("operations-filtered");
        ctx.shell.navigate("diary", {{"categoryIds", QStringList{}}});
        journal(ctx);
    }

    auto* screen = journal(ctx);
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
    zorvik::test::waitFor([&] {
        return ctx.home.root().status() == zorvik::appcore::BootStatus::Ready &&
               ctx.currentShell().data()->book.id == ctx.sample.businessId;
    });
    ctx.currentShell().navigate("diary");
    journal(ctx);
    ctx.shot("operations-business");
}
