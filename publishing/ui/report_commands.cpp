#include "publishing/ui/report_commands.h"

#include "publishing/ui/html_print.h"
#include "shell/ui/main_frame.h"

void RegisterReportCommands() {
  CMainFrame::SetHtmlPrinter([](CMainFrame& frame, const QString& html) { htmlprint::print_with_dialog(&frame, html); });
}
