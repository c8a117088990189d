// The software raster of the charts: a canvas over a plain pixel buffer,
// with the exact pixel rules the boxes and lines are specified by. Tests
// sample it; tiles and benchmarks draw into it without a window system.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "charts/chart_canvas.h"

namespace chart {

// width × height pixels 0x00RRGGBB, row by row from the top.
struct RasterImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;

  RasterImage() = default;
  RasterImage(int w, int h, Rgb fill = {}) { reset(w, h, fill); }
  void reset(int w, int h, Rgb fill = {});
  // Outside the image: writes are ignored, reads give black.
  void set_pixel(int x, int y, Rgb c) {
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = pixel_of(c);
  }
  Rgb get_pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {};
    return rgb_of(pixels[static_cast<size_t>(y) * width + x]);
  }
};

class RasterCanvas final : public ChartCanvas {
 public:
  // anti_aliased: connection lines are blended (the option's 0x80 on a
  // target that is not a printer).
  RasterCanvas(RasterImage& image, const TextMeasurer& measurer, bool anti_aliased, bool printing = false);

  // Text has no glyphs here: each run goes to this hook when one is set.
  void set_text_hook(std::function<void(const TextRun&)> hook) { text_hook_ = std::move(hook); }
  // Clip rectangle of every operation; the whole image when none is set.
  void set_clip(const Rect& clip);

  bool printing() const override { return printing_; }
  const TextMeasurer& measurer() const override { return measurer_; }
  void fill_rect(const Rect& r, Rgb color) override;
  void line(Point a, Point b, const Pen& pen) override;
  void connection_line(Point a, Point b, const Pen& pen) override;
  void fill_polygon(std::span<const Point> points, Rgb color) override;
  void text(const TextRun& run) override;
  void picture(const Rect& to, const ChartPicture& picture) override;

  RasterImage& image() { return image_; }

 private:
  void put(int x, int y, uint32_t pixel) {
    if (clip_.contains(x, y)) image_.pixels[static_cast<size_t>(y) * image_.width + x] = pixel;
  }
  // Blends the pen colour into one pixel with weight w (0..255) of a
  // first pixel, or 255 - w of a second pixel, as the luminances decide.
  void blend(int x, int y, Rgb c, int w, bool first, int pen_luma);
  void wu_line(Point a, Point b, Rgb c);

  RasterImage& image_;
  const TextMeasurer& measurer_;
  bool anti_aliased_;
  bool printing_;
  Rect clip_;
  std::function<void(const TextRun&)> text_hook_;
};

}  // namespace chart
