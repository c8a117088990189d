/*
 * Lays an HTML page out once as a text document and paints it in page-high slices, each inside a
 * header and footer measured in printer pixels. The dialog entry point builds the frame texts and
 * hands everything to the general print function, which sends PDFs with a file name through a
 * temporary file and the rest straight to the page painter. Both routes share that painter, and
 * failures travel back as a result value. Only the dialog entry point turns them into messages.
 */
#include "publishing/ui/html_print.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextFrameFormat>

#include "model/family.h"
#include "model/host.h"
#include "shell/frame_settings.h"
#include "shell/ui/page_pictures.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/rich_text_page.h"
#include "shell/ui/splash.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "texts/text_ids.h"

namespace htmlprint {

namespace {

constexpr qreal kFramePoints = 8;

// The resolution the page is laid out at: that of the screen.
qreal screen_dpi() {
  // The fallback also keeps the divisor of the page scale above zero when no usable screen is
  // reported.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen && screen->logicalDotsPerInchX() > 0 ? screen->logicalDotsPerInchX() : 96.0;
}

// The band of the header or footer: its lines and half a line of space
// between it and the page.
qreal band_height(const QFontMetricsF& fm, int lines) { return fm.lineSpacing() * (lines + 0.5); }

// Runs one painter over the whole job, so a failure part way ends the painter and gives up the
// remaining pages.
Result print_pages(QPrinter& printer, const QString& html, const PageFrame& frame) {
  QPainter painter;
  if (!painter.begin(&printer)) return Result::kPrinterFailed;

  QFont frame_font = QApplication::font();
  frame_font.setPointSizeF(kFramePoints);
  // Measured against the printer, so the line heights and text widths below are in the same pixels
  // as the page rectangle.
  const QFontMetricsF fm(frame_font, &printer);
  const QRectF page(0, 0, printer.width(), printer.height());
  const qreal top = band_height(fm, 1);
  // At least one line is reserved even without footer texts, because the date is painted on the
  // last line regardless. Two footer lines give a band of 2.5 line heights.
  const qreal bottom = band_height(fm, static_cast<int>(std::max<qsizetype>(frame.footer.size(), 1)));
  const QRectF body(0, top, page.width(), page.height() - top - bottom);
  // Paper that leaves less than four frame lines for the text is refused before any layout, which
  // also keeps zero and negative page heights out of it.
  if (body.height() < fm.lineSpacing() * 4) {
    painter.end();
    return Result::kPrinterFailed;
  }

  // Laid out as on screen, then scaled onto the paper: the sheet keeps the
  // proportions of the report window, and a page wider than the paper
  // (a fixed-width table) is shrunk to fit instead of being cut.
  QTextDocument doc;
  // Installed before the HTML is set, so that a picture asked for while parsing or laying out
  // already comes through this loader.
  doc.setResourceProvider([](const QUrl& name) { return htmlpane::load_page_picture(name); });
  doc.setHtml(htmlpane::rich_text_page(html));
  // Printer pixels per layout unit. At 1200 dpi against a 96 dpi screen this is 12.5, so a body
  // 9600 pixels wide is laid out 768 units wide.
  qreal scale = printer.logicalDpiX() / screen_dpi();
  qreal width = body.width() / scale;
  doc.setPageSize(QSizeF(width, body.height() / scale));
  // A table needing 1000 units on that 9600 pixel body lowers the scale to 9.6. The page height
  // must be set again with it: 13000 pixels then hold about 1354 units instead of 1040, so each
  // sheet takes more text.
  if (doc.idealWidth() > width) {
    width = doc.idealWidth();
    scale = body.width() / width;
    doc.setPageSize(QSizeF(width, body.height() / scale));
  }
  // Read only after the last change of page size, since that changes both the sheet and the number
  // of pages.
  const QSizeF sheet = doc.pageSize();
  const int pages = doc.pageCount();

  for (int index = 0; index < pages; ++index) {
    // The painter starts on the first page by itself; asking for a new one there would print a
    // blank sheet.
    if (index > 0 && !printer.newPage()) {
      painter.end();
      return Result::kPrinterFailed;
    }
    painter.save();
    painter.setFont(frame_font);
    painter.setPen(Qt::black);
    const QString number = QString::number(index + 1);
    const QRectF header(0, 0, page.width(), fm.lineSpacing());
    painter.drawText(header, Qt::AlignRight | Qt::AlignTop, number);
    // The room left of the page number, less two spaces. Eliding in the middle keeps the start of
    // the database name and the end of the title.
    const QRectF header_left(0, 0, page.width() - fm.horizontalAdvance(number + QStringLiteral("  ")),
                             fm.lineSpacing());
    painter.drawText(header_left, Qt::AlignLeft | Qt::AlignTop,
                     fm.elidedText(frame.header, Qt::ElideMiddle, header_left.width()));
    // The footer lines fill the space down to the paper's edge, so the last one shares its row
    // with the date and every line is shortened by the date's width.
    qreal y = page.height() - fm.lineSpacing() * static_cast<qreal>(frame.footer.size());
    const qreal date_width = fm.horizontalAdvance(frame.date + QStringLiteral("  "));
    for (const QString& line : frame.footer) {
      painter.drawText(QRectF(0, y, page.width() - date_width, fm.lineSpacing()), Qt::AlignLeft | Qt::AlignTop,
                       fm.elidedText(line, Qt::ElideRight, page.width() - date_width));
      y += fm.lineSpacing();
    }
    painter.drawText(QRectF(0, page.height() - fm.lineSpacing(), page.width(), fm.lineSpacing()),
                     Qt::AlignRight | Qt::AlignTop, frame.date);
    painter.restore();

    // The page's slice of the laid-out document.
    painter.save();
    painter.translate(body.topLeft());
    painter.scale(scale, scale);
    // Moves the document up by the pages already printed. With sheets of 1040 units, the third
    // page (index 2) brings document height 2080 to the top of the body.
    painter.translate(0, -index * sheet.height());
    const QRectF view(0, index * sheet.height(), sheet.width(), sheet.height());
    // Set after the transformations, so the rectangle is in document units. It cuts off lines of
    // the neighbouring pages that would run into the frame.
    painter.setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // Text without a colour of its own would otherwise follow the application's palette, which may
    // be light on dark.
    context.palette.setColor(QPalette::Text, Qt::black);
    doc.documentLayout()->draw(&painter, context);
    painter.restore();
  }
  return painter.end() ? Result::kPrinted : Result::kPrinterFailed;
}

// A PDF is made beside the program's other temporary files, then copied
// over the target in one piece.
Result print_pdf(QPrinter& printer, const QString& html, const PageFrame& frame) {
  const QString target = printer.outputFileName();
  char16_t name[fileutil::kMaxPath + 1] = {};
  KeepLastError keep;
  if (fileutil::make_temp_name(name, fileutil::kMaxPath + 1, u".pdf")) return Result::kFileFailed;
  const QString temporary = QString::fromUtf16(name);
  printer.setOutputFileName(temporary);
  Result result = print_pages(printer, html, frame);
  // The printer gets its own file name back whatever the outcome; the error message of the dialog
  // route reads it from there.
  printer.setOutputFileName(target);
  if (result == Result::kPrinted) {
    QFile file(temporary);
    const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    const std::u16string path = qtext::us(target);
    // An empty or unreadable temporary file counts as a failure, and the target is then not
    // touched.
    if (data.isEmpty() || fileutil::write_all(path.c_str(), data.constData(), static_cast<size_t>(data.size()))) {
      result = Result::kFileFailed;
    }
  }
  // Reached after success and failure alike. The file object above is already closed here, as some
  // platforms refuse to delete an open file.
  QFile::remove(temporary);
  return result;
}

}  // namespace

PageFrame page_frame(const QString& database_path, const QString& title, const QDate& date) {
  PageFrame frame;
  frame.header = QFileInfo(database_path).fileName();
  if (!title.isEmpty()) frame.header += QStringLiteral(" -- ") + title;
  frame.footer << QStringLiteral("%1 %2").arg(qtext::qs(frame::kProductName), qtext::qs(frame::kProductVersion))
               << QString::fromUtf8(maker::kCopyright);
  frame.date = QLocale().toString(date, QLocale::ShortFormat);
  return frame;
}

Result print(QPrinter& printer, const QString& html, const PageFrame& frame) {
  // Without a file name there is no target to replace, so such a PDF job is painted directly.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    return print_pdf(printer, html, frame);
  }
  return print_pages(printer, html, frame);
}

void print_with_dialog(QWidget* parent, const family::Database& db, const QString& html, const QString& title) {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, parent);
  if (dialog.exec() != QDialog::Accepted) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const Result result = print(printer, html, page_frame(qtext::qs(db.path), title, QDate::currentDate()));
  // Restored before any message, so that the user does not answer it under the wait cursor.
  QApplication::restoreOverrideCursor();
  if (result == Result::kFileFailed) {
    const std::u16string path = qtext::us(printer.outputFileName());
    model::tell(txt::kErrorWritingFile, path.c_str());
  } else if (result == Result::kPrinterFailed) {
    model::tell(txt::kInternalPrintError);
  }
}

}  // namespace htmlprint
