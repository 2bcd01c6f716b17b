/*
 * Holds the fixed colour palette and the lookups the screens use by key: a colour's light or dark
 * pair by id, the combined list of icon keys, and the backdrop colours for each theme. The palette
 * is a constant table. The icon key list is built once on first use from the category and
 * counterparty icon groups, and later calls share it.
 */
#include "ledger/palette.h"

#include "ledger/category_style.h"
#include "ledger/counterparty.h"

namespace zorvik::ledger {

namespace {

constexpr PaletteColor kColorPairs[] = {
    {"olive", "color.olive", {"#dde3c8", "#455f31"}, {"#2f3d1e", "#aac686"}},
    {"moss", "color.moss", {"#cfd8b3", "#39501f"}, {"#2a3a18", "#9cc06b"}},
    {"sage", "color.sage", {"#d8dec5", "#5e6c47"}, {"#333c2a", "#b0c298"}},
    {"terracotta", "color.terracotta", {"#f5dbd0", "#8a3a1f"}, {"#3d2418", "#e58c6d"}},
    {"amber", "color.amber", {"#f6ebd5", "#8a5b15"}, {"#3a2c12", "#e0b266"}},
    {"mustard", "color.mustard", {"#ecdfaa", "#6e5418"}, {"#363014", "#d6bd6a"}},
    {"wine", "color.wine", {"#ead2d2", "#7a2f3a"}, {"#3a1f25", "#db8d99"}},
    {"plum", "color.plum", {"#dbcfdf", "#553a66"}, {"#2f2438", "#c4aad6"}},
    {"sky", "color.sky", {"#d1dde6", "#345566"}, {"#1f2d37", "#95b8cf"}},
    {"denim", "color.denim", {"#c8d3df", "#2f4760"}, {"#1d2a3b", "#8caacb"}},
    {"taupe", "color.taupe", {"#e0d6c4", "#5a4d36"}, {"#322a1c", "#c8b691"}},
    {"neutral", "color.neutral", {"#ebe6da", "#7a7166"}, {"#2e2a22", "#b4a996"}},
};

// Index of the "neutral" row in kColorPairs, the twelfth entry. paletteColor falls back to it, so
// it has to follow that row if the table is reordered.
constexpr std::size_t kNeutralIndex = 11;

}  // namespace

std::span<const PaletteColor> colorPairs() {
    return kColorPairs;
}

ColorPair paletteColor(std::string_view id, bool dark) {
    // Starts at neutral, so any id that matches no entry in the linear scan below returns the
    // neutral pair. That includes an unknown stored colour.
    const PaletteColor* found = &kColorPairs[kNeutralIndex];
    for (const auto& color : kColorPairs) {
        if (color.id == id) {
            found = &color;
            break;
        }
    }
    return dark ? found->dark : found->light;
}

const std::vector<std::string_view>& iconKeys() {
    // A function-local static, so the list is built once and its initialization is thread-safe
    // under the language rules. Category keys come first and counterparty keys follow, in group
    // order.
    static const std::vector<std::string_view> keys = [] {
        std::vector<std::string_view> all;
        for (const auto& group : categoryIconGroups()) {
            all.insert(all.end(), group.keys.begin(), group.keys.end());
        }
        for (const auto& group : counterpartyIconGroups()) {
            all.insert(all.end(), group.keys.begin(), group.keys.end());
        }
        return all;
    }();
    return keys;
}

BackdropColors backdropColors(bool dark) {
    return dark ? BackdropColors{"#1b1714", "#f4ede0"} : BackdropColors{"#faf7f2", "#1a1612"};
}

}  // namespace zorvik::ledger
