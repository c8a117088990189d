/*
 * Turns a report command into an HTML sheet about one person and shows it in a modal window. The
 * person comes from the frame's command state, the sheet from the database, and the window's print
 * button leads back through the frame to the printer registered here. Registration therefore
 * supplies both ends: the commands and the printing they rely on.
 */
#include "publishing/ui/report_commands.h"

#include <QApplication>

#include "model/family.h"
#include "model/host.h"
#include "publishing/family_group_sheet.h"
#include "publishing/person_html.h"
#include "publishing/ui/html_print.h"
#include "publishing/ui/report_dlg.h"
#include "publishing/ui/sex_icons.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"

namespace reportui {

namespace {

void run_sheet_command(CMainFrame& frame, int command) {
  const int person = sheet_person(frame.CommandState());
  // Without a person the command does nothing. The lambda may hold the frame by reference because
  // show_sheet returns only after the window is closed.
  if (person > 0)
    show_sheet(frame.Db(), &frame, command, person, [&frame](const QString& html) { frame.PrintHtml(html); });
}

}  // namespace

html::HtmlResult build_sheet(family::Database& db, int command, int person) {
  // The icon files are written first, as the sheet is built with their paths.
  const SexIconFiles icons = write_sex_icons();
  html::HtmlPaths paths;
  paths.male_icon = qtext::us(icons.male);
  paths.female_icon = qtext::us(icons.female);
  paths.mmfiles_dir = db.mmfiles_dir;
  // Every command other than the family group sheet falls through to the person sheet.
  if (command == kFamilyGroupSheet) return html::build_family_group_sheet(db.doc, person, html::kPersonSheet, paths);
  html::PersonHtmlInputs inputs;
  inputs.paths = paths;
  inputs.graph = &db.graph;
  return html::build_person_html(db.doc, person, html::kPersonSheet, inputs);
}

int sheet_person(const commands::CommandState& state) {
  // An open chart dialog with nobody selected does not count: with 0 there and current person 12,
  // the sheet is about 12.
  if (state.chart_dialog_open && state.chart_dialog_person > 0) return state.chart_dialog_person;
  return state.current_person > 0 ? state.current_person : 0;
}

void show_sheet(family::Database& db, QWidget* parent, int command, int person, CReportDlg::Printer printer) {
  if (!db.is_open() || person <= 0) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const html::HtmlResult sheet = build_sheet(db, command, person);
  QApplication::restoreOverrideCursor();
  if (sheet.status == html::HtmlResult::kTooLarge) {
    model::tell(sheet.error_text_id);
    return;
  }
  // Any other failure, or an empty page, ends without a message or a window.
  if (sheet.status != html::HtmlResult::kOk || sheet.page.empty()) return;
  CReportDlg dialog(parent, qtext::plain(command), QString::fromStdU16String(sheet.page), std::move(printer));
  dialog.exec();
}

}  // namespace reportui

void RegisterReportCommands(FrameParts& parts) {
  parts.html_printer = [](CMainFrame& frame, const QString& html) {
    // No title is passed, so the printed header holds just the database's file name.
    htmlprint::print_with_dialog(&frame, frame.Db(), html);
  };
  parts.add_command(reportui::kPersonSheet,
                    [](CMainFrame& frame) { reportui::run_sheet_command(frame, reportui::kPersonSheet); });
  parts.add_command(reportui::kFamilyGroupSheet,
                    [](CMainFrame& frame) { reportui::run_sheet_command(frame, reportui::kFamilyGroupSheet); });
}
