/*
 * Tests theme tokens. It compares the light and dark paper and ink strings, and checks that the
 * system preference with the dark flag set resolves to the very same dark token object.
 */
#include "appcore/theme_tokens.h"

#include <gtest/gtest.h>

namespace zorvik::appcore {
namespace {

TEST(ThemeTokens, FirstFrameBackdropsOfEachTheme) {
    EXPECT_EQ(themeTokens(ResolvedTheme::Light).paper, "#faf7f2");
    EXPECT_EQ(themeTokens(ResolvedTheme::Light).ink, "#1a1612");
    EXPECT_EQ(themeTokens(ResolvedTheme::Dark).paper, "#1b1714");
    EXPECT_EQ(themeTokens(ResolvedTheme::Dark).ink, "#f4ede0");
    EXPECT_EQ(&themeTokens(resolveTheme(ThemePref::System, true)),
              &themeTokens(ResolvedTheme::Dark));
}

}  // namespace
}  // namespace zorvik::appcore
