// The main window's widgets offscreen: menus and their relabelling, themes,
// the Window menu over the registry, the persons list and its layout.
#include <QActionGroup>
#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <memory>
#include <thread>

#include "bench/synthetic_family.h"
#include "model/changes.h"
#include "model/database.h"
#include "model/family.h"
#include "model/host.h"
#include "model/lifespan.h"
#include "model/person_commit.h"
#include "platform/registry.h"
#include "shell/persons_table.h"
#include "shell/theme.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/new_database_dlg.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_host.h"
#include "shell/ui/qt_text.h"
#include "shell/ui/small_controls.h"
#include "store/strutil.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using uitest::FakeRecordWindow;

// The relative luminance used for contrast on screens: each sRGB channel is made linear, then
// weighted by how bright the eye sees it. Black gives 0 and white gives 1, since the three weights
// add up to 1.
double luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The lighter colour goes on top, so the order of the arguments does not matter. The result runs
// from 1 for equal colours to 21 for black and white: 1.05 / 0.05.
double contrast(const QColor& a, const QColor& b) {
  const double la = luminance(a), lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Counts each pixel of the rectangle, whose right and bottom edges are included as QRect defines
// them. The rectangle must lie inside the image. An empty one gives black, and between equally
// common colours the hash order decides.
QColor most_common_colour(const QImage& image, const QRect& rect) {
  QHash<QRgb, int> counts;
  for (int y = rect.top(); y <= rect.bottom(); ++y) {
    for (int x = rect.left(); x <= rect.right(); ++x) ++counts[image.pixel(x, y)];
  }
  QRgb best = 0;
  int most = -1;
  for (auto it = counts.constBegin(); it != counts.constEnd(); ++it) {
    if (it.value() > most) {
      most = it.value();
      best = it.key();
    }
  }
  // fromRgb() drops the alpha value, so the result can be compared with opaque colours such as
  // Qt::white.
  return QColor::fromRgb(best);
}

QStringList menu_titles(QMenuBar* bar) {
  QStringList titles;
  for (QAction* a : bar->actions()) titles << a->text();
  return titles;
}

}  // namespace

// The cases share one home, one database file and the global application database. Each builds its
// own frame and closes what it opened, because the language, the theme and the open database
// outlive the frame and would reach the next case.
class ShellUiTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    db_ = home_.path() + "/family.qvn";
    bench::SyntheticOptions options;
    // The list cases count on this number of rows and on rows as far down as 250.
    options.persons = 300;
    // Kept in a variable because the writer takes a bare pointer into it.
    const std::u16string path = qtext::us(db_);
    QCOMPARE(bench::write_synthetic_family(path.c_str(), options), 0);
    host_ = std::make_unique<QtHost>();
  }

  void cleanupTestCase() {
    // Only a case that stopped at a failed check leaves the database open.
    if (testdb::app().is_open()) family::close_database(testdb::app());
    // Saving runs in the background. It has to end before the host is destroyed and before the
    // temporary folder with the file is deleted.
    family::wait_for_save();
    host_.reset();
  }

  // The whole menu shows in English and in Hungarian after a language
  // change, and back again; commands that come later are disabled.
  void menusRelabelAfterALanguageChange() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QMenuBar* bar = frame.menuBar();
    QCOMPARE(bar->actions().size(), 8);
    QCOMPARE(menu_titles(bar).first(), QStringLiteral("&File"));
    // The action is fetched once and read again after each relabelling, so Relocalise() has to
    // change the texts of the existing actions and not replace them.
    QAction* new_db = frame.Commands().action(20201);
    QCOMPARE(new_db->text(), QStringLiteral("&New database..."));
    QCOMPARE(new_db->statusTip(), QStringLiteral("Creates a new, empty family database"));
    QVERIFY(new_db->isEnabled());
    QCOMPARE(frame.Commands().action(20205)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    QVERIFY(!frame.Commands().action(20207)->isEnabled());
    QVERIFY(!frame.Commands().action(20251)->isEnabled());

    // Choosing the language does not touch the widgets; Relocalise() then fetches the texts again.
    uitext::select(1);
    frame.Relocalise();
    QCOMPARE(menu_titles(bar).first(), qtext::text(27002));
    // The comparison above would also pass if the language had not changed at all, since both
    // sides use the same lookup. This one shows that the text really differs.
    QVERIFY(menu_titles(bar).first() != QStringLiteral("&File"));
    // The text of a command holds more than its menu label, so it is split before comparing.
    QCOMPARE(new_db->text(), qtext::qs(mainmenu::split_command_text(uitext::get_text(20201)).menu));
    QCOMPARE(frame.ChildView()->tabText(0), qtext::text(27950));
    QCOMPARE(frame.ChildView()->Persons()->model()->headerData(1, Qt::Horizontal).toString(), qtext::text(27961));
    // A submenu found by its key: "?Recent".
    QMenu* file = bar->actions().first()->menu();
    bool recent = false;
    for (QAction* a : file->actions()) recent = recent || (a->menu() && a->text() == qtext::text(20217));
    QVERIFY(recent);

    // The language is global, so it is set back for the cases that follow as well as for the
    // checks here.
    uitext::select(0);
    frame.Relocalise();
    QCOMPARE(menu_titles(bar).first(), QStringLiteral("&File"));
    QCOMPARE(frame.ChildView()->tabText(3), QStringLiteral("Referenced settlements"));
  }

  // After a language change a column still at its default width widens to
  // show its header; a width the user chose stays, and none shrinks back.
  void personsHeadersWidenAfterALanguageChange() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    CQVNLargeGridWnd* grid = frame.ChildView()->Persons();
    QHeaderView* header = grid->horizontalHeader();
    const int birth = grid->FindColumnById(persons::kBirthDate);
    const int death = grid->FindColumnById(persons::kDeathDate);
    const int sex = grid->FindColumnById(persons::kSex);
    QVERIFY(birth >= 0 && death >= 0 && sex >= 0);
    const int english = header->sectionSize(birth);
    const int sex_width = header->sectionSize(sex);
    // Narrower than any fitted header, so an unwanted widening would show.
    header->resizeSection(death, 30);  // the user's choice

    uitext::select(3);  // Russian: "Дата рождения"
    frame.Relocalise();
    // The expected width is worked out as the header's text in the grid's font plus 16 pixels.
    const int fit = grid->fontMetrics().horizontalAdvance(qtext::text(persons::kBirthDate)) + 16;
    // Makes sure the Russian header needs more room than the column had; otherwise the case would
    // not test widening.
    QVERIFY(fit > english);
    QCOMPARE(header->sectionSize(birth), fit);
    QCOMPARE(header->sectionSize(death), 30);
    QCOMPARE(header->sectionSize(sex), sex_width);  // a fixed column keeps its size

    uitext::select(0);
    frame.Relocalise();
    // Back in English the narrower width would do, but the column keeps the wider one.
    QCOMPARE(header->sectionSize(birth), fit);
    QCOMPARE(header->sectionSize(death), 30);
  }

  void themesSwitchThePalette() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QCOMPARE(frame.ThemeIndex(), 0);
    // The theme commands act as a choice of one: 27013 belongs to theme 0 and 27015 to theme 2,
    // and checking one clears the other.
    QVERIFY(frame.Commands().action(27013)->isChecked());
    // The palette belongs to the application and not to the frame, so the case has to end on the
    // theme it began with.
    const QColor blue = QApplication::palette().color(QPalette::Window);
    frame.OnTheme(2);
    QCOMPARE(frame.ThemeIndex(), 2);
    QVERIFY(frame.Commands().action(27015)->isChecked());
    QVERIFY(!frame.Commands().action(27013)->isChecked());
    QVERIFY(QApplication::palette().color(QPalette::Window) != blue);
    frame.OnTheme(2);  // the current theme again: nothing
    QCOMPARE(frame.ThemeIndex(), 2);
    frame.OnTheme(0);
    QCOMPARE(QApplication::palette().color(QPalette::Window), blue);
  }

  // The sex symbol of a selected row stands out from the selection in every
  // theme: some of the symbol's pixels reach a contrast of 3:1 with the
  // row's background (the least for graphics that must be seen).
  void sexIconsStayVisibleOnTheSelection() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    frame.resize(1000, 700);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QVERIFY(frame.OpenDatabase(db_));
    CPersonsLargeGridWnd* grid = frame.ChildView()->Persons();
    const int sex_column = grid->FindColumnById(persons::kSex);
    QVERIFY(sex_column >= 0);
    int rows[2] = {-1, -1};  // a man's and a woman's
    // Stops as soon as it has a row of each sex, since the two symbols are drawn differently and
    // both need checking.
    for (int r = 0; r < grid->model()->rowCount() && (rows[0] < 0 || rows[1] < 0); ++r) {
      const persons::Sex sex = grid->Model().table().sex(r);
      if (sex == persons::Sex::Male && rows[0] < 0) rows[0] = r;
      if (sex == persons::Sex::Female && rows[1] < 0) rows[1] = r;
    }
    QVERIFY(rows[0] >= 0 && rows[1] >= 0);
    for (int theme = 0; theme < theme::kThemeCount; ++theme) {
      frame.OnTheme(theme);
      for (int row : rows) {
        const QModelIndex cell = grid->model()->index(row, sex_column);
        // The row has to be scrolled into view first, or its rectangle would lie outside the
        // picture taken of the viewport.
        grid->scrollTo(cell);
        grid->setCurrentIndex(cell);
        // Selects the whole row, so that the cell is painted on the selection's colour and not
        // only with a focus mark.
        grid->selectionModel()->select(cell, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        // Lets the pending theme and selection changes take effect before the picture is taken.
        QApplication::processEvents();
        const QImage shot = grid->viewport()->grab().toImage();
        // One pixel is cut from each side so that lines at the cell's edge are not counted as part
        // of the symbol.
        const QRect rect = grid->visualRect(cell).adjusted(1, 1, -1, -1);
        QVERIFY(!rect.isEmpty());
        // The symbol covers less of the cell than the background does, so the most common colour
        // is the background.
        const QColor background = most_common_colour(shot, rect);
        QVERIFY2(background != QColor(Qt::white), "the row is not shown selected");
        int visible = 0;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
          for (int x = rect.left(); x <= rect.right(); ++x) {
            if (contrast(shot.pixelColor(x, y), background) >= 3.0) ++visible;
          }
        }
        // Asks for a dozen pixels, so that a few stray ones at the symbol's edge are not enough.
        QVERIFY2(visible >= 12, qPrintable(QStringLiteral("theme %1, row %2: %3 pixels stand out from %4")
                                               .arg(theme)
                                               .arg(row)
                                               .arg(visible)
                                               .arg(background.name())));
      }
    }
    // The palette is global, so the next case gets the first theme back.
    frame.OnTheme(0);
    QVERIFY(frame.CloseDatabase(0));
  }

  void windowMenuListsRegisteredWindows() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    // The Window menu is built at the moment it is about to open, so the test calls this before
    // each look at its entries.
    frame.OnPreparePopupLevel();
    QCOMPARE(frame.WindowMenu()->actions().size(), 1);
    QCOMPARE(frame.WindowMenu()->actions().first()->text(), QStringLiteral("< Empty List >"));
    QVERIFY(!frame.WindowMenu()->actions().first()->isEnabled());

    QVERIFY(frame.OpenDatabase(db_));
    // The opening made the life years that Advanced find and the statistics use.
    family::Database& db = testdb::app();
    // The estimates belong to one document, one graph and one year, and are asked for with all
    // three.
    QVERIFY(KeptLifespans::instance().holds(db.doc, db.graph, LifespanEstimator::current_utc_year()));
    // The test owns the fake windows and the registry gets bare pointers. Held through unique_ptr,
    // each window keeps its address while the vector grows.
    std::vector<std::unique_ptr<FakeRecordWindow>> windows;
    frame.Registry().make_person = [&windows](int id, int) {
      windows.push_back(std::make_unique<FakeRecordWindow>(id));
      return windows.back().get();
    };
    int told = 0;
    // Takes the place of the message that a further window is refused, so that the refusals can be
    // counted.
    frame.Registry().tell = [&told](int) { ++told; };
    const int first = frame.ChildView()->Persons()->Model().table().person_id(0);
    const int second = frame.ChildView()->Persons()->Model().table().person_id(1);
    QVERIFY(frame.OpenPersonWindow(first));
    QVERIFY(frame.OpenPersonWindow(second));
    frame.OnPreparePopupLevel();
    QCOMPARE(frame.WindowMenu()->actions().size(), 2);
    // The entries stand in the order of opening, so the second one must raise the second window.
    frame.WindowMenu()->actions().at(1)->trigger();
    QCOMPARE(windows[1]->raised, 1);
    // Two windows are open, so 14 of the 20 calls succeed and reach the limit of 16, and the other
    // 6 are refused with a message. Id 0 makes a new window each time instead of raising one
    // already open.
    for (int i = 0; i < 20; ++i) frame.OpenPersonWindow(0);
    QCOMPARE(windows.size(), size_t{16});
    QCOMPARE(told, 6);

    // Closing the database asks every window; a refusal keeps it open.
    windows[3]->refuses = true;
    QVERIFY(!frame.CloseDatabase(0));
    QVERIFY(testdb::app().is_open());
    windows[3]->refuses = false;
    QVERIFY(frame.CloseDatabase(0));
    QVERIFY(!testdb::app().is_open());
    // The estimates must go with the database. The reference db can still be used, as the
    // application's database object stays when its file is closed.
    QVERIFY(!KeptLifespans::instance().holds(db.doc, db.graph, LifespanEstimator::current_utc_year()));
    // The registry has let go of all windows, though the vector still owns the fakes.
    QCOMPARE(frame.Registry().open_count(), 0);
    QCOMPARE(frame.ChildView()->Persons()->model()->rowCount(), 0);
    // With no database open, a window left over is closed all the same.
    QVERIFY(frame.OpenPersonWindow(7));
    QCOMPARE(frame.Registry().open_count(), 1);
    QVERIFY(frame.CloseDatabase(0));
    QCOMPARE(frame.Registry().open_count(), 0);
  }

  void personsListFillsSortsAndUpdates() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QSignalSpy opened(&frame, &CMainFrame::databaseOpened);
    QVERIFY(frame.OpenDatabase(db_));
    QCOMPARE(opened.count(), 1);
    QVERIFY(frame.windowTitle().endsWith(QStringLiteral(" - family.qvn")));
    CPersonsLargeGridWnd* grid = frame.ChildView()->Persons();
    QCOMPARE(grid->model()->rowCount(), 300);

    // Sorting by the name column through the header.
    grid->sortByColumn(1, Qt::AscendingOrder);
    // Neighbours are compared instead of checking against a fixed list. Equal names are allowed,
    // and accents are ignored as in the list's own order.
    QStringList names;
    for (int r = 0; r < 300; ++r) names << grid->model()->index(r, 1).data().toString();
    for (int r = 1; r < 300; ++r) {
      const std::u16string a = qtext::us(names[r - 1]), b = qtext::us(names[r]);
      QVERIFY2(strutil::compare_noaccent_w(a.c_str(), b.c_str()) <= 0, qPrintable(names[r - 1] + " / " + names[r]));
    }
    // The focused person stays focused through a sort.
    grid->setCurrentIndex(grid->model()->index(42, 1));
    // Remembers the person and not row 42, because the sort moves him to another row.
    const int focused = grid->GetFocusedRowId();
    grid->sortByColumn(2, Qt::DescendingOrder);
    QCOMPARE(grid->GetFocusedRowId(), focused);

    // A changed person: his row follows the change.
    const int id = grid->Model().table().person_id(0);
    const std::string path = xml::format_path("Family/persons/person[id=%d]/names/name/surn", id);
    // Written straight into the document, so the grid knows nothing of it until the broadcast
    // below.
    QCOMPARE(testdb::app().doc.set_attr(0, path.c_str(), "Aaaa"), 0);
    PersonChangeList list;
    list.add(id);
    // Sorted by name before the broadcast, so the change must also move the row: "Aaaa" has to
    // come up to row 0.
    grid->sortByColumn(1, Qt::AscendingOrder);
    frame.BroadcastPersonChanges(list);
    QCOMPARE(grid->Model().table().person_id(0), id);
    QVERIFY(grid->model()->index(0, 1).data().toString().startsWith(QStringLiteral("Aaaa")));

    // A commit made elsewhere reaches the list through the change notice.
    const int other = grid->Model().table().person_id(5);
    // "Aaaaa" sorts right behind "Aaaa", so this person is expected in row 1.
    const std::string other_path = xml::format_path("Family/persons/person[id=%d]/names/name/surn", other);
    QCOMPARE(testdb::app().doc.set_attr(0, other_path.c_str(), "Aaaaa"), 0);
    PersonChangeList announced;
    announced.add(other);
    // Here the model announces the change and the frame is not called, which shows that the two
    // are connected.
    family::announce_persons(testdb::app(), announced);
    QCOMPARE(grid->Model().table().person_id(1), other);

    // The person drags as the person format.
    std::unique_ptr<QMimeData> data(grid->model()->mimeData({grid->model()->index(0, 1)}));
    QVERIFY(data);
    QCOMPARE(clipformat::person_from_payload(data->data(QLatin1String(clipformat::kPerson))), id);
    // The length is given because the bytes contain a zero. A payload of only two bytes must give
    // no person.
    QCOMPARE(clipformat::person_from_payload(QByteArray("\x01\x00", 2)), 0);

    // The focused person is remembered and chosen again after reopening.
    grid->setCurrentIndex(grid->model()->index(250, 1));
    const int remembered = grid->GetFocusedRowId();
    // Opens the same file again while it is open, so the old database is closed on the way and the
    // chosen person has to survive that.
    QVERIFY(frame.OpenDatabase(db_));
    QCOMPARE(grid->GetFocusedRowId(), remembered);
    QVERIFY(frame.CloseDatabase(0));
  }

  // The database closes and opens on a worker while this thread's event
  // loop turns: the core's question about a lost store file is asked and
  // answered here meanwhile, no command sees a database then, and the
  // persons list of a page not shown fills when its page is shown, at the
  // person stored.
  void openRunsBesideTheEventLoop() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    frame.show();
    QVERIFY(frame.OpenDatabase(db_));
    CPersonsLargeGridWnd* grid = frame.ChildView()->Persons();
    grid->setCurrentIndex(grid->model()->index(120, 1));
    const int remembered = grid->GetFocusedRowId();
    // Adds the record of a stored file that does not exist on disk, which is what makes the next
    // opening ask its question.
    QCOMPARE(testdb::app().doc.append(0, "Family/mmfiles/file"), 0);
    QCOMPARE(testdb::app().doc.set_attr_int(0, "Family/mmfiles/file/id", testdb::app().new_id()), 0);
    QCOMPARE(testdb::app().doc.set_text(0, "Family/mmfiles/file/rname", "lost.jpg"), 0);
    QCOMPARE(testdb::app().doc.set_text(0, "Family/mmfiles/file/size", "5"), 0);

    QStringList asked;
    bool database_seen = false;
    QTimer answer;
    // Runs inside the event loop that turns while the opening waits. It does nothing until a
    // message box is up, then notes its text and whether commands see a database, and answers Yes.
    connect(&answer, &QTimer::timeout, this, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      asked << box->text();
      database_seen = database_seen || frame.CommandState().database_open;
      box->button(QMessageBox::Yes)->click();
    });
    answer.start(10);
    // Brings another page to the front, so that the persons list is hidden during the opening.
    frame.ChildView()->setCurrentIndex(3);
    QVERIFY(frame.OpenDatabase(db_));
    answer.stop();
    // Shows both that the question was asked and that one lost file leads to one question only.
    QCOMPARE(asked.size(), 1);
    QVERIFY2(asked[0].contains(QStringLiteral("lost.jpg")), qPrintable(asked[0]));
    QVERIFY(!database_seen);
    // Yes removes the record, so the file ends up without it for the cases that follow.
    QVERIFY(!testdb::app().doc.exists(0, "Family/mmfiles/file"));
    QVERIFY(frame.windowTitle().endsWith(QStringLiteral(" - family.qvn")));
    QVERIFY(frame.CommandState().database_open);

    // The hidden list is still empty although the database is open; filling waits until its page
    // is shown.
    QCOMPARE(grid->model()->rowCount(), 0);
    frame.ChildView()->setCurrentIndex(0);
    QCOMPARE(grid->model()->rowCount(), 300);
    QCOMPARE(grid->GetFocusedRowId(), remembered);
    QVERIFY(frame.CloseDatabase(0));
  }

  void openFailureResetsTheTitle() {
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    // A good database is opened first, so that the title has a file name to lose.
    QVERIFY(frame.OpenDatabase(db_));
    const QString broken = home_.path() + "/broken.qvn";
    QFile f(broken);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // A well-formed file whose version number is far too high, so that the refusal comes from the
    // version.
    f.write("<Family version=\"99.0.0\"/>");
    f.close();
    {
      // Has a block of its own, so that it takes the messages only during the failing opening.
      // Nobody is there to answer a real message box.
      model::FakeHost fake;  // answers the database layer's message
      QVERIFY(!frame.OpenDatabase(broken));
      QCOMPARE(fake.messages.size(), size_t{1});
    }
    QCOMPARE(frame.windowTitle(), QStringLiteral("Quorvane"));
    // The failed opening does not bring back the database that was open before.
    QVERIFY(!testdb::app().is_open());
  }

  // The host's wait turns the event loop (timers fire, windows paint) until
  // its condition holds; the end of a background save reaches the frame as
  // a notice, with no timer asking.
  void waitsAndSavesFollowEvents() {
    bool done = false;
    int ticks = 0;
    QTimer tick;
    // The condition turns true on the third tick, and ticks arrive only while events are handled.
    // A wait that blocked the thread would never end.
    connect(&tick, &QTimer::timeout, this, [&] { done = ++ticks >= 3; });
    tick.start(5);
    host_->wait_until([&] { return done; });
    QVERIFY(ticks >= 3);

    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(db_));
    // The shown window's painting buffer is named for the save's fork to
    // leave out; only on the windows' own thread.
    frame.show();
    // The painting buffer exists only once the window has been shown and painted.
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    QCoreApplication::processEvents();
    std::vector<std::pair<const void*, size_t>> painted;
    host_->painting_memory(painted);
    // Four bytes for each pixel of the frame. The check asks for at least that much, as the real
    // buffer may be larger.
    const size_t frame_bytes = static_cast<size_t>(frame.width()) * static_cast<size_t>(frame.height()) * 4;
    QVERIFY(std::any_of(painted.begin(), painted.end(), [&](const auto& r) { return r.second >= frame_bytes; }));
    // Starts at 1, so that the 0 below must have come from the thread.
    size_t elsewhere = 1;
    std::thread([&] {
      std::vector<std::pair<const void*, size_t>> none;
      host_->painting_memory(none);
      // The thread is joined before the value is read, so the two threads never touch it at the
      // same time.
      elsewhere = none.size();
    }).join();
    QCOMPARE(elsewhere, size_t{0});
    family::save_database(testdb::app());
    // The save has started and is still marked as running, because its end is only noticed when
    // events are handled.
    QVERIFY(g_save_thread);
    frame.update();
    // Turns the event loop until the notice of the save's end has cleared the thread.
    QTRY_VERIFY(!g_save_thread);
    QVERIFY(!family::last_save_failed());
    QVERIFY(frame.CloseDatabase(0));
  }

  void columnLayoutIsKept() {
    {
      // The first frame changes the layout and saves it, then goes with its block. What the second
      // frame shows can only come from the store.
      CMainFrame frame(testdb::app());
      frame.OnCreate();
      CPersonsLargeGridWnd* grid = frame.ChildView()->Persons();
      QHeaderView* header = grid->horizontalHeader();
      QVERIFY(header->isSectionHidden(grid->FindColumnById(persons::kBirthPlace)));
      grid->ShowColumn(grid->FindColumnById(persons::kBirthPlace));
      grid->HideColumn(grid->FindColumnById(persons::kFather));
      grid->HideColumn(grid->FindColumnById(persons::kName));  // may not be hidden
      // moveSection() takes positions on screen, while FindColumnById() gives the fixed column
      // number, hence the conversion.
      header->moveSection(header->visualIndex(grid->FindColumnById(persons::kChildren)), 2);
      header->resizeSection(grid->FindColumnById(persons::kMother), 222);
      grid->sortByColumn(grid->FindColumnById(persons::kDeathDate), Qt::DescendingOrder);
      // The saved layout stays for the frames of later cases, so a case that needs the default
      // columns has to stand before this one.
      frame.SaveSettings();
    }
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    CPersonsLargeGridWnd* grid = frame.ChildView()->Persons();
    QHeaderView* header = grid->horizontalHeader();
    QVERIFY(!header->isSectionHidden(grid->FindColumnById(persons::kBirthPlace)));
    QVERIFY(header->isSectionHidden(grid->FindColumnById(persons::kFather)));
    QVERIFY(!header->isSectionHidden(grid->FindColumnById(persons::kName)));
    QCOMPARE(header->visualIndex(grid->FindColumnById(persons::kChildren)), 2);
    QCOMPARE(header->sectionSize(grid->FindColumnById(persons::kMother)), 222);
    QCOMPARE(header->sortIndicatorSection(), grid->FindColumnById(persons::kDeathDate));
    QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // Restoring a layout must not make the fixed sex column resizable.
    QCOMPARE(header->sectionResizeMode(grid->FindColumnById(persons::kSex)), QHeaderView::Fixed);
  }

  void smallControls() {
    CEdtOrStatComboBox combo;
    QVERIFY(combo.lineEdit()->isReadOnly());
    // SetEditMode() returns the mode that was set before, so the three calls give false, true and
    // false.
    QCOMPARE(combo.SetEditMode(true), false);
    QVERIFY(!combo.lineEdit()->isReadOnly());
    QCOMPARE(combo.SetEditMode(false), true);
    QCOMPARE(combo.SetEditMode(false), false);

    CKeepSelListCtrl list;
    list.resize(200, 300);
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("a")}));
    list.addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("b")}));
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setCurrentItem(list.topLevelItem(1));
    // With only two short rows in a list 300 pixels high, this point lies below the items. A plain
    // tree widget would clear its selection on such a click.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, QPoint(50, 280));
    QCOMPARE(list.selectedItems().size(), 1);
    QCOMPARE(list.selectedItems().first()->text(0), QStringLiteral("b"));

    QWidget form;
    auto* first = new QLineEdit(&form);
    auto* edit = new CNoSelectEdit(QStringLiteral("kept text"), &form);
    auto* layout = new QVBoxLayout(&form);
    layout->addWidget(first);
    layout->addWidget(edit);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    first->setFocus();
    // The focus has to arrive by the Tab key, because that is when a plain line edit selects its
    // whole text.
    QTest::keyClick(first, Qt::Key_Tab);
    QVERIFY(edit->hasFocus());
    QVERIFY(!edit->hasSelectedText());

    QVERIFY(CFlatButton(QStringLiteral("x")).isFlat());

    CMainFrame frame(testdb::app());
    // The text with asterisks is a name for folders and not a file extension. OnCreate() is not
    // needed for the icons.
    QCOMPARE(frame.FileIcons().get_icon_index(u"*folder*"), FileIconList::kFolder);
    QVERIFY(!frame.FileIconImage(FileIconList::kFolder).isNull());
    QCOMPARE(frame.FileIcons().get_icon_index(u"no-such-type-qq"), FileIconList::kUnknown);
    // An index outside the icon list gives an empty image.
    QVERIFY(frame.FileIconImage(99).isNull());
  }

  void newDatabaseBrowseRemembersTheFolder() {
    QStringList asked;
    QString answer;
    // The chooser is shared by all folder dialogs, and the replacement refers to locals of this
    // case, so the old one is put back at the end.
    const CFolderDialog::Chooser saved = CFolderDialog::chooser();
    CFolderDialog::chooser() = [&](const QString&, const QString& initial, QWidget*) {
      asked << initial;
      return answer;
    };
    // The answer is still empty, which stands for a cancelled chooser and makes DoModal() return
    // 2.
    CFolderDialog cancelled(QStringLiteral("t"), QStringLiteral("/start"), nullptr);
    QCOMPARE(cancelled.DoModal(), 2);
    QString path;
    CNewQVNDlg dialog(testdb::app(), nullptr, &path);
    answer = home_.path();
    dialog.Browse();
    QCOMPARE(dialog.FolderEdit()->text(), home_.path());
    answer.clear();
    dialog.Browse();  // cancelled: the folder stays
    QCOMPARE(dialog.FolderEdit()->text(), home_.path());
    // The list holds the start folder of each call, so its last entry is what the second Browse
    // passed on.
    QCOMPARE(asked.last(), home_.path());  // the next Browse starts at the remembered folder
    CFolderDialog::chooser() = saved;
  }

  void newDatabaseDialog() {
    QString path;
    CNewQVNDlg dialog(testdb::app(), nullptr, &path);
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.NameEdit()->setText(QStringLiteral("Smith family"));
    // A name alone is not enough: OK needs the folder too.
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.FolderEdit()->setText(home_.path());
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // The file name is made from the family's name, with the space turned into an underscore and
    // the extension added.
    QCOMPARE(path, home_.path() + "/Smith_family.qvn");
    QVERIFY(QFile::exists(path));
    // The new database opens with an empty list.
    CMainFrame frame(testdb::app());
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(path));
    QCOMPARE(frame.ChildView()->Persons()->model()->rowCount(), 0);
    QVERIFY(frame.CloseDatabase(0));
  }

 private:
  // Declared first and therefore destroyed last, after the members that may still use files in it.
  QTemporaryDir home_;
  QString db_;
  // Made once the private home is in place and shared by the cases that need the real host.
  std::unique_ptr<QtHost> host_;
};

QTEST_MAIN(ShellUiTest)
#include "shell_ui_test.moc"
