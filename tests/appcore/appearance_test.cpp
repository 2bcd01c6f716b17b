/*
 * Checks the theme and language preferences. Parsing is exact and case-sensitive, and a System
 * preference follows the platform's dark flag. Each save writes both the database setting and the
 * local key-value mirror under the same key. Reading skips invalid values: an invalid database
 * value falls back to a valid mirrored one, and with nothing usable the defaults are Russian and
 * System.
 */
#include "appcore/appearance.h"

#include <gtest/gtest.h>

#include "appcore_test_support.h"
#include "db/settings.h"

namespace zorvik::appcore {
namespace {

TEST(ThemePrefs, ParseAndResolve) {
    EXPECT_EQ(parseThemePref("system"), ThemePref::System);
    EXPECT_EQ(parseThemePref("dark"), ThemePref::Dark);
    // Case matters, and an empty string is no preference at all.
    EXPECT_EQ(parseThemePref("Dark"), std::nullopt);
    EXPECT_EQ(parseThemePref(""), std::nullopt);
    EXPECT_EQ(resolveTheme(ThemePref::System, true), ResolvedTheme::Dark);
    EXPECT_EQ(resolveTheme(ThemePref::System, false), ResolvedTheme::Light);
    EXPECT_EQ(resolveTheme(ThemePref::Light, true), ResolvedTheme::Light);
    EXPECT_EQ(resolveTheme(ThemePref::Dark, false), ResolvedTheme::Dark);
    // The backdrops of the first frame.
    EXPECT_EQ(themeTokens(ResolvedTheme::Light).paper, "#faf7f2");
    EXPECT_EQ(themeTokens(ResolvedTheme::Light).ink, "#1a1612");
    EXPECT_EQ(themeTokens(ResolvedTheme::Dark).paper, "#1b1714");
    EXPECT_EQ(themeTokens(ResolvedTheme::Dark).ink, "#f4ede0");
}

struct Appearance : ::testing::Test {
    test::AppHome home;
    // Each test gets its own home, so both the database settings and the mirror start empty.
    std::shared_ptr<db::Store> store = home.open();
    db::LocalKeyValueStore local = db::LocalKeyValueStore::inConfigDir(home.dirs.config);
};

TEST_F(Appearance, SavedToBothStoresAndReadBack) {
    saveLanguage(&store->db(), local, i18n::Language::En);
    saveThemePref(&store->db(), local, ThemePref::Dark);
    EXPECT_EQ(db::getSetting(store->db(), "app.language"), "en");
    EXPECT_EQ(local.get("app.language"), "en");
    EXPECT_EQ(db::getSetting(store->db(), "app.theme"), "dark");
    EXPECT_EQ(local.get("app.theme"), "dark");
    EXPECT_EQ(storedLanguage(&store->db(), local), i18n::Language::En);
    EXPECT_EQ(storedThemePref(&store->db(), local), ThemePref::Dark);
    EXPECT_EQ(mirroredLanguage(local), i18n::Language::En);
    EXPECT_EQ(mirroredThemePref(local), ThemePref::Dark);
}

TEST_F(Appearance, InvalidValuesAreIgnoredInOrder) {
    EXPECT_EQ(storedLanguage(&store->db(), local), i18n::Language::Ru);
    EXPECT_EQ(storedThemePref(&store->db(), local), ThemePref::System);
    local.set("app.language", "fr");
    local.set("app.theme", "sepia");
    EXPECT_EQ(mirroredLanguage(local), std::nullopt);
    // A null database pointer is accepted and only the mirror is read. Here the mirror holds an
    // invalid theme, which yields the default.
    EXPECT_EQ(storedThemePref(nullptr, local), ThemePref::System);
    local.set("app.language", "en");
    local.set("app.theme", "light");
    db::setSetting(store->db(), "app.language", "de");
    db::setSetting(store->db(), "app.theme", "neon");
    // Invalid database values give way to the valid mirrored ones.
    EXPECT_EQ(storedLanguage(&store->db(), local), i18n::Language::En);
    EXPECT_EQ(storedThemePref(&store->db(), local), ThemePref::Light);
}

}  // namespace
}  // namespace zorvik::appcore
