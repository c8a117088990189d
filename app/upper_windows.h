// The commands, pages and windows that live above the shell, put in the
// main frame's parts at start-up; the program and its menu test share them.
#pragma once

#include <functional>

#include "charts/ui/chart_commands.h"
#include "charts/ui/full_chart_dlg.h"
#include "editing/ui/authors_dlg.h"
#include "editing/ui/bookmarks_dlg.h"
#include "editing/ui/check_database_dlg.h"
#include "editing/ui/city_data_dlg.h"
#include "editing/ui/info_static.h"
#include "editing/ui/person_commands.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/person_files_pages_ui.h"
#include "editing/ui/search_dlg.h"
#include "editing/ui/todo_list_wnd.h"
#include "exchange/ui/export_command.h"
#include "exchange/ui/export_dlg.h"
#include "exchange/ui/import_command.h"
#include "exchange/ui/merge_dlg.h"
#include "model/family.h"
#include "publishing/ui/city_story_page.h"
#include "publishing/ui/html_print.h"
#include "publishing/ui/publish_dlg.h"
#include "publishing/ui/report_commands.h"
#include "publishing/ui/statistics_dlg.h"
#include "publishing/ui/story_dialogs.h"
#include "publishing/ui/story_dlg.h"
#include "shell/ui/app_services.h"
#include "shell/ui/clipboard_viewer.h"
#include "shell/ui/frame_parts.h"
#include "shell/ui/language_dlg.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"

// main_window: the application's main window when there is one (null before
// it is made and in tests without one).
inline void RegisterUpperWindows(FrameParts& parts, const std::function<AppServices*()>& main_window) {
  RegisterLanguageCommands(parts);
  RegisterReportCommands(parts);
  RegisterPersonCommands(parts);
  RegisterPersonWindow(parts);
  RegisterPersonInfoWindow(parts);
  // The settlement window, with its story tree from the stories above it.
  RegisterCityWindow(parts);
  RegisterCityStoryPage();
  // Stories open in story windows wherever a user opens one: the Files page,
  // the event window, a settlement's story tree, a story's links.
  RegisterStoryWindow(parts);
  // The story title question of the Files page, which the event window asks
  // too; both live below the stories' dialogs.
  PersonFileHooks file_hooks = PersonFileHooksInstalled();
  file_hooks.story_title = [](QWidget* parent, std::u16string* title) {
    return CStoryTitleDlg(parent, title).exec() == QDialog::Accepted;
  };
  file_hooks.open = [main_window](const std::u16string& rname, const std::u16string& title) {
    if (AppServices* app = main_window()) app->OpenDocument(qtext::qs(rname), qtext::qs(title), false);
  };
  file_hooks.icon = [main_window](const std::u16string& key) {
    AppServices* app = main_window();
    return app ? app->FileTypeIcon(key) : QIcon();
  };
  SetPersonFileHooks(std::move(file_hooks));
  // The person window's sheets, as the main frame shows them.
  CPersonDataDlg::SetSheetViewer([](family::Database& db, QWidget* parent, int command, int person) {
    reportui::show_sheet(db, parent, command, person,
                         [&db, parent](const QString& html) { htmlprint::print_with_dialog(parent, db, html); });
  });
  RegisterImportCommand(parts);
  RegisterExportCommand(parts);
  InstallOwnFormatExport();
  RegisterPublishCommands(parts);
  RegisterStatisticsCommand(parts);
  RegisterMergeCommand(parts);
  RegisterClipboardViewerCommand(parts);
  CToDoListWnd::RegisterPage(parts);
  CFullChartDlg::Register(parts);
  RegisterChartWindows(parts);
  RegisterCheckDatabaseCommand(parts);
  RegisterSearchWindows(parts);
  RegisterBookmarksWindow(parts);
  RegisterAuthorsCommand(parts);
}
