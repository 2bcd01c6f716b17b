// The interface language and colour theme as the user chose them: kept in the settings
// store and mirrored into local storage under the same keys, so that the first frame is
// drawn in the right language and colours before the database is open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/local_kv.h"
#include "i18n/translator.h"

namespace zorvik::db {

class Store;

inline constexpr std::string_view kLanguageSettingKey = "app.language";
inline constexpr std::string_view kThemeSettingKey = "app.theme";

enum class ThemePreference { System, Light, Dark };
enum class ResolvedTheme { Light, Dark };

// "system" / "light" / "dark" exactly; anything else is nothing.
std::optional<ThemePreference> parseThemePreference(std::string_view value);
std::string_view themePreferenceCode(ThemePreference preference);
std::string_view resolvedThemeCode(ResolvedTheme theme);  // "light" / "dark"

// "system" follows the operating system's current colour scheme.
ResolvedTheme resolveTheme(ThemePreference preference, bool systemPrefersDark);
// The quick light/dark switch: dark when the screen is light, light otherwise; never
// "system", which only the appearance settings offer.
ThemePreference toggledThemePreference(ResolvedTheme current);

// The first registry language among the system's preferred languages, each lower-cased
// and cut at its region ("en-GB", "ru_RU.UTF-8" → "en", "ru"); English when none is one.
i18n::Language detectLanguage(const std::vector<std::string>& preferredLanguages);
// The preferred languages the C library environment names: LANGUAGE (a ":" list), then
// LC_ALL, LC_MESSAGES, LANG; "C" and "POSIX" name no language.
std::vector<std::string> environmentPreferredLanguages();

// Local storage ({config}/local-storage.json). Reads never fail: an absent, invalid or
// unreadable value is nothing (for the theme: System). A failed write is swallowed: it
// only costs the next first frame.
std::optional<i18n::Language> loadMirroredLanguage(const LocalKeyValueStore& mirror);
ThemePreference loadMirroredTheme(const LocalKeyValueStore& mirror);
void writeMirroredLanguage(LocalKeyValueStore& mirror, i18n::Language language);
void writeMirroredTheme(LocalKeyValueStore& mirror, ThemePreference preference);

// The settings store. A failed read counts as absent, as does a value outside the choices.
// Writes carry updated_at = now; their failure reaches the caller.
std::optional<i18n::Language> loadStoredLanguage(const Store& store);
std::optional<ThemePreference> loadStoredTheme(const Store& store);
void writeStoredLanguage(Store& store, i18n::Language language);
void writeStoredTheme(Store& store, ThemePreference preference);

// Local storage first, then the settings store.
void saveLanguage(Store& store, LocalKeyValueStore& mirror, i18n::Language language);
void saveTheme(Store& store, LocalKeyValueStore& mirror, ThemePreference preference);

// The language of the first frame: the mirrored value, else the detected one.
i18n::Language initialLanguage(const LocalKeyValueStore& mirror,
                               const std::vector<std::string>& preferredLanguages);

// The language once the store is open: its stored value when valid (unchanged, nothing
// is written); otherwise the mirrored value or the detected one, saved to both stores.
// Never fails: a save that fails is tried again at the next start.
i18n::Language settleLanguage(Store& store, LocalKeyValueStore& mirror,
                              const std::vector<std::string>& preferredLanguages);

// The theme preference once the store is open: the stored value when valid, else the
// mirrored one when valid, else System. Never fails.
ThemePreference settleTheme(const Store& store, const LocalKeyValueStore& mirror);

}  // namespace zorvik::db
