/*
 * Tests how the interface language and theme are chosen and saved from three sources: the
 * app_setting rows behind a Store, a mirror in a LocalKeyValueStore under the config folder, and
 * the system's preferred languages. At start a valid stored value wins and nothing is rewritten;
 * otherwise a valid mirrored value, then detection for language or System for theme.
 * settleLanguage writes the language it picks into the store when none valid is stored, the save
 * functions write both places at the clock's current time, and a mirror that cannot be written
 * does not stop the database write.
 */
#include "db/interface_prefs.h"

#include <gtest/gtest.h>

#include <fstream>

#include "db/local_kv.h"
#include "db/settings.h"
#include "db/store.h"
#include "db_test_support.h"

namespace zorvik::db {
namespace {

using i18n::Language;
using test::TestDb;

// A database and a config folder of one installation.
struct Installation {
    // A TestDb plus the Store and mirror sharing its temp folder; building one per case keeps
    // cases apart.
    TestDb t;
    Store store{t.db, "device-a"};
    std::filesystem::path config = t.dir.path() / "config";
    LocalKeyValueStore local = LocalKeyValueStore::inConfigDir(config);
};

TEST(DetectLanguage, FirstRegistryLanguageAmongThePreferredOnes) {
    struct Case {
        std::vector<std::string> preferred;
        Language language;
    };
    // Region, case, an underscore separator and an encoding suffix do not matter; the first entry
    // matching a supported language wins; an unknown choice, an empty list or an empty entry gives
    // En.
    const Case cases[] = {
        {{"en-US"}, Language::En},
        {{"de-DE"}, Language::En},
        {{"ru-RU"}, Language::Ru},
        {{"RU"}, Language::Ru},
        {{"de-DE", "ru-RU", "en-US"}, Language::Ru},
        {{"ru_RU.UTF-8"}, Language::Ru},
        {{"uk@latin", "en_GB"}, Language::En},
        {{}, Language::En},
        {{""}, Language::En},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(detectLanguage(c.preferred), c.language)
            << (c.preferred.empty() ? "(none)" : c.preferred.front());
    }
}

TEST(EnvironmentPreferredLanguages, ListsLanguageThenTheLocaleVariables) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::optional<std::string>> saved;
    for (const char* name : names) {
        const char* value = std::getenv(name);
        saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
    }
    // LANGUAGE is split on colons with the empty entry dropped, LC_ALL of C is skipped, the unset
    // LC_MESSAGES adds nothing, and LANG is listed whole.
    setenv("LANGUAGE", "de:ru::en", 1);
    setenv("LC_ALL", "C", 1);
    unsetenv("LC_MESSAGES");
    setenv("LANG", "en_US.UTF-8", 1);
    EXPECT_EQ(environmentPreferredLanguages(),
              (std::vector<std::string>{"de", "ru", "en", "en_US.UTF-8"}));
    // Restores the four variables; the check above uses EXPECT, which does not leave the test, so
    // this always runs.
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i]) {
            setenv(names[i], saved[i]->c_str(), 1);
        } else {
            unsetenv(names[i]);
        }
    }
}

TEST(Theme, ResolvesAndTogglesWithoutEverChoosingSystem) {
    EXPECT_EQ(resolveTheme(ThemePreference::System, true), ResolvedTheme::Dark);
    EXPECT_EQ(resolveTheme(ThemePreference::System, false), ResolvedTheme::Light);
    EXPECT_EQ(resolveTheme(ThemePreference::Light, true), ResolvedTheme::Light);
    EXPECT_EQ(resolveTheme(ThemePreference::Dark, false), ResolvedTheme::Dark);
    // Toggling starts from the resolved theme and returns an explicit preference, never System.
    EXPECT_EQ(toggledThemePreference(ResolvedTheme::Light), ThemePreference::Dark);
    EXPECT_EQ(toggledThemePreference(ResolvedTheme::Dark), ThemePreference::Light);
    for (auto p : {ThemePreference::System, ThemePreference::Light, ThemePreference::Dark}) {
        EXPECT_EQ(parseThemePreference(themePreferenceCode(p)), p);
    }
    // Parsing is case-sensitive and refuses the empty string.
    EXPECT_EQ(parseThemePreference("Dark"), std::nullopt);
    EXPECT_EQ(parseThemePreference(""), std::nullopt);
}

TEST(LanguageAtStart, NothingStoredOpensInTheDetectedLanguageAndWritesBothStores) {
    struct Case {
        std::string system;
        Language language;
        std::string code;
    };
    const Case cases[] = {{"en-US", Language::En, "en"},
                          {"de-DE", Language::En, "en"},
                          {"ru-RU", Language::Ru, "ru"}};
    for (const auto& c : cases) {
        Installation i;
        EXPECT_EQ(initialLanguage(i.local, {c.system}), c.language) << c.system;
        // Moving the clock before settling lets updated_at show that settleLanguage wrote the row.
        i.t.clock.advance(1'000);
        EXPECT_EQ(settleLanguage(i.store, i.local, {c.system}), c.language) << c.system;
        EXPECT_EQ(getSetting(i.t.db, "app.language"), c.code);
        EXPECT_EQ(i.local.get("app.language"), c.code);
        EXPECT_EQ(i.t.scalarInt("SELECT updated_at FROM app_setting WHERE key = 'app.language'"),
                  test::kT0 + 1'000);
    }
}

TEST(LanguageAtStart, AnInvalidMirrorIsIgnoredAndAValidOneWins) {
    Installation i;
    i.local.set("app.language", "fr");
    // fr is not a supported code, so the mirror is ignored and detection picks ru.
    EXPECT_EQ(loadMirroredLanguage(i.local), std::nullopt);
    EXPECT_EQ(initialLanguage(i.local, {"ru-RU"}), Language::Ru);

    i.local.set("app.language", "en");
    EXPECT_EQ(initialLanguage(i.local, {"ru-RU"}), Language::En);
    EXPECT_EQ(settleLanguage(i.store, i.local, {"ru-RU"}), Language::En);
    EXPECT_EQ(getSetting(i.t.db, "app.language"), "en");
}

TEST(LanguageAtStart, AStoredLanguageIsUsedAsItIsAndNothingIsWritten) {
    Installation i;
    setSetting(i.t.db, "app.language", "ru");
    i.local.set("app.language", "en");
    i.t.clock.advance(1'000);
    // A valid stored ru beats both the mirror and the system; the mirror stays en and updated_at
    // stays kT0, so nothing was written.
    EXPECT_EQ(settleLanguage(i.store, i.local, {"en-US"}), Language::Ru);
    EXPECT_EQ(i.local.get("app.language"), "en");
    EXPECT_EQ(i.t.scalarInt("SELECT updated_at FROM app_setting WHERE key = 'app.language'"),
              test::kT0);
}

TEST(LanguageAtStart, AnInvalidStoredValueCountsAsAbsentAndIsReplaced) {
    Installation i;
    setSetting(i.t.db, "app.language", "de");
    i.local.set("app.language", "en");
    // de counts as absent, so the valid mirror decides and settleLanguage writes en over it.
    EXPECT_EQ(loadStoredLanguage(i.store), std::nullopt);
    EXPECT_EQ(settleLanguage(i.store, i.local, {"ru-RU"}), Language::En);
    EXPECT_EQ(getSetting(i.t.db, "app.language"), "en");
}

TEST(ThemeAtStart, StoreThenMirrorThenSystem) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> mirrored;
        ThemePreference preference;
    };
    // An invalid stored sepia falls through to the mirror, and an invalid mirrored auto falls
    // through to System.
    const Case cases[] = {
        {"dark", "light", ThemePreference::Dark},
        {"sepia", "light", ThemePreference::Light},
        {std::nullopt, "dark", ThemePreference::Dark},
        {std::nullopt, "auto", ThemePreference::System},
        {std::nullopt, std::nullopt, ThemePreference::System},
    };
    for (const auto& c : cases) {
        Installation i;
        if (c.stored) {
            setSetting(i.t.db, "app.theme", *c.stored);
        }
        if (c.mirrored) {
            i.local.set("app.theme", *c.mirrored);
        }
        EXPECT_EQ(settleTheme(i.store, i.local), c.preference)
            << c.stored.value_or("-") << " / " << c.mirrored.value_or("-");
    }
}

TEST(SavePreferences, WritesTheMirrorFirstAndTheStoreWithNow) {
    Installation i;
    i.t.clock.advance(2'000);
    saveTheme(i.store, i.local, ThemePreference::Dark);
    saveLanguage(i.store, i.local, Language::En);
    EXPECT_EQ(i.local.get("app.theme"), "dark");
    EXPECT_EQ(loadMirroredTheme(i.local), ThemePreference::Dark);
    EXPECT_EQ(loadStoredTheme(i.store), ThemePreference::Dark);
    EXPECT_EQ(loadStoredLanguage(i.store), Language::En);
    EXPECT_EQ(loadMirroredLanguage(i.local), Language::En);
    // updated_at is kT0 + 2,000 because the saves ran after the clock moved on.
    EXPECT_EQ(i.t.scalarInt("SELECT updated_at FROM app_setting WHERE key = 'app.theme'"),
              test::kT0 + 2'000);
}

TEST(SavePreferences, AnUnwritableMirrorDoesNotStopTheStore) {
    Installation i;
    // A plain file where the config folder should be: local storage cannot be written.
    std::ofstream(i.config) << "not a folder";
    saveLanguage(i.store, i.local, Language::En);
    EXPECT_EQ(getSetting(i.t.db, "app.language"), "en");
    // Reads of the broken mirror give no language and System for the theme.
    EXPECT_EQ(loadMirroredLanguage(i.local), std::nullopt);
    EXPECT_EQ(loadMirroredTheme(i.local), ThemePreference::System);
}

}  // namespace
}  // namespace zorvik::db
