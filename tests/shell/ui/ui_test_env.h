// Shared by the offscreen tests of the shell's windows: a private home for
// the settings and data folders with the English texts loaded, and a record
// window that closes unless told otherwise.
#pragma once

#include <QApplication>
#include <QString>
#include <QTimer>
#include <functional>

#include "platform/registry.h"
#include "shell/window_registry.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace uitest {

// Settings, data and HOME below the folder; the built-in table in English.
inline void use_private_home(const QString& home) {
  qputenv("XDG_CONFIG_HOME", (home + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home + "/data").toUtf8());
  qputenv("HOME", home.toUtf8());
  Registry::current_user().reload();
  uitext::shutdown();
  uitext::set_language_folders(u"", u"");
  uitext::set_user_language_source([] { return 1033; });
  uitext::init(g_text_table, g_text_table_count);
}

// Runs `user` on the next modal window of type T once it is up.
template <typename T>
void on_next_modal(std::function<void(T*)> user) {
  auto* timer = new QTimer;
  timer->setInterval(10);
  QObject::connect(timer, &QTimer::timeout, [timer, user] {
    if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
      timer->stop();
      timer->deleteLater();
      user(w);
    }
  });
  timer->start();
}

class FakeRecordWindow : public shellwin::RecordWindow {
 public:
  explicit FakeRecordWindow(int id) : id_(id) {}
  bool close_window() override { return !refuses; }
  void bring_to_front() override { ++raised; }
  void minimize() override {}
  int record_id() const override { return id_; }
  void show_record(int id) override { id_ = id; }
  bool refuses = false;
  int raised = 0;

 private:
  int id_;
};

}  // namespace uitest
