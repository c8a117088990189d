// The person picker offscreen: the list without the context person, find as
// you type, the new-person row, OK's results and the kept size.
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "model/database.h"
#include "model/family.h"
#include "shell/ui/cell_delegate.h"
#include "shell/ui/select_person_dlg.h"
#include "tests/model/family_builder.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"

namespace {

// The name dialog answers with the next name, or Cancel when none is left.
class NameDialogs : public CellDialogs {
 public:
  // Names are handed out from the front, so a case queues them in the order in which the dialog
  // will ask.
  std::vector<editing::NameParts> names;
  int asked = 0;
  // Cancel leaves the caller's name as it was. A case that queues nothing therefore plays a user
  // who backs out of the name dialog.
  bool EditName(QWidget*, editing::NameParts* name) override {
    ++asked;
    if (names.empty()) return false;
    *name = names.front();
    names.erase(names.begin());
    return true;
  }
  bool EditNote(QWidget*, int, std::u16string*) override { return false; }
  bool EditDate(QWidget*, int, DateValue*) override { return false; }
  bool EditPlace(QWidget*, int, PlaceValue*) override { return false; }
  bool EditSourceRef(QWidget*, SourceRefValue*) override { return false; }
};

// A non-zero return of count() is taken as no persons, so callers get a plain number to compare
// before and after a commit.
int count_persons() {
  int n = 0;
  return testdb::app().doc.count(0, "Family/persons/person", &n) ? 0 : n;
}

}  // namespace

// Each case runs against a fresh database of three persons, two women and a man, built in init()
// and torn down in cleanup(). The cases work on the dialog's methods and read the outcome from the
// grid, the result and the document.
class SelectPersonTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    uitest::use_private_home(home_.path());
    InstallCellDialogs(&dialogs_);
    // The installed pointer refers to this member, so it is emptied by assignment in place. Names
    // that an earlier case left over must not answer in the next one.
    dialogs_ = NameDialogs();
    builder_ = std::make_unique<FamilyBuilder>();
    anna_ = builder_->person("Anna Kovacs", "female");
    bela_ = builder_->person("Bela Kiss", "male");
    cili_ = builder_->person("Cili Kovacs", "female");
  }
  void cleanup() {
    // The builder goes first, then the application's family state is reset, so that nothing of
    // this case is open when the next init() builds its own.
    builder_.reset();
    family::reset_state(testdb::app());
  }

  void listLeavesOutTheContextPersonAndFindsAsYouType() {
    // No person is preselected here; the fourth argument is the context person to leave out, and
    // text 21380 supplies the word in brackets in the title.
    CSelectPersonDlg dlg(testdb::app(), nullptr, 0, anna_, 21380, true);
    QCOMPARE(dlg.windowTitle(), QStringLiteral("Select person (Father)"));
    CSelectPersonGridWnd* grid = dlg.Grid();
    QCOMPARE(grid->model()->rowCount(), 2);
    QCOMPARE(grid->FindRowById(anna_), -1);
    // Without a preselected person no row has the focus, and both buttons depend on a focused row.
    QVERIFY(!dlg.OkButton()->isEnabled());
    QVERIFY(!dlg.ViewButton()->isEnabled());

    // "kov" would find Anna first; she is the context person.
    dlg.SearchBox()->setText(QStringLiteral("kov"));
    QCOMPARE(grid->GetFocusedRowId(), cili_);
    QVERIFY(dlg.OkButton()->isEnabled());
    // The full name is "Bela Kiss", yet the surname followed by the start of the given name finds
    // him.
    dlg.SearchBox()->setText(QStringLiteral("kiss b"));
    QCOMPARE(grid->GetFocusedRowId(), bela_);
    // No match leaves the focus where it was.
    dlg.SearchBox()->setText(QStringLiteral("nobody"));
    QCOMPARE(grid->GetFocusedRowId(), bela_);
    QCOMPARE(dlg.SearchBox()->maxLength(), 240);

    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(dlg.GetResult().person_id, bela_);
    // 20400 is the sex text of a person built as "male"; the new-person case below sets 20401
    // instead.
    QCOMPARE(dlg.GetResult().sex_text_id, 20400);
    QVERIFY(dlg.GetResult().full_name == u"Bela Kiss");
    QVERIFY(!dlg.GetResult().birth_placeholder);
  }

  void preselectedPersonIsFocused() {
    // The third argument chooses the row at the start, which also enables OK at once. The last
    // argument, false, disables New and leaves the dialog without its open box.
    CSelectPersonDlg dlg(testdb::app(), nullptr, cili_, 0, 0, false);
    QCOMPARE(dlg.Grid()->GetFocusedRowId(), cili_);
    QVERIFY(dlg.OkButton()->isEnabled());
    QVERIFY(!dlg.NewButton()->isEnabled());
    QVERIFY(dlg.OpenBox() == nullptr);
  }

  void newRowIsCommittedOnOk() {
    CSelectPersonDlg dlg(testdb::app(), nullptr, 0, 0, 0, true);
    // Taken before the new row exists, so that the comparison after OK covers the whole path from
    // row to stored person.
    const int before = count_persons();
    dlg.OnNewPerson();
    SelectPersonModel& model = dlg.Grid()->Model();
    QVERIFY(model.HasNewRow());
    QCOMPARE(dlg.Grid()->currentIndex().row(), model.NewRow());
    QVERIFY(dlg.OkButton()->isEnabled());
    // The placeholder date until the person exists.
    const int date_column = dlg.Grid()->Column(persons::kBirthDate);
    QCOMPARE(model.index(model.NewRow(), date_column).data().toString(), QString(QChar(0x00A0)));

    const int sex_column = dlg.Grid()->Column(persons::kSex);
    QVERIFY(model.setData(model.index(model.NewRow(), sex_column), 20401, Qt::EditRole));
    // The name has to be queued before EditNewName() asks for it, since an empty queue answers
    // with Cancel.
    dialogs_.names.push_back({u"Dora Nagy", u"", u"Dora", u"Nagy", u"", false});
    QVERIFY(dlg.EditNewName());
    QCOMPARE(model.index(model.NewRow(), dlg.Grid()->Column(persons::kName)).data().toString(), QStringLiteral("Dora Nagy"));
    dlg.OpenBox()->setChecked(true);
    dlg.accept();

    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(count_persons(), before + 1);
    const picker::Result& r = dlg.GetResult();
    // The id comes from the commit: until OK the person was only a row of the model.
    QVERIFY(r.person_id > 0);
    QVERIFY(r.full_name == u"Dora Nagy");
    QCOMPARE(r.sex_text_id, 20401);
    // No birth date was entered, so the result carries the placeholder flag together with an empty
    // date. A person already in the database, as in the first case, comes back without the flag.
    QVERIFY(r.birth_placeholder);
    QVERIFY(r.birth_date.empty());
    QVERIFY(r.open_person);
    // The check returns what it finds wrong, so an empty answer means that the commit left the
    // document consistent.
    QVERIFY(check_family_invariants(testdb::app().doc).empty());
  }

  void newRowWithoutANameIsRemovedAndOkStops() {
    CSelectPersonDlg dlg(testdb::app(), nullptr, 0, 0, 0, true);
    const int before = count_persons();
    dlg.OnNewPerson();
    // Three persons from init() plus the uncommitted row.
    QCOMPARE(dlg.Grid()->model()->rowCount(), 4);
    dlg.accept();
    // A QDialog reports Rejected until it is finished, so this shows that accept() returned
    // without accepting.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));  // still open
    QCOMPARE(dlg.Grid()->model()->rowCount(), 3);
    QVERIFY(!dlg.Grid()->currentIndex().isValid());
    QVERIFY(!dlg.OkButton()->isEnabled());
    // The nameless row was dropped from the model without a person having been written.
    QCOMPARE(count_persons(), before);
  }

  void leavingTheNewRowCommitsIt() {
    CSelectPersonDlg dlg(testdb::app(), nullptr, 0, 0, 0, true);
    dlg.OnNewPerson();
    dialogs_.names.push_back({u"Ede Toth", u"", u"Ede", u"Toth", u"", false});
    QVERIFY(dlg.EditNewName());
    // Counted after the row was made and named, so the one person more can only come from leaving
    // the row.
    const int before = count_persons();
    dlg.Grid()->FocusRow(dlg.Grid()->FindRowById(bela_));
    // The commit need not have happened when FocusRow() returns; the macro turns the event loop
    // until the row is gone or its time limit ends the case.
    QTRY_VERIFY(!dlg.Grid()->Model().HasNewRow());
    QCOMPARE(count_persons(), before + 1);
    // The focus stays where the user put it, and the new person has his row.
    QCOMPARE(dlg.Grid()->GetFocusedRowId(), bela_);
    // Still four rows: the new row has gone and the stored person's row has taken its place.
    QCOMPARE(dlg.Grid()->model()->rowCount(), 4);
  }

  void emptyDatabase() {
    // Replaces the three persons of init() with a database that has none.
    builder_ = std::make_unique<FamilyBuilder>();
    // No person has the id 12345, so the preselection finds nothing and must leave the grid
    // without a current row.
    CSelectPersonDlg dlg(testdb::app(), nullptr, 12345, 0, 0, true);
    QCOMPARE(dlg.Grid()->model()->rowCount(), 0);
    dlg.SearchBox()->setText(QStringLiteral("a"));
    QVERIFY(!dlg.Grid()->currentIndex().isValid());
    QVERIFY(!dlg.OkButton()->isEnabled());
    // With no focused row there is nothing to return, so accept() must not finish the dialog.
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    // The first person can be made here.
    dlg.OnNewPerson();
    // A given name without a surname is enough for the row to be committed.
    dialogs_.names.push_back({u"Anna", u"", u"Anna", u"", u"", false});
    QVERIFY(dlg.EditNewName());
    dlg.accept();
    QCOMPARE(dlg.result(), int(QDialog::Accepted));
    QCOMPARE(count_persons(), 1);
  }

  void noDatabaseOpen() {
    builder_.reset();
    family::reset_state(testdb::app());
    // Collects the messages that would otherwise be shown to the user. It is made before the
    // dialog and so outlives it.
    model::FakeHost host;
    CSelectPersonDlg dlg(testdb::app(), nullptr, 0, 0, 0, true);
    QCOMPARE(dlg.Grid()->model()->rowCount(), 0);
    dlg.OnNewPerson();
    dialogs_.names.push_back({u"Anna", u"", u"Anna", u"", u"", false});
    // Naming works without a database because the row lives in the grid's model; only the commit
    // in accept() needs one.
    QVERIFY(dlg.EditNewName());
    dlg.accept();
    // The failure is told, the row stays for another try, and the dialog too.
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
    QCOMPARE(host.messages.size(), size_t(1));
    QVERIFY(dlg.Grid()->Model().HasNewRow());
  }

  void keptSizeComesBackOnlyLarger() {
    QSize grown;
    {
      // The dialog has its own block so that it is gone before the second one is made and reads
      // the kept size.
      CSelectPersonDlg dlg(testdb::app(), nullptr, 0, 0, 0, false);
      dlg.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dlg));
      const QSize own = dlg.size();
      // The dialog opens at its smallest size, so growing it is the only change that can be kept.
      QCOMPARE(dlg.minimumSize(), own);
      grown = own + QSize(120, 80);
      dlg.resize(grown);
      // Leaving through Cancel must keep the size as well.
      dlg.reject();
    }
    {
      CSelectPersonDlg dlg(testdb::app(), nullptr, 0, 0, 0, false);
      dlg.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dlg));
      QCOMPARE(dlg.size(), grown);
      // Smaller than the template is refused.
      dlg.resize(100, 100);
      QVERIFY(dlg.width() >= dlg.minimumWidth() && dlg.height() >= dlg.minimumHeight());
      dlg.reject();
    }
  }

 private:
  // One folder serves all cases, and a QTemporaryDir deletes it when the test object goes.
  QTemporaryDir home_;
  // Installed by address in init(), so it has to stay a member and not become a local of a case.
  NameDialogs dialogs_;
  std::unique_ptr<FamilyBuilder> builder_;
  int anna_ = 0;
  int bela_ = 0;
  int cili_ = 0;
};

QTEST_MAIN(SelectPersonTest)
#include "select_person_dlg_test.moc"
