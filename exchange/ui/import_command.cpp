#include "exchange/ui/import_command.h"

#include <QString>

#include "exchange/ui/import_dlg.h"
#include "shell/ui/main_frame.h"
#include "texts/command_ids.h"

void RegisterImportCommand(FrameParts& parts) {
  parts.add_command(cmd::kImport, [](CMainFrame& frame) {
    // The dialog closes the open database through the frame just before it
    // writes; the frame opens the new one.
    QString path;
    CImportDlg dialog(frame.Db(), &frame, &path, [&frame] { return frame.CloseDatabase(0); });
    if (dialog.exec() == QDialog::Accepted && !path.isEmpty()) frame.OpenDatabase(path);
  });
}
