// Shows the Merge databases dialog in a language, for looking at it on a
// screen: merge_dlg_show (dialog|running|done) LANGUAGE-ID. "dialog" is
// filled as after a choice, "running" shows the progress of a merge, "done"
// what a merge of two small databases merged.
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>

#include "exchange/ui/merge_dlg.h"
#include "model/family.h"
#include "shell/ui/qt_text.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/uitext.h"

namespace {

// A database file of n persons, without a store.
void write_database(const QString& path, int n) {
  QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Family version=\"2.5.0\"><persons>";
  for (int i = 1; i <= n; ++i)
    text += "<person id=\"" + QByteArray::number(i) + "\" sex=\"unknown\"><names><name>Person " +
            QByteArray::number(i) + "</name></names></person>";
  text += "</persons><next_inner_id>" + QByteArray::number(n + 1) + "</next_inner_id></Family>\r\n";
  QFile f(path);
  if (f.open(QIODevice::WriteOnly)) f.write(text);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QStringList args = app.arguments();
  uitext::select_by_code(args.size() > 2 ? args[2].toInt() : 1033);
  const QString mode = args.size() > 1 ? args[1] : QString();
  CMergeDlg::Frame frame;
  if (mode == QLatin1String("done")) {
    const QString first = home.filePath(QStringLiteral("Kovacs family.qvn"));
    write_database(first, 2);
    write_database(home.filePath(QStringLiteral("Nagy family.qvn")), 3);
    if (family::open_database(testdb::app(), qtext::us(first).c_str()).failed()) return 1;
    frame.database = [] { return qtext::qs(testdb::app().path); };
    frame.close_database = [] {
      family::close_database(testdb::app());
      return true;
    };
    frame.open_database = [](const QString& p) {
      return family::open_database(testdb::app(), qtext::us(p).c_str()).ok();
    };
  }
  CMergeDlg dialog(nullptr, frame);
  dialog.FileEdit()->setText(QStringLiteral("/home/anna/genealogy/Kovacs family of Pecs.qvn"));
  if (mode == QLatin1String("done")) {
    dialog.FileEdit()->setText(home.filePath(QStringLiteral("Nagy family.qvn")));
    dialog.accept();
  }
  if (mode == QLatin1String("running")) {
    dialog.Progress()->setValue(62);
    for (QWidget* w : std::initializer_list<QWidget*>{dialog.FileEdit(), dialog.OkButton(), dialog.CancelButton()})
      w->setEnabled(false);
  }
  return dialog.exec();
}
