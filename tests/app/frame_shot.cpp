// The main window with every command registered as the program registers
// them, a database open and one menu popped up, for screenshots (not a test).
//   frame_shot DATABASE file|edit|tools|persons|settlements|names|families|info
//              |fullchart|findfull|findgenera [LANGUAGE [WIDTHxHEIGHT]]
// names and families: the person window of the first listed person on that page;
// info: his information window; fullchart: the full chart page as it opens;
// findfull and findgenera: Find's result on the full chart, and on the genera
// chart of the first listed person's genus (a relative found). LANGUAGE: the
// index of a built-in language (0 English); the window's size, 1100x640 unless given.
#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QTimer>
#include <cstdlib>
#include <cstring>

#include "app/upper_windows.h"
#include "charts/ui/chart_commands.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/search_dlg.h"
#include "shell/ui/child_view.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// The chart pages, and Find's result on them: the name of a person of the
// chart searched (on the genera chart one of the first listed person's genus
// other than him).
void ShowFind(CMainFrame& frame, const char* what) {
  CChildView* view = frame.ChildView();
  const ChartGraph& graph = testdb::app().graph;
  const int first = view->Persons()->Model().table().person_id(0);
  uint32_t flag = 0;
  if (std::strcmp(what, "findgenera") == 0) {
    chartcmd::ShowGenera(frame, first, cmd::kGenus);
    flag = ChartNode::kSelectedGenera;
  } else {
    view->setCurrentIndex(1);
  }
  if (std::strcmp(what, "fullchart") == 0) return;
  QString name;
  for (const ChartNode& node : graph.nodes) {
    if ((node.flags & flag) == flag && node.person_id != first && !(node.flags & ChartNode::kAlias) &&
        node.name.size() > 3 && node.aliases.empty())
      name = QString::fromStdU16String(node.name.str());
    if (!name.isEmpty() && (flag || node.generation > 3)) break;
  }
  frame.OnCommand(cmd::kFind);
  QTimer::singleShot(300, &frame, [&frame, name] {
    auto* find = qobject_cast<CSearchDlg*>(frame.ToolWindow(cmd::kFind));
    if (!find) return;
    find->move(frame.geometry().left() + 40, frame.geometry().bottom() - 160);
    find->What()->setText(QLatin1Char('"') + name + QLatin1Char('"'));
    find->FindNext();
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  QApplication app(argc, argv);
  uitext::init(g_text_table, g_text_table_count);
  QtHost host;
  FrameParts parts;
  CMainFrame* frame = nullptr;
  RegisterUpperWindows(parts, [&frame]() -> AppServices* { return frame; });
  frame = new CMainFrame(testdb::app(), parts);
  frame->OnCreate();
  if (argc > 3) {
    uitext::select(std::atoi(argv[3]));
    frame->Relocalise();
  }
  host.set_main_window(frame);
  const QStringList size = QString::fromLatin1(argc > 4 ? argv[4] : "1100x640").split(QLatin1Char('x'));
  frame->resize(size.value(0).toInt(), size.value(1).toInt());
  frame->show();
  if (!frame->OpenDatabase(QString::fromLocal8Bit(argv[1]))) return 1;
  const char* what = argv[2];
  if (std::strcmp(what, "fullchart") == 0 || std::strcmp(what, "findfull") == 0 ||
      std::strcmp(what, "findgenera") == 0) {
    QTimer::singleShot(1000, frame, [frame, what] { ShowFind(*frame, what); });
    return app.exec();
  }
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
