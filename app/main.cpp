// Quorvane: the family-history program.
#include <QApplication>
#include <QStringList>

#include "app/upper_windows.h"
#include "editing/ui/value_dialogs.h"
#include "model/database.h"
#include "shell/app_startup.h"
#include "shell/ui/quorvane_app.h"
#include "store/trace.h"

int main(int argc, char** argv) {
  // The single-instance lock before anything touches the log or the Temp
  // folder: a second start ends here, quietly, and leaves both alone.
  const appstart::Folders folders = appstart::folders();
  if (!appstart::take_lock(folders)) return 0;
  appstart::prepare(folders);
  trace::install_out_of_memory_handler();

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quorvane"));
  QApplication::setOrganizationName(QStringLiteral("Merrowby"));
  QApplication::setDesktopFileName(QStringLiteral("quorvane"));

  // The grids' own cells edit their values in these dialogs.
  ValueDialogs value_dialogs(family::current());
  InstallCellDialogs(&value_dialogs);

  // The open database is the application's; the windows are given it.
  CQuorvaneApp app(folders, family::current());
  FrameParts parts;
  RegisterUpperWindows(parts, [&app]() -> AppServices* { return app.MainFrame(); });

  const QStringList arguments = QApplication::arguments();
  if (!app.InitInstance(arguments.size() > 1 ? arguments.at(1) : QString(), std::move(parts))) {
    app.ExitInstance(0);
    return 0;
  }
  const int code = QApplication::exec();
  return app.ExitInstance(code);
}
