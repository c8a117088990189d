// Published sites in a real browser: the sites of a small family database
// and of a generated one of 300 persons, with the chart tiles of the full
// chart page, opened in headless Chromium. The index page and three person
// pages load without a script error or a missing file, the chart script
// fills the chart window with tiles and drags the chart, every link and
// picture names a file of the site, and tidy finds no errors in the pages.
// A browser takes seconds to start: each site needs two, one for the index
// page and one for the drag check with the person pages in frames.
// Skipped, with a message, where Chromium or tidy is not installed
// (scripts/setup installs both).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <memory>
#include <set>

#include "bench/synthetic_family.h"
#include "charts/ui/full_chart_dlg.h"
#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/family.h"
#include "publishing/ui/chart_tiles.h"
#include "shell/ui/qt_text.h"
#include "tests/exchange/export_fixture.h"
#include "tests/publishing/site_check.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"

namespace {

// Tiles of the size of a small screen: a few of them on either chart.
const chartui::ScreenInfo kScreen{640, 400};

// Appended to a copy of the index page: drags the chart in steps and checks
// after each that every tile sits where its chart position says, none is
// there twice, and every tile of the grid near the window is there; then
// tries to drag the chart far out of the window, which must not move it.
// The outcome is written into the page as "DRAG-OK <tiles>" or "DRAG-FAIL ...".
const char kDragCheck[] = R"js(<SCRIPT type="text/javascript">
SiteDom.ready(function () {
  var out = document.createElement('div');
  out.id = 'drag-result';
  document.body.appendChild(out);
  try {
    var win = document.getElementById('chart-window');
    var layer = document.getElementById('dragging-section');
    var lb = -Math.floor(nCol / 2) * imgWidth, tb = -Math.floor(nRow / 2) * imgHeight;
    function check(when) {
      var v = {l: -200, t: -200, r: win.clientWidth + 200, b: win.clientHeight + 200};
      var off = DragImage.offset(), seen = {};
      DragImage.tiles().forEach(function (img) {
        var t = img.tile, key = t.cx + ',' + t.cy;
        if (seen[key]) throw when + ': tile twice ' + key;
        seen[key] = true;
        if (t.x !== t.cx + off.x || t.y !== t.cy + off.y) throw when + ': tile off its place ' + key;
        if (img.style.left !== t.x + 'px' || img.style.top !== t.y + 'px') throw when + ': style ' + key;
        var name = '_img-' + ((t.cy - tb) / imgHeight + 1) + '-' + ((t.cx - lb) / imgWidth + 1) + '.jpg';
        if (img.src.slice(-name.length) !== name) throw when + ': picture ' + img.src;
        if (!(t.x < v.r && t.x + imgWidth > v.l && t.y < v.b && t.y + imgHeight > v.t)) throw when + ': far tile';
      });
      for (var r = 0; r < nRow; r++) for (var c = 0; c < nCol; c++) {
        var x = lb + c * imgWidth + off.x, y = tb + r * imgHeight + off.y;
        if (x < v.r && x + imgWidth > v.l && y < v.b && y + imgHeight > v.t && !seen[(x - off.x) + ',' + (y - off.y)])
          throw when + ': missing tile ' + r + ',' + c;
      }
    }
    function mouse(type, x, y) {
      layer.dispatchEvent(new MouseEvent(type, {clientX: x, clientY: y, button: 0, bubbles: true}));
    }
    check('start');
    var shown = DragImage.tiles().length;
    if (shown < 1) throw 'no tile shown';
    var x = 300, y = 300;
    mouse('mousedown', x, y);
    var steps = [[-37, -23], [41, 17], [-90, 0], [0, -75]];
    for (var i = 0; i < 48; i++) {
      var s = steps[i % steps.length];
      x += s[0] * (i < 24 ? 1 : -1);
      y += s[1] * (i < 24 ? 1 : -1);
      mouse('mousemove', x, y);
      check('move ' + i);
    }
    var before = DragImage.offset();
    mouse('mousemove', x + 100000, y);
    var after = DragImage.offset();
    if (before.x !== after.x || before.y !== after.y) throw 'dragged out of the window';
    mouse('mouseup', x, y);
    var moved = DragImage.offset();
    mouse('mousemove', x + 50, y);
    if (DragImage.offset().x !== moved.x) throw 'moved without a button';
    out.textContent = 'DRAG-OK ' + shown;
  } catch (e) {
    out.textContent = 'DRAG-FAIL ' + e;
  }
});
</SCRIPT>)js";

// Appended after the drag check: opens each person page (pages, a
// JavaScript array of their names) in a frame of the browser window's size
// and writes each frame's document, once loaded, into the page as the text
// of "<pre id="page-<n>">", or "FRAME-FAIL" when it cannot be read. The
// frames' script errors reach the browser's log as the page's own do.
const char kFrames[] = R"js(<SCRIPT type="text/javascript">
(function () {
  pages.forEach(function (name, i) {
    var frame = document.createElement('iframe');
    frame.style.width = '1000px';
    frame.style.height = '800px';
    frame.onload = function () {
      var out = document.createElement('pre');
      out.id = 'page-' + i;
      try {
        out.textContent = frame.contentDocument.documentElement.outerHTML;
      } catch (e) {
        out.textContent = 'FRAME-FAIL ' + e;
      }
      document.body.appendChild(out);
    };
    frame.src = name;
    document.body.appendChild(frame);
  });
})();
</SCRIPT>)js";

QString find_program(const QStringList& names) {
  for (const QString& n : names) {
    const QString path = QStandardPaths::findExecutable(n);
    if (!path.isEmpty()) return path;
  }
  return {};
}

struct BrowserRun {
  QString dom;
  QString log;  // the browser's own log with the pages' console messages
};

// A headless browser on the page: its document as the browser left it
// after the page's scripts ran, and a screenshot when asked.
std::unique_ptr<QProcess> start_browser(const QString& chromium, const QString& profile, const QString& page,
                                        const QString& screenshot = {}) {
  auto p = std::make_unique<QProcess>();
  QStringList args = {QStringLiteral("--headless"),
                      QStringLiteral("--no-sandbox"),
                      QStringLiteral("--disable-gpu"),
                      QStringLiteral("--no-first-run"),
                      QStringLiteral("--allow-file-access-from-files"),
                      QStringLiteral("--enable-logging=stderr"),
                      QStringLiteral("--v=0"),
                      QStringLiteral("--window-size=1000,800"),
                      QStringLiteral("--virtual-time-budget=5000"),
                      QStringLiteral("--user-data-dir=%1").arg(profile),
                      QStringLiteral("--dump-dom")};
  if (!screenshot.isEmpty()) args << QStringLiteral("--screenshot=%1").arg(screenshot);
  args << QUrl::fromLocalFile(page).toString();
  p->start(chromium, args);
  return p;
}

BrowserRun finish_browser(QProcess& p) {
  p.waitForFinished(60000);
  return {QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// The document of frame n that the frames script wrote into the dump.
QString frame_document(const QString& dom, int n) {
  const QString open = QStringLiteral("<pre id=\"page-%1\">").arg(n);
  const qsizetype from = dom.indexOf(open);
  if (from < 0) return {};
  const qsizetype begin = from + open.size();
  const qsizetype end = dom.indexOf(QStringLiteral("</pre>"), begin);
  if (end < 0) return {};
  return QString::fromStdString(sitecheck::unescape(dom.mid(begin, end - begin).toStdString()));
}

// The pages' console messages (script errors, files that did not load),
// from the browser's log; the browser's own messages are left alone.
QStringList page_errors(const QString& log) {
  QStringList errors;
  for (const QString& line : log.split('\n')) {
    if (line.contains(QStringLiteral("CONSOLE")) || line.contains(QStringLiteral("Uncaught"))) errors << line;
  }
  return errors;
}

class SiteInBrowser : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    uitest::use_private_home(home_.path());
    chartui::set_screen_info_for_tests(&kScreen);
    chromium_ = find_program({QStringLiteral("chromium"), QStringLiteral("chromium-browser")});
    tidy_ = find_program({QStringLiteral("tidy")});
  }
  void TearDown() override {
    chartui::set_screen_info_for_tests(nullptr);
    family::reset_state(testdb::app());
  }

  void finish_database(const char* name) {
    family::Database& db = testdb::app();
    ASSERT_EQ(person::recompute_all_accessories(db.doc), 0);
    ASSERT_EQ(event::compute_display_attributes(db.doc), 0);
    ASSERT_EQ(db.graph.build(db.doc), 0);
    db.path = qtext::us(home_.filePath(QString::fromUtf8(name)));
    db.mmfiles_dir = db.path + u"_mmfiles";
  }

  // Publishes the open database with the full chart's tiles; the person ids.
  QString publish(const QString& name) {
    CFullChartDlg page(testdb::app());
    page.resize(800, 600);
    page.RebuildChart();
    reportui::ChartTileSource tiles = reportui::ChartTileSource::of(page);
    html::PublishOptions options;
    options.index_path = qtext::us(home_.filePath(name + QStringLiteral("/index.html")));
    options.chart = &tiles;
    options.male_icon = {4, 4, std::vector<uint32_t>(16, 0xFF2040C0)};
    options.female_icon = {4, 4, std::vector<uint32_t>(16, 0xFFC02040)};
    html::PublishResult result;
    EXPECT_EQ(html::publish_site(testdb::app(), options, &result).code, 0) << qtext::qs(result.path).toStdString();
    return qtext::qs(options.index_path);
  }

  // The site's checks; ids: three persons whose pages are opened.
  void check_site(const QString& index, const std::vector<int>& ids, const QString& shot) {
    const QString files = index.left(index.size() - 5) + QStringLiteral("_files");
    const std::vector<std::string> broken = sitecheck::broken_links(index.toStdString(), files.toStdString());
    EXPECT_TRUE(broken.empty()) << broken.front();
    const std::string page = sitecheck::read(index.toStdString());
    ASSERT_NE(page.find("var nRow="), std::string::npos) << "the chart was drawn";
    int rows = 0, columns = 0;
    ASSERT_EQ(std::sscanf(page.c_str() + page.find("var nRow="), "var nRow=%d;var nCol=%d", &rows, &columns), 2);
    for (int r = 1; r <= rows; ++r) {
      for (int c = 1; c <= columns; ++c) {
        const QString tile = files + QStringLiteral("/_/_i/_im/_img-%1-%2.jpg").arg(r).arg(c);
        EXPECT_FALSE(QImage(tile).isNull()) << tile.toStdString();
      }
    }
    QStringList pages;
    for (int id : ids) pages << files + QStringLiteral("/I%1.html").arg(id);

    // The drag check and the person pages run on a copy of the index page
    // beside it.
    QString with_check = QString::fromStdString(page);
    QStringList names;
    for (int id : ids) names << QStringLiteral("'%1/I%2.html'").arg(files.section('/', -1)).arg(id);
    with_check.replace(
        QStringLiteral("</BODY>"),
        QString::fromUtf8(kDragCheck) +
            QStringLiteral("<SCRIPT type=\"text/javascript\">var pages = [%1];</SCRIPT>").arg(names.join(',')) +
            QString::fromUtf8(kFrames) + QStringLiteral("</BODY>"));
    const QString drag = index.left(index.lastIndexOf('/')) + QStringLiteral("/drag-check.html");
    QFile f(drag);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(with_check.toUtf8());
    f.close();

    // Both browsers start first; tidy checks the pages meanwhile.
    const QString work = home_.filePath(QStringLiteral("browser"));
    std::unique_ptr<QProcess> index_run, drag_run;
    if (!chromium_.isEmpty()) {
      index_run = start_browser(chromium_, work + QStringLiteral("/index"), index, shot);
      drag_run = start_browser(chromium_, work + QStringLiteral("/drag"), drag);
    }
    if (!tidy_.isEmpty()) {
      for (const QString& p : QStringList{index} + pages) {
        QProcess tidy;
        tidy.start(tidy_, {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-utf8"), p});
        ASSERT_TRUE(tidy.waitForFinished(30000));
        EXPECT_LT(tidy.exitCode(), 2) << p.toStdString() << "\n" << tidy.readAllStandardError().toStdString();
      }
    } else {
      std::printf("tidy is not installed (scripts/setup installs it): the pages are not checked by it\n");
    }
    if (chromium_.isEmpty()) GTEST_SKIP() << "chromium is not installed (scripts/setup installs it)";

    const BrowserRun shown = finish_browser(*index_run);
    const BrowserRun dragged = finish_browser(*drag_run);
    for (const BrowserRun* run : {&shown, &dragged}) {
      const QStringList errors = page_errors(run->log);
      EXPECT_TRUE(errors.isEmpty()) << (run == &shown ? "index: " : "drag check and person pages: ")
                                    << errors.join('\n').toStdString();
    }
    // The index page with its chart filled in by the script.
    EXPECT_TRUE(shown.dom.contains(QStringLiteral("class=\"imageBox\""))) << shown.dom.left(2000).toStdString();
    EXPECT_TRUE(shown.dom.contains(QStringLiteral("_img-")));
    EXPECT_TRUE(dragged.dom.contains(QStringLiteral("DRAG-OK"))) << dragged.dom.right(600).toStdString();
    for (int i = 0; i < static_cast<int>(ids.size()); ++i) {
      const QString person = frame_document(dragged.dom, i);
      EXPECT_TRUE(person.contains(QStringLiteral("<dl>")))
          << ids[static_cast<size_t>(i)] << ": " << person.left(600).toStdString();
    }
    // The screenshot shows the page's colour and the chart's.
    const QImage picture(shot);
    ASSERT_FALSE(picture.isNull()) << shot.toStdString();
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 7) {
      for (int x = 0; x < picture.width(); x += 7) colours.insert(picture.pixel(x, y) & 0xFFFFFF);
    }
    EXPECT_TRUE(colours.count(0xE4DFC8)) << "the page's background";
    EXPECT_GT(colours.size(), 8u) << "more than a blank page";
  }

  QTemporaryDir home_;
  QString chromium_;
  QString tidy_;
};

TEST_F(SiteInBrowser, SmallFamilyDatabase) {
  const exptest::Fixture x = exptest::build_fixture();
  finish_database("kovacs.qvn");
  QDir().mkpath(qtext::qs(testdb::app().mmfiles_dir) + QStringLiteral("/a"));
  QImage picture(30, 40, QImage::Format_RGB32);
  picture.fill(Qt::darkGreen);
  ASSERT_TRUE(picture.save(qtext::qs(testdb::app().mmfiles_dir) + QStringLiteral("/a/anna.jpg"), "JPEG"));
  const QString index = publish(QStringLiteral("small"));
  check_site(index, {x.anna, x.bela, x.cili}, home_.filePath(QStringLiteral("small.png")));
}

TEST_F(SiteInBrowser, GeneratedDatabaseOf300) {
  ASSERT_EQ(bench::build_synthetic_family(testdb::app().doc, {.persons = 300, .seed = 41}), 0);
  finish_database("generated.qvn");
  const QString index = publish(QStringLiteral("generated"));
  std::vector<int> ids;
  for (const std::string& f :
       sitecheck::inventory((index.left(index.size() - 5) + QStringLiteral("_files")).toStdString())) {
    if (f[0] == 'I' && ids.size() < 3) ids.push_back(std::atoi(f.c_str() + 1));
  }
  ASSERT_EQ(ids.size(), 3u);
  check_site(index, ids, home_.filePath(QStringLiteral("generated.png")));
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
