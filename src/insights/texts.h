// The texts of the period selector and the summary in the user's language: one call per
// text by catalogue key with named arguments; a "count" argument picks the plural form.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zorvik::insights {

enum class Lang { Ru, En };

using TextArg = std::pair<std::string, std::variant<std::string, std::int64_t>>;
using TextArgs = std::vector<TextArg>;

// The text of `key` with {{name}} placeholders filled. With a "count" argument the key
// is the stem of a plural family (key_one, key_few, key_many, key_other). An unknown key
// comes back as itself, so a gap shows on screen instead of an empty label.
std::string text(Lang lang, std::string_view key, const TextArgs& args = {});

// "one", "few", "many" or "other" for a count.
std::string_view pluralCategory(Lang lang, std::int64_t count);

}  // namespace zorvik::insights
