// The screens and drawers of this program. A new screen adds one entry here; the
// sidebar, the palette and the shortcuts find it through the registry.
#include "appcore/navigation.h"
#include "ui/drawers/new_account/new_account_drawer.h"
#include "ui/drawers/planned_payment/planned_payment_drawer.h"
#include "ui/screens/accounts/accounts_screen.h"
#include "ui/screens/home/home_screen.h"
#include "ui/screens/receivables/receivables_screen.h"
#include "ui/screens/settings/settings_screen.h"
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
    registry.addScreen(screen<HomeScreen>(appcore::screen::kSummary));
    registry.addScreen(screen<AccountsScreen>(appcore::screen::kAccounts));
    registry.addScreen(screen<SettingsScreen>(appcore::screen::kSettings));
    registry.addDrawer(
        {"new-account", [](ShellApi& shell, const DrawerArgs&, QWidget* parent) -> Drawer* {
             return new NewAccountDrawer(shell, parent);
         }});
    registry.addScreen(screen<ReceivablesScreen>(appcore::screen::kReceivables, "business"));
    for (const char* kind : {"new-planned-payment", "planned-payment"}) {
        registry.addDrawer(
            {kind, [](ShellApi& shell, const DrawerArgs& args, QWidget* parent) -> Drawer* {
                 return new PlannedPaymentDrawer(shell, args, parent);
             }});
    }
}

}  // namespace zorvik::ui
