// The drawing surface of the charts. Boxes, lines and pictures are drawn
// through ChartCanvas, so that the same drawing code serves the software
// raster (tests, benchmarks, tiles) and a painter on the screen or a printer.
//
// Coordinates are device pixels, x to the right and y downwards. Lines
// follow the rule that a line's end point is not drawn, so that a polyline
// touches each corner once.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace chart {

struct Rgb {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// 0x00RRGGBB, the pixel form of the raster.
constexpr uint32_t pixel_of(Rgb c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }
constexpr Rgb rgb_of(uint32_t pixel) {
  return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8), static_cast<uint8_t>(pixel)};
}

struct Point {
  int x = 0;
  int y = 0;
  friend bool operator==(const Point&, const Point&) = default;
};

// Edges included on all four sides.
struct Rect {
  int left = 0;
  int top = 0;
  int right = -1;
  int bottom = -1;
  bool empty() const { return right < left || bottom < top; }
  bool intersects(const Rect& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
  bool contains(int x, int y) const { return left <= x && x <= right && top <= y && y <= bottom; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class PenStyle { kSolid, kDashed, kDotted };

struct Pen {
  Rgb color;
  PenStyle style = PenStyle::kSolid;
};

// The fonts of the charts: a sans serif face for small boxes and detail
// lines, the dialog face for the other names; cell height in pixels.
enum class FontFace { kSans, kDialog };
struct ChartFont {
  FontFace face = FontFace::kSans;
  int height = 12;
  friend bool operator==(const ChartFont&, const ChartFont&) = default;
};

// Widths of characters in a font. The screen measures with the real font;
// tests use fixed widths, so that cutting is exact without fonts.
class TextMeasurer {
 public:
  virtual ~TextMeasurer() = default;
  // The advance of one UTF-16 unit; a measurer that cannot tell gives the
  // width of "n".
  virtual int char_width(const ChartFont& font, char16_t c) const = 0;
};

// A decoded picture: width × height pixels 0x00RRGGBB, row by row from the
// top. Decoding the files is the interface layer's business.
struct ChartPicture {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

// One line of text as a canvas draws it, for back ends without glyphs.
struct TextRun {
  int x = 0;
  int top = 0;
  std::u16string_view text;
  ChartFont font;
  Rgb color;
  const Rect* clip = nullptr;  // null: unclipped
};

class ChartCanvas {
 public:
  virtual ~ChartCanvas() = default;

  // A printer shows no repeat markers and no hover.
  virtual bool printing() const = 0;
  virtual const TextMeasurer& measurer() const = 0;

  virtual void fill_rect(const Rect& r, Rgb color) = 0;
  // A one-pixel line from a to b, b itself not drawn.
  virtual void line(Point a, Point b, const Pen& pen) = 0;
  // The connection line between two boxes: anti-aliased where the canvas
  // blends (only solid pens, never horizontal, vertical or exact diagonal
  // lines), otherwise a plain line.
  virtual void connection_line(Point a, Point b, const Pen& pen) = 0;
  // Fills the closed polygon, its edges included, without an outline.
  virtual void fill_polygon(std::span<const Point> points, Rgb color) = 0;
  // One line of text with its top at y, transparent background.
  virtual void text(const TextRun& run) = 0;
  // The picture stretched to the rectangle.
  virtual void picture(const Rect& to, const ChartPicture& picture) = 0;
};

}  // namespace chart
