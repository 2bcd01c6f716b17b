// The summary of the personal book with a year of operations: the whole page, the
// cash flow by days, and the donut's custom period popover.
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "screenshot_scenes.h"
#include "ui/kit/charts/count_up.h"
#include "ui/kit/charts/donut_chart.h"
#include "ui/kit/charts/flow_chart.h"
#include "ui/kit/period_selector.h"
#include "ui/screens/summary/summary_screen.h"

namespace {

zorvik::ui::SummaryScreen* openSummary(zorvik::test::SceneContext& ctx) {
    // Pictures show the figures where they land, not midway through counting up.
    zorvik::ui::charts::setReducedMotion(true);
    ctx.shell.navigate("summary");
    auto* screen = static_cast<zorvik::ui::SummaryScreen*>(ctx.shell.screenWidget("summary"));
    zorvik::test::waitFor([&] { return screen->summary() != nullptr && !screen->loading(); });
    return screen;
}

// Scrolls the page so that the card holding `target` starts near the top.
void scrollTo(zorvik::ui::SummaryScreen* screen, QWidget* target) {
    auto* scroll = screen->findChild<QScrollArea*>("screenScroll");
    if (scroll == nullptr || target == nullptr) {
        return;
    }
    QWidget* card = target;
    while (card->parentWidget() != nullptr && card->objectName() != "card") {
        card = card->parentWidget();
    }
    scroll->verticalScrollBar()->setValue(card->mapTo(scroll->widget(), QPoint(0, 0)).y() - 24);
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(summary) {
    auto* screen = openSummary(ctx);
    ctx.shot("summary");
    QWidget* budgets = screen->findChild<QWidget*>("summaryBudgetRow");
    scrollTo(screen, budgets ? budgets : screen->findChild<QWidget*>("summaryCreateBudget"));
    ctx.shot("summary-lower");

    screen->scrollToTop();
    screen->flowModeButton(zorvik::insights::FlowMode::Month)->click();
    zorvik::test::waitFor([&] { return !screen->loading(); });
    scrollTo(screen, screen->flowChart());
    ctx.shot("summary-flow-month");

    scrollTo(screen, screen->donut());
    screen->periodSelector()->openCustom();
    ctx.shot("summary-period-popover");
    screen->periodSelector()->popover()->close();
    zorvik::ui::charts::setReducedMotion(std::nullopt);
}
