// The report commands of the main window (Person Sheet, Family Group Sheet)
// and the printing behind CMainFrame::PrintHtml.
#pragma once

#include "publishing/person_html.h"
#include "publishing/ui/report_dlg.h"
#include "shell/command_enabling.h"
#include "texts/command_ids.h"

namespace family {
class Database;
}

struct FrameParts;
class QWidget;

// Both, and the printing of the sheets, in the main frame's parts.
void RegisterReportCommands(FrameParts& parts);

namespace reportui {

constexpr int kPersonSheet = cmd::kPersonSheet;
constexpr int kFamilyGroupSheet = cmd::kFamilyGroupSheet;

// The person a sheet is about: the selected person of an open chart dialog,
// else the current person of the page; 0 for none.
int sheet_person(const commands::CommandState& state);

// The sheet of the command (Person Sheet or Family Group Sheet) of a person
// of the open database, with the sex icon files written for it.
html::HtmlResult build_sheet(family::Database& db, int command, int person);

// Builds the sheet of the command for the person from the open database and
// shows it in the report window, whose Print hands it to the printer. An
// unknown person opens no window; a page too large to show is told instead.
void show_sheet(family::Database& db, QWidget* parent, int command, int person, CReportDlg::Printer printer = {});

}  // namespace reportui
