// The journal's calendar view in each of its layouts: today, a week's strip of days, the
// 30-day grid, the month, the year's mini-months and a matrix of two years.
#include <QDateTime>
#include <QPushButton>

#include "insights/local_calendar.h"
#include "screenshot_scenes.h"
#include "ui/kit/period_selector.h"
#include "ui/screens/operations/journal_calendar.h"
#include "ui/screens/operations/operations_screen.h"

namespace {

using zorvik::insights::PeriodState;

// Waits until the operations screen has finished loading, then returns it.
zorvik::ui::OperationsScreen* journal(zorvik::test::SceneContext& ctx) {
    auto* screen =
        static_cast<zorvik::ui::OperationsScreen*>(ctx.currentShell().screenWidget("diary"));
    zorvik::test::waitFor([&] { return !screen->loading(); });
    return screen;
}

// Does nothing, and takes no shot, when the period selector is not found. stateChanged is emitted
// by hand after setState, so the screen reacts as it would to a user's choice. The calendar read
// is awaited, then a short pause lets it paint.
void showPeriod(zorvik::test::SceneContext& ctx, zorvik::ui::OperationsScreen* screen,
                const PeriodState& state, const char* shot) {
    auto* selector = screen->findChild<zorvik::ui::PeriodSelector*>("operationsPeriod");
    if (selector == nullptr) {
        return;
    }
    selector->setState(state);
    Q_EMIT selector->stateChanged();
    zorvik::test::waitFor([&] { return !screen->calendar()->loading(); });
    QTest::qWait(50);
    ctx.shot(shot);
}

void calendarScenes(zorvik::test::SceneContext& ctx) {
    ctx.shell.navigate("diary");
    auto* screen = journal(ctx);
    auto* toggle = screen->findChild<QPushButton*>("operationsCalendarView");
    // Without the calendar toggle none of the calendar shots are taken.
    if (toggle == nullptr) {
        return;
    }
    toggle->click();
    zorvik::test::waitFor([&] { return !screen->calendar()->loading(); });

    showPeriod(ctx, screen, {"today", "", "", {}}, "operations-calendar-today");
    showPeriod(ctx, screen, {"week", "", "", {}}, "operations-calendar-week");
    showPeriod(ctx, screen, {"30d", "", "", {}}, "operations-calendar-30d");
    showPeriod(ctx, screen, {"this-month", "", "", {}}, "operations-calendar-month");
    showPeriod(ctx, screen, {"year", "", "", {}}, "operations-calendar-year");
    // The custom period runs from January 1 of the previous local year to December 31 of the
    // current one. For a year Y, that is (Y-1)-01-01 to Y-12-31.
    const int year = zorvik::insights::localDateOf(QDateTime::currentMSecsSinceEpoch()).year;
    showPeriod(ctx, screen,
               {"custom", std::to_string(year - 1) + "-01-01", std::to_string(year) + "-12-31", {}},
               "operations-calendar-years");

    showPeriod(ctx, screen, {"all", "", "", {}}, "operations-calendar-all");
    // The journal is switched back to the list so that later scenes start from the list view.
    if (auto* list = screen->findChild<QPushButton*>("operationsListView")) {
        list->click();
    }
}

// The scenes register themselves during static initialization. The flag is never read, which is
// why it is marked maybe_unused.
[[maybe_unused]] const bool registered =
    zorvik::test::registerScenes("operations-calendar", &calendarScenes);

}  // namespace
