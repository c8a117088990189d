#include "shell/theme.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

bool near(theme::Rgb a, theme::Rgb b) {
  return std::abs(a.r - b.r) <= 1 && std::abs(a.g - b.g) <= 1 && std::abs(a.b - b.b) <= 1;
}

TEST(Theme, HlsAdjustment) {
  const theme::Rgb colours[] = {{151, 190, 244}, {0, 0, 0}, {255, 255, 255}, {128, 128, 128}, {255, 0, 0}, {12, 200, 90}};
  for (const theme::Rgb& c : colours) EXPECT_TRUE(near(theme::adjust_hls(c, 0, 0, 0), c));
  // Full moves reach the ends: lightness -1 is black, +1 white; saturation -1 grey.
  EXPECT_EQ(theme::adjust_hls({151, 190, 244}, 0, -1, 0), (theme::Rgb{0, 0, 0}));
  EXPECT_EQ(theme::adjust_hls({151, 190, 244}, 0, 1, 0), (theme::Rgb{255, 255, 255}));
  const theme::Rgb grey = theme::adjust_hls({255, 0, 0}, 0, 0, -1);
  EXPECT_TRUE(grey.r == grey.g && grey.g == grey.b);
  // A fraction moves that part of the way: red at half saturation.
  EXPECT_TRUE(near(theme::adjust_hls({255, 0, 0}, 0, 0, -0.5), theme::Rgb{191, 64, 64}));
}

TEST(Theme, ThreeThemesFromTheirColours) {
  EXPECT_EQ(theme::from_colorref(0xF4BE97), (theme::Rgb{0x97, 0xBE, 0xF4}));
  // Luna Blue: 0xF4BE97 darkened by 7 % and desaturated by 10 %; highlight 0x5BC8FF.
  const theme::ThemeColors blue = theme::theme_colors(theme::kLunaBlue);
  EXPECT_TRUE(near(blue.base, theme::Rgb{132, 175, 236}));
  EXPECT_EQ(blue.highlight, (theme::Rgb{0xFF, 0xC8, 0x5B}));
  EXPECT_EQ(theme::theme_colors(theme::kStudio2005).highlight, (theme::Rgb{0x31, 0x6A, 0xC5}));
  EXPECT_TRUE(near(theme::theme_colors(theme::kLunaSilver).base, theme::Rgb{173, 174, 194}));
  EXPECT_TRUE(near(theme::theme_colors(theme::kStudio2005).base, theme::Rgb{216, 216, 197}));
  EXPECT_EQ(theme::theme_colors(7).base, blue.base);
  EXPECT_EQ(theme::theme_colors(-1).base, blue.base);
}

}  // namespace
