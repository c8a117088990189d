// The application's main window, as the report windows and HTML panes find it.
#pragma once

class CMainFrame;

namespace reportui {

// The one CMainFrame among the top-level windows, or null (tests, tools).
CMainFrame* main_window();

}  // namespace reportui
