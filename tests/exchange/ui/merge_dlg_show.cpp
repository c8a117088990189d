// Shows the Merge databases dialog in a language, for looking at it on a
// screen: merge_dlg_show (dialog|running) LANGUAGE-ID. "dialog" is filled as
// after a choice, "running" shows the progress of a merge.
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "exchange/ui/merge_dlg.h"
#include "tests/shell/ui/ui_test_env.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QStringList args = app.arguments();
  uitext::select_by_code(args.size() > 2 ? args[2].toInt() : 1033);
  CMergeDlg dialog(nullptr, CMergeDlg::Frame{});
  dialog.FileEdit()->setText(QStringLiteral("/home/anna/genealogy/Kovacs family of Pecs.qvn"));
  if (args.size() > 1 && args[1] == QLatin1String("running")) {
    dialog.Progress()->setValue(62);
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.FileEdit(), dialog.OkButton(), dialog.CancelButton()})
      w->setEnabled(false);
  }
  return dialog.exec();
}
