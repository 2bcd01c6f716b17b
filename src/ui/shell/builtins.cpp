// The screens and drawers of this program. A new screen adds one entry here; the
// sidebar, the palette and the shortcuts find it through the registry.
#include "appcore/navigation.h"
#include "ui/drawers/account/account_drawer.h"
#include "ui/drawers/book/book_drawers.h"
#include "ui/drawers/budget/budget_drawer.h"
#include "ui/drawers/cashback/cashback_drawer.h"
#include "ui/drawers/category/category_drawer.h"
#include "ui/drawers/counterparty/counterparty_drawer.h"
#include "ui/drawers/planned_payment/planned_payment_drawer.h"
#include "ui/drawers/transaction/transaction_drawer.h"
#include "ui/screens/account/account_screen.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/screens/books/books_screen.h"
#include "ui/screens/budgets/budgets_screen.h"
#include "ui/screens/cashback/cashback_screen.h"
#include "ui/screens/categories/categories_screen.h"
#include "ui/screens/counterparties/counterparties_screen.h"
#include "ui/screens/operations/operations_screen.h"
#include "ui/screens/receivables/receivables_screen.h"
#include "ui/screens/reports/reports_screen.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/screens/summary/summary_screen.h"
#include "ui/shell/shell_api.h"

namespace zorvik::ui {

namespace {

// Builds a screen entry for T from its navigation entry, looked up by id and book kind, which
// supplies the label key and the icon. When the lookup finds nothing, the id itself serves as the
// label key and the icon stays empty. The factory lambda captures nothing and only constructs T
// with the shell and parent, so each call of create makes a new screen.
template <typename T>
ScreenEntry screen(std::string_view id, std::string_view bookKind = "personal") {
    auto nav = appcore::screenEntry(id, bookKind);
    return {std::string(id), nav ? nav->labelKey : std::string(id),
            nav ? QString::fromStdString(nav->icon) : QString(),
            [](ShellApi& shell, QWidget* parent) -> Screen* { return new T(shell, parent); }};
}

// A drawer that serves both its creation kind ("new-budget") and the card of an
// existing item ("budget" with {"id": …}); it reads what it needs from the arguments.
template <typename T>
void addFormDrawer(Registry& registry, std::initializer_list<const char*> kinds) {
    // Registers the same factory under every kind in the list, so the creation kind and the card
    // kind build the same drawer type from the same arguments. An empty list registers nothing.
    for (const char* kind : kinds) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new T(shell, args, parent);
             }});
    }
}

}  // namespace

// Entries go into maps keyed by id or kind, so the order here sets no display order. A second
// entry with an id or kind already present replaces the first.
void registerBuiltins(Registry& registry) {
    registry.addScreen(screen<SummaryScreen>(appcore::screen::kSummary));
    registry.addScreen(screen<OperationsScreen>(appcore::screen::kDiary));
    registry.addScreen(screen<AccountsScreen>(appcore::screen::kAccounts));
    // Passed as a literal rather than a navigation constant. If no navigation entry has this id,
    // the label key falls back to "account" and the icon is empty.
    registry.addScreen(screen<AccountScreen>("account"));
    registry.addScreen(screen<CategoriesScreen>(appcore::screen::kCategories));
    registry.addScreen(screen<CounterpartiesScreen>(appcore::screen::kCounterparties));
    registry.addScreen(screen<BudgetsScreen>(appcore::screen::kBudgets));
    registry.addScreen(screen<CashbackScreen>(appcore::screen::kCashback));
    // These two pass "business" as the book kind for the navigation lookup; every other screen
    // uses the default "personal".
    registry.addScreen(screen<ReceivablesScreen>(appcore::screen::kReceivables, "business"));
    registry.addScreen(screen<ReportsScreen>(appcore::screen::kReports, "business"));
    registry.addScreen(screen<BooksScreen>(appcore::screen::kBooks));
    registry.addScreen(screen<SettingsScreen>(appcore::screen::kSettings));

    // Runs before the drawers below, so any of them added with a kind it already used would take
    // its place.
    registerTransactionDrawers(registry);
    registry.addDrawer(
        {"new-account", [](ShellApi& shell, const DrawerArgs&, QWidget* parent) -> Drawer* {
             return new AccountDrawer(shell, QString(), parent);
         }});
    registry.addDrawer(
        {"account", [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
             // A missing "id" argument yields an empty string here, the same value the creation
             // kind passes above.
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
    addFormDrawer<CategoryDrawer>(registry, {"new-category", "category"});
    addFormDrawer<CounterpartyDrawer>(registry, {"new-counterparty", "counterparty"});
    addFormDrawer<BudgetDrawer>(registry, {"new-budget", "budget"});
    addFormDrawer<CashbackDrawer>(registry, {"new-cashback", "cashback"});
    addFormDrawer<PlannedPaymentDrawer>(registry, {"new-planned-payment", "planned-payment"});
}

}  // namespace zorvik::ui
