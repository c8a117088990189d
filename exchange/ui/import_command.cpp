#include "exchange/ui/import_command.h"

#include <QString>

#include "exchange/ui/import_dlg.h"
#include "shell/ui/main_frame.h"

namespace {

constexpr int kImportCommand = 20204;

}  // namespace

void RegisterImportCommand() {
  CMainFrame::RegisterCommand(kImportCommand, [](CMainFrame& frame) {
    // The dialog closes the open database through the frame just before it
    // writes; the frame opens the new one.
    QString path;
    CImportDlg dialog(&frame, &path, [&frame] { return frame.CloseDatabase(0); });
    if (dialog.exec() == QDialog::Accepted && !path.isEmpty()) frame.OpenDatabase(path);
  });
}
