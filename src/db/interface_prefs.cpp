/*
 * Parses, formats and resolves the theme and language choices, and moves them between two places:
 * a LocalKeyValueStore mirror that is read before the database opens, and the settings store in
 * the database. Reads from either place swallow exceptions and yield nothing; mirror writes
 * swallow theirs, while settings writes pass failures on. initialLanguage serves the first frame
 * from the mirror or the environment. settleLanguage and settleTheme later prefer the stored
 * value, and only settleLanguage writes back what it chose, mirror first, then store.
 */
#include "db/interface_prefs.h"

#include <cctype>
#include <cstdlib>

#include "db/local_kv.h"
#include "db/settings.h"
#include "db/store.h"

namespace zorvik::db {

namespace {

// std::string copies of the shared keys, because mirror.get and mirror.set take const
// std::string&.
const std::string kLanguageKey(kLanguageSettingKey);
const std::string kThemeKey(kThemeSettingKey);

// Any exception from the file or its lock reads as no value.
std::optional<std::string> readMirror(const LocalKeyValueStore& mirror, const std::string& key) {
    try {
        return mirror.get(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void writeMirror(LocalKeyValueStore& mirror, const std::string& key, std::string_view value) {
    try {
        mirror.set(key, std::string(value));
    } catch (const std::exception&) {
        // The settings store still gets the value; only the next first frame may differ.
    }
}

// A failing query reads the same as an absent setting.
std::optional<std::string> readStored(const Store& store, const std::string& key) {
    try {
        return getSetting(store.db(), key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<ThemePreference> parseThemePreference(std::string_view value) {
    if (value == "system") {
        return ThemePreference::System;
    }
    if (value == "light") {
        return ThemePreference::Light;
    }
    if (value == "dark") {
        return ThemePreference::Dark;
    }
    return std::nullopt;
}

// System, and any value outside the three enumerators, map to "system".
std::string_view themePreferenceCode(ThemePreference preference) {
    switch (preference) {
        case ThemePreference::Light:
            return "light";
        case ThemePreference::Dark:
            return "dark";
        case ThemePreference::System:
            break;
    }
    return "system";
}

std::string_view resolvedThemeCode(ResolvedTheme theme) {
    return theme == ResolvedTheme::Dark ? "dark" : "light";
}

ResolvedTheme resolveTheme(ThemePreference preference, bool systemPrefersDark) {
    switch (preference) {
        case ThemePreference::Light:
            return ResolvedTheme::Light;
        case ThemePreference::Dark:
            return ResolvedTheme::Dark;
        case ThemePreference::System:
            break;
    }
    return systemPrefersDark ? ResolvedTheme::Dark : ResolvedTheme::Light;
}

ThemePreference toggledThemePreference(ResolvedTheme current) {
    return current == ResolvedTheme::Light ? ThemePreference::Dark : ThemePreference::Light;
}

i18n::Language detectLanguage(const std::vector<std::string>& preferredLanguages) {
    for (const std::string& tag : preferredLanguages) {
        // BCP 47 tags separate the region with "-", POSIX locales with "_" and add
        // ".codeset" or "@modifier"; all of them start with the language.
        std::string code;
        // The code is every character up to the first separator, lower-cased: "en-GB" gives "en",
        // "pt_BR.UTF-8" gives "pt", and a tag with no separator is used whole.
        for (char c : tag) {
            if (c == '-' || c == '_' || c == '.' || c == '@') {
                break;
            }
            code += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // A tag whose code the registry rejects is skipped so later tags can still win; English is
        // the answer only when every tag fails or the list is empty.
        if (auto language = i18n::parseLanguage(code)) {
            return *language;
        }
    }
    return i18n::Language::En;
}

std::vector<std::string> environmentPreferredLanguages() {
    std::vector<std::string> out;
    auto add = [&out](std::string_view value) {
        // Empty values and the C/POSIX locales, including "C.UTF-8", are dropped.
        if (!value.empty() && value != "C" && value != "POSIX" && !value.starts_with("C.")) {
            out.emplace_back(value);
        }
    };
    if (const char* list = std::getenv("LANGUAGE")) {
        std::string_view rest(list);
        // Splits on ':' until nothing is left: "de:fr" adds "de" then "fr", and the empty segment
        // of "de::fr" or of a trailing colon is dropped by add.
        while (!rest.empty()) {
            const auto colon = rest.find(':');
            add(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // Each variable that is set adds at most one entry after the LANGUAGE list, so the same
    // language may appear twice; detectLanguage stops at the first one that parses.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* value = std::getenv(name)) {
            add(value);
        }
    }
    return out;
}

std::optional<i18n::Language> loadMirroredLanguage(const LocalKeyValueStore& mirror) {
    auto value = readMirror(mirror, kLanguageKey);
    return value ? i18n::parseLanguage(*value) : std::nullopt;
}

ThemePreference loadMirroredTheme(const LocalKeyValueStore& mirror) {
    auto value = readMirror(mirror, kThemeKey);
    auto preference = value ? parseThemePreference(*value) : std::nullopt;
    // Absent, unreadable or unknown text all fall back to System.
    return preference.value_or(ThemePreference::System);
}

void writeMirroredLanguage(LocalKeyValueStore& mirror, i18n::Language language) {
    writeMirror(mirror, kLanguageKey, i18n::languageCode(language));
}

void writeMirroredTheme(LocalKeyValueStore& mirror, ThemePreference preference) {
    writeMirror(mirror, kThemeKey, themePreferenceCode(preference));
}

std::optional<i18n::Language> loadStoredLanguage(const Store& store) {
    auto value = readStored(store, kLanguageKey);
    return value ? i18n::parseLanguage(*value) : std::nullopt;
}

std::optional<ThemePreference> loadStoredTheme(const Store& store) {
    auto value = readStored(store, kThemeKey);
    return value ? parseThemePreference(*value) : std::nullopt;
}

void writeStoredLanguage(Store& store, i18n::Language language) {
    setSetting(store.db(), kLanguageKey, std::string(i18n::languageCode(language)), store.now());
}

void writeStoredTheme(Store& store, ThemePreference preference) {
    setSetting(store.db(), kThemeKey, std::string(themePreferenceCode(preference)), store.now());
}

void saveLanguage(Store& store, LocalKeyValueStore& mirror, i18n::Language language) {
    // The mirror goes first and cannot throw; a failed settings write then reaches the caller with
    // the mirror already updated.
    writeMirroredLanguage(mirror, language);
    writeStoredLanguage(store, language);
}

void saveTheme(Store& store, LocalKeyValueStore& mirror, ThemePreference preference) {
    writeMirroredTheme(mirror, preference);
    writeStoredTheme(store, preference);
}

i18n::Language initialLanguage(const LocalKeyValueStore& mirror,
                               const std::vector<std::string>& preferredLanguages) {
    if (auto mirrored = loadMirroredLanguage(mirror)) {
        return *mirrored;
    }
    return detectLanguage(preferredLanguages);
}

i18n::Language settleLanguage(Store& store, LocalKeyValueStore& mirror,
                              const std::vector<std::string>& preferredLanguages) {
    // A valid stored value wins and nothing is written, even when the mirror disagrees.
    if (auto stored = loadStoredLanguage(store)) {
        return *stored;
    }
    const i18n::Language language = initialLanguage(mirror, preferredLanguages);
    try {
        saveLanguage(store, mirror, language);
    } catch (const std::exception&) {
        // The interface opens in this language all the same; the key is still absent,
        // so the next start settles it again.
    }
    return language;
}

ThemePreference settleTheme(const Store& store, const LocalKeyValueStore& mirror) {
    // Unlike settleLanguage, nothing is written back, so a missing stored theme stays missing.
    if (auto stored = loadStoredTheme(store)) {
        return *stored;
    }
    return loadMirroredTheme(mirror);
}

}  // namespace zorvik::db
