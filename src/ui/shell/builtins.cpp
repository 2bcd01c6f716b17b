// The screens and drawers of this program. A new screen adds one entry here; the
// sidebar, the palette and the shortcuts find it through the registry.
#include "appcore/navigation.h"
#include "ui/drawers/account/account_drawer.h"
#include "ui/drawers/book/book_drawers.h"
#include "ui/drawers/category/category_drawer.h"
#include "ui/drawers/counterparty/counterparty_drawer.h"
#include "ui/drawers/budget/budget_drawer.h"
#include "ui/drawers/cashback/cashback_drawer.h"
#include "ui/drawers/transaction/transaction_drawer.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/screens/books/books_screen.h"
#include "ui/screens/categories/categories_screen.h"
#include "ui/screens/counterparties/counterparties_screen.h"
#include "ui/screens/budgets/budgets_screen.h"
#include "ui/screens/cashback/cashback_screen.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui/drawers/new_account/new_account_drawer.h"
#include "ui/drawers/planned_payment/planned_payment_drawer.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/receivables/receivables_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/summary/summary_screen.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

namespace {

template <typename T>
ScreenEntry screen(std::string_view id, std::string_view bookKind = "personal") {
    auto nav = appcore::screenEntry(id, bookKind);
    return {std::string(id), nav ? nav->labelKey : std::string(id),
            nav ? QString::fromStdString(nav->icon) : QString(),
            [](ShellApi& shell, QWidget* parent) -> Screen* { return new T(shell, parent); }};
}

}  // namespace

void registerBuiltins(Registry& registry) {
    registry.addScreen(screen<SummaryScreen>(appcore::screen::kSummary));
    registry.addScreen(screen<OperationsScreen>(appcore::screen::kDiary));
    registry.addScreen(screen<AccountsScreen>(appcore::screen::kAccounts));
    registry.addScreen(screen<SettingsScreen>(appcore::screen::kSettings));
    registry.addScreen(screen<AccountScreen>("account"));
    registry.addScreen(screen<BooksScreen>(appcore::screen::kBooks));
    registry.addScreen(screen<CategoriesScreen>(appcore::screen::kCategories));
    registry.addScreen(screen<CounterpartiesScreen>(appcore::screen::kCounterparties));
    registry.addDrawer(
        {"new-account", [](ShellApi& shell, const DrawerArgs&, QWidget* parent) -> Drawer* {
             return new AccountDrawer(shell, {}, parent);
         }});
    registry.addDrawer(
        {"account", [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
             return new AccountDrawer(shell, args.value("id").toString(), parent);
         }});
    registry.addDrawer(
        {"new-book", [](ShellApi& shell, const DrawerArgs&, QWidget* parent) -> Drawer* {
             return new NewBookDrawer(shell, parent);
         }});
    registry.addDrawer(
        {"book", [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
             return new BookDrawer(shell, args.value("id").toString(), parent);
         }});
    for (const char* kind : {"new-category", "category"}) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new CategoryDrawer(shell, args, parent);
             }});
    }
    for (const char* kind : {"new-counterparty", "counterparty"}) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new CounterpartyDrawer(shell, args, parent);
             }});
    }
    registerTransactionDrawers(registry);
    registry.addScreen(screen<BudgetsScreen>(appcore::screen::kBudgets));
    registry.addScreen(screen<CashbackScreen>(appcore::screen::kCashback));
    for (const char* kind : {"new-budget", "budget"}) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new BudgetDrawer(shell, args, parent);
             }});
    }
    for (const char* kind : {"new-cashback", "cashback"}) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new CashbackDrawer(shell, args, parent);
    registry.addScreen(screen<ReceivablesScreen>(appcore::screen::kReceivables, "business"));
    for (const char* kind : {"new-planned-payment", "planned-payment"}) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new PlannedPaymentDrawer(shell, args, parent);
             }});
    }
}

}  // namespace zorvik::ui
