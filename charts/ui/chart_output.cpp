#include "charts/ui/chart_output.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <memory>

#include "charts/ui/chart_picture_loader.h"
#include "charts/ui/chart_view.h"
#include "charts/ui/qt_chart_canvas.h"
#include "shell/frame_settings.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/splash.h"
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

ChartSheetSource item_sheet_source(const chart::ItemChartView& view) {
  ChartSheetSource source;
  source.view = view.view;
  source.metrics = view.metrics;
  source.options = view.options;
  auto photos = std::make_shared<chart::ChartPhotoCache>(photo_cache_capacity(), box_photo_loader());
  source.draw = [view, photos](chart::ChartCanvas& canvas, const chart::ClientRect& client, chart::ScrollPosition pos,
                               const chart::Rect& target, uint32_t options) {
    chart::ItemChartView v = view;
    v.client = client;
    v.scroll = pos;
    v.options = options;
    chart::draw_item_chart(canvas, v, target, nullptr, photos.get());
  };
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

bool save_chart_tiles(const std::string& folder, const ChartSheetSource& source, int screen_width, int screen_height,
                      chart::TileGrid* grid) {
  const chart::ChartSheet sheet = chart::chart_sheet(source.view, source.metrics);
  const chart::TileGrid t = chart::tile_grid(sheet, screen_width, screen_height);
  if (grid) *grid = t;
  if (t.tiles() == 0 || !source.draw) return true;
  if (!QDir().mkpath(QString::fromStdString(chart::tile_folder(folder)))) return false;
  const uint32_t options = source.options & ~ChartOptions::kAntiAliased;
  const chart::ClientRect client{0, 0, t.tile_width, t.tile_height};
  bool written = true;
  for (int row = 1; row <= t.rows; ++row) {
    for (int column = 1; column <= t.columns; ++column) {
      chart::RasterImage pixels(t.tile_width, t.tile_height);
      {
        ScreenCanvas canvas(pixels, false);
        canvas.set_clip(chart::tile_chart_part(t, sheet, row, column));
        source.draw(canvas.canvas(), client,
                    chart::sheet_scroll(source.view, source.metrics, client, int64_t{column - 1} * t.tile_width,
                                        int64_t{row - 1} * t.tile_height),
                    {0, 0, t.tile_width - 1, t.tile_height - 1}, options);
        canvas.finish();
      }
      for (uint32_t& p : pixels.pixels) p |= 0xFF000000u;  // black beyond the chart, opaque
      const QImage picture(reinterpret_cast<const uchar*>(pixels.pixels.data()), t.tile_width, t.tile_height,
                           static_cast<qsizetype>(t.tile_width) * 4, QImage::Format_RGB32);
      QSaveFile file(QString::fromStdString(chart::tile_file(folder, row, column)));
      bool ok = file.open(QIODevice::WriteOnly);
      if (ok) {
        QImageWriter writer(&file, "jpeg");
        writer.setQuality(75);
        ok = writer.write(picture);
      }
      if (ok) ok = file.commit();
      else file.cancelWriting();
      written = written && ok;
    }
  }
  return written;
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
