// Language and theme from the settings screen: the open window changes at once, and
// the next start keeps the choice.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include "db/settings.h"
#include "ui/screens/settings/settings_screen.h"
#include "ui/shell/sidebar.h"
#include "ui/theme/theme.h"
#include "ui_test_support.h"

namespace zorvik::ui {
namespace {

// Each test starts from one book with a Russian name, set to Ready and opened on the settings
// screen. The language is set to Russian first, so the labels start in Russian.
struct Settings : ::testing::Test {
    void SetUp() override {
        i18n::setLanguage(i18n::Language::Ru);
        appcore::FirstBook book;
        book.name = "Дом";
        home.seedBook(book);
        home.start();
        ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
        home.shell().navigate("settings");
    }
    // TearDown puts the language back to Russian and the theme singleton back to the System
    // preference with a light desktop. The next test therefore starts from the same state.
    void TearDown() override {
        home.stop();
        i18n::setLanguage(i18n::Language::Ru);
        if (Theme* theme = Theme::instance()) {
            theme->setPref(appcore::ThemePref::System);
            theme->setSystemPrefersDark(false);
        }
    }
    // The static_cast requires the settings screen widget to be a SettingsScreen. home.shell()
    // gives the current shell, so after a rebuild this returns the new screen.
    SettingsScreen* screen() {
        return static_cast<SettingsScreen*>(home.shell().screenWidget("settings"));
    }
    test::DesktopHome home;
};

TEST_F(Settings, LanguageRedrawsTheWindowAtOnceAndSurvivesARestart) {
    EXPECT_EQ(home.shell().sidebar()->entry("accounts")->text(), QString::fromUtf8("Счета"));
    // Changing the combo box index alone triggers the change; nothing is pressed after it.
    screen()->languageBox()->setCurrentIndex(screen()->languageBox()->findData("en"));
    // The language change rebuilds the shell, so the wait reads home.root().shell() and checks it
    // is non-null before using the sidebar.
    ASSERT_TRUE(test::waitFor([&] {
        return home.root().shell() &&
               home.root().shell()->sidebar()->entry("accounts")->text() == "Accounts";
    }));
    // The rebuilt shell stays on the settings screen, now in English.
    EXPECT_EQ(home.shell().currentScreen(), "settings");
    EXPECT_EQ(screen()->languageBox()->currentData().toString(), "en");
    // The book card hint is awaited separately; "1 account · ₽" is the English hint for the one
    // seeded account.
    ASSERT_TRUE(test::waitFor(
        [&] { return home.shell().sidebar()->bookCard()->hint() == "1 account · ₽"; }));

    // Resetting the language to Russian and starting again checks that the stored choice brings
    // English back. Both the book store and the local store must hold "en".
    i18n::setLanguage(i18n::Language::Ru);  // as a new process would start
    home.start();
    ASSERT_EQ(home.root().status(), appcore::BootStatus::Ready);
    EXPECT_EQ(i18n::currentLanguage(), i18n::Language::En);
    EXPECT_EQ(home.shell().sidebar()->entry("settings")->text(), "Settings");
    auto store = home.openStore();
    EXPECT_EQ(db::getSetting(store->db(), "app.language"), "en");
    EXPECT_EQ(home.root().localStore().get("app.language"), "en");
}

TEST_F(Settings, LanguageChangeKeepsTheFocusOnThePicker) {
    screen()->languageBox()->setFocus();
    QApplication::processEvents();
    screen()->languageBox()->setCurrentIndex(screen()->languageBox()->findData("en"));
    ASSERT_TRUE(test::waitFor([&] {
        return home.root().shell() &&
               home.root().shell()->sidebar()->entry("accounts")->text() == "Accounts";
    }));
    QApplication::processEvents();
    // After the rebuild, screen() returns the new settings screen, and its language box must hold
    // the focus.
    EXPECT_EQ(QApplication::focusWidget(), screen()->languageBox());
}

TEST_F(Settings, ThemeChangesAtOnceAndSurvivesARestart) {
    Theme* theme = Theme::instance();
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->resolved(), appcore::ResolvedTheme::Light);
    const QColor lightWindow = qApp->palette().color(QPalette::Window);
    screen()->themeBox()->setCurrentIndex(screen()->themeBox()->findData("dark"));
    // The theme changes synchronously: resolved() and the application palette differ right after
    // the index change, with no wait.
    EXPECT_EQ(theme->resolved(), appcore::ResolvedTheme::Dark);
    EXPECT_EQ(qApp->palette().color(QPalette::Window), QColor("#1b1714"));
    EXPECT_NE(qApp->palette().color(QPalette::Window), lightWindow);
    EXPECT_EQ(home.root().localStore().get("app.theme"), "dark");

    // Setting the preference back to System before start() shows that the restart reads Dark back
    // from storage.
    theme->setPref(appcore::ThemePref::System);  // as a new process would start
    home.start();
    EXPECT_EQ(theme->pref(), appcore::ThemePref::Dark);
    auto store = home.openStore();
    EXPECT_EQ(db::getSetting(store->db(), "app.theme"), "dark");
}

TEST_F(Settings, SystemThemeFollowsTheDesktopLive) {
    screen()->themeBox()->setCurrentIndex(screen()->themeBox()->findData("system"));
    Theme* theme = Theme::instance();
    // Under the System preference, resolved() follows each call to setSystemPrefersDark.
    theme->setSystemPrefersDark(true);
    EXPECT_EQ(theme->resolved(), appcore::ResolvedTheme::Dark);
    theme->setSystemPrefersDark(false);
    EXPECT_EQ(theme->resolved(), appcore::ResolvedTheme::Light);
    // An explicit preference ignores the desktop.
    screen()->themeBox()->setCurrentIndex(screen()->themeBox()->findData("light"));
    // With Light chosen explicitly, a dark desktop leaves resolved() at Light.
    theme->setSystemPrefersDark(true);
    EXPECT_EQ(theme->resolved(), appcore::ResolvedTheme::Light);
}

}  // namespace
}  // namespace zorvik::ui
