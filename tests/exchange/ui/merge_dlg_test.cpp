// The Merge databases dialog offscreen: its rules, a merge with its progress
// and the first database opened again, the refusals and failures that stop
// it with everything as it was, and the main window's command.
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "exchange/ui/merge_dlg.h"
#include "model/family.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "tests/exchange/ui/exchange_dlg_test_util.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

// A database file of the given persons (ids from 1), without a store; the
// first person may have a stored file of that name, with its record.
QString write_database(const QString& path, const QStringList& names, const QByteArray& stored = {}) {
  // The parts written for three names without a stored file are persons 1 to 3, then next_inner_id
  // 100. The fixed 100 stays above each id used here: the persons count up from 1 and the stored
  // file's record takes 90, so a test must keep its list short of 90 names.
  QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Family version=\"2.5.0\"><persons>";
  for (int i = 0; i < names.size(); ++i) {
    text += "<person id=\"" + QByteArray::number(i + 1) + "\" sex=\"unknown\"><names><name>" + names[i].toUtf8() +
            "</name></names>";
    if (i == 0 && !stored.isEmpty()) text += "<files><file><rname>" + stored + "</rname></file></files>";
    text += "</person>";
  }
  text += "</persons>";
  // The record repeats the rname put under person 1, with a ref of 1 for that single use. No file
  // is created for it, which is what the missing-file test relies on.
  if (!stored.isEmpty()) text += "<mmfiles><file id=\"90\"><rname>" + stored + "</rname><ref>1</ref></file></mmfiles>";
  text += "<next_inner_id>100</next_inner_id></Family>\r\n";
  QFile f(path);
  // An empty result means the file could not be opened for writing; callers check it with
  // isEmpty().
  if (!f.open(QIODevice::WriteOnly)) return QString();
  f.write(text);
  return path;
}

QByteArray read_file(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A failed count gives 0, which no test expects, so an error shows up as a wrong number of
// persons.
int persons() {
  int n = 0;
  return testdb::app().doc.count(0, "Family/persons/person", &n) ? 0 : n;
}

// Builds the text the dialog is expected to show. Carriage returns are taken out so that it
// compares equal to what FakeHost recorded.
QString message(int id, const QString& argument) {
  std::u16string text = uitext::format_text(id, qtext::us(argument).c_str(), nullptr);
  std::erase(text, u'\r');
  return qtext::qs(text);
}

}  // namespace

// Each test starts with first.qvn (2 persons) open in testdb::app() and other.qvn (3 persons)
// beside it, so a full merge gives 5. The dialog reaches the database through hooks(), which count
// the calls and can be told to fail.
class MergeDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterMergeCommand(parts_);
  }
  // Runs before each test. The files are written anew because a merge changes first.qvn, and the
  // counters and failure flags are cleared so that no test sees those of the one before.
  void init() {
    QVERIFY(!write_database(path("first.qvn"), {"Anna", "Bela"}).isEmpty());
    QVERIFY(!write_database(path("other.qvn"), {"Cili", "Denes", "Erik"}).isEmpty());
    QCOMPARE(family::open_database(testdb::app(), qtext::us(path("first.qvn")).c_str()).code, 0);
    closes_ = opens_ = 0;
    refuse_close_ = fail_open_ = false;
  }
  // A test may end with the database closed already, hence the check. Waiting for the save keeps
  // it from overlapping with the next init(), which rewrites the same files.
  void cleanup() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
  }
  void cleanupTestCase() { family::reset_state(testdb::app()); }

  void okNeedsAFileAndTheFormatIsOurs() {
    model::FakeHost host;
    CMergeDlg dialog(nullptr, hooks());
    QCOMPARE(dialog.FormatBox()->count(), 1);
    QCOMPARE(dialog.FormatBox()->currentText(), QStringLiteral("Quorvane format"));
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.FileEdit()->setText(QStringLiteral("x.qvn"));
    QVERIFY(dialog.OkButton()->isEnabled());
    // A cancelled chooser empties the field.
    dialog.BrowseFile();
    QVERIFY(dialog.FileEdit()->text().isEmpty());
    QVERIFY(!dialog.OkButton()->isEnabled());
  }

  void mergeShowsProgressAndOpensTheDatabaseAgain() {
    model::FakeHost host;
    const QByteArray other = read_file(path("other.qvn"));
    CMergeDlg dialog(nullptr, hooks());
    dialog.show();
    QList<int> values;
    connect(dialog.Progress(), &QProgressBar::valueChanged, [&](int v) { values.push_back(v); });
    dialog.FileEdit()->setText(path("other.qvn"));
    dialog.OkButton()->click();
    // The text of the first message is printed if there is one; the inner check keeps front() off
    // an empty list.
    QVERIFY2(host.messages.empty(), host.messages.empty() ? "" : qtext::qs(host.messages.front()).toUtf8().constData());
    // What was merged stays shown until the dialog is closed.
    QVERIFY(dialog.isVisible() && dialog.Summary()->isVisible() && !dialog.OkButton()->isVisible());
    QCOMPARE(dialog.SummaryTitle()->text(), message(txt::kMergeSummary, path("first.qvn")));
    QCOMPARE(dialog.SummaryValue(0)->text(), QStringLiteral("3"));
    QCOMPARE(dialog.SummaryValue(1)->text(), QStringLiteral("0"));
    QCOMPARE(dialog.SummaryValue(2)->text(), QStringLiteral("0"));
    QCOMPARE(dialog.CancelButton()->text(), qtext::text(txt::kClose));
    // The cancel button now reads Close, and pressing it ends the dialog as accepted, since the
    // merge is done.
    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(closes_, 1);
    QCOMPARE(opens_, 1);
    QVERIFY(testdb::app().is_open());
    QCOMPARE(qtext::qs(testdb::app().path), path("first.qvn"));
    QCOMPARE(persons(), 5);
    QCOMPARE(dialog.Result().persons, 3);
    // valueChanged comes only when the value differs, so a sorted list means the bar never stepped
    // back, and the last value must be the full 100.
    QVERIFY(values.size() >= 5);
    QVERIFY(std::is_sorted(values.begin(), values.end()));
    QCOMPARE(values.back(), 100);
    QCOMPARE(read_file(path("other.qvn")), other);
  }

  void stopsLeaveTheDatabaseAsItWas() {
    const QByteArray first = read_file(path("first.qvn"));
    QVERIFY(!write_database(path("newer.qvn"), {"Zoe"}).isEmpty());
    // A sound database except for its version: 2.5.0 becomes 9.0.0, so that only the version can
    // be the reason to refuse it.
    QByteArray newer = read_file(path("newer.qvn"));
    newer.replace("2.5.0", "9.0.0");
    QFile f(path("newer.qvn"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(newer);
    f.close();
    QFile damaged(path("damaged.qvn"));
    QVERIFY(damaged.open(QIODevice::WriteOnly));
    // Cut off inside a tag, so the document cannot be parsed.
    damaged.write("<Family version=\"2.5.0\"><persons><person");
    damaged.close();
    const struct {
      QString file;
      bool refuse_close;
      int text_id;
      QString argument;
      // Calls of the close hook expected. A bad file is found before the database is closed,
      // giving 0; in the last case the file is good and the close is asked for once and refused,
      // giving 1.
      int closes;
    } cases[] = {
        {path("missing.qvn"), false, txt::kFileNotExist, path("missing.qvn"), 0},
        {path("damaged.qvn"), false, txt::kFileInconsistent, path("damaged.qvn"), 0},
        {path("newer.qvn"), false, txt::kFileFromHigherVersion, path("newer.qvn"), 0},
        {path("other.qvn"), true, txt::kMergeCloseRefused, QString(), 1},
    };
    for (const auto& c : cases) {
      model::FakeHost host;
      closes_ = opens_ = 0;
      refuse_close_ = c.refuse_close;
      CMergeDlg dialog(nullptr, hooks());
      dialog.show();
      dialog.FileEdit()->setText(c.file);
      dialog.OkButton()->click();
      QCOMPARE(host.messages.size(), size_t{1});
      QCOMPARE(qtext::qs(host.messages.front()), message(c.text_id, c.argument));
      QCOMPARE(closes_, c.closes);
      // The database was never closed in these cases, so nothing may be opened again.
      QCOMPARE(opens_, 0);
      // The dialog stays for another try, the database open as it was.
      QVERIFY(dialog.isVisible() && dialog.OkButton()->isEnabled() && dialog.FileEdit()->isEnabled());
      QCOMPARE(dialog.Progress()->value(), 0);
      QVERIFY(testdb::app().is_open());
      QCOMPARE(persons(), 2);
      QCOMPARE(read_file(path("first.qvn")), first);
      dialog.reject();
    }
  }

  // A file missing from the other's store is named once the rest is merged.
  void aMissingStoredFileIsNamed() {
    model::FakeHost host;
    QVERIFY(!write_database(path("gap.qvn"), {"Cili"}, "c\\ci\\cil\\cili.jpg").isEmpty());
    CMergeDlg dialog(nullptr, hooks());
    dialog.show();
    dialog.FileEdit()->setText(path("gap.qvn"));
    dialog.OkButton()->click();
    // The opening after the merge asks about the record as about any
    // missing file; then the merge names what it left out.
    QCOMPARE(host.messages.size(), size_t{2});
    // The record's backslashes become slashes below the store folder, which is the database path
    // with _mmfiles added. The first message names the path in first.qvn's store, the second the
    // one in gap.qvn's.
    QCOMPARE(qtext::qs(host.messages.front()), message(txt::kFileMissing, path("first.qvn_mmfiles/c/ci/cil/cili.jpg")));
    QCOMPARE(qtext::qs(host.messages.back()),
             message(txt::kFilesLeftOutOfStore, path("gap.qvn_mmfiles/c/ci/cil/cili.jpg")));
    QVERIFY(dialog.Summary()->isVisible());
    QCOMPARE(dialog.SummaryValue(0)->text(), QStringLiteral("1"));
    QCOMPARE(persons(), 3);
    dialog.CancelButton()->click();
  }

  void aFailedReopenIsTold() {
    model::FakeHost host;
    fail_open_ = true;
    CMergeDlg dialog(nullptr, hooks());
    dialog.FileEdit()->setText(path("other.qvn"));
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QCOMPARE(qtext::qs(host.messages.front()), message(txt::kMergeNotReopened, path("first.qvn")));
    // The merge itself was written.
    QCOMPARE(family::open_database(testdb::app(), qtext::us(path("first.qvn")).c_str()).code, 0);
    QCOMPARE(persons(), 5);
  }

  // File, Merge databases in the main window: the frame's database is
  // closed, merged and opened again.
  void frameCommandMergesIntoTheOpenDatabase() {
    model::FakeHost host;
    // init() opened the database without a frame; it is closed here so that the frame opens it
    // itself.
    family::close_database(testdb::app());
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    QVERIFY(frame.OpenDatabase(path("first.qvn")));
    QAction* merge = frame.Commands().action(cmd::kMergeDatabases);
    QVERIFY(merge && merge->isEnabled());
    bool shown = false;
    // Set up before the trigger, because the dialog is modal and has to be filled in and closed
    // while trigger() is still running.
    exchangetest::on_next_modal<CMergeDlg>([&](CMergeDlg* dialog) {
      shown = true;
      dialog->FileEdit()->setText(path("other.qvn"));
      dialog->OkButton()->click();
      // After a merge the dialog stays open with its summary, so it has to be dismissed for the
      // command to return.
      if (dialog->isVisible()) dialog->reject();
    });
    merge->trigger();
    QVERIFY(shown);
    QVERIFY(testdb::app().is_open());
    QCOMPARE(qtext::qs(testdb::app().path), path("first.qvn"));
    QCOMPARE(persons(), 5);
    frame.CloseDatabase(0);
  }

 private:
  QString path(const char* name) const { return home_.filePath(QString::fromUtf8(name)); }
  // Both hooks count a call before they look at their flag, so refused calls are counted too. The
  // flags are read at the time of the call, so a test may set them before or after it builds the
  // dialog.
  CMergeDlg::Frame hooks() {
    CMergeDlg::Frame f;
    f.database = [] { return qtext::qs(testdb::app().path); };
    f.close_database = [this] {
      ++closes_;
      if (refuse_close_) return false;
      family::close_database(testdb::app());
      return true;
    };
    f.open_database = [this](const QString& p) {
      ++opens_;
      if (fail_open_) return false;
      return family::open_database(testdb::app(), qtext::us(p).c_str()).ok();
    };
    return f;
  }

  QTemporaryDir home_;
  // Filled once by RegisterMergeCommand() in initTestCase() and handed to the main frame, which
  // gets its merge command from it.
  FrameParts parts_;
  int closes_ = 0, opens_ = 0;
  bool refuse_close_ = false, fail_open_ = false;
};

// Provides main(), which runs the private slots as tests. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(MergeDlgTest)
#include "merge_dlg_test.moc"
