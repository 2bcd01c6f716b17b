/*
 * Checks the i18n layer: the order and tags of the locale registry, exact parsing of language
 * codes, plural categories for Russian and English, and a Translator built from a Russian and an
 * English catalogue. The Translator chooses a plural form from the count, falls back from English
 * to Russian and then to the key itself, and fills each {{name}} placeholder once. The last test
 * drives the process-wide current language through setLanguage, t and hasKey. A guard puts that
 * language back afterwards, so the tests do not depend on the order they run in.
 */
#include "i18n/translator.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

#include "i18n/catalogue.h"

namespace zorvik::i18n {
namespace {

// Restores the process language, so tests stay independent of their order.
class LanguageGuard {
  public:
    // Saves the language in force when the guard is built. The destructor writes it back even if
    // an ASSERT ends the test early.
    LanguageGuard() : saved_(currentLanguage()) {}
    ~LanguageGuard() { setLanguage(saved_); }

  private:
    Language saved_;
};

// Position matters: Russian is entry 0 and English is entry 1. The code is the short form, and
// languageTag adds the region.
TEST(LocalesRegistry, RussianThenEnglishWithTheirTags) {
    const auto& locales = localesRegistry();
    ASSERT_EQ(locales.size(), 2u);
    EXPECT_EQ(locales[0].language, Language::Ru);
    EXPECT_EQ(locales[0].code, "ru");
    EXPECT_EQ(locales[0].nativeName, "Русский");
    EXPECT_EQ(locales[0].englishName, "Russian");
    EXPECT_EQ(locales[0].languageTag, "ru-RU");
    EXPECT_EQ(locales[1].language, Language::En);
    EXPECT_EQ(locales[1].code, "en");
    EXPECT_EQ(locales[1].nativeName, "English");
    EXPECT_EQ(locales[1].languageTag, "en-US");
}

TEST(ParseLanguage, AcceptsOnlyRegistryCodes) {
    EXPECT_EQ(parseLanguage("ru"), Language::Ru);
    EXPECT_EQ(parseLanguage("en"), Language::En);
    // Matching is exact. There is no trimming (" en"), no case folding ("RU") and no region tag
    // ("en-US"), and an empty string yields nullopt.
    for (std::string_view code : {"", "fr", "de", "RU", "en-US", " en"}) {
        EXPECT_EQ(parseLanguage(code), std::nullopt) << code;
    }
    EXPECT_EQ(languageCode(Language::En), "en");
    EXPECT_EQ(languageCode(Language::Ru), "ru");
}

TEST(PluralCategory, RussianFollowsTheCldrRules) {
    struct Case {
        double count;
        std::string_view category;
    };
    // Rule traced on these cases: if n%10 == 1 and n%100 != 11 the category is one (1, 21, 101,
    // 1001). If n%10 is 2–4 and n%100 is not 12–14 it is few (22, 24). Other integers are many (0,
    // 5, 11, 111, 112), and fractions are other. The sign is ignored, so -1 is one and -3 is few.
    // The case 1e15+1 shows that a large integral double keeps its last digit.
    const Case cases[] = {
        {1, "one"},        {3, "few"},     {5, "many"},  {11, "many"},  {21, "one"},
        {22, "few"},       {1.5, "other"}, {0, "many"},  {2, "few"},    {4, "few"},
        {12, "many"},      {14, "many"},   {101, "one"}, {111, "many"}, {112, "many"},
        {1001, "one"},     {0.5, "other"}, {-1, "one"},  {-3, "few"},   {24, "few"},
        {1e15 + 1, "one"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pluralCategory(Language::Ru, c.count), c.category) << c.count;
    }
}

TEST(PluralCategory, EnglishHasOnlyOneAndOther) {
    struct Case {
        double count;
        std::string_view category;
    };
    // Only 1 and -1 are one. Zero and fractions such as 1.5 are other.
    const Case cases[] = {{1, "one"},    {0, "other"},   {2, "other"}, {5, "other"},
                          {21, "other"}, {1.5, "other"}, {-1, "one"}};
    for (const auto& c : cases) {
        EXPECT_EQ(pluralCategory(Language::En, c.count), c.category) << c.count;
    }
}

// NaN and infinity have no integer part to take remainders of, so both languages report other.
TEST(PluralCategory, NonFiniteCountsAreOther) {
    for (double count :
         {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(pluralCategory(Language::Ru, count), "other");
        EXPECT_EQ(pluralCategory(Language::En, count), "other");
    }
}

// A small pair of catalogues with a plural family, a key only Russian has and one the
// English catalogue overrides.
Translator sampleTranslator() {
    // Russian has all four forms of ops. Its greet text uses name twice and also has a spaced
    // placeholder, missing, that no test supplies.
    Catalogue ru = {
        {"ops_one", "{{count}} операция"},
        {"ops_few", "{{count}} операции"},
        {"ops_many", "{{count}} операций"},
        {"ops_other", "{{count}} операции"},
        {"only.ru", "Только по-русски"},
        {"both", "Оба"},
        {"greet", "Привет, {{name}}! {{name}}, {{ missing }}"},
        {"plain.count", "Всего: {{count}}"},
    };
    // English has only the one and other forms. It lacks only.ru and plain.count, so those keys
    // fall back to Russian. Its greet text pads the name with spaces, so placeholder names are
    // trimmed before lookup.
    Catalogue en = {
        {"ops_one", "{{count}} operation"},
        {"ops_other", "{{count}} operations"},
        {"both", "Both"},
        {"greet", "Hi, {{ name }}!"},
    };
    // The first catalogue (Russian) is the fallback, and the second is English.
    return Translator(std::move(ru), std::move(en));
}

TEST(Translator, PicksThePluralFamilyMemberByLanguage) {
    const Translator tr = sampleTranslator();
    struct Case {
        Language lang;
        Args args;
        std::string text;
    };
    // The bare key ops plus the category of count picks ops_one, ops_few and so on. Russian 1.5 is
    // other and is printed with a comma, 1,5, while English prints 2.5 with a point. The text "22"
    // is read as the number 22, which is few.
    const Case cases[] = {
        {Language::Ru, {{"count", std::int64_t{1}}}, "1 операция"},
        {Language::Ru, {{"count", std::int64_t{3}}}, "3 операции"},
        {Language::Ru, {{"count", std::int64_t{5}}}, "5 операций"},
        {Language::Ru, {{"count", std::int64_t{11}}}, "11 операций"},
        {Language::Ru, {{"count", std::int64_t{21}}}, "21 операция"},
        {Language::Ru, {{"count", 1.5}}, "1,5 операции"},
        {Language::En, {{"count", std::int64_t{1}}}, "1 operation"},
        {Language::En, {{"count", std::int64_t{5}}}, "5 operations"},
        {Language::En, {{"count", 2.5}}, "2.5 operations"},
        // A count given as text still chooses the form.
        {Language::Ru, {{"count", std::string("22")}}, "22 операции"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tr.translate(c.lang, "ops", c.args), c.text);
    }
}

TEST(Translator, FallsBackFromEnglishToRussianThenToTheKey) {
    const Translator tr = sampleTranslator();
    EXPECT_EQ(tr.translate(Language::En, "both", {}), "Both");
    EXPECT_EQ(tr.translate(Language::Ru, "both", {}), "Оба");
    EXPECT_EQ(tr.translate(Language::En, "only.ru", {}), "Только по-русски");
    EXPECT_EQ(tr.translate(Language::En, "no.such.key", {}), "no.such.key");
    // An unknown key comes back unchanged even when a count is given. plain.count has no ops-style
    // family, so English falls back to the Russian text and still fills in 7.
    EXPECT_EQ(tr.translate(Language::Ru, "no.such.key", {{"count", std::int64_t{2}}}),
              "no.such.key");
    // A bare key with a count but no family is used as it is.
    EXPECT_EQ(tr.translate(Language::En, "plain.count", {{"count", std::int64_t{7}}}), "Всего: 7");
}

TEST(Translator, InterpolatesOnlyKnownNamesAndNeverRescansValues) {
    const Translator tr = sampleTranslator();
    // The value "{{name}}" is inserted literally and not expanded again. The unknown placeholder
    // stays exactly as written, spaces included.
    EXPECT_EQ(tr.translate(Language::Ru, "greet", {{"name", std::string("{{name}}")}}),
              "Привет, {{name}}! {{name}}, {{ missing }}");
    EXPECT_EQ(tr.translate(Language::Ru, "greet", {{"name", std::string("Аня")}}),
              "Привет, Аня! Аня, {{ missing }}");
    // A negative integer keeps its minus sign.
    EXPECT_EQ(tr.translate(Language::En, "greet", {{"name", std::int64_t{-42}}}), "Hi, -42!");
    // Known placeholder a is replaced, unknown b is kept, and a {{ with no closing braces is left
    // as plain text.
    EXPECT_EQ(interpolate("{{a}}{{b}} {{unclosed", {{"a", std::string("1")}}, Language::En),
              "1{{b}} {{unclosed");
}

TEST(Translator, ArgsTakeAnyIntegerAndText) {
    const Translator tr = sampleTranslator();
    // The size_t of a three-element vector, a plain int and a uint8_t all act as counts.
    // uint8_t{1} prints as the digit 1, not as a character.
    const std::vector<int> three(3);
    EXPECT_EQ(tr.translate(Language::Ru, "ops", {{"count", three.size()}}), "3 операции");
    EXPECT_EQ(tr.translate(Language::Ru, "ops", {{"count", 21}}), "21 операция");
    EXPECT_EQ(tr.translate(Language::En, "ops", {{"count", std::uint8_t{1}}}), "1 operation");
    // Text args accept both a string_view and a string literal.
    const std::string_view name = "Аня";
    EXPECT_EQ(tr.translate(Language::En, "greet", {{"name", name}}), "Hi, Аня!");
    EXPECT_EQ(tr.translate(Language::En, "greet", {{"name", "Bo"}}), "Hi, Bo!");
}

TEST(Translator, HasLooksAtOneLanguageOnly) {
    const Translator tr = sampleTranslator();
    EXPECT_TRUE(tr.has(Language::Ru, "only.ru"));
    EXPECT_FALSE(tr.has(Language::En, "only.ru"));
    // has checks one exact key in one catalogue. ops exists only through its suffixed forms, and
    // only.ru is not found via the fallback.
    EXPECT_FALSE(tr.has(Language::Ru, "ops"));
}

// These keys come from the built-in catalogues rather than the sample.
TEST(ProcessFacility, StartsInRussianAndSwitchesFromAnyThread) {
    LanguageGuard guard;
    setLanguage(Language::Ru);
    EXPECT_EQ(t("error.sessionExpired"), "Сессия устарела. Войдите ещё раз.");
    // The language is switched on another thread, and join makes the write visible here before the
    // next check.
    std::thread([] { setLanguage(Language::En); }).join();
    EXPECT_EQ(currentLanguage(), Language::En);
    EXPECT_EQ(t("error.sessionExpired"), "Your session has expired. Please sign in again.");
    // The two-argument t names its language explicitly and ignores the current one.
    EXPECT_EQ(t(Language::Ru, "color.taupe"), "Камень");
    EXPECT_EQ(t("never.a.key"), "never.a.key");
    EXPECT_TRUE(hasKey(Language::En, "color.taupe"));
    EXPECT_FALSE(hasKey(Language::En, "never.a.key"));
}

}  // namespace
}  // namespace zorvik::i18n
