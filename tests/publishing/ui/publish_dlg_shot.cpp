// Shows the publishing dialog in a language, for looking at it on a screen:
// publish_dlg_shot (whole|genera|chart|running) LANGUAGE-ID. In "genera"
// nobody is selected: OK says so in a message box.
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "model/family.h"
#include "publishing/ui/publish_dlg.h"
#include "shell/ui/qt_host.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QStringList args = app.arguments();
  uitext::select_by_code(args.size() > 2 ? args[2].toInt() : 1033);
  const QString mode = args.size() > 1 ? args[1] : QStringLiteral("whole");
  testdb::app().path = u"/home/anna/genealogy/Kov\u00e1cs family.qvn";
  QtHost host;  // the dialog's messages in message boxes
  CPublishDlg dialog(testdb::app(), nullptr, nullptr, mode != QLatin1String("genera"), mode == QLatin1String("chart"));
  if (mode == QLatin1String("genera")) {
    dialog.FileEdit()->setText(QStringLiteral("Kov\u00e1cs genera"));
    dialog.OmitBox(0)->setChecked(true);
    dialog.OmitBox(4)->setChecked(true);
  } else if (mode == QLatin1String("running")) {
    dialog.Progress()->setValue(42);
    dialog.OkButton()->setEnabled(false);
  }
  return dialog.exec();
}
