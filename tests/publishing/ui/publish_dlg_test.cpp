// The publishing dialog offscreen: what it shows for the whole database,
// the selected genera and the chart alone, the flags of its boxes, the
// questions before writing, a site written with its progress, failures
// said with the path and the previous site kept, and the main window's
// commands.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <set>

#include "charts/ui/chart_commands.h"
#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/person_tree_dlg.h"
#include "charts/ui/sel_chart_dlg.h"
#include "model/family.h"
#include "publishing/ui/chart_tiles.h"
#include "publishing/ui/publish_dlg.h"
#include "shell/command_enabling.h"
#include "shell/new_database.h"
#include "shell/ui/child_view.h"
#include "shell/ui/main_frame.h"
#include "shell/ui/qt_text.h"
#include "store/last_error.h"
#include "tests/editing/ui/frame_family.h"
#include "tests/exchange/export_fixture.h"
#include "tests/exchange/ui/exchange_dlg_test_util.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/store/device_faults.h"
#include "tests/support/app_database.h"
#include "tests/support/fake_host.h"
#include "texts/command_ids.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

using exchangetest::on_next_modal;
using exchangetest::read_file;
using exchangetest::select_genera;
using exchangetest::write_file;

// A chart of two tiles.
class TwoTiles : public html::TileProvider {
 public:
  bool save_tiles(const std::u16string& folder, html::ChartTiles* grid) override {
    *grid = {100, 80, 1, 2};
    const QString tiles = qtext::qs(folder) + QStringLiteral("/_/_i/_im");
    if (!QDir().mkpath(tiles)) return false;
    return !write_file(tiles + "/_img-1-1.jpg", "tile").isEmpty() &&
           !write_file(tiles + "/_img-1-2.jpg", "tile").isEmpty();
  }
};

std::u16string told(int text_id, const QString& argument) {
  std::u16string text = uitext::format_text(text_id, qtext::us(argument).c_str(), nullptr);
  std::erase(text, u'\r');
  return text;
}

QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden, QDir::Name);
}

}  // namespace

class PublishDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(home_.isValid());
    uitest::use_private_home(home_.path());
    RegisterPublishCommands(parts_);
    CFullChartDlg::Register(parts_);
    RegisterChartWindows(parts_);
  }

  void init() {
    fixture_ = exptest::build_fixture();
    database_ = write_file(home_.filePath(QStringLiteral("kovacs.family.qvn")), "<Family/>");
    QVERIFY(!database_.isEmpty());
    testdb::app().path = qtext::us(database_);
    testdb::app().mmfiles_dir = qtext::us(database_ + QStringLiteral("_mmfiles"));
  }

  void cleanup() { family::reset_state(testdb::app()); }

  void cleanupTestCase() {
    if (testdb::app().is_open()) family::close_database(testdb::app());
    family::wait_for_save();
  }

  // The three modes as they open: caption, names, boxes and flags.
  void openingModes() {
    struct Mode {
      bool whole, chart_only;
      const char *title, *mode_line, *file;
      int flags;
      bool ticked[7];
    } modes[] = {
        {true,
         false,
         "Generate HTML pages",
         "Processing each person in the database",
         "kovacs.family.html",
         0x7E,
         {false, false, false, false, false, false, true}},
        {false,
         false,
         "Generate HTML pages",
         "Processing only selected people",
         "",
         0x7F,
         {false, false, false, false, false, false, true}},
        {true,
         true,
         "Save chart to file (html)",
         "Processing each person in the database",
         "kovacs.family.html",
         0x102,
         {false, true, true, true, true, true, true}},
    };
    for (const Mode& m : modes) {
      CPublishDlg dialog(testdb::app(), nullptr, nullptr, m.whole, m.chart_only);
      QCOMPARE(dialog.windowTitle(), QString::fromUtf8(m.title));
      QCOMPARE(dialog.ModeLine()->text(), QString::fromUtf8(m.mode_line));
      QCOMPARE(dialog.FolderEdit()->text(), home_.path());
      QCOMPARE(dialog.FileEdit()->text(), QString::fromUtf8(m.file));
      QCOMPARE(dialog.FileEdit()->isEnabled(), !m.whole);
      QCOMPARE(dialog.OkButton()->isEnabled(), m.whole);
      QCOMPARE(dialog.Progress()->value(), 0);
      for (int i = 0; i < exportform::kOmitBoxes; ++i) {
        QCOMPARE(dialog.OmitBox(i)->isChecked(), m.ticked[i]);
        QCOMPARE(dialog.OmitBox(i)->isEnabled(), !m.chart_only && i != 6);
      }
      QCOMPARE(dialog.Flags(), m.flags);
    }
    CPublishDlg dialog(testdb::app(), nullptr, nullptr, false, false);
    dialog.FileEdit()->setText(QStringLiteral("x"));
    QVERIFY(dialog.OkButton()->isEnabled());
    dialog.FolderEdit()->clear();
    QVERIFY(!dialog.OkButton()->isEnabled());
    dialog.OmitBox(0)->setChecked(true);
    dialog.OmitBox(4)->setChecked(true);
    QCOMPARE(dialog.Flags(), 0x7F & ~dbexchange::kKeepLiving & ~dbexchange::kKeepFiles);
  }

  // The whole database published: the name with ".html", the folder made
  // on Yes, an existing index asked about, the progress up to 100.
  void publishesTheSite() {
    model::FakeHost host;
    select_genera(testdb::app(), {fixture_.anna, fixture_.cili});
    TwoTiles tiles;
    const QString folder = home_.filePath(QStringLiteral("web/site"));
    CPublishDlg dialog(testdb::app(), nullptr, &tiles, false, false);
    dialog.show();
    dialog.FolderEdit()->setText(folder);
    dialog.FileEdit()->setText(QStringLiteral(".family"));
    host.answers.push_back(core::Answer::Yes);  // make the folder
    std::vector<int> progress;
    connect(dialog.Progress(), &QProgressBar::valueChanged, [&](int v) { progress.push_back(v); });
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QVERIFY(host.messages[0].find(u"doesn't exist") != std::u16string::npos);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.FileEdit()->text(), QStringLiteral("_family.html"));
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("_family.html"), QStringLiteral("_family_files")}));
    const QByteArray index = read_file(folder + QStringLiteral("/_family.html"));
    QVERIFY(index.contains("var nRow=1;var nCol=2;var dirFiles=\"_family_files\";"));
    QVERIFY(index.contains("<FONT size=3><B>"));  // the selected people's heading
    QVERIFY(!progress.empty() && std::is_sorted(progress.begin(), progress.end()));
    QCOMPARE(progress.back(), 100);
    QCOMPARE(dialog.Flags() & 0xFF, 0x7F);
    // The status bar's line: the folder and the two selected persons.
    QCOMPARE(dialog.LastResult().persons, 2);
    QCOMPARE(dialog.Written(), qtext::qs(exportform::written_message(qtext::us(folder), 2, txt::kSiteWritten)));

    // Again: the existing index is asked about; No keeps it, Yes replaces it.
    CPublishDlg again(testdb::app(), nullptr, &tiles, false, false);
    again.show();
    again.FolderEdit()->setText(folder);
    again.FileEdit()->setText(QStringLiteral("_family"));
    host.answers.push_back(core::Answer::No);
    again.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{2});
    QVERIFY(host.messages[1].find(u"already exist") != std::u16string::npos);
    QVERIFY(again.isVisible());
    QCOMPARE(read_file(folder + QStringLiteral("/_family.html")), index);
    write_file(folder + QStringLiteral("/_family_files/mine.txt"), "user's");
    host.answers.push_back(core::Answer::Yes);
    again.OkButton()->click();
    QCOMPARE(again.result(), int(QDialog::Accepted));
    QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/_family_files/mine.txt")));
  }

  // The selected genera with nobody selected: said, nothing written, and
  // the dialog closes. The chart alone (a person tree window's) is written
  // whoever is selected, and named in the status line.
  void nobodySelectedWritesNothing() {
    model::FakeHost host;
    TwoTiles tiles;
    select_genera(testdb::app(), {});
    const QString folder = home_.filePath(QStringLiteral("nobody"));
    QVERIFY(QDir().mkpath(folder));
    CPublishDlg dialog(testdb::app(), nullptr, &tiles, false, false);
    dialog.show();
    dialog.FolderEdit()->setText(folder);
    dialog.FileEdit()->setText(QStringLiteral("genera"));
    dialog.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QCOMPARE(host.messages[0], told(txt::kSiteNobodySelected, QString()));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(dialog.Written().isEmpty());
    QCOMPARE(entries(folder), QStringList());

    CPublishDlg chart(testdb::app(), nullptr, &tiles, false, true);
    chart.show();
    chart.FolderEdit()->setText(folder);
    chart.FileEdit()->setText(QStringLiteral("tree"));
    chart.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{1});
    QCOMPARE(chart.result(), int(QDialog::Accepted));
    QCOMPARE(entries(folder), (QStringList{QStringLiteral("tree.html"), QStringLiteral("tree_files")}));
    QCOMPARE(chart.Written(), qtext::qs(told(txt::kChartPageWritten, folder + QStringLiteral("/tree.html"))));
  }

  // Failures are said with 10507 and the path; the previous site stays and
  // the dialog stays open for another try.
  void failuresAreSaid() {
    model::FakeHost host;
    TwoTiles tiles;
    const QString folder = home_.filePath(QStringLiteral("failing"));
    QVERIFY(QDir().mkpath(folder));
    {
      CPublishDlg first(testdb::app(), nullptr, &tiles, true, false);
      first.show();
      first.FolderEdit()->setText(folder);
      first.OkButton()->click();
      QCOMPARE(first.result(), int(QDialog::Accepted));
    }
    const QString index = folder + QStringLiteral("/kovacs.family.html");
    const QByteArray before = read_file(index);
    const QStringList site = entries(folder + QStringLiteral("/kovacs.family_files"));
    QVERIFY(!before.isEmpty());

    CPublishDlg dialog(testdb::app(), nullptr, &tiles, true, false);
    dialog.show();
    dialog.FolderEdit()->setText(folder);
    {
      DeviceFaults faults;
      faults.fail_from(DeviceFaults::Call::write, 4, ENOSPC);
      host.answers.push_back(core::Answer::Yes);  // overwrite
      dialog.OkButton()->click();
    }
    QCOMPARE(host.messages.size(), size_t{2});
    QVERIFY(host.messages[1].find(u"Can't create file") != std::u16string::npos);
    QVERIFY(dialog.isVisible() && dialog.OkButton()->isEnabled() && dialog.FolderEdit()->isEnabled());
    QCOMPARE(dialog.Progress()->value(), 0);
    QCOMPARE(read_file(index), before);
    QCOMPARE(entries(folder + QStringLiteral("/kovacs.family_files")), site);
    QCOMPARE(entries(folder).size(), 2);

    // A files folder that no publication made is named and left alone.
    const QString other = home_.filePath(QStringLiteral("other"));
    QVERIFY(QDir().mkpath(other + QStringLiteral("/kovacs.family_files")));
    write_file(other + QStringLiteral("/kovacs.family_files/photo.jpg"), "mine");
    CPublishDlg foreign(testdb::app(), nullptr, &tiles, true, false);
    foreign.show();
    foreign.FolderEdit()->setText(other);
    foreign.OkButton()->click();
    QCOMPARE(host.messages.size(), size_t{3});
    QCOMPARE(host.messages[2], told(txt::kSiteFolderNotOurs, other + QStringLiteral("/kovacs.family_files")));
    QCOMPARE(read_file(other + QStringLiteral("/kovacs.family_files/photo.jpg")), QByteArray("mine"));
    QVERIFY(!QFileInfo::exists(other + QStringLiteral("/kovacs.family.html")));

    dialog.CancelButton()->click();
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
  }

  // The main window's command opens the dialog for the whole database on
  // the persons list.
  void frameCommandsOpenTheDialog() {
    model::FakeHost host;
    family::reset_state(testdb::app());
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    const QString db = home_.filePath(QStringLiteral("frame.qvn"));
    QCOMPARE(newdb::create_database(qtext::us(db)).code, 0);
    QVERIFY(frame.OpenDatabase(db));
    // "Save chart to file (html)" has no menu item of its own yet: its
    // handler is the same with the chart alone.
    for (const int command : {20247}) {
      QAction* action = frame.Commands().action(command);
      QVERIFY2(action && action->isEnabled(), qPrintable(QString::number(command)));
      QString title;
      bool whole = false;
      on_next_modal<CPublishDlg>([&](CPublishDlg* dialog) {
        title = dialog->windowTitle();
        whole = !dialog->FileEdit()->isEnabled();
        dialog->reject();
      });
      action->trigger();
      QCOMPARE(title,
               command == 20247 ? QStringLiteral("Generate HTML pages") : QStringLiteral("Save chart to file (html)"));
      QVERIFY(whole);
    }
    frame.CloseDatabase();
  }

  // Each chart is published from its own window: the genera page's site and
  // its "Save chart to file" show the genera chart, a person tree window's
  // its own chart, the full chart page the full chart; the tiles are the
  // window's own, drawn anew for comparison.
  void eachWindowPublishesItsOwnChart() {
    model::FakeHost host;
    family::reset_state(testdb::app());
    CMainFrame frame(testdb::app(), parts_);
    frame.OnCreate();
    QVERIFY(frametest::open_family(frame, home_.filePath(QStringLiteral("charts.qvn"))));
    frame.resize(900, 700);
    frame.show();
    const int person = frametest::persons().front();
    const auto full = qobject_cast<CFullChartDlg*>(frame.ChildView()->widget(CFullChartDlg::kPageIndex));
    const auto genera = qobject_cast<CSelChartDlg*>(frame.ChildView()->widget(CSelChartDlg::kPageIndex));
    QVERIFY(full && genera);
    frame.ChildView()->setCurrentWidget(full);
    const Tiles full_tiles = own_tiles(full->SheetSource(), QStringLiteral("expected-full"));
    QVERIFY(!full_tiles.files.isEmpty());

    // The genera page: a site of the selected people with the genera's chart.
    chartcmd::ShowGenera(frame, person, cmd::kGenus);
    QCOMPARE(frame.CommandState().page, commands::kGeneraPage);
    QTRY_VERIFY(genera->SheetSource().draw != nullptr);
    const Tiles genera_tiles = own_tiles(genera->SheetSource(), QStringLiteral("expected-genera"));
    QVERIFY(!genera_tiles.files.isEmpty());
    QVERIFY(genera_tiles.files != full_tiles.files);
    QCOMPARE(published(frame, cmd::kGenerateHtml, QStringLiteral("genera")), genera_tiles);
    // The status bar names the folder and the persons of the genera.
    std::set<int> selected;  // a person on the chart twice is one person
    const ChartGraph& graph = frame.Db().graph;
    for (int row = 0; row < graph.node_count(); ++row) {
      if (dbexchange::is_person_selected(graph, row)) selected.insert(graph.nodes[static_cast<size_t>(row)].person_id);
    }
    QVERIFY(!selected.empty());
    QCOMPARE(frame.statusBar()->currentMessage(),
             qtext::qs(exportform::written_message(qtext::us(home_.path()), static_cast<int>(selected.size()),
                                                   txt::kSiteWritten)));
    QCOMPARE(published(frame, cmd::kSaveChartAsHtml, QStringLiteral("genera-chart")), genera_tiles);
    QCOMPARE(frame.statusBar()->currentMessage(),
             qtext::qs(told(txt::kChartPageWritten, home_.filePath(QStringLiteral("genera-chart.html")))));

    // A person tree window open over the page: its own chart.
    Tiles tree_tiles, tree_published;
    on_next_modal<CChartPersonTreeDlg>([&](CChartPersonTreeDlg* tree) {
      tree_tiles = own_tiles(tree->View()->SheetSource(), QStringLiteral("expected-tree"));
      tree_published = published(frame, cmd::kSaveChartAsHtml, QStringLiteral("tree-chart"));
      tree->reject();
    });
    CChartPersonTreeDlg::Run(frame.Db(), &frame, &frame, cmd::kAncestors, person);
    QVERIFY(!tree_tiles.files.isEmpty());
    QVERIFY(tree_tiles.files != full_tiles.files);
    QCOMPARE(tree_published, tree_tiles);

    // The full chart page: the whole database with the full chart.
    frame.ChildView()->setCurrentWidget(full);
    QCOMPARE(published(frame, cmd::kSaveChartAsHtml, QString()), full_tiles);
    frame.CloseDatabase();
  }

 private:
  // The tiles of a chart: the grid's numbers and every tile file's bytes.
  struct Tiles {
    html::ChartTiles grid;
    QMap<QString, QByteArray> files;
    bool operator==(const Tiles& o) const {
      return grid.tile_width == o.grid.tile_width && grid.tile_height == o.grid.tile_height &&
             grid.rows == o.grid.rows && grid.columns == o.grid.columns && files == o.files;
    }
  };
  static QMap<QString, QByteArray> tile_files(const QString& folder) {
    QMap<QString, QByteArray> files;
    const QString tiles = folder + QStringLiteral("/_/_i/_im");
    for (const QString& name : QDir(tiles).entryList(QDir::Files)) files[name] = read_file(tiles + '/' + name);
    return files;
  }
  Tiles own_tiles(const chartui::ChartSheetSource& source, const QString& name) {
    Tiles t;
    const QString folder = home_.filePath(name);
    reportui::ChartTileSource tiles = reportui::ChartTileSource::of(source);
    if (!tiles.save_tiles(qtext::us(folder), &t.grid)) return {};
    t.files = tile_files(folder);
    return t;
  }
  // Runs the command, answers its dialog with the file name (kept as it is
  // when empty: the whole database's) and reads the tiles of the site.
  Tiles published(CMainFrame& frame, int command, const QString& file) {
    QString index;
    on_next_modal<CPublishDlg>([&](CPublishDlg* dialog) {
      dialog->FolderEdit()->setText(home_.path());
      if (!file.isEmpty()) dialog->FileEdit()->setText(file);
      dialog->OkButton()->click();
      index = qtext::qs(dialog->Target());
      if (dialog->isVisible()) dialog->reject();
    });
    frame.OnCommand(command);
    Tiles t;
    const QByteArray page = read_file(index);
    const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("var imgWidth=(\\d+);var imgHeight=(\\d+);"
                                                                        "var nRow=(\\d+);var nCol=(\\d+);"))
                                          .match(QString::fromUtf8(page));
    if (!m.hasMatch()) return t;
    t.grid = {m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(), m.captured(4).toInt()};
    t.files = tile_files(index.left(index.lastIndexOf('.')) + QStringLiteral("_files"));
    return t;
  }

  QTemporaryDir home_;
  FrameParts parts_;
  QString database_;
  exptest::Fixture fixture_;
};

QTEST_MAIN(PublishDlgTest)
#include "publish_dlg_test.moc"
