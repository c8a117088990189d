// Shows the statistics dialog over a generated family of 3,000 persons in a
// language, for looking at it on a screen:
// statistics_dlg_shot (lifespan|expectancy|children|adult|anniversaries) LANGUAGE-ID.
#include <QApplication>
#include <QComboBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <algorithm>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/family.h"
#include "publishing/ui/statistics_dlg.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/standard_dialogs.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/uitext.h"

// Fills the application's database, then runs the dialog on it. The exit code is 1 when a build
// step fails, otherwise the dialog's result.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStringLiteral("Fusion"));
  QTemporaryDir home;
  uitest::use_private_home(home.path());
  const QStringList args = app.arguments();
  // Text that is not a number becomes 0 here; 1033 applies only when the argument is absent.
  uitext::select_by_code(args.size() > 2 ? args[2].toInt() : 1033);
  stddialogs::apply_language();
  const QString mode = args.size() > 1 ? args[1] : QStringLiteral("lifespan");
  family::Database& db = testdb::app();
  // A non-zero result stops the chain, so the graph is built last, from a document already filled
  // in.
  if (bench::build_synthetic_family(db.doc, {.persons = 3000, .seed = 41}) ||
      person::recompute_all_accessories(db.doc) || event::compute_display_attributes(db.doc) || db.graph.build(db.doc))
    return 1;
  db.path = u"/home/anna/genealogy/Kov\u00e1cs family.qvn";
  CStatisticsDlg dialog(testdb::app());
  const QStringList diagrams = {QStringLiteral("lifespan"), QStringLiteral("expectancy"), QStringLiteral("children"),
                                QStringLiteral("adult")};
  // Connected before exec(), so the choice waits until the dialog reports its pages filled.
  QObject::connect(&dialog, &CStatisticsDlg::pagesFilled, &dialog, [&] {
    if (mode == QLatin1String("anniversaries")) {
      dialog.Tabs()->setCurrentIndex(1);
      return;
    }
    QComboBox* list = dialog.StatisticsPage()->DiagramList();
    // The names must keep the order of the dialog's list: "children" gives 2. An unknown mode
    // gives -1, raised to 0, the first diagram.
    const int item = static_cast<int>(std::max<qsizetype>(0, diagrams.indexOf(mode)));
    list->setCurrentIndex(item);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so it is
    // emitted by hand.
    emit list->activated(item);
  });
  return dialog.exec();
}
