// Every menu the program shows, in each built-in language: the menu bar, its
// menus and submenus, and the popups of the pages, the chart windows and the
// person window's grids, as the program builds them offscreen. Each item
// carries an access key ("&x"), and no two items of one menu share one; the
// generated lists (recent files, open windows, the grid's columns) are left
// out.
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>

#include "app/upper_windows.h"
#include "charts/ui/person_tree_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "charts/ui/sel_query_wnd.h"
#include "editing/ui/person_data_dlg.h"
#include "editing/ui/person_grid_wnd.h"
#include "editing/ui/todo_list_wnd.h"
#include "model/family.h"
#include "publishing/story_window_rules.h"
#include "shell/ui/child_view.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/commands.h"
#include "shell/ui/files_grid.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "tests/shell/ui/synthetic_database.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

// The access key of a label: the character after its first single "&"
// ("&&" is a literal ampersand), lower-cased; null when it has none.
QChar access_key(const QString& label) {
  for (qsizetype i = 0; i + 1 < label.size(); ++i) {
    if (label[i] != QLatin1Char('&')) continue;
    if (label[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return label[i + 1].toLower();
  }
  return {};
}

QString shown(const QString& label) {
  QString out = label;
  return out.replace(QLatin1Char('\t'), QLatin1Char(' '));
}

// The menus whose items are made from data when they open.
bool is_generated_list(const QString& key, const QString& title) {
  return key == QLatin1String("?Recent") || key == QLatin1String("?Window") || title == qtext::text(txt::kGridColumns);
}

// The clashes and missing keys among the actions, and, recursively, in their
// submenus; where names the menu.
void check_items(const QList<QAction*>& actions, const QString& where, QStringList& problems) {
  QHash<QChar, QString> taken;
  for (QAction* a : actions) {
    if (a->isSeparator()) continue;
    const QString label = a->text();
    const QChar key = access_key(label);
    if (key.isNull()) {
      problems << QStringLiteral("%1: \"%2\" has no access key").arg(where, shown(label));
    } else if (taken.contains(key)) {
      problems << QStringLiteral("%1: \"%2\" and \"%3\" share &%4").arg(where, taken.value(key), shown(label), key);
    } else {
      taken.insert(key, shown(label));
    }
    if (QMenu* sub = a->menu()) {
      if (is_generated_list(sub->property(kMenuKeyProperty).toString(), label)) continue;
      check_items(sub->actions(), where + QStringLiteral(" > ") + shown(label), problems);
    }
  }
}

// Opens a popup through the call and checks it while it is shown.
QStringList check_popup(const QString& where, const std::function<void()>& open) {
  QStringList problems;
  bool seen = false;
  QTimer::singleShot(0, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    seen = true;
    check_items(menu->actions(), where, problems);
    menu->close();
  });
  open();
  if (!seen) problems << where + QStringLiteral(": the popup did not open");
  return problems;
}

void send_context_menu(QWidget* target, QPoint at) {
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
  QApplication::sendEvent(target, &event);
}

}  // namespace

class MenuKeysTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    db_ = uitest::make_database(home_.path(), QStringLiteral("family.qvn"), 30);
    QVERIFY(!db_.isEmpty());
    host_ = std::make_unique<QtHost>();
    // The commands and pages that live above the shell, as the program has them.
    RegisterUpperWindows(parts_, [] { return nullptr; });
  }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
    uitext::select(0);
    host_.reset();
  }

  void everyMenuHasUniqueAccessKeys() {
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    frame.resize(1000, 700);
    frame.show();
    QVERIFY(frame.OpenDatabase(db_));
    CChildView* view = frame.ChildView();
    QVERIFY(testdb::app().graph.node_count() > 0);
    const int person = testdb::app().graph.nodes[0].person_id;
    QStringList problems;
    for (int language = 0; language < kBuiltinLanguages; ++language) {
      uitext::select(language);
      QCOMPARE(uitext::current_index(), language);
      frame.Relocalise();
      const QString name = QStringLiteral("[%1] ").arg(qtext::text(txt::kLanguageName));

      // The menu bar, and its menus as the persons page and the genera page
      // label them (Export and the HTML pages follow the page).
      for (int page : {0, 2}) {
        view->setCurrentIndex(page);
        for (QAction* top : frame.menuBar()->actions()) {
          if (QMenu* menu = top->menu()) emit menu->aboutToShow();
        }
        QStringList found;
        check_items(frame.menuBar()->actions(), name + QStringLiteral("menu bar"), found);
        for (const QString& p : found) {
          if (!problems.contains(p)) problems << p;
        }
      }

      // The pages' popups.
      view->setCurrentIndex(0);
      CPersonsLargeGridWnd* persons = view->Persons();
      QVERIFY(persons->model()->rowCount() > 0);
      const QRect cell = persons->visualRect(persons->model()->index(0, 1));
      problems << check_popup(name + QStringLiteral("persons popup"),
                              [&] { send_context_menu(persons->viewport(), cell.center()); });
      problems << check_popup(name + QStringLiteral("column header popup"), [&] {
        QHeaderView* header = persons->horizontalHeader();
        emit header->customContextMenuRequested(QPoint(header->sectionPosition(1) + 4, 4));
      });
      view->setCurrentIndex(3);
      problems << check_popup(name + QStringLiteral("settlements popup"),
                              [&] { send_context_menu(view->Cities()->viewport(), QPoint(4, 4)); });
      view->setCurrentIndex(4);
      problems << check_popup(name + QStringLiteral("files popup"),
                              [&] { send_context_menu(view->Files()->viewport(), QPoint(4, 4)); });
      view->setCurrentIndex(5);
      auto* todo = qobject_cast<CToDoListWnd*>(view->widget(5));
      QVERIFY(todo);
      problems << check_popup(name + QStringLiteral("to-do popup"), [&] { send_context_menu(todo, QPoint(4, 4)); });

      // The charts' popups: the full chart, the genera chart (shown while it
      // has boxes) with its query panel, and a person's tree chart.
      view->setCurrentIndex(1);
      problems << check_popup(name + QStringLiteral("full chart popup"),
                              [&] { send_context_menu(view->widget(1), QPoint(40, 40)); });
      chartcmd::ShowGenera(frame, person, cmd::kGenus);
      auto* genera = qobject_cast<CSelChartDlg*>(view->widget(2));
      QVERIFY(genera && genera->Genera().boxes.count() > 0 && genera->QueryWnd());
      problems << check_popup(name + QStringLiteral("genera chart popup"),
                              [&] { send_context_menu(genera, QPoint(40, 40)); });
      problems << check_popup(name + QStringLiteral("genera query popup"),
                              [&] { send_context_menu(genera->QueryWnd()->Grid()->viewport(), QPoint(4, 4)); });
      CChartPersonTreeDlg tree(frame.Db(), &frame, &frame, cmd::kAncestors, person);
      tree.show();
      problems << check_popup(name + QStringLiteral("tree chart popup"),
                              [&] { send_context_menu(tree.View(), QPoint(40, 40)); });

      // The person window's grids, on every page (a grid without commands
      // has no popup).
      QVERIFY(frame.OpenPersonWindow(person));
      CPersonDataDlg* window = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* p = qobject_cast<CPersonDataDlg*>(w)) window = p;
      }
      QVERIFY(window);
      for (CQVNSimpleGridWnd* grid : window->findChildren<CQVNSimpleGridWnd*>()) {
        const QString where = name + QStringLiteral("person window grid ") + grid->metaObject()->className();
        for (const QString& p : check_popup(where, [&] { emit grid->customContextMenuRequested(QPoint(4, 4)); })) {
          if (!p.endsWith(QStringLiteral("did not open"))) problems << p;
        }
      }
      window->close();
    }
    uitext::select(0);
    frame.Relocalise();
    QVERIFY(frame.CloseDatabase(0));
    // The whole list, which a failure message would cut short.
    for (const QString& p : problems) qWarning().noquote() << p;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 problems, listed above").arg(problems.size())));
  }

  // The story window's menu bar, built from the table the window builds it
  // from, with its commands labelled as the window labels them.
  void storyWindowMenusHaveUniqueAccessKeys() {
    QStringList problems;
    for (int language = 0; language < kBuiltinLanguages; ++language) {
      uitext::select(language);
      CommandRegistry commands;
      QMenuBar bar;
      for (const story::Menu& m : story::window_menus()) {
        QMenu* menu = bar.addMenu(qtext::text(m.text));
        for (int id : m.items) {
          if (id == 0) {
            menu->addSeparator();
          } else {
            menu->addAction(commands.action(id));
            uitext::set_command_texts(id, commands);
          }
        }
      }
      check_items(bar.actions(), QStringLiteral("[%1] story window").arg(qtext::text(txt::kLanguageName)), problems);
    }
    uitext::select(0);
    for (const QString& p : problems) qWarning().noquote() << p;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 problems, listed above").arg(problems.size())));
  }

  // The keys a user named: in the File menu X reaches Exit and D Delete
  // database, whatever else the menu holds.
  void fileMenuKeysReachTheirCommands() {
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    QMenu* file = frame.menuBar()->actions().first()->menu();
    QHash<QChar, int> command_of;
    for (QAction* a : file->actions()) command_of.insert(access_key(a->text()), a->property(kTextIdProperty).toInt());
    QCOMPARE(command_of.value(QLatin1Char('x')), int(cmd::kExit));
    QCOMPARE(command_of.value(QLatin1Char('d')), int(cmd::kDeleteDatabase));
  }

 private:
  QTemporaryDir home_;
  FrameParts parts_;
  QString db_;
  std::unique_ptr<QtHost> host_;
};

QTEST_MAIN(MenuKeysTest)
#include "menu_keys_test.moc"
