// The Export dialog offscreen: its rules, what it shows for the whole
// database and for the selected genera, the output name's extension, the
// omit boxes' flags, the questions before writing, the failures that leave
// every file as it was, and the main window's Export command.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>

#include "exchange/export_form.h"
#include "exchange/import_form.h"
#include "exchange/ui/export_command.h"
#include "exchange/ui/export_dlg.h"
#include "model/chart_graph.h"
#include "model/database.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "shell/new_database.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "tests/exchange/export_fixture.h"
#include "tests/exchange/ui/exchange_dlg_test_util.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/store/device_faults.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"

namespace {

using exchangetest::on_next_modal;
using exchangetest::read_file;
using exchangetest::select_genera;
using exchangetest::write_file;

// A message as the dialog shows it: its "%s" filled, without CR.
std::u16string told(int text_id, const QString& argument) {
  std::u16string text = uitext::format_text(text_id, qtext::us(argument).c_str(), nullptr);
  std::erase(text, u'\r');
  return text;
}

// An own-format export that writes a small file and records its calls.
struct OwnExport {
  std::vector<std::pair<QString, int>> calls;
  int fail = 0;
  CExportDlg::OwnFormatExport install() {
    return [this](family::Database&, const std::u16string& path, int flags, const std::function<void(int)>& progress,
                  const std::atomic<bool>*, dbexchange::OwnExportResult*) {
      calls.emplace_back(qtext::qs(path), flags);
      const std::u16string cannot = told(importform::kCannotCreateFile, qtext::qs(path));
      if (fail) return err::Result{fail, cannot};
      progress(100);
      return write_file(qtext::qs(path), "own").isEmpty() ? err::Result{err::write, cannot} : err::Result{};
    };
  }
};

int person_count(family::Database& db) {
  int persons = 0;
  return db.doc.count(0, "Family/persons/person", &persons) == 0 ? persons : -1;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden);
}

}  // namespace

class ExportDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterExportCommand(parts_);
  }

  void init() {
    exptest::build_fixture();
    database_ = write_file(home_.filePath(QStringLiteral("kovacs.family.qvn")), "<Family/>");
    QVERIFY(!database_.isEmpty());
    testdb::app().path = qtext::us(database_);
  }

  void cleanup() {
    CExportDlg::SetOwnFormatExport(nullptr);
    family::reset_state(testdb::app());
  }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
  }

  // The output name, OK and the flags, without the dialog.
  void formRules() {
    const struct {
      const char16_t *name, *extension, *expected;
    } names[] = {
        {u"family", u"qvn", u"family.qvn"},
        {u"family.old.ged", u"qvn", u"family.old.qvn"},
        {u".hidden", u"qvn", u"_hidden.qvn"},
        {u"family.", u"ged", u"family.ged"},
        {u"a.b", u"ged", u"a.ged"},
        {u"\u041a\u043d\u0438\u0433\u0430", u"ged", u"\u041a\u043d\u0438\u0433\u0430.ged"},
    };
    for (const auto& n : names)
      QCOMPARE(qtext::qs(exportform::with_extension(n.name, n.extension)), qtext::qs(n.expected));
    QCOMPARE(qtext::qs(exportform::whole_database_name(u"/home/anna/kovacs.family.qvn")),
             QStringLiteral("kovacs.family.ged"));
    QCOMPARE(qtext::qs(exportform::whole_database_name(u"")), QString());
    QCOMPARE(qtext::qs(exportform::join(u"/tmp/", u"a.ged")), QStringLiteral("/tmp/a.ged"));
    QCOMPARE(qtext::qs(exportform::join(u"/tmp", u"a.ged")), QStringLiteral("/tmp/a.ged"));
    QVERIFY(exportform::ok_enabled(u"/tmp", u"a"));
    QVERIFY(!exportform::ok_enabled(u"", u"a") && !exportform::ok_enabled(u"/tmp", u""));

    // Each ticked box clears the bit of its kind of data, in the order of
    // the boxes; the selected genera add bit 0.
    exportform::Omitted none{};
    QCOMPARE(exportform::flags(false, none), 0xFE);
    QCOMPARE(exportform::flags(true, none), 0xFF);
    exportform::Omitted all;
    all.fill(true);
    QCOMPARE(exportform::flags(false, all), 0);
    QCOMPARE(exportform::flags(true, all), 0x01);
    const int kinds[] = {dbexchange::kKeepLiving,     dbexchange::kKeepPhysical, dbexchange::kKeepIllnesses,
                         dbexchange::kKeepSources,    dbexchange::kKeepFiles,    dbexchange::kKeepPhoto,
                         dbexchange::kKeepSettlements};
    for (size_t i = 0; i < exportform::kOmitBoxes; ++i) {
      exportform::Omitted one{};
      one[i] = true;
      QCOMPARE(exportform::flags(false, one), 0xFE & ~kinds[i]);
    }
  }

  // The whole database: the open database's folder and name as GEDCOM,
  // the name fixed, GEDCOM only, every box unticked.
  void wholeDatabaseOpening() {
    OwnExport own;
    CExportDlg::SetOwnFormatExport(own.install());
    CExportDlg dialog(testdb::app(), nullptr, true);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Export Quorvane database"));
    QCOMPARE(dialog.FolderEdit()->text(), home_.path());
    QCOMPARE(dialog.FileEdit()->text(), QStringLiteral("kovacs.family.ged"));
    QVERIFY(!dialog.FileEdit()->isEnabled());
    QCOMPARE(dialog.FormatBox()->count(), 1);
    QCOMPARE(dialog.FormatBox()->currentText(), QStringLiteral("GEDCOM 5.5"));
    QCOMPARE(dialog.ModeLine()->text(), QStringLiteral("Processing each person in the database"));
    for (int i = 0; i < exportform::kOmitBoxes; ++i) QVERIFY(!dialog.OmitBox(i)->isChecked());
    QCOMPARE(dialog.OmitBox(0)->text(), QStringLiteral("Omit confidential data of living people"));
    QCOMPARE(dialog.Flags(), dbexchange::kKeepAll);
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.FolderEdit()->clear();
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.OmitBox(0)->setChecked(true);
    dialog.OmitBox(3)->setChecked(true);
    QCOMPARE(dialog.Flags(), dbexchange::kKeepAll & ~dbexchange::kKeepLiving & ~dbexchange::kKeepSources);
  }

  // The selected genera: an empty name, the own format first when it is
  // installed, and the chosen format's extension given to the name.
  void selectedGeneraNamesAndFormats() {
    family::reset_state(testdb::app());
    const exptest::Fixture f = exptest::build_fixture();
    testdb::app().path = qtext::us(database_);
    select_genera(testdb::app(), {f.anna});
    {
      CExportDlg dialog(testdb::app(), nullptr, false);
      QCOMPARE(dialog.FormatBox()->count(), 1);  // no own format installed
      QCOMPARE(dialog.FormatBox()->currentText(), QStringLiteral("GEDCOM 5.5"));
    }
    model::FakeHost host;
    OwnExport own;
    CExportDlg::SetOwnFormatExport(own.install());
    CExportDlg dialog(testdb::app(), nullptr, false);
    dialog.show();
    QCOMPARE(dialog.ModeLine()->text(), QStringLiteral("Processing only selected people"));
    QVERIFY(dialog.FileEdit()->text().isEmpty() && dialog.FileEdit()->isEnabled());
    QVERIFY(!dialog.OkButton()->isEnabled());
    QCOMPARE(dialog.FormatBox()->count(), 2);
    QCOMPARE(dialog.FormatBox()->itemText(0), QStringLiteral("Quorvane format"));
    QCOMPARE(dialog.FormatBox()->currentIndex(), 0);
    QCOMPARE(dialog.Flags(), dbexchange::kKeepAll | dbexchange::kOnlySelected);

    dialog.FileEdit()->setText(QStringLiteral(".genera"));
    dialog.OmitBox(6)->setChecked(true);
    dialog.OkButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(own.calls.size(), size_t{1});
    QCOMPARE(own.calls[0].first, home_.filePath(QStringLiteral("_genera.qvn")));
    QCOMPARE(own.calls[0].second, 0x7F);
    QCOMPARE(read_file(own.calls[0].first), QByteArray("own"));
    QVERIFY(host.messages.empty());

    // GEDCOM: its extension; Anna alone goes out.
    CExportDlg gedcom(testdb::app(), nullptr, false);
    gedcom.show();
    gedcom.FormatBox()->setCurrentIndex(1);
    gedcom.FileEdit()->setText(QStringLiteral("genera.qvn"));
    gedcom.OkButton()->click();
    QCOMPARE(gedcom.result(), int(QDialog::Accepted));
    QCOMPARE(gedcom.FileEdit()->text(), QStringLiteral("genera.ged"));
    const QByteArray text = read_file(home_.filePath(QStringLiteral("genera.ged")));
    QVERIFY(text.startsWith("0 HEAD\r\n"));
    QVERIFY(text.endsWith("0 TRLR\r\n"));
    QCOMPARE(text.count(" INDI\r\n"), 1);
    QCOMPARE(gedcom.Written(),
             qtext::qs(exportform::written_message(qtext::us(home_.filePath(QStringLiteral("genera.ged"))), 1)));
    QCOMPARE(own.calls.size(), size_t{1});

    // The open database's own name is refused before anything is asked.
    CExportDlg same(testdb::app(), nullptr, false);
    same.show();
    same.FileEdit()->setText(QStringLiteral("kovacs.family.x"));
    same.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QCOMPARE(host.messages[0], told(28767, database_));
    QVERIFY(host.messages[0].find(u"is the open database") != std::u16string::npos);
    QCOMPARE(read_file(database_), QByteArray("<Family/>"));
    QCOMPARE(own.calls.size(), size_t{1});
    QVERIFY(same.isVisible() && same.OkButton()->isEnabled());
  }

  // The selected genera with nobody selected: said, and nothing written,
  // in either format (not an empty database nor a GEDCOM file of no one).
  void nobodySelectedWritesNothing() {
    model::FakeHost host;
    InstallOwnFormatExport();
    select_genera(testdb::app(), {});
    const QString folder = home_.filePath(QStringLiteral("nobody"));
    QVERIFY(QDir().mkpath(folder));
    for (const int format : {0, 1}) {
      CExportDlg dialog(testdb::app(), nullptr, false);
      dialog.show();
      dialog.FolderEdit()->setText(folder);
      dialog.FormatBox()->setCurrentIndex(format);
      dialog.FileEdit()->setText(QStringLiteral("genera"));
      dialog.OkButton()->click();
      QCOMPARE(host.messages.size(), size_t(format + 1));
      QCOMPARE(host.messages.back(), told(txt::kExportNobodySelected, QString()));
      QCOMPARE(dialog.result(), int(QDialog::Rejected));
      QVERIFY(dialog.Written().isEmpty());
    }
    QCOMPARE(entries(folder), QStringList());
    QCOMPARE(read_file(database_), QByteArray("<Family/>"));
  }

  // The whole database exported: progress up to 100 while the bar shows,
  // an existing file asked about (No keeps it, Yes replaces it), a
  // missing folder made on Yes, a killed export's temporary file cleared.
  void overwriteQuestionAndProgress() {
    model::FakeHost host;
    const QString folder = home_.filePath(QStringLiteral("out/deeper"));
    const QString target = folder + QStringLiteral("/kovacs.family.ged");
    CExportDlg dialog(testdb::app(), nullptr, true);
    dialog.show();
    dialog.FolderEdit()->setText(folder);
    dialog.OkButton()->click();  // the folder question: the headless No
    QCOMPARE(host.messages.size(), size_t{1});
    QVERIFY(host.messages[0].find(u"doesn't exist") != std::u16string::npos);
    QVERIFY(!QFileInfo::exists(folder));

    QVERIFY(QDir().mkpath(folder));
    write_file(target, "the old export");
    host.answers.push_back(core::Answer::No);
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{2});
    QVERIFY(host.messages[1].find(u"already exist") != std::u16string::npos);
    QVERIFY(host.messages[1].find(qtext::us(target)) != std::u16string::npos);
    QCOMPARE(read_file(target), QByteArray("the old export"));
    QVERIFY(dialog.isVisible() && dialog.OkButton()->isEnabled());

    std::vector<int> progress;
    bool shown = true;
    connect(dialog.Progress(), &QProgressBar::valueChanged, [&](int v) {
      progress.push_back(v);
      shown = shown && dialog.Progress()->isVisible() && !dialog.OkButton()->isEnabled();
    });
    // What an export killed while it wrote left goes with the next one.
    const QString dead = QString::number(ended_process_id());
    write_file(folder + QStringLiteral("/.kovacs.family.ged.") + dead + QStringLiteral("_3.~~~"), "0 HEAD");
    host.answers.push_back(core::Answer::Yes);
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{3});
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(read_file(target).startsWith("0 HEAD\r\n1 SOUR QVN\r\n"));
    QVERIFY(
        read_file(target).contains("1 NAME Anna /Kov\xC3\xA1"
                                   "cs/\r\n"));
    QVERIFY(shown);
    QVERIFY(!progress.empty() && std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.back(), 100);
    QCOMPARE(entries(folder), QStringList{QStringLiteral("kovacs.family.ged")});
    QVERIFY(person_count(testdb::app()) > 1);
    QCOMPARE(dialog.Written(), qtext::qs(exportform::written_message(qtext::us(target), person_count(testdb::app()))));

    // A folder below a file cannot be made: said, nothing written.
    CExportDlg below(testdb::app(), nullptr, true);
    below.show();
    below.FolderEdit()->setText(target + QStringLiteral("/sub"));
    host.answers.push_back(core::Answer::Yes);
    below.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{5});
    QCOMPARE(host.messages[4], told(10508, target + QStringLiteral("/sub")));
    QVERIFY(below.isVisible());
  }

  // A failed export says 10507 with the path, leaves an existing file as it
  // was and no partial file, and the dialog open for another try; the
  // database is not touched.
  void failureMessageLeavesEverything() {
    model::FakeHost host;
    const QString folder = home_.filePath(QStringLiteral("failing"));
    QVERIFY(QDir().mkpath(folder));
    const QString target = write_file(folder + QStringLiteral("/kovacs.family.ged"), "the old export");
    const std::string before = exptest::export_text(testdb::app());
    CExportDlg dialog(testdb::app(), nullptr, true);
    dialog.show();
    dialog.FolderEdit()->setText(folder);
    {
      DeviceFaults faults;
      faults.fail_from(DeviceFaults::Call::write, 1, ENOSPC);
      host.answers.push_back(core::Answer::Yes);  // overwrite
      dialog.OkButton()->click();
    }
    QCOMPARE(host.messages.size(), size_t{2});
    QCOMPARE(host.messages[1], told(10507, target));
    QCOMPARE(read_file(target), QByteArray("the old export"));
    QCOMPARE(entries(folder), QStringList{QStringLiteral("kovacs.family.ged")});
    QVERIFY(dialog.isVisible() && dialog.OkButton()->isEnabled() && dialog.FolderEdit()->isEnabled());
    QVERIFY(!dialog.Progress()->isVisible());
    QCOMPARE(exptest::export_text(testdb::app()), before);
    QCOMPARE(read_file(database_), QByteArray("<Family/>"));

    // The own format's failure says the same.
    family::reset_state(testdb::app());
    const exptest::Fixture f = exptest::build_fixture();
    testdb::app().path = qtext::us(database_);
    select_genera(testdb::app(), {f.bela});
    OwnExport own;
    own.fail = 10507;
    CExportDlg::SetOwnFormatExport(own.install());
    CExportDlg genera(testdb::app(), nullptr, false);
    genera.show();
    genera.FolderEdit()->setText(folder);
    genera.FileEdit()->setText(QStringLiteral("genera"));
    genera.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{3});
    QCOMPARE(host.messages[2], told(10507, folder + QStringLiteral("/genera.qvn")));
    QVERIFY(genera.isVisible());

    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  // The selected genera in the own format through the real export: a
  // database of their own that opens, with the files they refer to in its
  // store folder and nobody else's.
  void selectedGeneraWithTheirStore() {
    model::FakeHost host;
    family::reset_state(testdb::app());
    const exptest::Fixture f = exptest::build_fixture();
    family::Database& db = testdb::app();
    db.path = qtext::us(database_);
    db.mmfiles_dir = db.path + u"_mmfiles";
    QVERIFY(QDir().mkpath(qtext::qs(db.mmfiles_dir)));
    const QString picture = write_file(home_.filePath(QStringLiteral("bela.jpg")), "picture of Bela");
    QVERIFY(!picture.isEmpty());
    char16_t rname[mmfiles::kNameBuffer];
    QCOMPARE(mmfiles::import_file(db, qtext::us(picture).c_str(), rname, mmfiles::kNameBuffer), 0);
    const std::string files = xml::format_path("Family/persons/person[id=%d]/files/file", f.bela);
    QCOMPARE(db.doc.append(0, files.c_str()), 0);
    QCOMPARE(db.doc.set_text_w(0, (files + "/rname").c_str(), rname), 0);
    QCOMPARE(db.graph.build(db.doc), 0);
    for (const int id : {f.anna, f.bela}) {
      const int row = db.graph.id_map.find(id);
      QVERIFY(row >= 0);
      db.graph.nodes[static_cast<size_t>(row)].flags |= ChartNode::kSelectedGenera;
    }

    InstallOwnFormatExport();
    CExportDlg dialog(testdb::app(), nullptr, false);
    dialog.show();
    QCOMPARE(dialog.FormatBox()->currentText(), QStringLiteral("Quorvane format"));
    dialog.FileEdit()->setText(QStringLiteral("genera"));
    // Anna's picture has a record but no file: the rest is exported and the
    // missing file named.
    const QString store = qtext::qs(db.mmfiles_dir);
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QCOMPARE(host.messages[0], told(txt::kFilesLeftOutOfStore, store + QStringLiteral("/a/anna.jpg")));
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    const QString out = home_.filePath(QStringLiteral("genera.qvn"));
    QVERIFY(!QFileInfo::exists(out + QStringLiteral("_mmfiles/a/anna.jpg")));

    // With the picture back in the store, a second export takes it.
    QVERIFY(QDir().mkpath(store + QStringLiteral("/a")));
    QVERIFY(!write_file(store + QStringLiteral("/a/anna.jpg"), "picture of Anna").isEmpty());
    CExportDlg again(testdb::app(), nullptr, false);
    again.show();
    again.FileEdit()->setText(QStringLiteral("genera"));
    host.answers.push_back(core::Answer::Yes);  // overwrite
    again.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{2});
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QCOMPARE(read_file(out + QStringLiteral("_mmfiles/a/anna.jpg")), QByteArray("picture of Anna"));
    // Stored names use backslashes between folders.
    const QString bela = qtext::qs(rname).replace(QLatin1Char('\\'), QLatin1Char('/'));
    QCOMPARE(read_file(out + QStringLiteral("_mmfiles/") + bela), QByteArray("picture of Bela"));
    family::Database opened;
    QCOMPARE(family::open_database(opened, qtext::us(out).c_str()).code, 0);
    int persons = 0;
    QCOMPARE(opened.doc.count(0, "Family/persons/person", &persons), 0);
    QCOMPARE(persons, 2);
    QVERIFY(opened.doc.exists(0, files.c_str()));
    family::reset_state(opened);

    // Stopped by Cancel (the stop given at once): the export ends on its
    // worker with nothing written and nothing to tell.
    CExportDlg::SetOwnFormatExport([](family::Database& exported, const std::u16string& path, int flags,
                                      const std::function<void(int)>&, const std::atomic<bool>*,
                                      dbexchange::OwnExportResult* result) {
      static const std::atomic<bool> stopped{true};
      dbexchange::OwnExportOptions options;
      options.path = path;
      options.flags = flags;
      options.stop = &stopped;
      return dbexchange::export_database(exported, options, result);
    });
    CExportDlg stopped(db, nullptr, false);
    stopped.show();
    stopped.FileEdit()->setText(QStringLiteral("stopped"));
    const size_t told_before = host.messages.size();
    stopped.OkButton()->click();
    QCOMPARE(host.messages.size(), told_before);
    QVERIFY(stopped.isVisible() && stopped.OkButton()->isEnabled());
    QVERIFY(!QFileInfo::exists(home_.filePath(QStringLiteral("stopped.qvn"))));
  }

  // The main window's Export opens the dialog for the whole database on
  // the persons list.
  void frameExportOpensTheDialog() {
    model::FakeHost host;
    family::reset_state(testdb::app());
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    const QString db = home_.filePath(QStringLiteral("frame.qvn"));
    QCOMPARE(newdb::create_database(qtext::us(db)).code, 0);
    QVERIFY(frame.OpenDatabase(db));
    QAction* action = frame.Commands().action(20226);
    QVERIFY(action && action->isEnabled());
    bool whole = false;
    on_next_modal<CExportDlg>([&](CExportDlg* dialog) {
      whole = !dialog->FileEdit()->isEnabled() && dialog->FileEdit()->text() == QStringLiteral("frame.ged");
      dialog->OkButton()->click();
    });
    action->trigger();
    QVERIFY(whole);
    QVERIFY(read_file(home_.filePath(QStringLiteral("frame.ged"))).endsWith("0 TRLR\r\n"));
    // The status bar says what was written.
    QCOMPARE(frame.statusBar()->currentMessage(),
             qtext::qs(exportform::written_message(qtext::us(home_.filePath(QStringLiteral("frame.ged"))), 0)));
    QVERIFY(frame.statusBar()->currentMessage().contains(QStringLiteral("frame.ged")));
    frame.CloseDatabase(0);
  }

 private:
  QTemporaryDir home_;
  FrameParts parts_;
  QString database_;
};

QTEST_MAIN(ExportDlgTest)
#include "export_dlg_test.moc"
