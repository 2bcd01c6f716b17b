// The backups tab of the settings, after a backup taken by hand beside the start-up one.
#include <QTabBar>

#include "screenshot_scenes.h"
#include "ui/screens/settings/backups_tab.h"
#include "ui/screens/settings/settings_screen.h"

ZORVIK_SCREENSHOT_SCENES(backups) {
    using namespace zorvik;
    ctx.shell.navigate("settings");
    auto* settings = static_cast<ui::SettingsScreen*>(ctx.shell.screenWidget("settings"));
    auto* tab = settings->findChild<ui::BackupsTab*>();
    settings->tabBar()->setCurrentIndex(settings->tabBar()->count() - 1);
    test::waitFor([&] { return tab->loaded() && !tab->view().groups.empty(); });
    tab->createNow();
    test::waitFor([&] { return !tab->busy() && !tab->progressPanel()->isVisible(); });
    ctx.shot("settings-backups");
}
