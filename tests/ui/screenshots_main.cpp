// zorvik-screenshots OUTPUT_DIR: renders every screen the program has (first run,
// the shell with the book's home, accounts, settings, the palette, a drawer, the
// critical screens) in light and dark, Russian and English, from a generated sample
// book, offscreen, into OUTPUT_DIR as PNG files.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <utility>
#include <vector>

#include "db/settings.h"
#include "ledger/account.h"
#include "ledger/book.h"
#include "screenshot_scenes.h"
#include "ui/drawers/account/account_drawer.h"
#include "ui/screens/onboarding/onboarding_view.h"
#include "ui/shell/palette_view.h"
#include "ui/theme/theme.h"
#include "ui_test_support.h"

namespace zorvik::test {

namespace {
// A function-local static is built on first use, so it exists before any scene file's static
// initialiser calls registerScenes, whatever order those files initialise in.
std::vector<std::pair<std::string, SceneFunction>>& sceneList() {
    static std::vector<std::pair<std::string, SceneFunction>> list;
    return list;
}
}  // namespace

// Appends the area name with its function, keeping duplicates as given. Its return value
// initialises the static that ZORVIK_SCREENSHOT_SCENES declares.
bool registerScenes(const char* area, SceneFunction scenes) {
    sceneList().emplace_back(area, scenes);
    return true;
}

}  // namespace zorvik::test

namespace {
using namespace zorvik;

// Writes each picture as DIR/name-suffix.png, for example "accounts-ru-dark.png", and prints that
// path on stdout.
class Shooter {
  public:
    // mkpath creates the output directory, with any missing parents, before the first shot.
    explicit Shooter(QString dir) : dir_(std::move(dir)) { QDir().mkpath(dir_); }
    // The window, with a dialog it has open drawn over its centre as the window manager
    // would place it (offscreen, a dialog is a window of its own that grab() leaves out).
    void shot(QWidget& window, const QString& name, const QString& suffix) {
        // Pending events are processed first, so layout and repaints from the scene's last step
        // are in the grabbed picture.
        QApplication::processEvents();
        const QString file = dir_ + "/" + name + "-" + suffix + ".png";
        QPixmap picture = window.grab();
        if (QWidget* dialog = QApplication::activeModalWidget();
            dialog != nullptr && dialog != &window && dialog->isVisible()) {
            const QPixmap over = dialog->grab();
            QPainter painter(&picture);
            // A black layer with alpha 60 of 255 dims the window under the dialog. With a 1200×800
            // window and a 400×300 dialog, the dialog is drawn at (400, 250).
            painter.fillRect(picture.rect(), QColor(0, 0, 0, 60));
            painter.drawPixmap((picture.width() - over.width()) / 2,
                               (picture.height() - over.height()) / 2, over);
        }
        picture.save(file);
        std::printf("%s\n", file.toUtf8().constData());
    }

  private:
    QString dir_;
};

// Writes the language and theme both to the book store's settings and to the local key-value store
// in the config directory. Callers do this before start(), so the program reads them on boot.
void setLanguageAndTheme(test::DesktopHome& home, i18n::Language language, bool dark) {
    auto store = home.openStore();
    db::setSetting(store->db(), "app.language", std::string(i18n::languageCode(language)));
    db::setSetting(store->db(), "app.theme", dark ? "dark" : "light");
    auto local = db::LocalKeyValueStore::inConfigDir(home.dirs().config);
    local.set("app.language", std::string(i18n::languageCode(language)));
    local.set("app.theme", dark ? "dark" : "light");
}

}  // namespace

int main(int argc, char** argv) {
    // Both variables are set before QApplication is constructed, so the application starts
    // offscreen with the Russian system language.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Scenes choose their language; anything they leave unset starts as on a Russian system.
    qputenv("LANGUAGE", "ru_RU");
    QApplication app(argc, argv);
    // Without an argument, the pictures go to "screenshots" relative to the working directory.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
    Shooter shooter(out);
    // Four passes in this order: Russian light, Russian dark, English light, English dark. Every
    // pass builds its own homes.
    for (auto language : {i18n::Language::Ru, i18n::Language::En}) {
        for (bool dark : {false, true}) {
            // Two characters of the language code plus the theme, for example "ru" + "-light"
            // gives "ru-light".
            const QString suffix = QString::fromLatin1(i18n::languageCode(language).data(), 2) +
                                   (dark ? "-dark" : "-light");
            // First run.
            {
                // No book is seeded here, and the language and theme go only into the local store.
                // The code then drives root.onboarding() through both picks.
                test::DesktopHome fresh;
                {
                    auto local = db::LocalKeyValueStore::inConfigDir(fresh.dirs().config);
                    local.set("app.language", std::string(i18n::languageCode(language)));
                    local.set("app.theme", dark ? "dark" : "light");
                }
                auto& root = fresh.start();
                shooter.shot(fresh.window(), "onboarding-choice", suffix);
                root.onboarding()->setPick("business");
                root.onboarding()->goToDetails();
                shooter.shot(fresh.window(), "onboarding-details-business", suffix);
                // Going back to the choice before picking the personal book reaches its details
                // page the same way as the business one.
                root.onboarding()->goToChoice();
                root.onboarding()->setPick("personal");
                root.onboarding()->goToDetails();
                shooter.shot(fresh.window(), "onboarding-details-personal", suffix);
            }
            // The shell of a sample book.
            {
                test::DesktopHome home;
                test::seedSampleBooks(home);
                setLanguageAndTheme(home, language, dark);
                auto& root = home.start();
                // A boot status other than Ready ends the whole run with exit code 1, keeping the
                // pictures already written.
                if (root.status() != appcore::BootStatus::Ready) {
                    std::fprintf(stderr, "sample book did not open\n");
                    return 1;
                }
                auto& shell = home.shell();
                shell.navigate("accounts");
                shooter.shot(home.window(), "accounts", suffix);
                shell.navigate("settings");
                shooter.shot(home.window(), "settings", suffix);
                shell.navigate("summary");
                // The warning banner is shown before the palette opens, so the palette shots carry
                // it. It is cleared after the palette closes.
                shell.showBanner(QString::fromStdString(i18n::t(language, "shell.palette.empty")),
                                 ui::BannerKind::Warning);
                shell.openPalette();
                shooter.shot(home.window(), "palette", suffix);
                // Types a short prefix in the current language, so the palette-query shot shows a
                // filtered list.
                test::typeText(shell.palette()->searchField(), language == i18n::Language::Ru
                                                                   ? QString::fromUtf8("сч")
                                                                   : QStringLiteral("acc"));
                shooter.shot(home.window(), "palette-query", suffix);
                shell.palette()->close();
                shell.showBanner({});
                shell.navigate("accounts");
                shell.openDrawer("new-account");
                // If no AccountDrawer is found, the fields stay unfilled and the shot is still
                // taken.
                if (auto* drawer = shell.findChild<ui::AccountDrawer*>()) {
                    drawer->nameField()->setText(language == i18n::Language::Ru
                                                     ? QString::fromUtf8("Отпуск")
                                                     : QStringLiteral("Holiday fund"));
                    drawer->balanceField()->setText("25 000");
                }
                shooter.shot(home.window(), "drawer-new-account", suffix);
                shell.closeDrawer();
                // Shows the render-crash screen over the running shell. This is the block's last
                // shot, and the home is dropped right after.
                root.showRenderCrash("TypeError", "sample");
                shooter.shot(home.window(), "critical-crash", suffix);
            }
            // Every area's own scenes, each on a fresh sample home.
            auto scenes = test::sceneList();
            // The sort works on a copy of the registry. Pairs sort by area name first, e.g.
            // reports, shell, summary.
            std::sort(scenes.begin(), scenes.end());
            // ZORVIK_SCENES=summary,budgets renders only those areas' scenes.
            const QStringList only =
                qEnvironmentVariable("ZORVIK_SCENES").split(',', Qt::SkipEmptyParts);
            for (const auto& [area, run] : scenes) {
                // An unset or empty ZORVIK_SCENES gives an empty list, and then every area runs.
                if (!only.isEmpty() && !only.contains(QString::fromStdString(area))) {
                    continue;
                }
                // Each area gets its own freshly seeded home, so books switched or dialogs left
                // open by one area are not seen by the next.
                test::DesktopHome home;
                const auto sample = test::seedSampleBooks(home);
                setLanguageAndTheme(home, language, dark);
                auto& root = home.start();
                if (root.status() != appcore::BootStatus::Ready) {
                    std::fprintf(stderr, "sample book did not open for %s\n", area.c_str());
                    return 1;
                }
                // The shot callback captures home, shooter and suffix by reference, so it is valid
                // only while run(ctx) runs in this iteration.
                test::SceneContext ctx{
                    home, home.shell(), language, sample,
                    [&](const QString& name) { shooter.shot(home.window(), name, suffix); }};
                run(ctx);
            }
            // A database from a newer and an older program.
            for (const char* version : {"33", "31"}) {
                test::DesktopHome home;
                // One default book is seeded. The scope then opens the store with
                // openStoreUnchecked, overwrites schema_version and releases the store before
                // start().
                home.seedBook({});
                setLanguageAndTheme(home, language, dark);
                {
                    auto store = home.openStoreUnchecked();
                    db::setSetting(store->db(), "schema_version", version);
                }
                home.start();
                // "33" gives the picture name critical-ahead and "31" critical-behind.
                shooter.shot(home.window(),
                             QString::fromLatin1(std::string(version) == "33" ? "critical-ahead"
                                                                              : "critical-behind"),
                             suffix);
            }
        }
    }
    // Reached only when every pass booted its homes; a failed boot has already returned 1.
    return 0;
}
