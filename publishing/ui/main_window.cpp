/*
 * Finds the main frame by type among the application's top-level widgets, returning the first that
 * matches.
 */
#include "publishing/ui/main_window.h"

#include <QApplication>
#include <QWidget>

#include "shell/ui/main_frame.h"

namespace reportui {

CMainFrame* main_window() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* frame = qobject_cast<CMainFrame*>(widget)) return frame;
  }
  return nullptr;
}

}  // namespace reportui
