// Shows the report window with a page, for looking at, or prints the page
// into a PDF file. The page is an HTML file or the sheet of a command (20243
// Person Sheet, 20244 Family Group Sheet) for a person of a database:
//   report_dlg_shot [--language ID] [--pdf OUT.pdf | --print-dialog 1]
//                   (--html FILE | --database DB.qvn --person ID --command 20243|20244)
// or imports a GEDCOM file into a new database in a folder, for the above:
//   report_dlg_shot --gedcom FILE.ged --import-to FOLDER
#include <QApplication>
#include <QDate>
#include <QFile>
#include <QPrinter>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <cstdio>

#include "exchange/gedcom_import.h"
#include "model/family.h"
#include "publishing/ui/html_print.h"
#include "publishing/ui/report_commands.h"
#include "publishing/ui/report_dlg.h"
#include "publishing/ui/sex_icons.h"
#include "shell/ui/qt_text.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  int language = 1033;
  QString pdf, html_file, database, gedcom, import_to;
  int person = 0, command = 20243;
  bool print_dialog = false;
  const QStringList args = QApplication::arguments();
  for (int i = 1; i + 1 < args.size(); i += 2) {
    if (args[i] == QLatin1String("--language")) language = args[i + 1].toInt();
    if (args[i] == QLatin1String("--pdf")) pdf = args[i + 1];
    if (args[i] == QLatin1String("--html")) html_file = args[i + 1];
    if (args[i] == QLatin1String("--print-dialog")) print_dialog = true;
    if (args[i] == QLatin1String("--database")) database = args[i + 1];
    if (args[i] == QLatin1String("--person")) person = args[i + 1].toInt();
    if (args[i] == QLatin1String("--command")) command = args[i + 1].toInt();
    if (args[i] == QLatin1String("--gedcom")) gedcom = args[i + 1];
    if (args[i] == QLatin1String("--import-to")) import_to = args[i + 1];
  }
  uitext::shutdown();
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);

  if (!gedcom.isEmpty()) {
    gedcom::ImportOptions options;
    options.gedcom_path = qtext::us(gedcom);
    options.target_folder = qtext::us(import_to);
    options.confirm_overwrite = [](const std::u16string&) { return true; };
    xml errors;
    gedcom::ImportResult result;
    if (gedcom::import_file(options, errors, &result).failed()) {
      std::fprintf(stderr, "cannot import %s\n", qPrintable(gedcom));
      return 1;
    }
    std::printf("%s\n", qPrintable(qtext::qs(result.database_path)));
    return 0;
  }

  QString html;
  if (!database.isEmpty()) {
    const std::u16string path = qtext::us(database);
    if (family::open_database(testdb::app(), path.c_str()).failed()) {
      std::fprintf(stderr, "cannot open %s\n", qPrintable(database));
      return 1;
    }
    const html::HtmlResult sheet = reportui::build_sheet(testdb::app(), command, person);
    if (sheet.status != html::HtmlResult::kOk) {
      std::fprintf(stderr, "no sheet of person %d (status %d)\n", person, int(sheet.status));
      return 1;
    }
    html = QString::fromStdU16String(sheet.page);
  } else {
    // The pages refer to the icons in the temporary folder.
    (void)reportui::write_sex_icons();
    QFile file(html_file);
    if (!file.open(QIODevice::ReadOnly)) {
      std::fprintf(stderr, "cannot read %s\n", qPrintable(html_file));
      return 1;
    }
    html = QString::fromUtf8(file.readAll());
  }
  if (!pdf.isEmpty()) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const htmlprint::Result result =
        htmlprint::print(printer, html, htmlprint::page_frame(database.isEmpty() ? QStringLiteral("/data/Sample family.qvn") : database, {}, QDate::currentDate()));
    if (testdb::app().is_open()) family::close_database(testdb::app());
    return result == htmlprint::Result::kPrinted ? 0 : 2;
  }
  if (print_dialog) {
    htmlprint::print_with_dialog(nullptr, testdb::app(), html);
    return 0;
  }
  CReportDlg dialog(nullptr, qtext::plain(command), html);
  dialog.show();
  const int code = app.exec();
  if (testdb::app().is_open()) family::close_database(testdb::app());
  return code;
}
