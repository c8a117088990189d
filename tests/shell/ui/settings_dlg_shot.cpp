// Shows the settings dialog on one of its pages in one of the built-in
// languages, for looking at: settings_dlg_shot LANGUAGE-ID PAGE.
#include <QApplication>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <cstdlib>

#include "shell/ui/settings_dlg.h"
#include "tests/shell/ui/ui_test_env.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const int language = argc > 1 ? std::atoi(argv[1]) : 1033;
  uitext::shutdown();
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  CSettingsDlg dialog;
  dialog.Tabs()->setCurrentIndex(argc > 2 ? std::atoi(argv[2]) : 0);
  dialog.show();
  return app.exec();
}
