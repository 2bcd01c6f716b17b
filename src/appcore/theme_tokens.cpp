#include "appcore/theme_tokens.h"

namespace zorvik::appcore {

const ThemeTokens& themeTokens(ResolvedTheme theme) {
    // Warm paper and ink; the accent is the palette's moss, the money colours its olive
    // and terracotta inks, so figures read as part of the same family.
    static const ThemeTokens light{
        .paper = "#faf7f2",
        .surface = "#ffffff",
        .surfaceSunken = "#f3efe7",
        .sidebar = "#f4f0e8",
        .line = "#e7e0d4",
        .lineStrong = "#d5ccbc",
        .ink = "#1a1612",
        .inkMuted = "#6b6258",
        .inkFaint = "#9a9084",
        .accent = "#4d6b2f",
        .accentInk = "#ffffff",
        .accentSoft = "#e4e9d3",
        .positive = "#3f6a24",
        .negative = "#a23c1f",
        .warningSurface = "#f6ebd5",
        .warningInk = "#6e4a10",
        .errorSurface = "#f5dbd0",
        .errorInk = "#7f2f16",
        .scrim = "#1a161259",
    };
    static const ThemeTokens dark{
        .paper = "#1b1714",
        .surface = "#24201c",
        .surfaceSunken = "#2c2723",
        .sidebar = "#201c19",
        .line = "#35302a",
        .lineStrong = "#4a433b",
        .ink = "#f4ede0",
        .inkMuted = "#b5ab9c",
        .inkFaint = "#857b6f",
        .accent = "#9cc06b",
        .accentInk = "#1b1714",
        .accentSoft = "#2f3d1e",
        .positive = "#9cc06b",
        .negative = "#e58c6d",
        .warningSurface = "#3a2c12",
        .warningInk = "#e0b266",
        .errorSurface = "#3d2418",
        .errorInk = "#f0a68b",
        .scrim = "#0000008c",
    };
    return theme == ResolvedTheme::Dark ? dark : light;
}

}  // namespace zorvik::appcore
