/*
 * Tests the translation catalogues. parseCatalogue turns a flat JSON object of texts into a
 * key-to-text map. The namespaces registry lists the areas, each with optional Russian and English
 * loaders. loadArea and ensureLanguage resolve area names and language codes. The last test checks
 * every embedded file, then compares the merged catalogues of both languages with each other.
 * Failures are typed exceptions whose messages name the offending key, area, locale or file.
 */
#include "i18n/catalogue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace zorvik::i18n {
namespace {

using ::testing::HasSubstr;

// Dots are part of the key, not nesting, so "a.b.c" and "a" coexist. An empty text is kept and
// counted in size.
TEST(ParseCatalogue, ReadsAFlatObjectWithDotsInsideKeys) {
    const Catalogue c = parseCatalogue(R"({"a.b.c": "Текст", "a": "A", "e": ""})", "test");
    EXPECT_EQ(c.size(), 3u);
    EXPECT_EQ(c.at("a.b.c"), "Текст");
    EXPECT_EQ(c.at("a"), "A");
}

// Every message carries both a complaint and the source name passed as the second argument. A
// repeated key is an error, a non-text value is rejected whether it is an object or a number, and
// a trailing comma or empty input is invalid JSON.
TEST(ParseCatalogue, RefusesAnythingButTextsUnderUniqueKeys) {
    struct Case {
        std::string json;
        std::string complaint;
    };
    const Case cases[] = {
        {R"({"a": "1", "a": "2"})", "defines a twice"},
        {R"({"a": {"b": "nested"}})", "the value of a must be a text"},
        {R"({"a": 1})", "the value of a must be a text"},
        {R"(["a"])", "must be a JSON object"},
        {R"({"a": "1",})", "not valid JSON"},
        {"", "not valid JSON"},
    };
    for (const auto& c : cases) {
        try {
            parseCatalogue(c.json, "ru/x.json");
            ADD_FAILURE() << c.json;
        } catch (const CatalogueFormatError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.complaint)) << c.json;
            EXPECT_THAT(e.what(), HasSubstr("ru/x.json"));
        }
    }
}

// ElementsAre checks order as well as contents, so the registry order is fixed.
TEST(NamespacesRegistry, ListsTheTenAreas) {
    std::vector<std::string_view> areas;
    for (const auto& r : namespacesRegistry()) {
        areas.push_back(r.area);
    }
    EXPECT_THAT(areas, ::testing::ElementsAre("summary", "operations", "transaction",
                                              "counterparty", "budgets", "cashback", "analytics",
                                              "sync", "settings", "onboarding"));
}

// The message names the unknown area and where to register it.
TEST(LoadArea, UnknownAreaFailsWithTheRegistryHint) {
    try {
        loadArea(Language::Ru, "reports");
        FAIL();
    } catch (const UnknownNamespaceError& e) {
        EXPECT_STREQ(e.what(),
                     "Unknown i18n namespace: reports. Register it in NAMESPACES_REGISTRY.");
    }
}

// An area may have no loader for a language; loading it then gives an empty catalogue instead of
// throwing. counterparty has English texts, so this isn't passing just because everything is
// empty.
TEST(LoadArea, AnAreaWithoutAFileIsAnEmptyMap) {
    for (const auto& r : namespacesRegistry()) {
        for (Language lang : {Language::Ru, Language::En}) {
            // An unset loader, tested with operator!, means the area has no file in that language.
            const AreaLoader& loader = lang == Language::Ru ? r.ru : r.en;
            if (!loader) {
                EXPECT_TRUE(loadArea(lang, r.area).empty()) << r.area;
            }
        }
    }
    EXPECT_FALSE(loadArea(Language::En, "counterparty").empty());
}

// Only the two registered codes map to a Language; anything else throws with the code in the
// message.
TEST(EnsureLanguage, AcceptsRegistryCodesOnly) {
    EXPECT_EQ(ensureLanguage("ru"), Language::Ru);
    EXPECT_EQ(ensureLanguage("en"), Language::En);
    try {
        ensureLanguage("fr");
        FAIL();
    } catch (const UnknownLocaleError& e) {
        EXPECT_STREQ(e.what(), "Unknown locale: fr. Register it in LOCALES_REGISTRY.");
    }
}

// The files as shipped: each belongs to a registered area or the core, parses, defines
// no key twice in its language, and writes the same {{names}} in both languages.
TEST(EmbeddedCatalogues, AreWellFormedAndConsistent) {
    // "core" is allowed as well as the registry's areas.
    std::set<std::string_view> known{"core"};
    for (const auto& r : namespacesRegistry()) {
        known.insert(r.area);
    }
    ASSERT_FALSE(embeddedCatalogueFiles().empty());
    for (const auto& file : embeddedCatalogueFiles()) {
        EXPECT_TRUE(parseLanguage(file.language).has_value()) << file.path;
        EXPECT_TRUE(known.contains(file.area)) << file.path << " belongs to no registered area";
        EXPECT_NO_THROW(parseCatalogue(file.text, file.path)) << file.path;
    }
    Catalogue ru;
    Catalogue en;
    // ASSERT, so the comparisons below never run on a half-loaded language.
    ASSERT_NO_THROW(ru = loadLanguage(Language::Ru));
    ASSERT_NO_THROW(en = loadLanguage(Language::En));

    // Captures the name inside {{ }}, with optional spaces within the braces: "Hi {{ user }}"
    // yields user.
    const std::regex placeholder(R"(\{\{\s*([A-Za-z0-9_]+)\s*\}\})");
    auto names = [&](const std::string& text) {
        std::set<std::string> out;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), placeholder);
             it != std::sregex_iterator(); ++it) {
            out.insert((*it)[1]);
        }
        return out;
    };
    // Checks run from English to Russian only, so Russian may hold keys English lacks, such as
    // extra plural forms.
    for (const auto& [key, text] : en) {
        EXPECT_FALSE(text.empty()) << key;
        // An English key Russian lacks could never fall back; plural members differ by
        // language, so only their family must exist (or the one text Russian falls back to).
        const auto cut = key.rfind('_');
        // A key ending in _one, _few, _many or _other is a plural member: "x.count_few" splits at
        // the last underscore into family "x.count".
        const bool pluralMember =
            cut != std::string::npos &&
            std::set<std::string>{"one", "few", "many", "other"}.contains(key.substr(cut + 1));
        if (pluralMember) {
            const std::string family = key.substr(0, cut);
            EXPECT_TRUE(ru.contains(family + "_one") || ru.contains(family + "_other") ||
                        ru.contains(family))
                << key;
            continue;
        }
        auto ruText = ru.find(key);
        ASSERT_NE(ruText, ru.end()) << key << " is English only";
        // A quarter is a Roman numeral in Russian ("I квартал") and a digit in English
        // ("Q1"): the callers pass both values.
        static const std::set<std::string> kLanguageSpecificValues = {
            "operations.period.chip.quarter", "summary.donut.period.quarter"};
        if (!kLanguageSpecificValues.contains(key)) {
            // Names are compared as sets, so their order and repeats may differ between languages.
            EXPECT_EQ(names(text), names(ruText->second)) << key;
        }
    }
}

}  // namespace
}  // namespace zorvik::i18n
