/*
 * Holds the process-wide current language, the locale registry that maps codes to languages, the t
 * entry points that forward to the shared Translator, and the rules that pick a plural category.
 * Language changes are relaxed atomic stores, so they are ordered with no other memory.
 */
#include "i18n/translator.h"

#include <atomic>
#include <cmath>

#include "i18n/catalogue.h"

namespace zorvik::i18n {

namespace {

std::atomic<Language> g_language{Language::Ru};

}  // namespace

const std::vector<LocaleInfo>& localesRegistry() {
    static const std::vector<LocaleInfo> registry = {
        {Language::Ru, "ru", "Русский", "Russian", "ru-RU"},
        {Language::En, "en", "English", "English", "en-US"},
    };
    return registry;
}

const LocaleInfo& localeInfo(Language language) {
    // Indexes by position, so it relies on Russian being first and English second in the registry.
    return localesRegistry()[language == Language::Ru ? 0 : 1];
}

std::optional<Language> parseLanguage(std::string_view code) {
    for (const auto& locale : localesRegistry()) {
        if (locale.code == code) {
            return locale.language;
        }
    }
    return std::nullopt;
}

std::string_view languageCode(Language language) {
    return localeInfo(language).code;
}

void setLanguage(Language language) {
    g_language.store(language, std::memory_order_relaxed);
}

Language currentLanguage() {
    return g_language.load(std::memory_order_relaxed);
}

std::string t(std::string_view key, const Args& args) {
    return t(currentLanguage(), key, args);
}

std::string t(Language lang, std::string_view key, const Args& args) {
    try {
        return processTranslator().translate(lang, key, args);
    } catch (const std::exception&) {
        // Only a broken embedded catalogue gets here (the tests refuse one); a text must
        // still appear.
        return std::string(key);
    }
}

// Russian examples: 1, 21 → one; 11 → many; 3, 22 → few; 13 → many; 0, 5 → many. Negative counts
// use their magnitude, so -2 → few. English has only one (exactly 1) and other; 0 gives other.
std::string_view pluralCategory(Language lang, double count) {
    if (!std::isfinite(count)) {
        return "other";
    }
    const double magnitude = std::fabs(count);
    if (magnitude != std::floor(magnitude)) {
        // A fractional count has visible fraction digits: "other" in both languages.
        return "other";
    }
    if (lang == Language::En) {
        return magnitude == 1 ? "one" : "other";
    }
    const auto mod10 = static_cast<int>(std::fmod(magnitude, 10.0));
    const auto mod100 = static_cast<int>(std::fmod(magnitude, 100.0));
    if (mod10 == 1 && mod100 != 11) {
        return "one";
    }
    if (mod10 >= 2 && mod10 <= 4 && (mod100 < 12 || mod100 > 14)) {
        return "few";
    }
    return "many";
}

bool hasKey(Language lang, std::string_view key) {
    try {
        return processTranslator().has(lang, key);
    } catch (const std::exception&) {
        // A catalogue that fails to load counts as having no keys at all.
        return false;
    }
}

}  // namespace zorvik::i18n
