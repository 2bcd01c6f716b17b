// The two token sets of the look (light and dark). The desktop program turns a token set
// into one palette and one style sheet; nothing else in the window names a colour.
#pragma once

#include <string>

#include "db/interface_prefs.h"

namespace zorvik::appcore {

// The preference and how it resolves are kept with their storage, so the first frame,
// the boot and the settings all follow one rule.
using ThemePref = db::ThemePreference;
using db::ResolvedTheme;
using db::resolvedThemeCode;
using db::resolveTheme;

// Colours as "#rrggbb".
struct ThemeTokens {
    std::string paper;          // the window backdrop
    std::string surface;        // cards, drawers, the palette
    std::string surfaceSunken;  // fields, hovered rows
    std::string sidebar;
    std::string line;        // soft borders
    std::string lineStrong;  // field borders
    std::string ink;         // text
    std::string inkMuted;    // secondary text
    std::string inkFaint;    // hints, placeholders
    std::string accent;
    std::string accentInk;   // text on the accent
    std::string accentSoft;  // selected navigation entry
    std::string positive;    // money coming in
    std::string negative;    // money going out, negative balances
    std::string warningSurface;
    std::string warningInk;
    std::string errorSurface;
    std::string errorInk;
    std::string scrim;  // "#rrggbbaa" behind drawers and the palette
};

const ThemeTokens& themeTokens(ResolvedTheme theme);

// Spacing grid and radii in pixels.
inline constexpr int kGrid = 8;
inline constexpr int kRadius = 10;
inline constexpr int kRadiusSmall = 6;

}  // namespace zorvik::appcore
