// Printing of generated pages into PDF files, read back with poppler's
// pdftotext and pdfimages: the header and footer on every page, page
// breaks, pictures, failures; and the sex icon files the pages show.
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPrinter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include "publishing/html_writer.h"
#include "publishing/person_html.h"
#include "publishing/person_page.h"
#include "publishing/ui/html_print.h"
#include "publishing/ui/sex_icons.h"
#include "shell/ui/qt_text.h"
#include "store/fileutil.h"
#include "tests/publishing/ui/sample_pages.h"
#include "tests/shell/ui/ui_test_env.h"

namespace {

using samplepages::page_with;

QString run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return QStringLiteral("<%1 failed>").arg(program);
  return QString::fromUtf8(process.readAllStandardOutput());
}

// The text of each page of the PDF.
QStringList pdf_pages(const QString& pdf) {
  QStringList pages = run(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
                          .split(QLatin1Char('\f'));
  if (!pages.isEmpty() && pages.last().trimmed().isEmpty()) pages.removeLast();
  return pages;
}

}  // namespace

class ReportPrintTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty(),
             "pdftotext is missing: scripts/setup installs poppler-utils");
    temp_ = home_.path() + QStringLiteral("/temp");
    QVERIFY(QDir().mkpath(temp_));
    QVERIFY(QFile::setPermissions(temp_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const std::u16string temp = qtext::us(temp_);
    QCOMPARE(fileutil::set_temp_dir(temp.c_str()), 0);
  }

  // The database file's name heads the page, with the title when there is
  // one; the product, its version and the maker's notice are at its foot.
  void pageFrameTexts() {
    const QDate day(2026, 12, 12);
    const htmlprint::PageFrame plain = htmlprint::page_frame(QStringLiteral("/home/ann/Smith family.qvn"), {}, day);
    QCOMPARE(plain.header, QStringLiteral("Smith family.qvn"));
    QCOMPARE(plain.footer.value(0), QStringLiteral("Quorvane 2.5.0"));
    QVERIFY(plain.footer.value(1).contains(QStringLiteral("Merrowby")));
    QVERIFY(!plain.date.isEmpty());
    QCOMPARE(htmlprint::page_frame(QStringLiteral("/x/a.b.qvn"), QStringLiteral("Sheet"), day).header,
             QStringLiteral("a.b.qvn -- Sheet"));
    QCOMPARE(htmlprint::page_frame(QString(), QString(), day).header, QString());
  }

  // A page long enough for several sheets and one with a forced break: every
  // sheet carries the header with its number and the footer; the body runs
  // on from page to page without losing a line; no temporary file is left.
  void printToPdfHasHeaderAndFooterOnEveryPage() {
    QString body = QStringLiteral("<H1>Smith family</H1>");
    for (int i = 0; i < 140; ++i) body += QStringLiteral("<P>Row %1 of the sheet</P>").arg(i, 3, 10, QLatin1Char('0'));
    body += QStringLiteral("<P style=\"page-break-before: always\">After the break</P>");
    const QString pdf = home_.path() + QStringLiteral("/sheet.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const htmlprint::PageFrame frame =
        htmlprint::page_frame(QStringLiteral("/data/Smith family.qvn"), QString(), QDate(2026, 12, 12));
    QCOMPARE(htmlprint::print(printer, page_with(body), frame), htmlprint::Result::kPrinted);
    QCOMPARE(printer.outputFileName(), pdf);

    const QStringList pages = pdf_pages(pdf);
    QVERIFY2(pages.size() >= 4, qPrintable(QString::number(pages.size())));
    QString all;
    for (int i = 0; i < pages.size(); ++i) {
      const QStringList lines = pages[i].split(QLatin1Char('\n'), Qt::SkipEmptyParts);
      QVERIFY(lines.size() > 3);
      const QString first = lines.first().simplified();
      QVERIFY2(first.startsWith(QStringLiteral("Smith family.qvn")), qPrintable(first));
      QVERIFY2(first.endsWith(QStringLiteral(" ") + QString::number(i + 1)), qPrintable(first));
      QVERIFY2(pages[i].contains(QStringLiteral("Quorvane 2.5.0")), qPrintable(pages[i]));
      QVERIFY(pages[i].contains(frame.date));
      QVERIFY(pages[i].contains(QStringLiteral("Merrowby")));
      all += pages[i];
    }
    for (int i = 0; i < 140; ++i) {
      QVERIFY2(all.contains(QStringLiteral("Row %1 of the sheet").arg(i, 3, 10, QLatin1Char('0'))), qPrintable(QString::number(i)));
    }
    // The forced break starts a sheet of its own.
    QVERIFY(pages.last().contains(QStringLiteral("After the break")));
    QVERIFY(!pages.last().contains(QStringLiteral("Row 139")));
    QVERIFY(!pages[pages.size() - 2].contains(QStringLiteral("After the break")));
    QCOMPARE(QDir(temp_).entryList(QDir::Files), QStringList());
  }

  // The pictures of the page (a sex icon, a photo) are printed.
  void picturesArePrinted() {
    const reportui::SexIconFiles icons = reportui::write_sex_icons(temp_);
    QVERIFY(!icons.male.isEmpty());
    const QString photo = home_.path() + QStringLiteral("/photo.png");
    QImage image(60, 90, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QVERIFY(image.save(photo));
    const QString pdf = home_.path() + QStringLiteral("/pictures.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const QString html = page_with(QStringLiteral("<P><IMG src=\"%1\" height=150> <IMG src=\"%2\">Ann</P>")
                                       .arg(photo.toHtmlEscaped(), icons.male.toHtmlEscaped()));
    QCOMPARE(htmlprint::print(printer, html, htmlprint::page_frame(QString(), QString(), QDate(2026, 1, 2))),
             htmlprint::Result::kPrinted);
    const QString list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    QVERIFY2(list.contains(QRegularExpression(QStringLiteral("\\n\\s*1\\s+\\d+\\s+image\\s+60\\s+90"))), qPrintable(list));
    QVERIFY2(list.contains(QRegularExpression(QStringLiteral("image\\s+16\\s+16"))), qPrintable(list));
  }

  // A page wider than the paper (a table of fixed width) is shrunk to fit:
  // its right edge is on the paper.
  void widePageIsShrunkToFit() {
    const QString pdf = home_.path() + QStringLiteral("/wide.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    const QString html = page_with(QStringLiteral(
        "<TABLE width=1600 border=1><TR><TD>LeftEdge</TD><TD align=right>RightEdge</TD></TR></TABLE>"));
    QCOMPARE(htmlprint::print(printer, html, htmlprint::page_frame({}, {}, QDate(2026, 1, 2))),
             htmlprint::Result::kPrinted);
    const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    const QRegularExpression page_width(QStringLiteral("<page width=\"([0-9.]+)\""));
    const QRegularExpression right(QStringLiteral("xMax=\"([0-9.]+)\"[^>]*>RightEdge<"));
    const auto width = page_width.match(boxes), edge = right.match(boxes);
    QVERIFY2(width.hasMatch() && edge.hasMatch(), qPrintable(boxes));
    QVERIFY2(edge.captured(1).toDouble() < width.captured(1).toDouble(), qPrintable(boxes));
  }

  // The lines of a long entry and of a long detail line of a sheet wrap
  // at the indent their first line starts at, on paper as on screen.
  void wrappedSheetLinesKeepTheirIndent() {
    html::HtmlOut detail;
    html::append_detail_tag(detail, html::kPersonSheet);
    QString entry, note;
    for (int i = 1; i <= 60; ++i) entry += QStringLiteral(" e%1").arg(i, 2, 10, QLatin1Char('0'));
    for (int i = 1; i <= 60; ++i) note += QStringLiteral(" n%1").arg(i, 2, 10, QLatin1Char('0'));
    const QString html = QStringLiteral(
        "<HTML><HEAD><STYLE type=\"text/css\"> BODY { font: 11pt \"Times New Roman\", Arial, serif } </STYLE>"
        "<STYLE type=\"text/css\"> DT { padding-left: 40px; text-decoration: underline; font-style: italic } </STYLE>"
        "<STYLE type=\"text/css\"> DD { padding-left: 100px } </STYLE></HEAD><BODY><P><DL><DT>Events"
        "<DD>%1%2%3</DL></P></BODY></HTML>")
                             .arg(entry, QString::fromStdU16String(detail.text()), note);
    const QString pdf = home_.path() + QStringLiteral("/indent.pdf");
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    printer.setPageSize(QPageSize(QPageSize::A4));
    QCOMPARE(htmlprint::print(printer, html, htmlprint::page_frame({}, {}, QDate(2026, 1, 2))),
             htmlprint::Result::kPrinted);
    const QString boxes = run(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    // The left edge of each line of the words of a prefix, by the line's top.
    auto line_starts = [&](QChar prefix) {
      QMap<int, double> starts;
      const QRegularExpression word(QStringLiteral("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\"[^>]*>%1[0-9]{2}<").arg(prefix));
      for (auto it = word.globalMatch(boxes); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const int top = qRound(m.captured(2).toDouble());
        const double x = m.captured(1).toDouble();
        starts[top] = starts.contains(top) ? std::min(starts[top], x) : x;
      }
      return starts.values();
    };
    for (const QChar prefix : {QLatin1Char('e'), QLatin1Char('n')}) {
      const QList<double> starts = line_starts(prefix);
      QVERIFY2(starts.size() >= 2, qPrintable(QStringLiteral("%1: does not wrap").arg(prefix)));
      for (double x : starts) QVERIFY2(qAbs(x - starts.first()) < 0.5, qPrintable(boxes));
    }
    // The detail line stands further in than its entry.
    QVERIFY(line_starts(QLatin1Char('n')).first() > line_starts(QLatin1Char('e')).first() + 20);
  }

  // A PDF that cannot be written is reported as such; the folder that was
  // chosen is left as it was.
  void unwritablePdfFails() {
    const QString blocker = home_.path() + QStringLiteral("/plain-file");
    QFile f(blocker);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
    f.close();
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(blocker + QStringLiteral("/out.pdf"));
    QCOMPARE(htmlprint::print(printer, page_with(QStringLiteral("x")), htmlprint::page_frame({}, {}, QDate(2026, 1, 2))),
             htmlprint::Result::kFileFailed);
    QCOMPARE(QDir(temp_).entryList(QDir::Files).filter(QStringLiteral(".pdf")), QStringList());
  }

  // Both icons are written as 16 x 16 BMP files; an identical file is left
  // alone, a changed one is replaced; a folder that cannot take them gives
  // no paths.
  void sexIconFiles() {
    const QString folder = home_.path() + QStringLiteral("/icons");
    QVERIFY(QDir().mkpath(folder));
    const reportui::SexIconFiles files = reportui::write_sex_icons(folder);
    QCOMPARE(files.male, folder + QStringLiteral("/Male.bmp"));
    QCOMPARE(files.female, folder + QStringLiteral("/Female.bmp"));
    for (const QString& path : {files.male, files.female}) {
      QFile file(path);
      QVERIFY(file.open(QIODevice::ReadOnly));
      QCOMPARE(file.read(2), QByteArray("BM"));
      QCOMPARE(QImage(path).size(), QSize(16, 16));
    }
    QVERIFY(QImage(files.male) != QImage(files.female));

    const QDateTime written = QFileInfo(files.male).lastModified();
    QTest::qWait(20);
    QCOMPARE(reportui::write_sex_icons(folder).male, files.male);
    QCOMPARE(QFileInfo(files.male).lastModified(), written);

    QFile tampered(files.female);
    QVERIFY(tampered.open(QIODevice::WriteOnly | QIODevice::Truncate));
    tampered.write("BMbroken");
    tampered.close();
    QCOMPARE(reportui::write_sex_icons(folder).female, files.female);
    QCOMPARE(QImage(files.female), reportui::sex_icon_image(false).convertToFormat(QImage(files.female).format()));
    QCOMPARE(QDir(folder).entryList(QDir::Files), (QStringList{QStringLiteral("Female.bmp"), QStringLiteral("Male.bmp")}));

    const reportui::SexIconFiles none = reportui::write_sex_icons(home_.path() + QStringLiteral("/plain-file"));
    QVERIFY(none.male.isEmpty() && none.female.isEmpty());
  }

 private:
  QTemporaryDir home_;
  QString temp_;
};

QTEST_MAIN(ReportPrintTest)
#include "report_print_test.moc"
