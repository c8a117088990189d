#include "charts/ui/chart_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

// After <cstdio>: the library needs FILE.
#include <jpeglib.h>

#include "charts/ui/chart_picture_loader.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/qt_chart_canvas.h"
#include "shell/frame_settings.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/splash.h"
#include "store/memutil.h"
#include "texts/text_ids.h"

namespace chartui {

namespace {

QRect qrect(const chart::Rect& r) { return QRect(r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1); }

QFont page_font(double pixels, bool bold = false) {
  QFont f(QStringLiteral("DejaVu Serif"));
  f.setStyleHint(QFont::Serif);
  f.setPixelSize(std::max(1, static_cast<int>(pixels)));
  f.setBold(bold);
  return f;
}

// The page's texts and map. Their sizes follow the top margin: a page
// whose top margin is 40 units gets fonts of 10, 14, 16 and 20 units.
void draw_page_decor(QPainter& painter, int w, int h, const chart::PrintGrid& grid, int page, const QString& header) {
  const chart::PageDecor d = chart::page_decor(w, h);
  const double unit = std::max(1, chart::printable_area(w, h).top) / 40.0;
  painter.setPen(Qt::black);
  painter.setFont(page_font(16 * unit));
  painter.drawText(qrect(d.header), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine, header);
  painter.setFont(page_font(20 * unit, true));
  painter.drawText(qrect(d.page_number), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, QString::number(page));
  painter.setFont(page_font(14 * unit));
  painter.drawText(qrect(d.footer), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, print_footer());

  const chart::PageMap map = chart::page_map(grid, page);
  if (!map.shown) return;
  const QRect box = qrect(d.map);
  painter.fillRect(box, Qt::white);
  QPen frame(Qt::black);
  frame.setWidthF(std::max(1.0, unit / 2));
  painter.setPen(frame);
  painter.drawRect(box);
  // The square in the middle stands for this page, its neighbours around it.
  const int sw = std::max(10, static_cast<int>(10 * unit)), sh = std::max(8, static_cast<int>(8 * unit));
  const QRect square(box.center().x() - sw / 2, box.center().y() - sh / 2, sw, sh);
  painter.fillRect(square, QColor(224, 224, 224));
  painter.setPen(Qt::black);
  painter.setFont(page_font(10 * unit));
  const int gap = static_cast<int>(2 * unit);
  const int flags = Qt::TextSingleLine;
  if (map.above)
    painter.drawText(QRect(box.left(), box.top(), box.width(), square.top() - box.top()), flags | Qt::AlignCenter,
                     QString::number(map.above));
  if (map.below)
    painter.drawText(QRect(box.left(), square.bottom() + 1, box.width(), box.bottom() - square.bottom()),
                     flags | Qt::AlignCenter, QString::number(map.below));
  if (map.left)
    painter.drawText(QRect(box.left(), square.top() - sh, square.left() - box.left() - gap, 3 * sh),
                     flags | Qt::AlignRight | Qt::AlignVCenter, QString::number(map.left));
  if (map.right)
    painter.drawText(QRect(square.right() + 1 + gap, square.top() - sh, box.right() - square.right() - gap, 3 * sh),
                     flags | Qt::AlignLeft | Qt::AlignVCenter, QString::number(map.right));
}

}  // namespace

ChartSheetSource item_sheet_source(const family::Database& db, const chart::ItemChartView& view) {
  ChartSheetSource source;
  source.view = view.view;
  source.metrics = view.metrics;
  source.options = view.options;
  // Drawers may be made on another thread: what the screen tells is asked here.
  source.another_drawer = [&db, view, capacity = photo_cache_capacity()]() -> SheetDrawer {
    auto photos = std::make_shared<chart::ChartPhotoCache>(capacity, box_photo_loader(db));
    return [view, photos](chart::ChartCanvas& canvas, const chart::ClientRect& client, chart::ScrollPosition pos,
                          const chart::Rect& target, uint32_t options) {
      chart::ItemChartView v = view;
      v.client = client;
      v.scroll = pos;
      v.options = options;
      chart::draw_item_chart(canvas, v, target, nullptr, photos.get());
    };
  };
  source.draw = source.another_drawer();
  return source;
}

QString print_header(const QString& database_path, const QString& title) {
  const QFileInfo file(database_path);
  QString header =
      QStringLiteral("%1.%2 %3").arg(file.completeBaseName(), file.suffix(), qtext::text(txt::kFamilyDatabase));
  if (!title.isEmpty()) header += QStringLiteral(" -- ") + title;
  return header.left(255);
}

QString print_footer() {
  return QStringLiteral("%1 %2 \u2014 %3")
      .arg(qtext::qs(frame::kProductName), qtext::qs(frame::kProductVersion), QString::fromUtf8(maker::kCopyright));
}

int print_chart(QPrinter& printer, const ChartSheetSource& source, const QString& header, int screen_height) {
  const chart::ChartSheet sheet = chart::chart_sheet(source.view, source.metrics);
  if (sheet.empty() || !source.draw) return 0;
  printer.setPageOrientation(QPageLayout::Landscape);
  printer.setDocName(QStringLiteral("Quorvane"));
  QPainter painter;
  if (!painter.begin(&printer)) return -1;
  const int w = printer.width(), h = printer.height();
  const chart::PrintGrid grid = chart::print_grid(sheet, chart::printable_area(w, h), screen_height);
  const double pw = grid.printable.right - grid.printable.left + 1, ph = grid.printable.bottom - grid.printable.top + 1;
  const double scale = std::min(pw / static_cast<double>(grid.page_width), ph / static_cast<double>(grid.page_height));
  const chart::ClientRect client{0, 0, static_cast<int>(grid.page_width), static_cast<int>(grid.page_height)};
  for (int page = 1; page <= grid.pages(); ++page) {
    if (page > 1 && !printer.newPage()) {
      printer.abort();
      return -1;
    }
    const chart::PrintPage part = chart::print_page(grid, sheet, page);
    painter.save();
    painter.setClipRect(qrect(part.clip));
    painter.translate(grid.printable.left, grid.printable.top);
    painter.scale(scale, scale);
    PainterCanvas canvas(painter, true);
    source.draw(canvas, client, chart::sheet_scroll(source.view, source.metrics, client, part.chart_x, part.chart_y),
                {0, 0, client.right - 1, client.bottom - 1}, source.options);
    painter.restore();
    draw_page_decor(painter, w, h, grid, page, header);
  }
  return painter.end() ? grid.pages() : -1;
}

void print_chart_with_dialog(QWidget* parent, const ChartSheetSource& source, const QString& header) {
  if (chart::chart_sheet(source.view, source.metrics).empty()) return;
  QPrinter printer(QPrinter::HighResolution);
  printer.setPageOrientation(QPageLayout::Landscape);
  QPrintDialog dialog(&printer, parent);
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
  dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
  dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
  if (dialog.exec() != QDialog::Accepted) return;
  if (!printer.isValid()) {
    QMessageBox::warning(parent, qtext::plain(txt::kPrintChart), qtext::text(txt::kNoPrinterFound));
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int printed = print_chart(printer, source, header, screen_info().height);
  QApplication::restoreOverrideCursor();
  if (printed < 0) QMessageBox::warning(parent, qtext::plain(txt::kPrintChart), qtext::text(txt::kChartNotPrinted));
}

namespace {

// The JPEG file of a tile: what Qt's JPEG writer makes of the picture at
// quality 75 (the same library, settings and header), but reading the
// pixels where they lie instead of copying each row into another order.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf failed;
};

[[noreturn]] void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->failed, 1); }
void jpeg_silent(j_common_ptr) {}

struct JfifDensity {
  UINT8 unit = 1;  // 1 dots per inch, 2 per centimetre
  UINT16 x = 0;
  UINT16 y = 0;
};

// The unit that tells the picture's resolution more exactly, as Qt chooses it.
JfifDensity jfif_density(const QImage& picture) {
  const int x = picture.dotsPerMeterX(), y = picture.dotsPerMeterY();
  const auto off = [](double v) { return std::abs(v - static_cast<double>(qRound(v))); };
  const double off_inch = off(x * 2.54 / 100.) + off(y * 2.54 / 100.);
  const double off_cm = (off(x / 100.) + off(y / 100.)) * 2.54;
  if (off_inch < off_cm)
    return {1, static_cast<UINT16>(qRound(x * 2.54 / 100.)), static_cast<UINT16>(qRound(y * 2.54 / 100.))};
  return {2, static_cast<UINT16>((x + 50) / 100), static_cast<UINT16>((y + 50) / 100)};
}

// The compressed bytes, gathered through a buffer of the library's.
struct JpegOut {
  jpeg_destination_mgr manager{};  // first: the library sees only this
  std::string* bytes = nullptr;
  std::array<JOCTET, 65536> buffer{};
};

JpegOut& jpeg_out(j_compress_ptr info) { return *reinterpret_cast<JpegOut*>(info->dest); }

bool gather(JpegOut& out, size_t n) noexcept {
  try {
    out.bytes->append(reinterpret_cast<const char*>(out.buffer.data()), n);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

void jpeg_out_start(j_compress_ptr info) {
  JpegOut& out = jpeg_out(info);
  out.manager.next_output_byte = out.buffer.data();
  out.manager.free_in_buffer = out.buffer.size();
}

boolean jpeg_out_full(j_compress_ptr info) {
  if (!gather(jpeg_out(info), jpeg_out(info).buffer.size()))
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
  jpeg_out_start(info);
  return TRUE;
}

void jpeg_out_end(j_compress_ptr info) {
  JpegOut& out = jpeg_out(info);
  if (!gather(out, out.buffer.size() - out.manager.free_in_buffer))
    info->err->error_exit(reinterpret_cast<j_common_ptr>(info));
}

// A thread's compressor and its buffers, kept from tile to tile: each
// picture is compressed as by a new one (the settings are all set again).
class JpegEncoder {
 public:
  JpegEncoder() = default;
  JpegEncoder(const JpegEncoder&) = delete;
  JpegEncoder& operator=(const JpegEncoder&) = delete;
  ~JpegEncoder() {
    if (created_) jpeg_destroy_compress(&info_);
  }

  // Empty when the library failed; valid until the next picture.
  std::string_view encode(const chart::RasterImage& pixels, JfifDensity density) {
    bytes_.clear();
    if (!compress(pixels, density)) {
      created_ = false;
      bytes_.clear();
    }
    return bytes_;
  }

 private:
  // Nothing here may need destroying: a failure of the library jumps out.
  bool compress(const chart::RasterImage& pixels, JfifDensity density) {
    if (setjmp(error_.failed)) {
      jpeg_destroy_compress(&info_);
      return false;
    }
    if (!created_) {
      info_.err = jpeg_std_error(&error_.manager);
      error_.manager.error_exit = jpeg_failed;
      error_.manager.output_message = jpeg_silent;
      jpeg_create_compress(&info_);
      created_ = true;
      out_.bytes = &bytes_;
      out_.manager.init_destination = jpeg_out_start;
      out_.manager.empty_output_buffer = jpeg_out_full;
      out_.manager.term_destination = jpeg_out_end;
      info_.dest = &out_.manager;
    }
    info_.image_width = static_cast<JDIMENSION>(pixels.width);
    info_.image_height = static_cast<JDIMENSION>(pixels.height);
    // 0x00RRGGBB words, as bytes in memory.
    static_assert(std::endian::native == std::endian::little || std::endian::native == std::endian::big);
    info_.in_color_space = std::endian::native == std::endian::little ? JCS_EXT_BGRX : JCS_EXT_XRGB;
    info_.input_components = 4;
    jpeg_set_defaults(&info_);
    info_.density_unit = density.unit;
    info_.X_density = density.x;
    info_.Y_density = density.y;
    jpeg_set_quality(&info_, 75, TRUE);
    jpeg_start_compress(&info_, TRUE);
    while (info_.next_scanline < info_.image_height) {
      JSAMPROW row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(pixels.pixels.data()) +
                                                static_cast<size_t>(info_.next_scanline) * pixels.width);
      jpeg_write_scanlines(&info_, &row, 1);
    }
    jpeg_finish_compress(&info_);
    return true;
  }

  jpeg_compress_struct info_{};
  JpegError error_{};
  JpegOut out_;
  std::string bytes_;
  bool created_ = false;
};

bool write_all(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t done = ::write(fd, data, n);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) return false;
    data += done;
    n -= static_cast<size_t>(done);
  }
  return true;
}

// The bytes under the path only when all of them were written: a temporary
// file beside it, renamed over it.
bool write_whole_file(const std::string& path, std::string_view bytes) {
  const std::string temporary = path + ".~~~";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes.data(), bytes.size());
  if (::close(fd) != 0) ok = false;
  if (ok) ok = ::rename(temporary.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temporary.c_str());
  return ok;
}

// Only the colours count: the encoder reads no alpha.
constexpr uint32_t kRgb = 0xFFFFFFu;

bool all_black(const uint32_t* from, const uint32_t* to) {
  for (; from < to; ++from)
    if (*from & kRgb) return false;
  return true;
}

// A tile whose rows inside the chart's part all repeat the first one (the
// background, and the frame's sides down a tall chart), or whose rows are
// each of one colour across the part (the background and a separator),
// black beyond the part: such a tile recurs along the chart, and its line
// tells it whole.
struct RepeatedTile {
  chart::Rect part;
  bool by_rows = false;
  std::vector<uint32_t> line;  // the colours of the first row, or of the first column in the part
};

std::optional<RepeatedTile> repeated_tile(const chart::RasterImage& pixels, const chart::Rect& part) {
  const size_t width = static_cast<size_t>(pixels.width);
  const auto row_at = [&](int y) { return pixels.pixels.data() + static_cast<size_t>(y) * width; };
  const auto same_rows = [&](int y) { return std::memcmp(row_at(part.top), row_at(y), width * sizeof(uint32_t)) == 0; };
  const auto one_colour = [&](int y) {
    const uint32_t* row = row_at(y);
    return std::all_of(row + part.left + 1, row + part.right + 1, [&](uint32_t p) { return p == row[part.left]; });
  };
  // A drawn tile mostly differs somewhere down its part, often only far
  // down: a few rows spread over it tell that before every row is read.
  constexpr int kProbes = 16;
  const auto probes_pass = [&](auto&& row_passes) {
    for (int k = 1; k <= kProbes; ++k)
      if (!row_passes(part.top + static_cast<int>(int64_t{part.bottom - part.top} * k / kProbes))) return false;
    return true;
  };
  RepeatedTile tile{part, probes_pass(same_rows), {}};
  for (int y = part.top + 1; y <= part.bottom && tile.by_rows; ++y) tile.by_rows = same_rows(y);
  if (tile.by_rows) {
    tile.line.assign(row_at(part.top), row_at(part.top) + width);
  } else {
    if (!probes_pass(one_colour)) return std::nullopt;
    for (int y = part.top; y <= part.bottom; ++y) {
      const uint32_t* row = row_at(y);
      if (!one_colour(y)) return std::nullopt;
      if (!all_black(row, row + part.left) || !all_black(row + part.right + 1, row + width)) return std::nullopt;
      tile.line.push_back(row[part.left]);
    }
  }
  for (int y = 0; y < pixels.height; ++y) {
    if (y >= part.top && y <= part.bottom) continue;
    if (!all_black(row_at(y), row_at(y) + width)) return std::nullopt;
  }
  for (uint32_t& colour : tile.line) colour &= kRgb;
  return tile;
}

// The canvas a tile is drawn on. A drawing that is the same on every row of
// the part (fills and solid vertical lines over its whole height: the
// background, and the frame's sides down a tall chart) is held back, so that
// such a tile is drawn on one row and taken by that row when it recurs. What
// else meets the part has what was held drawn first; whether a drawing meets
// the part is judged by its bounds, a pixel wider than the raster draws.
class TileCanvas final : public chart::ChartCanvas {
 public:
  TileCanvas(ScreenCanvas& screen, const chart::Rect& part) : screen_(screen), raster_(screen.canvas()), part_(part) {
    // The part holds the previous tile's pixels: black, unless the drawing
    // begins with a fill of it.
    held_.push_back({part_, {}, {}, {}, true});
  }

  bool printing() const override { return raster_.printing(); }
  const chart::TextMeasurer& measurer() const override { return raster_.measurer(); }
  void fill_rect(const chart::Rect& r, chart::Rgb color) override {
    const chart::Rect met = cut(r);
    if (met.empty()) return;
    if (holding() && met.top == part_.top && met.bottom == part_.bottom) {
      if (met.left == part_.left && met.right == part_.right) held_.clear();
      held_.push_back({r, {}, {}, chart::Pen{color}, true});
      return;
    }
    draw_over(met);
    raster_.fill_rect(r, color);
  }
  void line(chart::Point a, chart::Point b, const chart::Pen& pen) override {
    if (holding() && a.x == b.x && pen.style == chart::PenStyle::kSolid) {
      // Its rows, the end point left out.
      const int top = a.y < b.y ? a.y : b.y + 1, bottom = a.y < b.y ? b.y - 1 : a.y;
      if (a.x < part_.left || a.x > part_.right || bottom < part_.top || top > part_.bottom) return;
      if (top <= part_.top && bottom >= part_.bottom) {
        held_.push_back({{}, a, b, pen, false});
        return;
      }
    }
    if (!draw_over(bounds(a, b))) return;
    raster_.line(a, b, pen);
  }
  void connection_line(chart::Point a, chart::Point b, const chart::Pen& pen) override {
    if (!draw_over(bounds(a, b))) return;
    raster_.connection_line(a, b, pen);
  }
  void fill_polygon(std::span<const chart::Point> points, chart::Rgb color) override {
    if (points.empty()) return;
    chart::Rect b = bounds(points[0], points[0]);
    for (const chart::Point& p : points) {
      b.left = std::min(b.left, p.x - 1);
      b.top = std::min(b.top, p.y - 1);
      b.right = std::max(b.right, p.x + 1);
      b.bottom = std::max(b.bottom, p.y + 1);
    }
    if (!draw_over(b)) return;
    raster_.fill_polygon(points, color);
  }
  void text(const chart::TextRun& run) override {
    // Glyphs may stand out of their cell: only the run's clip bounds them.
    if (!draw_over(run.clip ? *run.clip : part_)) return;
    raster_.text(run);
  }
  void picture(const chart::Rect& to, const chart::ChartPicture& picture) override {
    if (!draw_over(to)) return;
    raster_.picture(to, picture);
  }

  // Whether the whole drawing was held: then every row of the part is the
  // same, and the part is not drawn until draw_held.
  bool holding() const { return holding_; }
  // What was held, drawn within the rows of the part from top to bottom.
  void draw_held(int top, int bottom) {
    screen_.set_clip({part_.left, top, part_.right, bottom});
    for (const Held& h : held_) {
      if (h.fill) raster_.fill_rect(h.rect, h.pen.color);
      else raster_.line(h.a, h.b, h.pen);
    }
    screen_.set_clip(part_);
  }

 private:
  // A fill or a line, as it was asked for.
  struct Held {
    chart::Rect rect;
    chart::Point a, b;
    chart::Pen pen;
    bool fill = false;
  };

  static chart::Rect bounds(chart::Point a, chart::Point b) {
    return {std::min(a.x, b.x) - 1, std::min(a.y, b.y) - 1, std::max(a.x, b.x) + 1, std::max(a.y, b.y) + 1};
  }
  chart::Rect cut(const chart::Rect& r) const {
    return {std::max(r.left, part_.left), std::max(r.top, part_.top), std::min(r.right, part_.right),
            std::min(r.bottom, part_.bottom)};
  }
  // False when the drawing cannot meet the part; otherwise the part holds
  // what was drawn so far.
  bool draw_over(const chart::Rect& r) {
    if (cut(r).empty()) return false;
    if (holding_) {
      draw_held(part_.top, part_.bottom);
      held_.clear();
      holding_ = false;
    }
    return true;
  }

  ScreenCanvas& screen_;
  chart::ChartCanvas& raster_;
  const chart::Rect part_;
  bool holding_ = true;
  std::vector<Held> held_;
};

// Black beyond the chart's part, as a new picture: the drawing covers only
// the part. A picture kept from the previous tile is black beyond its part
// already (nothing is drawn there), which holds for a part that contains it.
void clear_beyond(chart::RasterImage& pixels, int width, int height, const chart::Rect& part,
                  std::optional<chart::Rect>& black_beyond) {
  static_assert(chart::pixel_of({}) == 0);
  if (pixels.width != width || pixels.height != height) {
    pixels.reset(width, height);
  } else if (!black_beyond || !(part.left <= black_beyond->left && part.top <= black_beyond->top &&
                                part.right >= black_beyond->right && part.bottom >= black_beyond->bottom)) {
    const size_t w = static_cast<size_t>(width);
    uint32_t* data = pixels.pixels.data();
    // The rows above and below the part whole, beside it only its columns.
    std::memset(data, 0, static_cast<size_t>(part.top) * w * sizeof(uint32_t));
    std::memset(data + static_cast<size_t>(part.bottom + 1) * w, 0,
                static_cast<size_t>(height - part.bottom - 1) * w * sizeof(uint32_t));
    for (int y = part.top; y <= part.bottom; ++y) {
      uint32_t* row = data + static_cast<size_t>(y) * w;
      std::memset(row, 0, static_cast<size_t>(part.left) * sizeof(uint32_t));
      std::memset(row + part.right + 1, 0, static_cast<size_t>(width - part.right - 1) * sizeof(uint32_t));
    }
  }
  black_beyond = part;
}

// What the drawing threads share: the next tile to take, the encodings of
// repeated tiles, and whether every tile was written.
class TileWork {
 public:
  TileWork(const std::string& folder, const ChartSheetSource& source, const chart::ChartSheet& sheet,
           const chart::TileGrid& grid)
      : folder_(folder), source_(source), sheet_(sheet), grid_(grid),
        // Every picture has the resolution a new one gets: asked here, on the
        // caller's thread.
        density_(jfif_density(QImage(1, 1, QImage::Format_RGB32))) {}

  // Draws, encodes and writes tiles until none is left.
  void run(const SheetDrawer& draw) {
    try {
      // Every tile has the grid's size: the picture is made once.
      Picture picture;
      picture.pixels.reset(grid_.tile_width, grid_.tile_height);
      // Processes forked meanwhile (a site's page writers) never read the
      // picture: left out of them, it is not copied page by page as it is
      // drawn again, each copy stopping every thread of this process.
      const std::vector<uint32_t>& pixels = picture.pixels.pixels;
      const memutil::LeftOutOfForks out_of_forks(pixels.data(), pixels.size() * sizeof(uint32_t));
      auto encoder = std::make_unique<JpegEncoder>();
      for (int tile = next_.fetch_add(1); tile < grid_.tiles(); tile = next_.fetch_add(1)) {
        if (!save(draw, tile / grid_.columns + 1, tile % grid_.columns + 1, picture, *encoder)) written_.store(false);
      }
    } catch (const std::exception&) {
      // Out of memory: the tiles left are not written.
      written_.store(false);
      next_.store(grid_.tiles());
    }
  }
  bool written() const { return written_.load(); }

 private:
  // A thread's picture, kept from tile to tile.
  struct Picture {
    chart::RasterImage pixels;
    std::optional<chart::Rect> black_beyond;  // the part beyond which it is black
  };

  bool save(const SheetDrawer& draw, int row, int column, Picture& picture, JpegEncoder& encoder) {
    chart::RasterImage& pixels = picture.pixels;
    const chart::ClientRect client{0, 0, grid_.tile_width, grid_.tile_height};
    const chart::Rect part = chart::tile_chart_part(grid_, sheet_, row, column);
    clear_beyond(pixels, grid_.tile_width, grid_.tile_height, part, picture.black_beyond);
    std::optional<RepeatedTile> repeated;
    {
      ScreenCanvas canvas(pixels, false);
      canvas.set_clip(part);
      TileCanvas tile(canvas, part);
      draw(tile, client,
           chart::sheet_scroll(source_.view, source_.metrics, client, int64_t{column - 1} * grid_.tile_width,
                               int64_t{row - 1} * grid_.tile_height),
           {0, 0, grid_.tile_width - 1, grid_.tile_height - 1}, source_.options & ~ChartOptions::kAntiAliased);
      if (tile.holding()) {
        // Its first row tells it (black beyond the part).
        tile.draw_held(part.top, part.top);
        const uint32_t* first = pixels.pixels.data() + static_cast<size_t>(part.top) * pixels.width;
        repeated = RepeatedTile{part, true, {first, first + pixels.width}};
        for (uint32_t& colour : repeated->line) colour &= kRgb;
        if (std::string jpeg = repeated_jpeg(*repeated); !jpeg.empty())
          return write_whole_file(chart::tile_file(folder_, row, column), jpeg);
        // Drawn whole after all, to be encoded once.
        tile.draw_held(part.top, part.bottom);
      }
    }
    // The alpha is left as drawn: the encoder reads only the colours.
    if (!repeated) repeated = repeated_tile(pixels, part);
    if (repeated) {
      if (std::string jpeg = repeated_jpeg(*repeated); !jpeg.empty())
        return write_whole_file(chart::tile_file(folder_, row, column), jpeg);
    }
    const std::string_view jpeg = encoder.encode(pixels, density_);
    if (jpeg.empty()) return false;
    if (repeated) keep_repeated_jpeg(*repeated, jpeg);
    return write_whole_file(chart::tile_file(folder_, row, column), jpeg);
  }

  std::string repeated_jpeg(const RepeatedTile& tile) {
    const std::lock_guard<std::mutex> lock(repeated_mutex_);
    for (const auto& [known, jpeg] : repeated_)
      if (known.part == tile.part && known.by_rows == tile.by_rows && known.line == tile.line) return jpeg;
    return {};
  }
  void keep_repeated_jpeg(const RepeatedTile& tile, std::string_view jpeg) {
    // A chart has a few of them: its sides, the cut last row and column.
    constexpr size_t kMostRepeatedTiles = 64;
    const std::lock_guard<std::mutex> lock(repeated_mutex_);
    if (repeated_.size() < kMostRepeatedTiles) repeated_.emplace_back(tile, std::string(jpeg));
  }

  const std::string& folder_;
  const ChartSheetSource& source_;
  const chart::ChartSheet& sheet_;
  const chart::TileGrid& grid_;
  const JfifDensity density_;
  std::atomic<int> next_{0};
  std::atomic<bool> written_{true};
  std::mutex repeated_mutex_;
  std::vector<std::pair<RepeatedTile, std::string>> repeated_;
};

}  // namespace

bool save_chart_tiles(const std::string& folder, const ChartSheetSource& source, int screen_width, int screen_height,
                      chart::TileGrid* grid) {
  const chart::ChartSheet sheet = chart::chart_sheet(source.view, source.metrics);
  const chart::TileGrid t = chart::tile_grid(sheet, screen_width, screen_height);
  if (grid) *grid = t;
  if (t.tiles() == 0 || !source.draw) return true;
  if (!QDir().mkpath(QString::fromStdString(chart::tile_folder(folder)))) return false;
  TileWork work(folder, source, sheet, t);
  // This thread draws too; the others get drawers of their own, made here.
  constexpr int kMostThreads = 8;
  const int threads = source.another_drawer ? std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1,
                                                         std::min(kMostThreads, t.tiles()))
                                            : 1;
  std::vector<SheetDrawer> drawers;
  std::vector<std::thread> helpers;
  try {
    drawers.reserve(static_cast<size_t>(threads));
    for (int i = 1; i < threads; ++i) drawers.push_back(source.another_drawer());
    for (const SheetDrawer& draw : drawers) helpers.emplace_back([&work, &draw] { work.run(draw); });
  } catch (const std::exception&) {
    // Fewer threads: this one draws what is left.
  }
  work.run(source.draw);
  for (std::thread& helper : helpers) helper.join();
  return work.written();
}

bool save_window_tiles(const std::string& folder, const ChartSheetSource& source, int* tile_width, int* tile_height,
                       int* rows, int* columns) {
  chart::TileGrid grid;
  bool ok = true;
  if (source.draw) {
    WaitCursor wait;
    const ScreenInfo screen = screen_info();
    ok = save_chart_tiles(folder, source, screen.width, screen.height, &grid);
  }
  if (tile_width) *tile_width = grid.tile_width;
  if (tile_height) *tile_height = grid.tile_height;
  if (rows) *rows = grid.rows;
  if (columns) *columns = grid.columns;
  return ok;
}

}  // namespace chartui
