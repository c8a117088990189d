// Shows the Import dialog or the import error list in a language, filled as
// after a choice, for looking at them on a screen: import_dlg_show
// (dialog|errors) LANGUAGE-ID.
#include <QApplication>
#include <QLineEdit>
#include <QProgressBar>
#include <QTemporaryDir>

#include "exchange/ui/import_dlg.h"
#include "exchange/ui/import_error_list_dlg.h"
#include "store/xml.h"
#include "tests/shell/ui/ui_test_env.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QStringList args = app.arguments();
  uitext::select_by_code(args.size() > 2 ? args[2].toInt() : 1033);
  if (args.size() > 1 && args[1] == QLatin1String("errors")) {
    xml errors;
    if (errors.create(nullptr, "errors")) return 1;
    const char* rows[] = {"Tag HEAD.SOUR omitted", "Tag HEAD.GEDC omitted", "Tag @I12@ INDI._UID omitted",
                          "Tag @I12@ INDI.BIRT.PLAC.MAP.LATI omitted", "@I40@ INDI.FAMC.PEDI unrecognized",
                          "Tag @F3@ FAM._STAT.DATE omitted", "Tag @X1@ _EVENT_DEFN omitted",
                          "Tag @O7@ OBJE.FILE - Import '/home/anna/pictures/wedding 1921.jpg' unsuccessful"};
    for (const char* row : rows) {
      if (errors.append(0, "errors/error") || errors.set_text(0, "errors/error", row)) return 1;
    }
    CImportErrorListDlg dialog(nullptr, QStringLiteral("/home/anna/genealogy/smith family.ged"), &errors);
    return dialog.exec();
  }
  CImportDlg dialog(nullptr, nullptr, nullptr);
  dialog.FileEdit()->setText(QStringLiteral("/home/anna/genealogy/smith family.ged"));
  dialog.FolderEdit()->setText(QStringLiteral("/home/anna/Quorvane"));
  dialog.Progress()->setValue(37);
  return dialog.exec();
}
