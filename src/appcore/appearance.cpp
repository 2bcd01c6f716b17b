/*
 * Reads and writes the interface language and theme, with the database settings as the source of
 * truth and a local key/value mirror as fallback. Readers treat an exception or an unparsable
 * value as absent and fall through to the mirror, then to Russian or the system theme. Writers
 * update the mirror first, ignoring its failures, then the settings store.
 */
#include "appcore/appearance.h"

#include "db/settings.h"

namespace zorvik::appcore {
namespace {

// Any exception from the local store reads as no value.
std::optional<std::string> localValue(const db::LocalKeyValueStore& local, const char* key) {
    try {
        return local.get(key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// A null db, as before the database is open, also reads as no value.
std::optional<std::string> dbValue(const db::Db* db, const char* key) {
    if (db == nullptr) {
        return std::nullopt;
    }
    try {
        return db::getSetting(*db, key);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void mirror(db::LocalKeyValueStore& local, const char* key, std::string_view value) {
    try {
        local.set(key, std::string(value));
    } catch (const std::exception&) {
        // The mirror only spares the first frame a flash; the settings store is the truth.
    }
}

}  // namespace

std::optional<i18n::Language> mirroredLanguage(const db::LocalKeyValueStore& local) {
    if (auto value = localValue(local, kLanguageKey)) {
        return i18n::parseLanguage(*value);
    }
    return std::nullopt;
}

ThemePref mirroredThemePref(const db::LocalKeyValueStore& local) {
    if (auto value = localValue(local, kThemeKey)) {
        if (auto pref = parseThemePref(*value)) {
            return *pref;
        }
    }
    return ThemePref::System;
}

i18n::Language storedLanguage(const db::Db* db, const db::LocalKeyValueStore& local) {
    if (auto value = dbValue(db, kLanguageKey)) {
        if (auto language = i18n::parseLanguage(*value)) {
            return *language;
        }
    }
    // An unparsable stored value falls through to the mirror, not straight to Russian.
    return mirroredLanguage(local).value_or(i18n::Language::Ru);
}

ThemePref storedThemePref(const db::Db* db, const db::LocalKeyValueStore& local) {
    if (auto value = dbValue(db, kThemeKey)) {
        if (auto pref = parseThemePref(*value)) {
            return *pref;
        }
    }
    return mirroredThemePref(local);
}

void saveLanguage(const db::Db* db, db::LocalKeyValueStore& local, i18n::Language language) {
    const std::string code(i18n::languageCode(language));
    mirror(local, kLanguageKey, code);
    // setSetting is not wrapped, so its exception reaches the caller after the mirror has already
    // been updated.
    if (db != nullptr) {
        db::setSetting(*db, kLanguageKey, code);
    }
}

void saveThemePref(const db::Db* db, db::LocalKeyValueStore& local, ThemePref pref) {
    const std::string code(themePrefCode(pref));
    mirror(local, kThemeKey, code);
    if (db != nullptr) {
        db::setSetting(*db, kThemeKey, code);
    }
}

}  // namespace zorvik::appcore
