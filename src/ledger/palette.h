// The presentation data the screens refer to by key: the colour palette with its light
// and dark pairs, every icon key the desktop needs artwork for, and the backdrop colours
// painted before the first frame. Plain data, so the desktop only maps keys to drawing.
#pragma once

#include <span>
#include <string_view>
#include <vector>

namespace zorvik::ledger {

// A tint (background) and an ink (foreground) as "#rrggbb".
struct ColorPair {
    std::string_view tint;
    std::string_view ink;
};

struct PaletteColor {
    std::string_view id;
    std::string_view nameKey;  // translation key of the colour's name, "color.{id}"
    ColorPair light;
    ColorPair dark;
};

// The twelve palette colours in palette order.
std::span<const PaletteColor> colorPairs();

// The pair of `id` for the resolved theme; an id outside the palette reads as "neutral",
// as a stored colour that is not a palette id does everywhere else.
ColorPair paletteColor(std::string_view id, bool dark);

// Every icon key in picker order: the 200 category keys, then the 144 counterparty keys
// (all prefixed "cp_", so the two never collide).
const std::vector<std::string_view>& iconKeys();

// The page behind the first frame: paper and ink of the resolved theme.
struct BackdropColors {
    std::string_view paper;
    std::string_view ink;
};
BackdropColors backdropColors(bool dark);

}  // namespace zorvik::ledger
