// The main window with every command registered as the program registers
// them, a database open and one menu popped up, for screenshots (not a test).
//   frame_shot DATABASE file|edit|tools|persons|settlements|names|families|info
// names and families: the person window of the first listed person on that page;
// info: his information window.
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenuBar>
#include <QTimer>
#include <cstring>

#include "app/upper_windows.h"
#include "editing/ui/person_data_dlg.h"
#include "shell/ui/child_view.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  uitext::init(g_text_table, g_text_table_count);
  RegisterUpperWindows();
  QtHost host;
  auto* frame = new CMainFrame;
  frame->OnCreate();
  host.set_main_window(frame);
  frame->resize(1100, 640);
  frame->show();
  if (!frame->OpenDatabase(QString::fromLocal8Bit(argv[1]))) return 1;
  const char* what = argv[2];
  QTimer::singleShot(1000, frame, [frame, what] {
    QAbstractItemView* grid = frame->ChildView()->Persons();
    if (std::strcmp(what, "settlements") == 0) {
      frame->ChildView()->setCurrentIndex(3);
      grid = frame->ChildView()->Cities();
    }
    grid->setCurrentIndex(grid->model()->index(2, 1));
    if (std::strcmp(what, "info") == 0) {
      frame->ShowPersonInfo(frame->ChildView()->Persons()->Model().table().person_id(0));
      return;
    }
    if (std::strcmp(what, "names") == 0 || std::strcmp(what, "families") == 0) {
      auto* window = dynamic_cast<CPersonDataDlg*>(
          frame->OpenPersonWindow(frame->ChildView()->Persons()->Model().table().person_id(0)));
      if (window && std::strcmp(what, "families") == 0) window->ShowPage(txt::kFamilies);
      return;
    }
    const int menu = std::strcmp(what, "file") == 0    ? 0
                     : std::strcmp(what, "edit") == 0  ? 1
                     : std::strcmp(what, "tools") == 0 ? 2
                                                       : -1;
    if (menu >= 0) {
      QMenu* m = frame->menuBar()->actions().at(menu)->menu();
      m->popup(frame->mapToGlobal(frame->menuBar()->actionGeometry(frame->menuBar()->actions().at(menu)).bottomLeft()));
      return;
    }
    const QPoint at = grid->visualRect(grid->model()->index(2, 1)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
    QApplication::sendEvent(grid->viewport(), &event);
  });
  return app.exec();
}
