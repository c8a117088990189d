// The three colour themes: each a base colour adjusted in hue, lightness and
// saturation, and a highlight colour; the user interface derives its palette
// from the pair.
#pragma once

#include <cstdint>

namespace theme {

struct Rgb {
  uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

constexpr int kLunaBlue = 0;
constexpr int kLunaSilver = 1;
constexpr int kStudio2005 = 2;
constexpr int kThemeCount = 3;

// A Windows colour value 0x00BBGGRR.
Rgb from_colorref(uint32_t value);

// Moves each of hue, lightness and saturation by a fraction: a positive
// change goes that part of the way up to 1, a negative one that part of the
// way down to 0.
Rgb adjust_hls(Rgb colour, double hue, double lightness, double saturation);

struct ThemeColors {
  Rgb base;       // already adjusted
  Rgb highlight;
};

// The colours of a theme; an index out of range gives Luna Blue.
ThemeColors theme_colors(int index);

}  // namespace theme
