// The search, bookmark, authors and database check windows offscreen over a
// main frame with a small family: Find next wrapping round the list, an
// advanced search listing two persons, a bookmark added and found again, a
// check that lists three problems and jumps to one, a check of a large
// family on the worker with its progress shown and cancelled, and the check
// refused while a person window is open.
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <memory>
#include <vector>

#include "editing/ui/authors_dlg.h"
#include "editing/ui/bookmarks_dlg.h"
#include "editing/ui/check_database_dlg.h"
#include "editing/ui/search_dlg.h"
#include "model/database.h"
#include "model/family.h"
#include "model/person_validation.h"
#include "shell/persons_table.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/persons_grid.h"
#include "shell/ui/qt_text.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"

namespace {

// Goes from the list's current row through the model's table to the person id, and gives 0 when no
// row is current. The tests read it after a search or a bookmark jump to see where the frame's
// list went.
int focused_person(CMainFrame& frame) {
  CPersonsLargeGridWnd* list = frame.ChildView()->Persons();
  const QModelIndex index = list->currentIndex();
  return index.isValid() ? list->Model().table().person_id(index.row()) : 0;
}

// The path is relative to the person, as in "names/name". A failing QCOMPARE returns from this
// helper only: the test is marked failed, but its caller runs on.
void set_text(int person, const char* path, const char* text) {
  QCOMPARE(
      testdb::app().doc.set_text(0, (xml::format_path("Family/persons/person[id=%d]/", person) + path).c_str(), text),
      0);
}

}  // namespace

// Qt Test calls init and cleanup around each test, so every test gets its own host, frame and
// freshly written family. The database behind testdb::app() is shared by all of them, which is why
// cleanup closes it. Messages the program would show are read back from the fake host.
class FindCheckWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs once before all tests; the temporary folder serves as the private home and also holds the
  // family files.
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
  }

  void init() {
    host_ = std::make_unique<model::FakeHost>();
    frame_ = std::make_unique<CMainFrame>(testdb::app());
    frame_->OnCreate();
    // The counter gives each test its own file, family1.qvn, then family2.qvn and so on; the large
    // family takes its number from the same counter.
    QVERIFY(frametest::open_family(*frame_, home_.path() + QStringLiteral("/family%1.qvn").arg(++databases_)));
    frame_->ChildView()->setCurrentIndex(0);
    // Person windows are replaced by fakes. The frame gets a plain pointer while windows_ keeps
    // ownership, so windows_ may be emptied only after the frame is gone.
    frame_->Registry().make_person = [this](int id, int) {
      windows_.push_back(std::make_unique<uitest::FakeRecordWindow>(id));
      return windows_.back().get();
    };
  }

  // The order matters: the database is closed while the frame still exists, then the frame goes,
  // then the fake windows it may point to, and the host last.
  void cleanup() {
    if (frame_) QVERIFY(frame_->CloseDatabase(0));
    frame_.reset();
    windows_.clear();
    host_.reset();
  }

  void findNextWrapsAndComesBack() {
    CPersonsLargeGridWnd* list = frame_->ChildView()->Persons();
    persons::PersonsTable& table = list->Model().table();
    QVERIFY(table.row_count() > 10);
    // A name of its own: only that row matches.
    const int row = 3;
    const int person = table.person_id(row);
    const QString name = qtext::qs(table.cell(row, persons::kName));
    int matching = 0;
    for (int r = 0; r < table.row_count(); ++r) matching += qtext::qs(table.cell(r, persons::kName)) == name;
    // The count includes the row itself, so 1 means no other person has this name and the wrapped
    // search can stop only there.
    QCOMPARE(matching, 1);
    // The search starts one row below the match, at row 4 for a match in row 3, so it has to pass
    // the end of the list to find it.
    frametest::focus(*frame_, table.person_id(row + 1));

    CSearchDlg find(frame_.get(), frame_.get());
    find.What()->setText(QLatin1Char('"') + name + QLatin1Char('"'));
    search::FindResult r = find.FindNext();
    QCOMPARE(r.found, row);
    QCOMPARE(focused_person(*frame_), person);
    // Passing the end is told in the status bar only; no message box may appear yet.
    QCOMPARE(frame_->statusBar()->currentMessage(), qtext::text(txt::kReachedEndOfList));
    QVERIFY(host_->messages.empty());
    // Pressed again: round the list back to the same person.
    r = find.FindNext();
    // The only match is now the starting row, so the search goes all the way round and this time
    // reports it with a message box.
    QCOMPARE(r.found, row);
    QCOMPARE(r.message, int(txt::kReachedStart));
    QCOMPARE(host_->messages.size(), size_t(1));
    QCOMPARE(qtext::qs(host_->messages[0]), qtext::text(txt::kReachedStart));

    find.What()->setText(QStringLiteral("zzzq nobody"));
    QCOMPARE(find.FindNext().found, -1);
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kFindNoMatchFound));
  }

  void advancedSearchListsTwoPersons() {
    const std::vector<int> ids = frametest::persons();
    // Both names begin with the same made-up word, and the search below types it in lower case, so
    // the match must ignore case.
    set_text(ids[4], "names/name", "Zebulon Quux");
    set_text(ids[9], "names/name", "Zebulon Quuxley");
    CAdvSearchDlg adv(frame_.get(), frame_.get());
    adv.NameEdit()->setText(QStringLiteral("zebulon"));
    adv.FindPersons();
    QCOMPARE(adv.Grid()->rowCount(), 2);
    std::vector<int> found = {adv.Grid()->PersonAt(0), adv.Grid()->PersonAt(1)};
    // Sorted on both sides, so the test doesn't depend on the order in which the grid lists the
    // persons.
    std::sort(found.begin(), found.end());
    QCOMPARE(found, (std::vector<int>{std::min(ids[4], ids[9]), std::max(ids[4], ids[9])}));
    // A changed criterion empties the grid; bad input is told, not searched.
    adv.PeriodFrom()->setText(QStringLiteral("2000"));
    QCOMPARE(adv.Grid()->rowCount(), 0);
    adv.PeriodTo()->setText(QStringLiteral("1900"));
    adv.FindPersons();
    QCOMPARE(adv.Grid()->rowCount(), 0);
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kSearchPeriodReversed));
    // Clears the reversed period first, so that the age is the only bad input left to report.
    adv.Clear();
    adv.AgeFrom()->setText(QStringLiteral("-5"));
    adv.FindPersons();
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kSearchAgeNotYears));
  }

  void bookmarkAddedAndFound() {
    const std::vector<int> ids = frametest::persons();
    frametest::focus(*frame_, ids[7]);
    {
      CBookmarksDlg marks(frame_.get(), frame_.get());
      QCOMPARE(marks.Grid()->rowCount(), 0);
      marks.Add();
      marks.Add();  // the same person once
      QCOMPARE(marks.Grid()->rowCount(), 1);
      QCOMPARE(marks.Grid()->PersonAt(0), ids[7]);
      // Closed without OK, yet the bookmark is expected in the document below.
      marks.reject();
    }
    int stored = 0;
    QCOMPARE(testdb::app().doc.get_int(0, "Family/bookmarks/person", &stored), 0);
    QCOMPARE(stored, ids[7]);
    // Opened again: the row is there and Find shows the person.
    frametest::focus(*frame_, ids[2]);
    CBookmarksDlg again(frame_.get(), frame_.get());
    QCOMPARE(again.Grid()->rowCount(), 1);
    again.Grid()->SetCurrentRow(0);
    again.FindPerson();
    QCOMPARE(focused_person(*frame_), ids[7]);
  }

  void checkListsThreeProblemsAndJumps() {
    const std::vector<int> ids = frametest::persons();
    xml errors;
    // What the generated family holds already, then three problems more.
    int before = 0;
    {
      CCheckDatabaseDlg first(testdb::app(), errors, frame_.get());
      first.Start();
      before = dbcheck::error_count(errors);
    }
    // Three persons with a sex and without problems of their own.
    std::vector<int> clean;
    // Only persons the first check didn't list, with a sex and a name, are taken. Each edit below
    // then adds exactly one problem, and the total can be compared with before + 3.
    for (int id : ids) {
      const std::string sex = frametest::read(id, "sex");
      bool listed = false;
      for (int row = 0; row < before; ++row) listed = listed || dbcheck::problem_at(errors, row).person == id;
      if (!listed && (sex == "male" || sex == "female") && !frametest::read(id, "names/name").empty())
        clean.push_back(id);
    }
    QVERIFY(clean.size() >= 3);
    const int a = clean[0], b = clean[1], c = clean[2];
    QCOMPARE(testdb::app().doc.remove(0, xml::format_path("Family/persons/person[id=%d]/sex", a).c_str()), 0);
    QCOMPARE(testdb::app().doc.remove(0, xml::format_path("Family/persons/person[id=%d]/sex", b).c_str()), 0);
    set_text(c, "names/name", "");
    // The results object of the first check is used again, so the expected before + 3 also shows
    // that a new check replaces the old results instead of adding to them.
    CCheckDatabaseDlg check(testdb::app(), errors, frame_.get());
    check.Start();
    QCOMPARE(check.result(), int(QDialog::Accepted));
    QCOMPARE(check.Position(), 100);
    QCOMPARE(dbcheck::error_count(errors), before + 3);

    struct Jump {
      int person, page, control, row;
    };
    std::vector<Jump> jumps;
    // The callback stands in for opening the person window: it only records where the list wanted
    // to go.
    CErrorListDlg list(
        &errors,
        [&](int p, int page, int control, int row) {
          jumps.push_back({p, page, control, row});
        },
        frame_.get());
    QCOMPARE(list.RowCount(), before + 3);
    int unnamed = -1, sexless = 0;
    // Rows are found by code and person, not by position, since the generated family may have
    // problems of its own before or between these.
    for (int row = 0; row < list.RowCount(); ++row) {
      const dbcheck::Problem p = dbcheck::problem_at(errors, row);
      if (p.code == person::kNoSex && (p.person == a || p.person == b)) {
        ++sexless;
        QCOMPARE(list.CellText(row, 1), qtext::text(txt::kSexMandatory));
        const std::string name = frametest::read(p.person, "names/name");
        // The first column starts with the person's name, followed by an opening bracket.
        QVERIFY(list.CellText(row, 0).startsWith(QString::fromUtf8(name.c_str()) + QStringLiteral(" (")));
      }
      if (p.code == person::kNoName && p.person == c) unnamed = row;
    }
    QCOMPARE(sexless, 2);
    QVERIFY(unnamed >= 0);
    QCOMPARE(list.CellText(unnamed, 1), qtext::text(txt::kNameMandatory));
    list.JumpToError(unnamed);
    QCOMPARE(jumps.size(), size_t(1));
    QCOMPARE(jumps[0].person, c);
    QCOMPARE(jumps[0].page, int(person::kNamesPage));
    QCOMPARE(jumps[0].control, int(person::kNamesGrid));
    // Refresh belongs to the person windows' lists; closing empties the results.
    list.Refresh(PersonProblems());
    QCOMPARE(list.RowCount(), before + 3);
    list.reject();
    QCOMPARE(dbcheck::error_count(errors), 0);
  }

  // On a family large enough for many turns of the event loop: the window
  // shows the check's progress while the program is busy (no database
  // open to the commands, so nothing edits it), the check finds what the
  // core finds, and Cancel stops it.
  void checkRunsBusyWithProgressAndCancels() {
    const QString path = home_.path() + QStringLiteral("/large%1.qvn").arg(++databases_);
    bench::SyntheticOptions options;
    // The other tests use 40 persons; with 6000 the check lasts long enough for the timer below to
    // catch it halfway.
    options.persons = 6000;
    QCOMPARE(bench::write_synthetic_family(qtext::us(path).c_str(), options), 0);
    QVERIFY(frame_->OpenDatabase(path));
    xml errors;
    std::vector<int> seen;
    bool editable = false;
    {
      CCheckDatabaseDlg check(testdb::app(), errors, frame_.get());
      QTimer watch;
      // Ticks arrive while Start is still running, because it lets events through. Those outside
      // the check are skipped, and editable stays true once a single tick has seen the database
      // open to commands.
      QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!check.Running()) return;
        seen.push_back(check.Position());
        editable = editable || frame_->CommandState().database_open;
      });
      // An interval of 0 fires on every turn of the event loop, so the progress is sampled as
      // often as possible.
      watch.start(0);
      check.Start();
      QCOMPARE(check.result(), int(QDialog::Accepted));
      QCOMPARE(check.Position(), 100);
    }
    QVERIFY(!seen.empty());
    QVERIFY(!editable);
    // At least one sample must lie strictly between 0 and 100, and the next line demands that
    // progress never goes back.
    QVERIFY(std::any_of(seen.begin(), seen.end(), [](int p) { return p > 0 && p < 100; }));
    QVERIFY(std::is_sorted(seen.begin(), seen.end()));
    // Once the check is over the commands have their database again.
    QVERIFY(frame_->CommandState().database_open);
    xml direct;
    // The same check called directly, without a window or progress, gives the count to compare
    // with.
    QCOMPARE(dbcheck::check_persons(testdb::app(), direct, nullptr), dbcheck::Outcome::kDone);
    QVERIFY(dbcheck::error_count(errors) > 0);
    QCOMPARE(dbcheck::error_count(errors), dbcheck::error_count(direct));

    CCheckDatabaseDlg cancelled(testdb::app(), errors, frame_.get());
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
      // Cancels from inside the running check, as a user would, once it has reached 10 percent.
      if (cancelled.Running() && cancelled.Position() >= 10) cancelled.reject();
    });
    cancel.start(0);
    cancelled.Start();
    QCOMPARE(cancelled.result(), int(QDialog::Rejected));
    // The check may run on a little after the cancel at 10, so the limit is loose, but it must
    // stop well before the end.
    QVERIFY(cancelled.Position() < 70);
    QCOMPARE(qtext::qs(host_->messages.back()), qtext::text(txt::kCancelled));
  }

  void checkRefusedWhileAPersonWindowIsOpen() {
    // The registry's factory from init supplies a fake window, which is enough for the command to
    // count a person window as open.
    QVERIFY(frame_->OpenPersonWindow(frametest::persons()[0]) != nullptr);
    checkcmd::OnCheckDatabase(*frame_);
    QCOMPARE(host_->messages.size(), size_t(1));
    QCOMPARE(qtext::qs(host_->messages[0]), qtext::text(txt::kCheckCloseWindowsFirst));
    QVERIFY(checkcmd::ResultWindow() == nullptr);
  }

  void authorsKeptOnOk() {
    CAuthorDlg dlg(frame_->Db(), frame_.get());
    dlg.AddAuthor();
    dlg.Grid()->item(0, 0)->setText(QStringLiteral("Anna Kovacs"));
    dlg.Grid()->item(0, 3)->setText(QStringLiteral("anna@example.org"));
    dlg.Description()->setPlainText(QStringLiteral("Our family since 1700"));
    // Accepting writes the grid and the description to the document, where both are read back.
    dlg.accept();
    char name[64] = {}, description[64] = {};
    QCOMPARE(testdb::app().doc.get_text(0, "Family/authors/author/name", name, sizeof name), 0);
    QCOMPARE(QString::fromUtf8(name), QStringLiteral("Anna Kovacs"));
    QCOMPARE(testdb::app().doc.get_text(0, "Family/description", description, sizeof description), 0);
    QCOMPARE(QString::fromUtf8(description), QStringLiteral("Our family since 1700"));
  }

 private:
  // Declared first and so destroyed last: the folder is removed only after the other members are
  // gone.
  QTemporaryDir home_;
  int databases_ = 0;
  std::unique_ptr<model::FakeHost> host_;
  std::unique_ptr<CMainFrame> frame_;
  std::vector<std::unique_ptr<uitest::FakeRecordWindow>> windows_;
};

// Supplies main with an application object and runs the private slots. The moc include after it is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(FindCheckWindowsTest)
#include "find_check_windows_test.moc"
