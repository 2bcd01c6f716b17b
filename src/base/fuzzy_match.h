// Approximate matching for the command palette: how well a typed pattern matches a
// label anywhere in it, allowing typos.
#pragma once

#include <optional>
#include <string_view>

namespace zorvik {

// Score in [0,1], 0 = perfect: the fewest edits (insertions, deletions, substitutions)
// that turn the pattern into some part of the text, divided by the pattern's length.
// Nothing when that is worse than `threshold`. Case-insensitive over UTF-8 (Cyrillic
// included; "ё" counts as "е"); where in the text the match lies does not matter.
std::optional<double> fuzzyScore(std::string_view pattern, std::string_view text,
                                 double threshold = 0.4);

}  // namespace zorvik
