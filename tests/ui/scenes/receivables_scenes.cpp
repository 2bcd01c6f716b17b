// Settlements of the business book: the screen with an expanded counterparty, the
// planned-payment drawer with a monthly series, and the scope question of a series plan.
#include <QComboBox>
#include <QLineEdit>

#include "ledger/planned_series.h"
#include "screenshot_scenes.h"
#include "ui/drawers/planned_payment/planned_payment_drawer.h"
#include "ui/screens/receivables/receivables_model.h"
#include "ui/screens/receivables/receivables_screen.h"
#include "ui/shell/drawer_host.h"

using namespace zorvik;

ZORVIK_SCREENSHOT_SCENES(receivables) {
    // A monthly retainer of one client, so that the screen shows a series plan too.
    std::string seriesPlan;
    {
        auto store = ctx.home.openStore();
        const auto now = store->db().now();
        ledger::NewPlannedSeries in;
        in.bookId = ctx.sample.businessId;
        in.base.kind = "income";
        // The amount is in minor units, so 4,500,000 minor units is 45,000 whole units.
        in.base.amountMinor = 4'500'000;
        in.base.accountId = ctx.sample.businessAccounts.begin()->second;
        in.base.counterpartyId = ctx.sample.businessCounterparties.at("ООО Вектор");
        in.base.description = "Абонентское обслуживание";
        // The first expected payment falls two days before now, and the series runs until 150 days
        // after now, both counted in milliseconds.
        in.base.expectedAt = now - 2 * 86'400'000;
        in.until = now + 150 * 86'400'000LL;
        // The second plan of the series is kept, which requires the series to produce at least two
        // plans.
        seriesPlan = ledger::createPlannedRecurrence(store->db(), store->ctx(), in).plans[1].id;
    }
    ctx.shell.switchBook(ctx.sample.businessId);
    test::waitFor([&] {
        return ctx.home.root().status() == appcore::BootStatus::Ready &&
               ctx.currentShell().data()->book.id == ctx.sample.businessId;
    });
    auto& shell = ctx.currentShell();
    shell.navigate("receivables");
    auto* screen = static_cast<ui::ReceivablesScreen*>(shell.screenWidget("receivables"));
    // The scene waits until the model has rows, then expands only the first counterparty that has
    // more than one child row.
    test::waitFor([&] { return screen->model()->rowCount() > 0; });
    for (int r = 0; r < screen->model()->rowCount(); ++r) {
        const QModelIndex row = screen->model()->index(r, 0);
        if (screen->model()->rowCount(row) > 1) {
            screen->table()->expand(row);
            break;
        }
    }
    ctx.shot("receivables");

    shell.openDrawer("new-planned-payment", {{"kind", "income"}});
    auto* drawer = qobject_cast<ui::PlannedPaymentDrawer*>(shell.drawerHost()->drawer());
    // The scene waits until the drawer reports it is ready before filling it.
    test::waitFor([&] { return drawer->isReady(); });
    drawer->amountField()->setText(QStringLiteral("85 000"));
    // Index 1 is the first item after the one at index 0.
    drawer->counterpartyField()->setCurrentIndex(1);
    drawer->nameField()->setText(ctx.tr("Оплата за март", "March invoice"));
    drawer->repeatField()->setCurrentIndex(1);
    ctx.shot("drawer-new-planned-payment");

    shell.openDrawer("planned-payment", {{"id", QString::fromStdString(seriesPlan)}});
    // openDrawer replaces the drawer, so the host's drawer is cast again before use.
    drawer = qobject_cast<ui::PlannedPaymentDrawer*>(shell.drawerHost()->drawer());
    test::waitFor([&] { return drawer->isReady(); });
    ctx.shot("drawer-planned-payment");
    drawer->submit();
    // Submitting a series plan is followed by a wait for the scope dialog, and the shot is taken
    // before it is answered.
    test::waitFor([&] { return drawer->scopeDialog() != nullptr; });
    ctx.shot("drawer-planned-payment-scope");
}
