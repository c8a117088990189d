// Shows one of the search, bookmark, authors and database check windows over
// a main frame with a small generated family, for looking at:
//   find_check_shot WINDOW LANGUAGE-ID FOLDER
// WINDOW: find, advanced, bookmarks, authors, check, errors.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTimer>
#include <cstdlib>

#include "editing/ui/authors_dlg.h"
#include "editing/ui/bookmarks_dlg.h"
#include "editing/ui/check_database_dlg.h"
#include "editing/ui/search_dlg.h"
#include "model/family.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

// Builds one window over a main frame holding a generated family and keeps it up until the
// application quits. The arguments pick the window, the language and the folder, and each has a
// default. The family must be open before a window is made, because the branches search it,
// bookmark its persons or damage it. Each branch leaves its window in shown, which is placed and
// shown at the end.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  const QString which = argc > 1 ? QString::fromUtf8(argv[1]) : QStringLiteral("find");
  const int language = argc > 2 ? std::atoi(argv[2]) : 1033;
  const QString folder = argc > 3 ? QString::fromUtf8(argv[3]) : QStringLiteral("/tmp");
  uitext::set_user_language_source([language] { return language; });
  uitext::init(g_text_table, g_text_table_count);
  CMainFrame frame(testdb::app());
  frame.OnCreate();
  frame.resize(900, 600);
  frame.move(0, 0);
  frame.show();
  // The family file goes into the given folder, so a folder that can't be written ends the program
  // with 1 before any window appears.
  if (!frametest::open_family(frame, folder + QStringLiteral("/shot.qvn"))) return 1;
  const std::vector<int> ids = frametest::persons();
  frametest::focus(frame, ids[5]);
  QWidget* shown = nullptr;
  // Static, so the results outlive the frame and the error list, which is given their address.
  static xml errors;
  if (which == QLatin1String("find")) {
    auto* w = new CSearchDlg(&frame, &frame);
    w->What()->setText(QStringLiteral("Kov"));
    shown = w;
  } else if (which == QLatin1String("advanced")) {
    auto* w = new CAdvSearchDlg(&frame, &frame);
    w->PeriodFrom()->setText(QStringLiteral("1850"));
    w->PeriodTo()->setText(QStringLiteral("1950"));
    w->FindPersons();
    shown = w;
  } else if (which == QLatin1String("bookmarks")) {
    auto* w = new CBookmarksDlg(&frame, &frame);
    // Add takes the person focused in the frame's list, so each one is focused first.
    for (int i : {5, 9, 14}) {
      frametest::focus(frame, ids[i]);
      w->Add();
    }
    shown = w;
  } else if (which == QLatin1String("authors")) {
    auto* w = new CAuthorDlg(frame.Db(), &frame);
    w->AddAuthor();
    // The cells exist only once AddAuthor has made the row.
    w->Grid()->item(0, 0)->setText(QStringLiteral("Kovács Anna"));
    w->Grid()->item(0, 1)->setText(QStringLiteral("Pécs, Király utca 12."));
    w->Grid()->item(0, 3)->setText(QStringLiteral("anna@example.org"));
    w->Grid()->setCurrentCell(0, 0);
    shown = w;
  } else if (which == QLatin1String("check")) {
    auto* w = new CCheckDatabaseDlg(testdb::app(), errors, &frame);
    shown = w;
  } else {
    // Any other name lands here. Two persons lose their sex and one the name, so the list has at
    // least these problems to show.
    for (int i : {1, 5})
      (void)testdb::app().doc.remove(0, xml::format_path("Family/persons/person[id=%d]/sex", ids[i]).c_str());
    (void)testdb::app().doc.set_text(0, xml::format_path("Family/persons/person[id=%d]/names/name", ids[8]).c_str(),
                                     "");
    CCheckDatabaseDlg check(testdb::app(), errors, &frame);
    check.Start();
    // The check's results reach this list through errors; jumping to a row does nothing here.
    shown = new CErrorListDlg(
        &errors, [](int, int, int, int) {}, &frame);
  }
  shown->move(120, 80);
  shown->show();
  return app.exec();
}
