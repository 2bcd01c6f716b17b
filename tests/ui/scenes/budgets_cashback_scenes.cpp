// The budgets and cashback screens with their drawers: the sample book's budgets and
// rules, plus a counterparty budget and a shop's rule so that every section is filled;
// the cashback introduction once the rules are gone.
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>

#include "ledger/budget.h"
#include "ledger/cashback.h"
#include "screenshot_scenes.h"
#include "ui/drawers/budget/budget_drawer.h"
#include "ui/drawers/cashback/cashback_drawer.h"
#include "ui/screens/budgets/budgets_screen.h"
#include "ui/screens/cashback/cashback_screen.h"
#include "ui/shell/drawer_host.h"

namespace {

using namespace zorvik;

// Opens a drawer of the given kind and casts the host's current drawer to T. It waits for loading
// only when the cast succeeds, and returns null when no drawer of that type is open.
template <typename T>
T* openDrawer(test::SceneContext& ctx, const std::string& kind, const ui::DrawerArgs& args = {}) {
    ctx.shell.openDrawer(kind, args);
    auto* drawer = qobject_cast<T*>(ctx.shell.drawerHost()->drawer());
    if (drawer != nullptr) {
        test::waitFor([&] { return drawer->loaded(); });
    }
    return drawer;
}

// Picks the item whose visible text matches. When no item matches, the box is left as it was.
void choose(QComboBox* box, const QString& item) {
    if (const int at = box->findText(item); at >= 0) {
        box->setCurrentIndex(at);
    }
}

}  // namespace

ZORVIK_SCREENSHOT_SCENES(budgets_cashback) {
    const auto& sample = ctx.sample;
    const std::string& shopBudget = sample.shopBudgetId;
    // This holds the id of the rule created below, which is later opened in the cashback drawer.
    std::string shopRule;
    {
        auto store = ctx.home.openStore();
        ledger::NewCashbackRule rule;
        rule.bookId = sample.personalId;
        rule.accountId = sample.personalAccounts.at("Кредитка");
        rule.target = ledger::CashbackTarget::forCounterparty(
            sample.personalCounterparties.at("Яндекс Такси"));
        rule.pct = 7.5;
        rule.periodKind = ledger::CashbackPeriodKind::Until;
        // Treating now() as epoch milliseconds, the integer division floors it to a multiple of a
        // day and then adds 40 days. For example, 1,000,000,000,000 becomes 999,993,600,000, plus
        // 3,456,000,000, giving 1,003,449,600,000.
        rule.periodUntil = store->now() / 86'400'000 * 86'400'000 + 40LL * 86'400'000;
        shopRule = ledger::createCashbackRule(store->db(), store->ctx(), rule).id;
        // The database is closed before the shell reads the screens.
        store->closeDb();
    }

    ctx.shell.navigate("budgets");
    auto* budgets = static_cast<ui::BudgetsScreen*>(ctx.shell.screenWidget("budgets"));
    test::waitFor([&] { return budgets->loaded(); });
    // A fixed pause lets the budget cards resize to their lists before the shot.
    QTest::qWait(100);  // the cards take their lists' heights
    ctx.shot("budgets");

    if (auto* drawer = openDrawer<ui::BudgetDrawer>(ctx, "new-budget")) {
        choose(drawer->targetField(), QString::fromUtf8("Здоровье"));
        drawer->amountField()->setText(QStringLiteral("5 000"));
        // Focus is put in the amount field so the picture shows it as active.
        drawer->amountField()->setFocus();
    }
    ctx.shot("drawer-new-budget");
    // Opening a second new-budget drawer replaces the first one. A zero amount followed by submit
    // gives the error state.
    if (auto* drawer = openDrawer<ui::BudgetDrawer>(ctx, "new-budget")) {
        drawer->amountField()->setText(QStringLiteral("0"));
        drawer->submit();
    }
    ctx.shot("drawer-new-budget-error");
    // The returned drawer is not needed, because openDrawer has already waited for it to load.
    openDrawer<ui::BudgetDrawer>(ctx, "budget", {{"id", QString::fromStdString(shopBudget)}});
    ctx.shot("drawer-budget");
    ctx.shell.closeDrawer();

    ctx.shell.navigate("cashback");
    auto* cashback = static_cast<ui::CashbackScreen*>(ctx.shell.screenWidget("cashback"));
    test::waitFor([&] { return cashback->loaded(); });
    ctx.shot("cashback");

    // The accountId argument opens the new rule on the credit card account.
    if (auto* drawer = openDrawer<ui::CashbackDrawer>(
            ctx, "new-cashback",
            {{"accountId", QString::fromStdString(sample.personalAccounts.at("Кредитка"))}})) {
        choose(drawer->targetField(), QString::fromUtf8("Аптека"));
        drawer->pctField()->setText(QStringLiteral("4"));
    }
    ctx.shot("drawer-new-cashback");
    // The if only makes the scene wait for the rule drawer to load, and the drawer itself is
    // unused.
    if (auto* drawer = openDrawer<ui::CashbackDrawer>(ctx, "cashback",
                                                      {{"id", QString::fromStdString(shopRule)}})) {
        (void)drawer;
    }
    ctx.shot("drawer-cashback");
    ctx.shell.closeDrawer();

    // With every rule gone the screen introduces itself.
    {
        auto store = ctx.home.openStore();
        // Every rule of the personal book is deleted, including the one made at the start, which
        // empties the cashback screen.
        for (const auto& rule : ledger::listCashbackRules(store->db(), sample.personalId)) {
            ledger::deleteCashbackRule(store->db(), store->ctx(), rule.id);
        }
        store->closeDb();
    }
    // The deletions bypassed the shell, so the screens are refreshed before the scene waits for
    // the empty state.
    ctx.shell.refreshAll();
    test::waitFor([&] { return cashback->loaded() && cashback->shown().empty; });
    ctx.shot("cashback-empty");
}
