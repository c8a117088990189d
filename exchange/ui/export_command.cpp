#include "exchange/ui/export_command.h"

#include "exchange/ui/export_dlg.h"
#include "shell/command_enabling.h"
#include "shell/ui/main_frame.h"
#include "texts/command_ids.h"

void RegisterExportCommand() {
  CMainFrame::RegisterCommand(cmd::kExport, [](CMainFrame& frame) {
    // On the chart of selected genera only its selected people go out.
    CExportDlg dialog(&frame, frame.CommandState().page != commands::kGeneraPage);
    dialog.exec();
  });
}
