// The main frame's commands offscreen: enabling on the live window, routing
// to the active page, the single-instance tool windows, deleting a database,
// opening documents and links, and the colour themes.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDateTime>
#include <QDialog>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <atomic>
#include <functional>
#include <memory>

#include "model/changes.h"
#include "model/family.h"
#include "platform/registry.h"
#include "platform/regstore.h"
#include "shell/persons_table.h"
#include "shell/ui/child_view.h"
#include "shell/ui/cities_grid.h"
#include "shell/ui/customize_dlg.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "tests/shell/ui/synthetic_database.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using uitest::FakeRecordWindow;

// A page that handles Edit person itself and has a person of its own.
class FakePage : public QWidget, public CommandPage {
 public:
  bool OnPageCommand(int id) override {
    handled.push_back(id);
    return id == 20206;
  }
  int CurrentPersonId() const override { return 7; }
  std::vector<int> handled;
};

// Counts paint events of a widget.
class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

QString read_color() {
  char16_t buffer[16] = {};
  if (regstore::read_string(u"Color", buffer, 16, nullptr, nullptr, true)) return QString();
  return qtext::qs(buffer);
}

}  // namespace

class FrameCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    host_ = std::make_unique<QtHost>();
  }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
    host_.reset();
  }

  // Commands follow the state: what needs a database, a person or a window
  // that does not exist yet shows disabled; Export is relabelled on the
  // genera page.
  void enablingFollowsTheState() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    CommandRegistry& c = frame.Commands();
    QVERIFY(c.action(20201)->isEnabled());
    QVERIFY(!c.action(20203)->isEnabled());  // Delete database: none is open
    QVERIFY(!c.action(20206)->isEnabled());
    QVERIFY(!c.action(20251)->isEnabled());
    QVERIFY(!c.action(20215)->isEnabled());  // no Find window in this build
    QVERIFY(c.action(27680)->isChecked());
    QVERIFY(!c.action(27683)->isEnabled());

    const QString db = make_database(QStringLiteral("state.qvn"), 40);
    QVERIFY(frame.OpenDatabase(db));
    frame.ChildView()->setCurrentIndex(2);
    QCOMPARE(c.action(20226)->text(), qtext::qs(mainmenu::split_command_text(uitext::get_text(20246)).menu));
    frame.ChildView()->setCurrentIndex(0);
    QCOMPARE(c.action(20226)->text(), QStringLiteral("&Export..."));
    // A command that is disabled does nothing when it is run anyway.
    frame.Registry().make_person = [this](int id, int) { return keep(id); };
    frame.ChildView()->Persons()->setCurrentIndex(frame.ChildView()->Persons()->model()->index(3, 1));
    frame.OnCommand(20205);  // New person: no person window in this build
    QCOMPARE(frame.Registry().open_count(), 0);
    QVERIFY(frame.CloseDatabase(0));
  }

  // Every enabled command of the window has a handler, whatever the state;
  // the popups take their enabling from the same function, and a submenu
  // with nothing enabled in it is disabled itself.
  void enabledCommandsHaveHandlers() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    const auto check = [&frame](const QString& where) {
      frame.UpdateCommands();
      for (const auto& [id, action] : frame.Commands().actions()) {
        if (action->isEnabled() && id != mainmenu::kWindowPlaceholder)
          QVERIFY2(frame.Handlers().has(id), qPrintable(where + QStringLiteral(": %1").arg(id)));
      }
    };
    check(QStringLiteral("no database"));
    QVERIFY(!frame.Commands().action(cmd::kDeleteDatabase)->isEnabled());
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("handlers.qvn"), 30)));
    QVERIFY(frame.Commands().action(cmd::kDeleteDatabase)->isEnabled());
    CPersonsLargeGridWnd* persons = frame.ChildView()->Persons();
    persons->setCurrentIndex(persons->model()->index(2, 1));
    for (int page = 0; page < CChildView::kPageCount; ++page) {
      frame.ChildView()->setCurrentIndex(page);
      check(QStringLiteral("page %1").arg(page));
    }

    // The persons popup: the diagrams and genus submenus have nothing to run.
    frame.ChildView()->setCurrentIndex(0);
    QMenu popup;
    build_menu(&popup, mainmenu::persons_popup_menu(), frame.Commands());
    uitext::localize_popup_menu(&popup);
    frame.Commands().prepare_popup(&popup);
    int disabled_submenus = 0;
    for (QAction* item : popup.actions()) {
      QMenu* sub = item->menu();
      if (!sub) continue;
      bool any = false;
      for (QAction* a : sub->actions()) any = any || (a->isEnabled() && !a->isSeparator());
      QCOMPARE(item->isEnabled(), any);
      if (sub->actions().contains(frame.Commands().action(cmd::kAncestors))) QVERIFY(!item->isEnabled());
      if (sub->actions().contains(frame.Commands().action(cmd::kGenus))) QVERIFY(!item->isEnabled());
      disabled_submenus += item->isEnabled() ? 0 : 1;
    }
    QVERIFY(disabled_submenus >= 2);

    // The settlements popup offers Edit city as the Edit menu does.
    frame.ChildView()->setCurrentIndex(commands::kSettlementsPage);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    CCitiesLargeGridWnd* cities = frame.ChildView()->Cities();
    QVERIFY(cities->model()->rowCount() > 0);
    bool shown = false;
    QTimer::singleShot(0, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(menu);
      shown = true;
      QCOMPARE(menu->actions().size(), 1);
      QCOMPARE(menu->actions().first(), frame.Commands().action(cmd::kEditSettlement));
      QCOMPARE(menu->actions().first()->isEnabled(), frame.Handlers().has(cmd::kEditSettlement));
      QVERIFY(menu->defaultAction() == nullptr || menu->defaultAction()->isEnabled());
      menu->close();
    });
    const QPoint at = cities->visualRect(cities->model()->index(0, 0)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, cities->viewport()->mapToGlobal(at));
    QApplication::sendEvent(cities->viewport(), &event);
    QVERIFY(shown);
    QVERIFY(frame.CommandState().focused_row);
    QVERIFY(frame.CloseDatabase(0));
  }

  // The active page is offered each command first; what it leaves goes to
  // the frame, and its person decides the enabling.
  void commandsGoToTheActivePageFirst() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("route.qvn"), 10)));
    auto* page = new FakePage;
    const int index = frame.ChildView()->addTab(page, QStringLiteral("fake"));
    frame.ChildView()->setCurrentIndex(index);
    frame.OnCommand(20206);
    frame.OnCommand(27014);
    QCOMPARE(page->handled, (std::vector<int>{20206, 27014}));
    QCOMPARE(frame.ThemeIndex(), 1);  // not taken by the page: the frame's
    frame.OnTheme(0);
    QVERIFY(frame.CloseDatabase(0));
  }

  // Opening one of Find and Advanced find closes the other; both are
  // unchecked and gone once the database closes.
  void findAndAdvancedFindNeverCoexist() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("find.qvn"), 10)));
    int made = 0;
    const auto factory = [&made](CMainFrame*) -> QWidget* {
      ++made;
      return new QDialog;
    };
    frame.SetToolWindowFactory(cmd::kFind, factory);
    frame.SetToolWindowFactory(cmd::kAdvancedFind, factory);
    QAction* find = frame.Commands().action(cmd::kFind);
    QAction* advanced = frame.Commands().action(cmd::kAdvancedFind);
    QVERIFY(find->isEnabled());
    for (QAction* a : {find, advanced, advanced, find, find}) {
      a->trigger();
      QVERIFY(!(frame.ToolWindow(cmd::kFind) && frame.ToolWindow(cmd::kAdvancedFind)));
      QVERIFY(frame.ToolWindow(a == find ? cmd::kFind : cmd::kAdvancedFind));
      QCOMPARE(find->isChecked(), a == find);
      QCOMPARE(advanced->isChecked(), a == advanced);
    }
    QCOMPARE(made, 3);  // a window that is open comes up, no second one
    QVERIFY(frame.CloseDatabase(0));
    QVERIFY(!frame.ToolWindow(cmd::kFind));
    QVERIFY(!find->isChecked());
  }

  // A database opened and closed again without a change is not written: the
  // list's current person is stored only when it changed.
  void closingWithoutChangesWritesNothing() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    const QString db = make_database(QStringLiteral("quiet.qvn"), 20);
    QVERIFY(frame.OpenDatabase(db));
    CPersonsLargeGridWnd* persons = frame.ChildView()->Persons();
    persons->setCurrentIndex(persons->model()->index(3, 1));
    QVERIFY(frame.CloseDatabase(0));
    QCOMPARE(family::wait_for_save(), 0);
    const QDateTime written = QFileInfo(db).lastModified();
    QVERIFY(frame.OpenDatabase(db));
    QVERIFY(frame.CloseDatabase(0));
    QCOMPARE(family::wait_for_save(), 0);
    QCOMPARE(QFileInfo(db).lastModified(), written);
  }

  // A change of the display settings runs beside the event loop as the
  // open does: when its notice is given (on the worker), the status bar
  // still paints, while the pages, which read what the worker changes, hold
  // their picture.
  void settingsChangePaintsMeanwhile() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    frame.show();
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("settings.qvn"), 30)));
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    struct PaintWaiter : family::ChangeObserver {
      QWidget* bar = nullptr;
      QWidget* pages = nullptr;
      std::atomic<int> paints{0};
      bool on_worker = false, painted = false, pages_held = false;
      void database_changed(family::Database&, const family::Change& change) override {
        if (change.kind != family::ChangeKind::Settings) return;
        on_worker = QThread::currentThread() != bar->thread();
        if (!on_worker) return;
        const int before = paints.load();
        QMetaObject::invokeMethod(
            bar,
            [this] {
              pages_held = !pages->updatesEnabled();
              bar->update();
            },
            Qt::QueuedConnection);
        // A limit only so that a fault ends the test instead of hanging it.
        for (int waited = 0; waited < 60000 && paints.load() == before; ++waited) QThread::msleep(1);
        painted = paints.load() != before;
      }
    } waiter;
    struct Counter : QObject {
      std::atomic<int>* paints;
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++*paints;
        return false;
      }
    } counter;
    counter.paints = &waiter.paints;
    waiter.bar = frame.statusBar();
    waiter.pages = frame.ChildView();
    frame.statusBar()->installEventFilter(&counter);
    family::add_observer(&waiter);
    frame.ApplySettingsChange({.charts = true, .display = true});
    family::remove_observer(&waiter);
    frame.statusBar()->removeEventFilter(&counter);
    QVERIFY(waiter.on_worker);
    QVERIFY(waiter.painted);
    QVERIFY(waiter.pages_held);
    QVERIFY(frame.ChildView()->updatesEnabled());
    // The rows read beside the event loop are the ones a fill now reads.
    const persons::PersonsTable& shown = frame.ChildView()->Persons()->Model().table();
    persons::PersonsTable fresh;
    fresh.sort(shown.sort_column(), shown.ascending());
    fresh.fill(testdb::app().doc);
    QCOMPARE(shown.row_count(), fresh.row_count());
    QVERIFY(shown.row_count() > 0);
    for (int row = 0; row < fresh.row_count(); ++row) QCOMPARE(shown.person_id(row), fresh.person_id(row));
    fresh.clear();
    QVERIFY(frame.CloseDatabase(0));
  }

  // Delete database: a record window that refuses keeps everything; then the
  // windows close first, the file, the store folder and our clipboard data go.
  void deleteDatabaseClosesTheWindowsFirst() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    const QString db = make_database(QStringLiteral("doomed.qvn"), 20);
    QVERIFY(frame.OpenDatabase(db));
    const QString store = qtext::qs(testdb::app().mmfiles_dir);
    QVERIFY(QFileInfo(store).isDir());
    frame.Registry().make_person = [this](int id, int) { return keep(id); };
    QVERIFY(frame.OpenPersonWindow(frame.ChildView()->Persons()->Model().table().person_id(0)));
    windows_.back()->refuses = true;
    auto* data = new QMimeData;
    data->setData(QLatin1String(clipformat::kPerson), clipformat::person_payload(5));
    QApplication::clipboard()->setMimeData(data);
    {
      model::FakeHost fake;
      fake.answers = {core::Answer::No};
      frame.OnDeleteDatabase();  // No: nothing happens
      QCOMPARE(fake.messages.size(), size_t{1});
      QVERIFY(fake.messages[0].find(qtext::us(db)) != std::u16string::npos);
      fake.answers = {core::Answer::No, core::Answer::Yes};
      frame.OnDeleteDatabase();  // Yes, but the window refuses
      QVERIFY(testdb::app().is_open());
      QVERIFY(QFile::exists(db));
      QCOMPARE(frame.Registry().open_count(), 1);
    }
    windows_.back()->refuses = false;
    {
      model::FakeHost fake;
      fake.answers = {core::Answer::Yes};
      frame.OnDeleteDatabase();
    }
    QVERIFY(!testdb::app().is_open());
    QCOMPARE(frame.Registry().open_count(), 0);
    QVERIFY(!QFile::exists(db));
    QVERIFY(!QFileInfo::exists(store));
    QCOMPARE(frame.windowTitle(), QStringLiteral("Quorvane"));
    QVERIFY(!clipformat::clipboard_has_ours());
    QCOMPARE(frame.ChildView()->Persons()->model()->rowCount(), 0);
  }

  // Links and documents: a person link shows the person; a missing file and
  // a path out of the store are reported, and nothing is started.
  void linksAndDocuments() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(make_database(QStringLiteral("links.qvn"), 10)));
    frame.Registry().make_info = [this](int id) { return keep(id); };
    frame.OpenLink(QStringLiteral("123"));
    QVERIFY(frame.Registry().info_window());
    QCOMPARE(frame.Registry().info_window()->record_id(), 123);
    frame.OpenLink(QStringLiteral("124a"));
    QCOMPARE(frame.Registry().info_window()->record_id(), 123);
    {
      model::FakeHost fake;
      frame.OpenDocument(QStringLiteral("a\\ab\\abc\\none.jpg"));
      frame.OpenDocument(QStringLiteral("..\\..\\x.jpg"));
      frame.OpenLink(QStringLiteral("/etc/passwd"));
      frame.OpenDocument(QString());
      QCOMPARE(fake.messages.size(), size_t{3});
      QVERIFY(fake.messages[0].starts_with(u"File \""));
      QVERIFY(fake.messages[0].find(u"/a/ab/abc/none.jpg\" does not exist.") != std::u16string::npos);
      QCOMPARE(fake.messages[1], std::u16string(u"Can't open file \"..\\..\\x.jpg\"."));
      QCOMPARE(fake.messages[2], std::u16string(u"Can't open file \"/etc/passwd\"."));
    }
    QVERIFY(frame.CloseDatabase(0));
  }

  // A theme switch repaints the window and is saved as "Color"; the current
  // theme chosen again changes nothing.
  void themeSwitchRepaintsAndIsSaved() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    PaintCounter counter;
    frame.ChildView()->Persons()->viewport()->installEventFilter(&counter);
    QCoreApplication::processEvents();
    counter.paints = 0;
    const QColor before = QApplication::palette().color(QPalette::Window);
    frame.Commands().action(27015)->trigger();
    QTRY_VERIFY(counter.paints > 0);
    QVERIFY(QApplication::palette().color(QPalette::Window) != before);
    QVERIFY(frame.Commands().action(27015)->isChecked());
    const QPalette studio = QApplication::palette();
    frame.Commands().action(27015)->trigger();
    QCOMPARE(frame.ThemeIndex(), 2);
    QVERIFY(frame.Commands().action(27015)->isChecked());
    QCOMPARE(QApplication::palette(), studio);
    frame.SaveSettings();
    QCOMPARE(read_color(), QStringLiteral("2"));
    frame.OnTheme(0);
  }

  // The customise dialog edits a copy: Cancel leaves the settings file as
  // it was; OK writes "Customize" and the frame rebuilds its bars.
  void customizeCancelWritesNothing() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QCOMPARE(frame.ToolBars().size(), size_t{2});
    frame.SaveSettings();
    const QByteArray before = settings_file();
    QVERIFY(!before.isEmpty());

    const auto edit = [](CCustomizeDlg* dialog) {
      CCustomToolbarsTab* page = dialog->Page();
      QCOMPARE(page->BarCombo()->count(), 2);
      QVERIFY(!page->DeleteButton()->isEnabled());  // not for the first bar
      page->NewButton()->click();
      QCOMPARE(page->BarCombo()->count(), 3);
      QCOMPARE(page->BarCombo()->currentIndex(), 2);
      QVERIFY(page->DeleteButton()->isEnabled());
      page->AvailableList()->setCurrentRow(0);
      page->AddButton()->click();
      QCOMPARE(page->CurrentList()->count(), 1);
      QCOMPARE(page->CurrentList()->currentRow(), 0);
      QVERIFY(page->TextModeCombo()->isEnabled());
      emit page->TextModeCombo()->activated(1);
      // The separator is always offered, the added command no longer.
      QCOMPARE(page->AvailableList()->item(page->AvailableList()->count() - 1)->text(),
               QStringLiteral("--Separator--"));
      for (int i = 0; i < page->AvailableList()->count(); ++i)
        QVERIFY(page->AvailableList()->item(i)->text() != page->CurrentList()->item(0)->text());
    };
    // Runs the command with what the user does in the dialog.
    const auto customize_with = [&frame](const std::function<void(CCustomizeDlg*)>& user) {
      QTimer::singleShot(0, [&user] {
        auto* dialog = qobject_cast<CCustomizeDlg*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        user(dialog);
      });
      frame.Commands().action(cmd::kCustomizeToolbars)->trigger();
    };
    customize_with([&](CCustomizeDlg* dialog) {
      edit(dialog);
      dialog->CancelButton()->click();
    });
    QCOMPARE(settings_file(), before);
    QCOMPARE(frame.ToolBars().size(), size_t{2});

    customize_with([&](CCustomizeDlg* dialog) {
      edit(dialog);
      dialog->OkButton()->click();
    });
    QVERIFY(settings_file() != before);
    QCOMPARE(frame.ToolBars().size(), size_t{3});
    const customize::Layout stored = customize::load();
    QCOMPARE(stored.bars.size(), size_t{3});
    QCOMPARE(stored.bars[2].buttons.size(), size_t{1});
    QVERIFY(stored.bars[2].buttons[0].has_text);
    QToolBar* third = frame.ToolBars()[2];
    QCOMPARE(third->actions().size(), 1);
    auto* button = qobject_cast<QToolButton*>(third->widgetForAction(third->actions().first()));
    QVERIFY(button);
    QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
    QVERIFY(frame.Commands().action(27682)->isEnabled());

    // Default: back to two bars, written on OK.
    customize_with([](CCustomizeDlg* dialog) {
      dialog->Page()->DefaultButton()->click();
      dialog->OkButton()->click();
    });
    QCOMPARE(frame.ToolBars().size(), size_t{2});
    QCOMPARE(customize::load(), customize::default_layout());
    QVERIFY(!frame.Commands().action(27682)->isEnabled());
  }

 private:
  QByteArray settings_file() const {
    QFile f(home_.path() + "/config/Merrowby/Quorvane/registry.xml");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString make_database(const QString& name, int persons) { return uitest::make_database(home_.path(), name, persons); }
  FakeRecordWindow* keep(int id) {
    windows_.push_back(std::make_unique<FakeRecordWindow>(id));
    return windows_.back().get();
  }

  QTemporaryDir home_;
  std::unique_ptr<QtHost> host_;
  std::vector<std::unique_ptr<FakeRecordWindow>> windows_;
};

QTEST_MAIN(FrameCommandsTest)
#include "frame_commands_test.moc"
