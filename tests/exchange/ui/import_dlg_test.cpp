// The Import dialog offscreen: its rules, the choosers and "LastFolderName",
// an import with its error list saved, the questions and refusals that
// leave everything as it was, and the main window's Import command.
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <deque>
#include <functional>
#include <optional>

#include "exchange/gedcom_import.h"
#include "exchange/import_form.h"
#include "exchange/ui/import_command.h"
#include "exchange/ui/import_dlg.h"
#include "exchange/ui/import_error_list_dlg.h"
#include "model/family.h"
#include "platform/regstore.h"
#include "shell/new_database.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/xml.h"
#include "tests/exchange/ui/exchange_dlg_test_util.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"

namespace {

// Messages answered from a script, and the file choosers too.
class TestHost : public model::FakeHost {
 public:
  bool choose_files(const core::FileDialogRequest& request, std::vector<std::u16string>& chosen) override {
    requests.push_back(request);
    if (files.empty()) return false;
    const std::optional<QString> answer = files.front();
    files.pop_front();
    if (!answer) return false;
    chosen.push_back(qtext::us(*answer));
    return true;
  }
  std::deque<std::optional<QString>> files;
  std::vector<core::FileDialogRequest> requests;
};

// One family, a record type nobody takes (one message), and a note.
const char kGedcom[] =
    "0 HEAD\r\n1 CHAR UTF-8\r\n"
    "0 @I1@ INDI\r\n1 NAME John /Smith/\r\n1 SEX M\r\n1 FAMS @F1@\r\n"
    "0 @I2@ INDI\r\n1 NAME Mary /Brown/\r\n1 SEX F\r\n1 FAMS @F1@\r\n"
    "0 @F1@ FAM\r\n1 HUSB @I1@\r\n1 WIFE @I2@\r\n"
    "0 @X1@ _EVENT_DEFN\r\n1 TYPE odd\r\n"
    "0 TRLR\r\n";

using exchangetest::on_next_modal;
using exchangetest::read_file;
using exchangetest::write_file;

// A database close that is counted and always done.
std::function<bool()> counting_close(int& closes) {
  return [&closes] {
    ++closes;
    return true;
  };
}

QString stored_last_folder() {
  char16_t buffer[1025] = {};
  if (regstore::read_string(u"LastFolderName", buffer, 1025)) return QString();
  return qtext::qs(buffer);
}

}  // namespace

class ImportDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    gedcom_ = write_file(home_.filePath(QStringLiteral("family.old.ged")), kGedcom);
    QVERIFY(!gedcom_.isEmpty());
    RegisterImportCommand(parts_);
  }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
  }

  // What OK offers and finds, and the message of each failure.
  void formRules() {
    using importform::Check;
    const std::u16string longest(importform::kMaxPathChars, u'a');
    const struct {
      std::u16string file, folder;
      bool ok;
    } fields[] = {{u"", u"", false},         {u"a.ged", u"", false},   {u"", u"/tmp", false},
                  {u"a.ged", u"/tmp", true}, {longest, u"/tmp", true}, {longest + u"a", u"/tmp", false}};
    for (const auto& f : fields) QCOMPARE(importform::ok_enabled(f.file, f.folder), f.ok);

    const std::u16string home = qtext::us(home_.path());
    const std::u16string file = qtext::us(gedcom_);
    QCOMPARE(importform::check(home + u"/none.ged", home), Check::file_missing);
    QCOMPARE(importform::check(home, home), Check::file_missing);  // a folder is no file
    QCOMPARE(importform::check(file, home + u"/new/deeper"), Check::folder_missing);
    QCOMPARE(importform::check(file, file), Check::folder_missing);
    QCOMPARE(importform::check(file, home), Check::ready);
    QCOMPARE(importform::create_folder(home + u"/new/deeper"), 0);
    QCOMPARE(importform::check(file, home + u"/new/deeper"), Check::ready);
    QCOMPARE(importform::create_folder(file + u"/below"), 1);  // below a file

    QVERIFY(importform::is_gedcom_format(importform::kGedcomFormat));
    QVERIFY(!importform::is_gedcom_format(u"Quorvane format"));
    using gedcom::ImportStatus;
    QCOMPARE(gedcom::failure_message(ImportStatus::same_as_open), 28767);
    QCOMPARE(gedcom::failure_message(ImportStatus::write_failed), 10507);
    for (ImportStatus s : {ImportStatus::ok, ImportStatus::bad_file, ImportStatus::declined, ImportStatus::aborted,
                           ImportStatus::cancelled})
      QCOMPARE(gedcom::failure_message(s), 0);
  }

  // OK follows both fields; the file chooser's answer replaces the field,
  // a cancelled one empties it; the folder chooser starts in the folder
  // remembered under "LastFolderName" and remembers the chosen one.
  void fieldsAndChoosers() {
    TestHost host;
    CImportDlg dialog(testdb::app(), nullptr, nullptr, nullptr);
    QCOMPARE(dialog.FormatBox()->count(), 1);
    QCOMPARE(dialog.FormatBox()->currentText(), QStringLiteral("GEDCOM 5.5"));
    // The code page of ANSI files without one: Windows 1250 to 1258, by
    // default the interface language's (English: 1252).
    QCOMPARE(dialog.CodePageBox()->count(), 9);
    QCOMPARE(dialog.CodePageBox()->currentData().toInt(), 1252);
    QCOMPARE(dialog.CodePageBox()->itemText(0), QStringLiteral("Windows-1250"));
    QVERIFY(!dialog.OkButton()->isEnabled());
    QCOMPARE(dialog.OkButton()->text(), QStringLiteral("Import"));
    dialog.FolderEdit()->setText(home_.path());
    QVERIFY(!dialog.OkButton()->isEnabled());
    host.files = {gedcom_, std::nullopt};
    dialog.BrowseFile();
    QCOMPARE(dialog.FileEdit()->text(), gedcom_);
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.BrowseFile();
    QVERIFY(dialog.FileEdit()->text().isEmpty());
    QVERIFY(!dialog.OkButton()->isEnabled());
    QCOMPARE(host.requests.size(), size_t{2});
    QVERIFY(!host.requests[0].save);
    QCOMPARE(qtext::qs(host.requests[0].filter), QStringLiteral("GEDCOM files (*.ged);;All files (*)"));

    const QString first = home_.filePath(QStringLiteral("chosen"));
    QVERIFY(QDir().mkpath(first));
    QString started_in;
    const auto choose = [&](const QString& folder) {
      on_next_modal<QFileDialog>([&, folder](QFileDialog* chooser) {
        started_in = chooser->directory().absolutePath();
        // An empty name field in the folder: that folder is the choice.
        chooser->setDirectory(folder);
        chooser->selectFile(QString());
        static_cast<QDialog*>(chooser)->accept();
      });
      dialog.BrowseFolder();
    };
    choose(first);
    QCOMPARE(dialog.FolderEdit()->text(), first);
    QCOMPARE(stored_last_folder(), first);
    const QString second = home_.filePath(QStringLiteral("second"));
    QVERIFY(QDir().mkpath(second));
    choose(second);
    QCOMPARE(started_in, first);
    QCOMPARE(dialog.FolderEdit()->text(), second);
    QCOMPARE(stored_last_folder(), second);
  }

  // An import with a message: the labelled progress bar shows only while
  // it runs and moves up to 100, the error list shows with line numbers and
  // saves its rows with CR LF, the open database is closed just before the
  // write, the summary counts what came in, and its Close hands back the
  // new file (named after the GEDCOM file up to its first dot).
  void importShowsAndSavesTheErrorList() {
    TestHost host;
    const QString folder = home_.filePath(QStringLiteral("imported"));
    const QString saved = home_.filePath(QStringLiteral("errors.txt"));
    int closes = 0;
    QString path;
    CImportDlg dialog(testdb::app(), nullptr, &path, counting_close(closes));
    dialog.show();
    QVERIFY(dialog.windowTitle().contains(QStringLiteral("GEDCOM")));
    QVERIFY(!dialog.Progress()->isVisible() && !dialog.ProgressLabel()->isVisible());
    std::vector<int> progress;
    bool progress_shown = true;
    connect(dialog.Progress(), &QProgressBar::valueChanged, [&](int v) {
      progress.push_back(v);
      progress_shown = progress_shown && dialog.Progress()->isVisible() && dialog.ProgressLabel()->isVisible();
    });
    dialog.FileEdit()->setText(gedcom_);
    dialog.FolderEdit()->setText(folder);
    host.answers = {core::Answer::Yes};                                  // create the folder
    const QString unwritable = gedcom_ + QStringLiteral("/errors.txt");  // below a file
    host.files = {unwritable, saved};
    QStringList rows;
    bool disabled_meanwhile = false;
    on_next_modal<CImportErrorListDlg>([&](CImportErrorListDlg* list) {
      disabled_meanwhile = !dialog.OkButton()->isEnabled() && !dialog.FileEdit()->isEnabled();
      for (int i = 0; i < list->List()->count(); ++i) rows << list->List()->item(i)->text();
      QVERIFY(list->windowTitle().endsWith(QStringLiteral(" - ") + gedcom_));
      list->SaveButton()->click();  // cannot be created: said, and the list stays
      list->SaveButton()->click();
      list->reject();
    });
    dialog.OkButton()->click();

    QCOMPARE(host.messages.size(), size_t{2});
    QVERIFY(host.messages[0].find(u"doesn't exist") != std::u16string::npos);
    QCOMPARE(host.messages[1], uitext::format_text(10507, qtext::us(unwritable).c_str(), nullptr));
    QVERIFY(!QFileInfo::exists(unwritable));
    QVERIFY(host.messages[0].find(u'\r') == std::u16string::npos);
    QVERIFY(disabled_meanwhile);
    QCOMPARE(rows, QStringList{QStringLiteral("Line 14: Tag @X1@ _EVENT_DEFN omitted")});
    QCOMPARE(read_file(saved), QByteArray("Line 14: Tag @X1@ _EVENT_DEFN omitted\r\n"));
    QCOMPARE(closes, 1);
    QVERIFY(progress_shown);
    QVERIFY(!dialog.Progress()->isVisible());
    // The summary: persons, families, events, sources, notes, files, problems.
    QVERIFY(dialog.Finished() && dialog.Summary()->isVisible());
    QVERIFY(dialog.SummaryTitle()->text().contains(folder + QStringLiteral("/family.qvn")));
    QStringList values;
    for (int row = 0; row < 7; ++row) values << dialog.SummaryValue(row)->text();
    QCOMPARE(values, (QStringList{"2", "1", "0", "0", "0", "0", "1"}));
    QVERIFY(dialog.ProblemsButton()->isEnabled());
    QVERIFY(!dialog.OkButton()->isVisible());
    QCOMPARE(dialog.CancelButton()->text(), QStringLiteral("Close"));
    QVERIFY(dialog.isVisible());
    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(path, folder + QStringLiteral("/family.qvn"));
    QVERIFY(QFile::exists(path));
    QVERIFY(progress.size() >= 3);
    QVERIFY(std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.back(), 100);
  }

  // Paths where nothing is written: a missing file, a folder not to be
  // created, an overwrite declined, a window that refuses to close, Cancel.
  void refusalsWriteNothing() {
    TestHost host;
    const QString folder = home_.filePath(QStringLiteral("refused"));
    bool allow_close = false;
    int closes = 0;
    QString path;
    CImportDlg dialog(testdb::app(), nullptr, &path, [&] {
      ++closes;
      return allow_close;
    });
    dialog.show();
    dialog.FileEdit()->setText(home_.filePath(QStringLiteral("none.ged")));
    dialog.FolderEdit()->setText(folder);
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QCOMPARE(host.messages.back(), uitext::format_text(10511, qtext::us(dialog.FileEdit()->text()).c_str(), nullptr));

    dialog.FileEdit()->setText(gedcom_);
    dialog.OkButton()->click();  // the folder question: the headless No
    QCOMPARE(host.messages.size(), size_t{2});
    QVERIFY(!QFileInfo::exists(folder));

    // A refusing window aborts the import; the list was shown first.
    QVERIFY(QDir().mkpath(folder));
    on_next_modal<CImportErrorListDlg>([](CImportErrorListDlg* list) { list->reject(); });
    dialog.OkButton()->click();
    QCOMPARE(closes, 1);
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/family.qvn")));
    QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    QVERIFY(dialog.isVisible());
    QVERIFY(dialog.OkButton()->isEnabled() && dialog.CancelButton()->isEnabled());
    QCOMPARE(dialog.Progress()->value(), 0);

    // An existing file is asked about; No keeps it as it was.
    const QString existing = write_file(folder + QStringLiteral("/family.qvn"), "keep");
    host.answers = {core::Answer::No};
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{3});
    QVERIFY(host.messages.back().find(u"already exist") != std::u16string::npos);
    QCOMPARE(read_file(existing), QByteArray("keep"));
    QCOMPARE(closes, 1);

    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QCOMPARE(read_file(existing), QByteArray("keep"));
    QVERIFY(path.isEmpty());
  }

  // Cancel while the import runs on its worker: the import stops, nothing
  // is written or closed, the fields come back, and a second Cancel closes.
  void cancelStopsTheImport() {
    TestHost host;
    QByteArray big = "0 HEAD\r\n1 CHAR UTF-8\r\n";
    for (int i = 1; i <= 100000; ++i)
      big +=
          "0 @I" + QByteArray::number(i) + "@ INDI\r\n1 NAME Person" + QByteArray::number(i) + " /Long/\r\n1 SEX M\r\n";
    big += "0 TRLR\r\n";
    const QString file = write_file(home_.filePath(QStringLiteral("big.ged")), big);
    const QString folder = home_.filePath(QStringLiteral("cancelled"));
    QVERIFY(QDir().mkpath(folder));
    int closes = 0;
    QString path;
    CImportDlg dialog(testdb::app(), nullptr, &path, counting_close(closes));
    dialog.show();
    dialog.FileEdit()->setText(file);
    dialog.FolderEdit()->setText(folder);
    bool clicked = false;
    connect(dialog.Progress(), &QProgressBar::valueChanged, [&](int v) {
      if (v < 5 || clicked) return;
      clicked = true;
      QVERIFY(dialog.Running() && dialog.CancelButton()->isEnabled());
      dialog.CancelButton()->click();
    });
    dialog.OkButton()->click();
    QVERIFY(clicked);
    QVERIFY(!dialog.Running() && !dialog.Finished());
    QVERIFY(host.messages.empty());
    QCOMPARE(closes, 0);
    QVERIFY(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    QVERIFY(dialog.isVisible() && dialog.FileEdit()->isEnabled() && dialog.OkButton()->isEnabled());
    QVERIFY(!dialog.Progress()->isVisible());
    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(path.isEmpty());
  }

  // The main window's Import: its database is closed before the write and
  // the imported one is opened.
  void frameImportOpensTheNewDatabase() {
    TestHost host;
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    const QString first = home_.filePath(QStringLiteral("first.qvn"));
    QCOMPARE(newdb::create_database(qtext::us(first)).code, 0);
    QVERIFY(frame.OpenDatabase(first));
    QAction* import = frame.Commands().action(20204);
    QVERIFY(import && import->isEnabled());
    const QString folder = home_.filePath(QStringLiteral("frame"));
    QVERIFY(QDir().mkpath(folder));
    on_next_modal<CImportDlg>([&](CImportDlg* dialog) {
      dialog->FileEdit()->setText(gedcom_);
      dialog->FolderEdit()->setText(folder);
      on_next_modal<CImportErrorListDlg>([](CImportErrorListDlg* list) { list->reject(); });
      dialog->OkButton()->click();
      QVERIFY(dialog->Finished());
      dialog->CancelButton()->click();  // Close
    });
    import->trigger();
    QVERIFY(testdb::app().is_open());
    QVERIFY(QFile::exists(first));
    QCOMPARE(qtext::qs(testdb::app().path), folder + QStringLiteral("/family.qvn"));
    frame.CloseDatabase(0);
  }

 private:
  QTemporaryDir home_;
  FrameParts parts_;
  QString gedcom_;
};

QTEST_MAIN(ImportDlgTest)
#include "import_dlg_test.moc"
