// The interface language and theme preference as the shell keeps them: the settings
// store holds the truth, the local key/value file a mirror that the first frame can read
// before the database is open.
#pragma once

#include <optional>
#include <string>

#include "appcore/theme_tokens.h"
#include "db/local_kv.h"
#include "db/query.h"
#include "i18n/translator.h"

namespace zorvik::appcore {

inline constexpr const char* kLanguageKey = "app.language";
inline constexpr const char* kThemeKey = "app.theme";

// For the first frame: the mirrored values when valid.
std::optional<i18n::Language> mirroredLanguage(const db::LocalKeyValueStore& local);
ThemePref mirroredThemePref(const db::LocalKeyValueStore& local);

// Once the database is open: the stored value when valid, else the mirror when valid,
// else the fallback (Russian; the system theme). A failed read counts as absent.
i18n::Language storedLanguage(const db::Db* db, const db::LocalKeyValueStore& local);
ThemePref storedThemePref(const db::Db* db, const db::LocalKeyValueStore& local);

// Mirror first (that write may fail silently), then the settings store, whose failure
// reaches the caller. Without a database only the mirror is written.
void saveLanguage(const db::Db* db, db::LocalKeyValueStore& local, i18n::Language language);
void saveThemePref(const db::Db* db, db::LocalKeyValueStore& local, ThemePref pref);

}  // namespace zorvik::appcore
