/*
 * Checks the colour palette and icon tables. Colour pairs must follow `paletteColorIds` in the
 * same order, and each pair has light and dark tint/ink values in six-digit lowercase hex, with
 * names in both languages. `paletteColor` picks the pair for the theme flag and falls back to
 * fixed values for anything that is not a palette id. The remaining tests check icon keys and
 * group names, and each theme's backdrop.
 */
#include "ledger/palette.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "i18n/translator.h"
#include "ledger/category_style.h"
#include "ledger/counterparty.h"

namespace zorvik::ledger {
namespace {

TEST(Palette, SameIdsAndOrderAsTheCategoryPalette) {
    const auto ids = paletteColorIds();
    const auto pairs = colorPairs();
    ASSERT_EQ(pairs.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(pairs[i].id, ids[i]);
        EXPECT_EQ(pairs[i].nameKey, "color." + std::string(ids[i]));
    }
}

TEST(Palette, EveryColourIsAHexPairNamedInBothLanguages) {
    // `regex_match` must match the whole string, so uppercase digits, three-digit forms and extra
    // text all fail.
    const std::regex hex("#[0-9a-f]{6}");
    for (const auto& c : colorPairs()) {
        for (std::string_view v : {c.light.tint, c.light.ink, c.dark.tint, c.dark.ink}) {
            EXPECT_TRUE(std::regex_match(std::string(v), hex)) << c.id << " " << v;
        }
        EXPECT_TRUE(i18n::hasKey(i18n::Language::Ru, c.nameKey)) << c.nameKey;
        EXPECT_TRUE(i18n::hasKey(i18n::Language::En, c.nameKey)) << c.nameKey;
    }
    EXPECT_EQ(i18n::t(i18n::Language::En, "color.taupe"), "Stone");
    EXPECT_EQ(i18n::t(i18n::Language::Ru, "color.neutral"), "Нейтр.");
}

TEST(Palette, PicksThePairOfTheThemeAndReadsUnknownIdsAsNeutral) {
    EXPECT_EQ(paletteColor("terracotta", false).tint, "#f5dbd0");
    EXPECT_EQ(paletteColor("terracotta", false).ink, "#8a3a1f");
    EXPECT_EQ(paletteColor("terracotta", true).tint, "#3d2418");
    EXPECT_EQ(paletteColor("terracotta", true).ink, "#e58c6d");
    // These inputs are not ids from the palette; the empty string and a raw hex colour are
    // included.
    for (std::string_view unknown : {"", "#ff0000", "Olive", "crimson"}) {
        EXPECT_EQ(paletteColor(unknown, true).tint, "#2e2a22") << unknown;
        EXPECT_EQ(paletteColor(unknown, false).ink, "#7a7166") << unknown;
    }
}

TEST(IconKeys, AllCategoryThenCounterpartyKeysOnce) {
    const auto& keys = iconKeys();
    // There are 200 category keys followed by 144 counterparty keys, so index 200 is the first
    // counterparty key. A set the same size as the vector proves there are no duplicates.
    EXPECT_EQ(keys.size(), 200u + 144u);
    EXPECT_EQ(std::set<std::string_view>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(keys.front(), "wallet");
    EXPECT_EQ(keys[200], "cp_person");
    for (std::size_t i = 0; i < keys.size(); ++i) {
        // Each key must be accepted by the check for its own half of the list.
        EXPECT_EQ(i < 200 ? isCategoryIconKey(keys[i]) : isCounterpartyIconKey(keys[i]), true)
            << keys[i];
    }
}

TEST(IconGroups, NamedInBothLanguages) {
    for (const auto& g : categoryIconGroups()) {
        EXPECT_TRUE(i18n::hasKey(i18n::Language::Ru, g.nameKey)) << g.nameKey;
        // The translations must equal the group's own `nameEn` and `nameRu` fields. For
        // counterparty groups, only the Ru text is compared; for En, only the key's presence is
        // checked.
        EXPECT_EQ(i18n::t(i18n::Language::En, g.nameKey), g.nameEn);
        EXPECT_EQ(i18n::t(i18n::Language::Ru, g.nameKey), g.nameRu);
    }
    for (const auto& g : counterpartyIconGroups()) {
        EXPECT_EQ(i18n::t(i18n::Language::Ru, g.nameKey), g.nameRu);
        EXPECT_TRUE(i18n::hasKey(i18n::Language::En, g.nameKey)) << g.nameKey;
    }
}

TEST(Backdrop, PaperAndInkOfEachTheme) {
    EXPECT_EQ(backdropColors(false).paper, "#faf7f2");
    EXPECT_EQ(backdropColors(false).ink, "#1a1612");
    EXPECT_EQ(backdropColors(true).paper, "#1b1714");
    EXPECT_EQ(backdropColors(true).ink, "#f4ede0");
}

}  // namespace
}  // namespace zorvik::ledger
