/*
 * Computes a theme's two colours from a table. The base colour is unpacked, converted to hue,
 * lightness and saturation, moved by the record's fractions and converted back, while the
 * highlight is only unpacked. The steps between work on doubles from 0 to 1, and rounding to bytes
 * comes last.
 */
#include "shell/theme.h"

#include <algorithm>
#include <cmath>

namespace theme {

namespace {

struct Hls {
  double h = 0, l = 0, s = 0;  // each 0..1
};

Hls to_hls(Rgb c) {
  const double r = c.r / 255.0, g = c.g / 255.0, b = c.b / 255.0;
  const double hi = std::max({r, g, b}), lo = std::min({r, g, b});
  Hls out;
  out.l = (hi + lo) / 2;
  // A grey has no hue, and the divisions below would be by zero for black and white; h and s stay
  // 0.
  if (hi == lo) return out;
  const double d = hi - lo;
  out.s = out.l <= 0.5 ? d / (hi + lo) : d / (2.0 - hi - lo);
  double h;
  if (r == hi) {
    h = (g - b) / d;
  } else if (g == hi) {
    h = 2.0 + (b - r) / d;
  } else {
    h = 4.0 + (r - g) / d;
  }
  h /= 6.0;
  // A red with more blue than green gives a negative hue, which wraps round to just below 1.
  if (h < 0) h += 1.0;
  out.h = h;
  return out;
}

// One colour channel along the hue circle: it rises from m1 to m2 over the first sixth, holds m2
// up to a half, falls back by two thirds and then stays at m1. Callers pass the hue shifted by a
// third either way, hence the wrap at both ends.
double channel(double m1, double m2, double h) {
  if (h < 0) h += 1.0;
  if (h > 1) h -= 1.0;
  if (6.0 * h < 1.0) return m1 + (m2 - m1) * h * 6.0;
  if (2.0 * h < 1.0) return m2;
  if (3.0 * h < 2.0) return m1 + (m2 - m1) * (2.0 / 3.0 - h) * 6.0;
  return m1;
}

uint8_t byte_of(double v) { return static_cast<uint8_t>(std::clamp(std::lround(v * 255.0), 0L, 255L)); }

Rgb to_rgb(Hls c) {
  if (c.s == 0) return {byte_of(c.l), byte_of(c.l), byte_of(c.l)};
  const double m2 = c.l <= 0.5 ? c.l * (1.0 + c.s) : c.l + c.s - c.l * c.s;
  const double m1 = 2.0 * c.l - m2;
  return {byte_of(channel(m1, m2, c.h + 1.0 / 3.0)), byte_of(channel(m1, m2, c.h)),
          byte_of(channel(m1, m2, c.h - 1.0 / 3.0))};
}

double move(double value, double change) {
  if (change > 0) value += (1.0 - value) * change;
  if (change < 0) value *= 1.0 + change;
  return std::clamp(value, 0.0, 1.0);
}

struct ThemeRecord {
  uint32_t base;
  double h, l, s;
  uint32_t highlight;
};

// The order must match the theme constants, which index this table.
constexpr ThemeRecord kThemes[kThemeCount] = {
    {0xF4BE97, 0.0, -0.07, -0.1, 0x5BC8FF},
    {0xCFBDBC, 0.0, -0.07, -0.1, 0x5BC8FF},
    {0xD2E1E1, 0.0, -0.05, -0.05, 0xC56A31},
};

}  // namespace

Rgb from_colorref(uint32_t value) {
  return {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>((value >> 8) & 0xFF),
          static_cast<uint8_t>((value >> 16) & 0xFF)};
}

// With the first record, (151, 190, 244) has lightness 0.775 and saturation 0.809; they become
// 0.720 and 0.728, and the result is (132, 175, 236). A grey given a positive saturation change
// turns reddish, as its hue is 0.
Rgb adjust_hls(Rgb colour, double hue, double lightness, double saturation) {
  Hls c = to_hls(colour);
  c.h = move(c.h, hue);
  c.l = move(c.l, lightness);
  c.s = move(c.s, saturation);
  return to_rgb(c);
}

ThemeColors theme_colors(int index) {
  const ThemeRecord& t = kThemes[index >= 0 && index < kThemeCount ? index : kLunaBlue];
  return {adjust_hls(from_colorref(t.base), t.h, t.l, t.s), from_colorref(t.highlight)};
}

}  // namespace theme
