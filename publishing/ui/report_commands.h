// The report commands of the main window (Person Sheet, Family Group Sheet)
// and the printing behind CMainFrame::PrintHtml.
#pragma once

// Registers both with the main frame; called once at start-up.
void RegisterReportCommands();
