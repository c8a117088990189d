// The program's main window offscreen in a benchmark's process: its
// settings and data in a folder of their own, the built-in English texts,
// the host that answers the core. The window is made with the parts given,
// shown and sized; the database is the caller's to open and close.
#pragma once

#include <stdlib.h>

#include <QApplication>
#include <string>

#include "platform/registry.h"
#include "platform/regstore.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace bench {

class ProgramWindow {
 public:
  ProgramWindow(const std::string& home, const char* name, int width, int height, FrameParts parts = {})
      : environment_(home), name_(name), application_(argc_, argv_), frame_(family::current(), std::move(parts)) {
    uitext::init(g_text_table, g_text_table_count);
    regstore::set_location(u"Merrowby", u"Quorvane");
    frame_.OnCreate();
    host_.set_main_window(&frame_);
    frame_.resize(width, height);
    frame_.show();
  }
  ~ProgramWindow() { host_.set_main_window(nullptr); }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  CMainFrame& frame() { return frame_; }

 private:
  // Set before the application exists, which reads them.
  struct Environment {
    explicit Environment(const std::string& home) {
      setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
      setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
      setenv("HOME", home.c_str(), 1);
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
      Registry::current_user().reload();
    }
  } environment_;
  std::string name_;
  int argc_ = 1;
  char* argv_[2] = {name_.data(), nullptr};
  QApplication application_;
  QtHost host_;
  CMainFrame frame_;
};

}  // namespace bench
