/*
 * Draws charts with Qt, either into a raster image or straight through a QPainter. ScreenCanvas
 * shares one pixel buffer between the chart's raster and a painter: the raster passes texts back
 * through a hook, and finish comes last, ending the painter and making the pixels opaque.
 * PainterCanvas turns each primitive into a painter call. Both draw text through draw_text_run,
 * with fonts from the measurer of the calling thread, so measured and drawn text agree. Chart
 * rectangles include their right and bottom edges, hence the many + 1 in the conversions.
 */
#include "charts/ui/qt_chart_canvas.h"

#include <QFontMetrics>
#include <QPolygon>
#include <cmath>

namespace chartui {

namespace {
QColor qcolor(chart::Rgb c) { return QColor(c.r, c.g, c.b); }
QString qstring(std::u16string_view s) { return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size())); }
}  // namespace

void draw_text_run(QPainter& painter, const chart::TextRun& run) {
  if (run.text.empty()) return;
  const QtTextMeasurer& fonts = text_measurer();
  painter.setFont(fonts.font(run.font));
  painter.setPen(qcolor(run.color));
  // Qt places text by its baseline, while a run gives the top of the line: top 10 with an ascent
  // of 12 draws at 22.
  const QPointF at(run.x, run.top + fonts.ascent(run.font));
  if (!run.clip) {
    painter.drawText(at, qstring(run.text));
    return;
  }
  // The run's clip is intersected with the one already set, so text cannot leave the canvas's own
  // clip, and restore brings that one back for the next run.
  painter.save();
  painter.setClipRect(
      QRect(run.clip->left, run.clip->top, run.clip->right - run.clip->left + 1, run.clip->bottom - run.clip->top + 1),
      Qt::IntersectClip);
  painter.drawText(at, qstring(run.text));
  painter.restore();
}

QFont qt_font(const chart::ChartFont& font) {
  // The chart's heights are cell heights (the em plus the leading above it);
  // Qt sizes the em.
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setStyleHint(QFont::SansSerif);
  // A cell height of 16 gives 12 pixels, or 13 for the dialog face; a height of 7 would give 5 and
  // is raised to 6.
  f.setPixelSize(std::max(6, font.height * 3 / 4 + (font.face == chart::FontFace::kDialog ? 1 : 0)));
  f.setWeight(QFont::Normal);
  f.setHintingPreference(QFont::PreferNoHinting);
  return f;
}

// One font with its metrics and the widths of the first 128 characters measured ahead. The members
// are initialised in the order declared, so qfont must stay before metrics, and metrics before
// widths.
struct QtTextMeasurer::Cache {
  chart::ChartFont font;
  QFont qfont;
  QFontMetrics metrics;
  std::array<int, 128> widths{};
  explicit Cache(const chart::ChartFont& f) : font(f), qfont(qt_font(f)), metrics(qfont) {
    for (int c = 0; c < 128; ++c) widths[static_cast<size_t>(c)] = metrics.horizontalAdvance(QChar(c));
  }
};

QtTextMeasurer::QtTextMeasurer() = default;
QtTextMeasurer::~QtTextMeasurer() = default;

QtTextMeasurer::Cache& QtTextMeasurer::cache(const chart::ChartFont& font) const {
  for (const auto& k : caches_)
    if (k->font == font) return *k;
  // Each entry sits behind its own pointer, so references given out earlier stay valid when
  // another font is added.
  return *caches_.emplace_back(std::make_unique<Cache>(font));
}

int QtTextMeasurer::char_width(const chart::ChartFont& font, char16_t c) const {
  const Cache& known = cache(font);
  if (c < 128) return known.widths[c];
  // Half of a surrogate pair has no width of its own: the pair is measured
  // at its first half.
  if (c >= 0xDC00 && c <= 0xDFFF) return 0;
  const int w = known.metrics.horizontalAdvance(QChar(c));
  // A character reported without a width takes that of the letter n.
  return w > 0 ? w : known.widths['n'];
}

const QFont& QtTextMeasurer::font(const chart::ChartFont& font) const { return cache(font).qfont; }
int QtTextMeasurer::ascent(const chart::ChartFont& font) const { return cache(font).metrics.ascent(); }

// The reference belongs to the calling thread and must not be handed to another or kept beyond the
// thread's end.
const QtTextMeasurer& text_measurer() {
  // Its caches fill as it measures: each thread that draws has its own.
  static thread_local const QtTextMeasurer measurer;
  return measurer;
}

// image_ wraps the pixels of the given image without a copy, at 4 bytes a pixel. That image must
// outlive the canvas, and its pixel buffer must not be reallocated meanwhile.
ScreenCanvas::ScreenCanvas(chart::RasterImage& image, bool anti_aliased, bool printing)
    : pixels_(image), image_(reinterpret_cast<uchar*>(image.pixels.data()), image.width, image.height,
                             static_cast<qsizetype>(image.width) * 4, QImage::Format_RGB32),
      raster_(image, text_measurer(), anti_aliased, printing), clip_{0, 0, image.width - 1, image.height - 1} {
  // The hook holds this object's address, so the canvas has to stay where it is while the raster
  // draws.
  raster_.set_text_hook([this](const chart::TextRun& run) { draw_text(run); });
  if (!image_.isNull()) painter_.begin(&image_);
}

ScreenCanvas::~ScreenCanvas() {
  if (painter_.isActive()) painter_.end();
}

void ScreenCanvas::set_clip(const chart::Rect& clip) {
  raster_.set_clip(clip);
  // Cut to the image because finish walks the pixels of clip_ directly: in an image 200 wide, a
  // right edge of 250 becomes 199.
  clip_ = {std::max(0, clip.left), std::max(0, clip.top), std::min(pixels_.width - 1, clip.right),
           std::min(pixels_.height - 1, clip.bottom)};
  if (painter_.isActive())
    painter_.setClipRect(QRect(clip_.left, clip_.top, clip_.right - clip_.left + 1, clip_.bottom - clip_.top + 1));
}

void ScreenCanvas::draw_text(const chart::TextRun& run) {
  // The raster's pixels are written between texts: the painter keeps
  // nothing of its own meanwhile.
  if (painter_.isActive()) draw_text_run(painter_, run);
}

void ScreenCanvas::finish() {
  // The painter ends before the pixels are touched. The top byte is then set within the last clip,
  // since Format_RGB32 expects 0xFF there.
  if (painter_.isActive()) painter_.end();
  for (int y = clip_.top; y <= clip_.bottom; ++y) {
    uint32_t* row = pixels_.pixels.data() + static_cast<size_t>(y) * pixels_.width;
    for (int x = clip_.left; x <= clip_.right; ++x) row[x] |= 0xFF000000u;
  }
}

void PainterCanvas::fill_rect(const chart::Rect& r, chart::Rgb color) {
  if (r.empty()) return;
  p_.fillRect(QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1), qcolor(color));
}

void PainterCanvas::line(chart::Point a, chart::Point b, const chart::Pen& pen) {
  // This also keeps len below from being zero when it divides.
  if (a == b) return;
  QPen qpen(qcolor(pen.color));
  qpen.setWidthF(1.0);
  qpen.setCapStyle(Qt::FlatCap);
  // Dash lengths count in pen widths; at width 1 this is 18 pixels drawn and 6 left out.
  if (pen.style == chart::PenStyle::kDashed) qpen.setDashPattern({18, 6});
  if (pen.style == chart::PenStyle::kDotted) qpen.setDashPattern({3, 3});
  p_.setPen(qpen);
  // Pixel centres; the end point itself is left out, as on the raster.
  const double dx = b.x - a.x, dy = b.y - a.y;
  // The longer side sets the step, so the end is drawn back by half a pixel along it: from (0,0)
  // to (10,0) the line runs from x 0.5 to 10.0, short of the centre of pixel 10.
  const double len = std::max(std::abs(dx), std::abs(dy));
  const QPointF from(a.x + 0.5, a.y + 0.5);
  const QPointF to(b.x + 0.5 - dx / len * 0.5, b.y + 0.5 - dy / len * 0.5);
  p_.drawLine(from, to);
}

void PainterCanvas::fill_polygon(std::span<const chart::Point> points, chart::Rgb color) {
  if (points.size() < 2) return;
  QPolygon polygon;
  polygon.reserve(static_cast<qsizetype>(points.size()));
  for (const chart::Point& pt : points) polygon << QPoint(pt.x, pt.y);
  p_.setPen(Qt::NoPen);
  p_.setBrush(qcolor(color));
  p_.drawPolygon(polygon);
  // Left set, the brush would fill shapes drawn later with this painter.
  p_.setBrush(Qt::NoBrush);
}

void PainterCanvas::text(const chart::TextRun& run) { draw_text_run(p_, run); }

void PainterCanvas::picture(const chart::Rect& to, const chart::ChartPicture& picture) {
  if (to.empty() || picture.width <= 0 || picture.height <= 0) return;
  p_.drawImage(QRectF(to.left, to.top, to.right - to.left + 1, to.bottom - to.top + 1), to_qimage(picture));
}

QImage to_qimage(const chart::ChartPicture& picture) {
  // A buffer with fewer pixels than the size promises gives a null image, so the copy below cannot
  // read past its end. The product is taken in size_t to keep it from overflowing an int.
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.pixels.size() < static_cast<size_t>(picture.width) * static_cast<size_t>(picture.height))
    return {};
  QImage image(picture.width, picture.height, QImage::Format_RGB32);
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
    const uint32_t* src = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
    for (int x = 0; x < picture.width; ++x) row[x] = src[x] | 0xFF000000u;
  }
  return image;
}

chart::ChartPicture from_qimage(const QImage& image) {
  chart::ChartPicture p;
  if (image.isNull() || image.width() <= 0 || image.height() <= 0) return p;
  // Transparent parts show white, as on a page.
  QImage rgb(image.size(), QImage::Format_RGB32);
  rgb.fill(Qt::white);
  {
    // The inner block ends the painter before the rows are read.
    QPainter painter(&rgb);
    painter.drawImage(0, 0, image);
  }
  p.width = rgb.width();
  p.height = rgb.height();
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int y = 0; y < p.height; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(rgb.constScanLine(y));
    // The top byte is dropped, the reverse of to_qimage: 0xFF102030 is stored as 0x102030.
    for (int x = 0; x < p.width; ++x) p.pixels[static_cast<size_t>(y) * p.width + x] = row[x] & 0xFFFFFFu;
  }
  return p;
}

}  // namespace chartui
