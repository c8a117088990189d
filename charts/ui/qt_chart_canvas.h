// The charts on Qt: fonts and text widths from Qt's font machinery, a
// screen canvas that draws through the software raster into a picture and
// only its texts with a painter, and a painter canvas for printers.
#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>
#include <array>
#include <memory>

#include "charts/chart_canvas.h"
#include "charts/raster_canvas.h"

namespace chartui {

// The font of a chart font: the chart's cell heights made Qt pixel sizes.
QFont qt_font(const chart::ChartFont& font);

// One line of text with its top at run.top, clipped to run.clip when given.
void draw_text_run(QPainter& painter, const chart::TextRun& run);

// Widths from the real fonts, the first 128 characters of each font cached.
class QtTextMeasurer final : public chart::TextMeasurer {
 public:
  QtTextMeasurer();
  ~QtTextMeasurer() override;
  int char_width(const chart::ChartFont& font, char16_t c) const override;
  // The Qt font of a chart font and its ascent, made once: texts are drawn
  // by the thousand.
  const QFont& font(const chart::ChartFont& font) const;
  int ascent(const chart::ChartFont& font) const;

 private:
  struct Cache;
  Cache& cache(const chart::ChartFont& font) const;
  mutable std::vector<std::unique_ptr<Cache>> caches_;
};
// The measurer of the calling thread (the same widths on every thread).
const QtTextMeasurer& text_measurer();

// The chart drawn into an RGB32 picture: boxes, lines and fills by the
// software raster (its exact pixel rules, anti-aliased lines included), the
// texts by a painter on the same pixels. The raster's pixels are the
// picture's: picture() wraps them.
class ScreenCanvas {
 public:
  ScreenCanvas(chart::RasterImage& image, bool anti_aliased, bool printing = false);
  ~ScreenCanvas();
  ScreenCanvas(const ScreenCanvas&) = delete;
  ScreenCanvas& operator=(const ScreenCanvas&) = delete;

  chart::ChartCanvas& canvas() { return raster_; }
  void set_clip(const chart::Rect& clip);
  // Ends the painter and makes every pixel opaque within the clip, so the
  // picture can go to any surface; then picture() shows the drawing.
  void finish();
  QImage& picture() { return image_; }

 private:
  void draw_text(const chart::TextRun& run);
  chart::RasterImage& pixels_;
  QImage image_;
  chart::RasterCanvas raster_;
  QPainter painter_;
  chart::Rect clip_;
};

// Everything through a painter, in chart pixels (the painter's transform
// maps them onto a printer's page); no repeat markers, no blending.
class PainterCanvas final : public chart::ChartCanvas {
 public:
  explicit PainterCanvas(QPainter& painter, bool printing = true) : p_(painter), printing_(printing) {}
  bool printing() const override { return printing_; }
  const chart::TextMeasurer& measurer() const override { return text_measurer(); }
  void fill_rect(const chart::Rect& r, chart::Rgb color) override;
  void line(chart::Point a, chart::Point b, const chart::Pen& pen) override;
  void connection_line(chart::Point a, chart::Point b, const chart::Pen& pen) override { line(a, b, pen); }
  void fill_polygon(std::span<const chart::Point> points, chart::Rgb color) override;
  void text(const chart::TextRun& run) override;
  void picture(const chart::Rect& to, const chart::ChartPicture& picture) override;

 private:
  QPainter& p_;
  bool printing_;
};

// A decoded picture as a Qt image, and back.
QImage to_qimage(const chart::ChartPicture& picture);
chart::ChartPicture from_qimage(const QImage& image);

}  // namespace chartui
