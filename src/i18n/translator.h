// The process-wide translation facility: the interface language, lookups in the
// embedded catalogues with the English → Russian fallback, plural families and
// {{name}} interpolation.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvik::i18n {

enum class Language { Ru, En };

struct LocaleInfo {
    Language language;
    std::string_view code;         // "ru"
    std::string_view nativeName;   // "Русский"
    std::string_view englishName;  // "Russian"
    std::string_view languageTag;  // "ru-RU": what date and number formatting receives
};

// Russian, then English. Russian is the default and the last resort of every lookup.
const std::vector<LocaleInfo>& localesRegistry();
const LocaleInfo& localeInfo(Language language);

// "ru" / "en" exactly (the stored and registry spelling); anything else is nothing.
std::optional<Language> parseLanguage(std::string_view code);
std::string_view languageCode(Language language);

// Safe from any thread; the facility starts in Russian.
void setLanguage(Language language);
Language currentLanguage();

using ArgValue = std::variant<std::string, std::int64_t, double>;
struct Arg {
    std::string name;
    ArgValue value;

    Arg(std::string argName, ArgValue argValue)
        : name(std::move(argName)), value(std::move(argValue)) {}
    Arg(std::string argName, std::string text) : name(std::move(argName)), value(std::move(text)) {}
    Arg(std::string argName, std::string_view text)
        : name(std::move(argName)), value(std::string(text)) {}
    Arg(std::string argName, const char* text)
        : name(std::move(argName)), value(std::string(text)) {}
    // Any integer, so that {"count", items.size()} needs no cast at the call site.
    template <std::integral T>
    requires(!std::same_as<T, bool>) Arg(std::string argName, T number)
        : name(std::move(argName)), value(static_cast<std::int64_t>(number)) {}
};
using Args = std::vector<Arg>;

// The text of `key` in the current language (or `lang`): English falls back to Russian,
// and a key no catalogue holds yields the key itself, never an empty text. With a
// numeric "count" among `args` the plural family member key_one / _few / _many / _other
// chosen by that language's rules is preferred to the bare key. Every {{name}} with a
// matching arg is replaced by its value; values are inserted as they are, not
// re-scanned.
std::string t(std::string_view key, const Args& args = {});
std::string t(Language lang, std::string_view key, const Args& args = {});

// The CLDR plural category of `count`: "one", "few", "many" or "other" for Russian (any
// fractional count is "other"), "one" or "other" for English.
std::string_view pluralCategory(Language lang, double count);

// Whether the catalogue of `lang` itself (no fallback) holds `key`.
bool hasKey(Language lang, std::string_view key);

}  // namespace zorvik::i18n
