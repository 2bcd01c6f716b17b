// Which icon and colour a category shows: the keys of the category icon registry and of
// the colour palette, their validation on write, the fall-backs on read, and the guesses
// made from a category's name.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/category.h"

namespace zorvik::ledger {

inline constexpr std::string_view kDefaultCategoryIcon = "tag";

// One picker group of the icon registry; `keys` in picker order.
struct CategoryIconGroup {
    std::string_view id;
    std::string_view nameKey;  // translation key of the group title
    std::string_view nameRu;
    std::string_view nameEn;
    std::span<const std::string_view> keys;
};

// The eight groups of the 200 category icon keys.
std::span<const CategoryIconGroup> categoryIconGroups();
// The twelve palette colour ids, in palette order.
std::span<const std::string_view> paletteColorIds();

bool isCategoryIconKey(std::string_view key);
bool isPaletteColorId(std::string_view id);

// Throw InvalidIconKeyError / InvalidColorIdError for values outside the registries.
void validateIconKey(std::string_view key);
void validateColorId(std::string_view id);

// The colour of a category of this kind without a usable colour of its own: "neutral"
// for system and transfer, "olive" for income, "terracotta" for expense.
std::string_view defaultCategoryColor(CategoryKind kind);

struct CategoryStyle {
    std::string icon;
    std::string color;
};

// The stored icon when it is a registry key, else "tag". The colour is the parent's
// resolved colour when there is a parent; else "neutral" for system and transfer, the
// stored colour when it is a palette id, the kind's default otherwise. This form knows
// only `parent` itself, not the parent's own parent.
CategoryStyle resolveCategoryStyle(const Category& category, const Category* parent = nullptr);

// The same with the parents looked up among `categories` (one book), all the way up. A
// parent missing from the list ends the walk, as the screens show such a category at top
// level.
CategoryStyle resolveCategoryStyle(const Category& category,
                                   const std::vector<Category>& categories);

// The icon whose name stem is the first, in the registry's stem order, that the
// lower-cased trimmed name contains; "tag" when none is.
std::string guessIconKeyByName(std::string_view name);

// "neutral" for system and transfer, "olive" for income; for expense the colour of the
// first colour stem the lower-cased trimmed name contains, else "terracotta".
std::string guessColorIdByCategory(CategoryKind kind, std::string_view name);

}  // namespace zorvik::ledger
