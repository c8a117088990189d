// The charts on Qt, offscreen: the full chart page drawn into a picture and
// sampled, selection and the jump between a person's boxes, printing to PDF
// (pages and header read back with pdfinfo and pdftotext), picture tiles
// written and refused, photos decoded by content, and the roots window.
#include <gtest/gtest.h>
#include <openjpeg.h>

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QMouseEvent>
#include <QPrinter>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>

#include "charts/chart_pages.h"
#include "charts/full_chart_drawing.h"
#include "charts/person_box.h"
#include "charts/ui/chart_picture_loader.h"
#include "charts/ui/full_chart_dlg.h"
#include "charts/ui/gen_roots_dlg.h"
#include "charts/ui/qt_chart_canvas.h"
#include "model/accessories.h"
#include "model/family.h"
#include "model/options.h"
#include "tests/charts/ui/scroll_check.h"
#include "tests/model/family_builder.h"
#include "tests/shell/ui/ui_test_env.h"
#include "tests/support/app_database.h"

namespace {

const chartui::ScreenInfo kScreen{1200, 700};

chart::Rgb pixel(const QImage& image, int x, int y) {
  const QRgb p = image.pixel(x, y);
  return {static_cast<uint8_t>(qRed(p)), static_cast<uint8_t>(qGreen(p)), static_cast<uint8_t>(qBlue(p))};
}

void set_box_size(uint32_t size) {
  g_chart_options.set(size, ChartOptions::kBoxSizeMask);
  g_chart_options.set(ChartOptions::kLight, ChartOptions::kBrightnessMask);
  g_chart_options.set(ChartOptions::kFastLines, ChartOptions::kLinesMask);
}

// A tile drawn on its own into a new picture, and what Qt's JPEG writer
// makes of it at quality 75: what its file must hold.
struct TileAlone {
  chart::RasterImage pixels;
  QByteArray jpeg;
};
TileAlone tile_alone(const chartui::ChartSheetSource& source, const chart::TileGrid& grid, int row, int column) {
  const chart::ChartSheet sheet = chart::chart_sheet(source.view, source.metrics);
  const chart::ClientRect client{0, 0, grid.tile_width, grid.tile_height};
  TileAlone tile{chart::RasterImage(grid.tile_width, grid.tile_height), {}};
  {
    chartui::ScreenCanvas canvas(tile.pixels, false);
    canvas.set_clip(chart::tile_chart_part(grid, sheet, row, column));
    source.draw(canvas.canvas(), client,
                chart::sheet_scroll(source.view, source.metrics, client, int64_t{column - 1} * grid.tile_width,
                                    int64_t{row - 1} * grid.tile_height),
                {0, 0, grid.tile_width - 1, grid.tile_height - 1}, source.options & ~ChartOptions::kAntiAliased);
    canvas.finish();
  }
  for (uint32_t& px : tile.pixels.pixels) px |= 0xFF000000u;
  const QImage picture(reinterpret_cast<const uchar*>(tile.pixels.pixels.data()), grid.tile_width, grid.tile_height,
                       grid.tile_width * 4, QImage::Format_RGB32);
  QBuffer buffer(&tile.jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(75);
  if (!writer.write(picture)) tile.jpeg.clear();
  return tile;
}

QByteArray tile_file_bytes(const QString& folder, int row, int column) {
  QFile file(QString::fromStdString(chart::tile_file(folder.toStdString(), row, column)));
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A woman with two husbands and a child of each marriage: a repeated box.
// Plus unrelated families, so that the chart has several genera.
struct ChartFixture : testing::Test {
  QTemporaryDir home;
  std::unique_ptr<FamilyBuilder> b;
  int wife = 0, first = 0, second = 0, kid1 = 0, kid2 = 0;
  std::vector<int> others;

  void SetUp() override {
    uitest::use_private_home(home.path());
    chartui::set_screen_info_for_tests(&kScreen);
    set_box_size(ChartOptions::kSmall);
    b = std::make_unique<FamilyBuilder>();
    wife = b->person("Anna Kun", "female");
    first = b->person("Bela Lux", "male");
    second = b->person("Ede Moor", "male");
    kid1 = b->person("Cili Lux", "female");
    kid2 = b->person("Dani Moor", "male");
    b->couple(first, wife);
    b->couple(second, wife);
    b->parent(kid1, first);
    b->parent(kid1, wife);
    b->parent(kid2, second);
    b->parent(kid2, wife);
    b->birth(wife, u"1870");
    b->death(wife, u"1931");
    for (int i = 0; i < 6; ++i) {
      const int father = b->person(("Gabor Zold" + std::to_string(i)).c_str(), "male");
      const int mother = b->person(("Hanna Vas" + std::to_string(i)).c_str(), "female");
      const int child = b->person(("Ivo Zold" + std::to_string(i)).c_str(), "male");
      b->couple(father, mother);
      b->parent(child, father);
      b->parent(child, mother);
      others.push_back(father);
    }
    family::Database& db = testdb::app();
    db.path = (home.path() + "/kovacs.qvn").toStdU16String();
    db.mmfiles_dir = (home.path() + "/kovacs.qvn_mmfiles").toStdU16String();
    ASSERT_EQ(person::recompute_all_accessories(db.doc), 0);
  }
  void TearDown() override {
    chartui::set_screen_info_for_tests(nullptr);
    set_box_size(ChartOptions::kSmall);
  }

  // A page of 800 × 600 with the chart built and laid out.
  std::unique_ptr<CFullChartDlg> page() {
    auto p = std::make_unique<CFullChartDlg>(testdb::app());
    p->resize(800, 600);
    p->RebuildChart();
    return p;
  }
  const ChartGraph& graph() const { return testdb::app().graph; }
  chart::Rect box_of(CFullChartDlg& p, int node) {
    const ChartNode& n = graph().nodes[static_cast<size_t>(node)];
    return chart::screen_box(n.x, n.y, p.Client(), p.ScrollPosition(), g_chart_metrics);
  }
};

TEST_F(ChartFixture, PageDrawsBoxesFillsAndBackground) {
  auto p = page();
  ASSERT_GT(graph().node_count(), 5);
  ASSERT_TRUE(p->SelectPerson(first));
  const QImage shot = p->Grab();
  const chart::Rect box = box_of(*p, graph().id_map.find(first));
  ASSERT_GE(box.left, 2);
  ASSERT_LT(box.right, 798);
  // A man's gradient box with the exact raster colours: light left and top
  // edge, dark right and bottom edge, the top fill inside.
  EXPECT_EQ(pixel(shot, box.left, box.top + 10), (chart::Rgb{147, 205, 234}));
  EXPECT_EQ(pixel(shot, box.right, box.top + 10), (chart::Rgb{52, 120, 219}));
  EXPECT_EQ(pixel(shot, box.left + 3, box.top + 1 + 1), (chart::Rgb{207, 250, 255}));
  // His selection: the outer frame 2 pixels outside the box.
  EXPECT_EQ(pixel(shot, box.left - 2, box.top + 10), (chart::Rgb{49, 106, 197}));
  EXPECT_EQ(p->GetSelectedPersonId(), first);
  // The name is drawn: some pixel of the top rows inside the box has the
  // male text colour's blue tint darker than the fill.
  bool text = false;
  for (int y = box.top + 3; y < box.top + 13 && !text; ++y)
    for (int x = box.left + 2; x < box.right - 1 && !text; ++x) text = pixel(shot, x, y).r < 150;
  EXPECT_TRUE(text);
  // Outside the boxes: the background or the genus fill of the light brightness.
  const chart::Rgb corner = pixel(shot, 0, 0);
  EXPECT_TRUE(corner == (chart::Rgb{211, 207, 179}) || corner == (chart::Rgb{238, 236, 219}));
}

// A page built while hidden has a tab's first size (100 x 30): it is placed
// for its real size once it has it, until the user moves it.
TEST_F(ChartFixture, PageBuiltHiddenIsPlacedForTheSizeItIsShownAt) {
  auto shown = page();
  auto hidden = std::make_unique<CFullChartDlg>(testdb::app());
  hidden->resize(100, 30);
  hidden->RebuildChart();
  const chart::ScrollPosition small = hidden->ScrollPosition();
  // Its new size reaches it when it is shown, as a tab's page.
  hidden->resize(800, 600);
  hidden->show();
  EXPECT_EQ(hidden->ScrollPosition(), shown->ScrollPosition());
  EXPECT_EQ(hidden->Extents().chart, shown->Extents().chart);
  EXPECT_NE(small, shown->ScrollPosition());
  // Moved by the user, the view stays where he put it (a chart narrower
  // than the window stays centred across).
  hidden->SetScrollPosition({shown->ScrollPosition().dx + 40, shown->ScrollPosition().dy + 40});
  const chart::ScrollPosition moved = hidden->ScrollPosition();
  ASSERT_NE(moved, shown->ScrollPosition());
  hidden->resize(820, 600);
  EXPECT_EQ(hidden->ScrollPosition().dy, moved.dy);
}

TEST_F(ChartFixture, LargeBoxesWithPhotoAndAntiAliasedLines) {
  set_box_size(ChartOptions::kPhotoBoxes);
  g_chart_options.set(ChartOptions::kAntiAliased, ChartOptions::kLinesMask);
  // Anna's photo: 300 × 200 red in the store.
  QDir().mkpath(QString::fromStdU16String(testdb::app().mmfiles_dir) + "/pics");
  QImage red(300, 200, QImage::Format_RGB32);
  red.fill(QColor(200, 0, 0));
  ASSERT_TRUE(red.save(QString::fromStdU16String(testdb::app().mmfiles_dir) + "/pics/anna.jpg", "JPEG"));
  ASSERT_EQ(testdb::app().doc.set_text(0, xml::format_path("Family/persons/person[id=%d]/defpic/rname", wife).c_str(),
                                       "pics\\anna.jpg"),
            0);
  auto p = page();
  ASSERT_TRUE(p->SelectPerson(wife));
  const QImage shot = p->Grab();
  const chart::Rect box = box_of(*p, graph().id_map.find(wife));
  // 47 × 31 centred in the rows top + 2 to top + 68: its middle is red.
  const chart::Rgb middle = pixel(shot, box.left + 2 + 23, box.top + 2 + 34);
  EXPECT_GT(middle.r, 150);
  EXPECT_LT(middle.g, 60);
  // Beside the picture, the box's own fill.
  EXPECT_GT(pixel(shot, box.left + 30, box.top + 6).g, 150);
}

TEST_F(ChartFixture, ClickSelectsAndDoubleClickOnTheMarkerVisitsEveryBox) {
  auto p = page();
  p->show();
  // The person with a repeat, and his boxes.
  int main = -1;
  for (int id : {wife, first, second}) {
    const int n = graph().id_map.find(id);
    if (!graph().nodes[static_cast<size_t>(n)].aliases.empty()) main = n;
  }
  ASSERT_GE(main, 0);
  p->SelectNode(main);
  p->Grab();
  const chart::Rect box = box_of(*p, main);
  const QPoint inside(box.left + 5, box.top + 5);
  QTest::mouseClick(p.get(), Qt::LeftButton, Qt::NoModifier, inside);
  p->Grab();
  EXPECT_EQ(p->GetSelectedNode(), main);
  // The marker's corner: the first alias, then back to the main box.
  const std::vector<int> visits{graph().nodes[static_cast<size_t>(main)].aliases.front(), main};
  for (int expected : visits) {
    const int at = p->GetSelectedNode();
    const chart::Rect shown = box_of(*p, at);
    const QPoint marker(shown.left + g_chart_metrics.marker_left + 1, shown.top + g_chart_metrics.marker_top + 4);
    QTest::mouseDClick(p.get(), Qt::LeftButton, Qt::NoModifier, marker);
    p->Grab();
    EXPECT_EQ(p->GetSelectedNode(), expected);
  }
}

// Dragging moves the window's pixels; the overview stays in its corner and
// the chart under it and under the place its picture would have moved to is
// drawn as a whole paint draws it.
TEST_F(ChartFixture, MovedPixelsLeaveWhatAWholePaintDraws) {
  // More genera and a long line of descendants: a chart several windows
  // high and wide.
  for (int i = 0; i < 12; ++i) {
    const int father = b->person(("Jeno Fekete" + std::to_string(i)).c_str(), "male");
    const int child = b->person(("Laci Fekete" + std::to_string(i)).c_str(), "male");
    b->parent(child, father);
  }
  for (int i = 0, parent = kid1; i < 8; ++i) {
    const int child = b->person(("Jozsef Lux" + std::to_string(i)).c_str(), "male");
    b->parent(child, parent);
    parent = child;
  }
  ASSERT_EQ(person::recompute_all_accessories(testdb::app().doc), 0);
  auto p = page();
  p->resize(520, 400);
  p->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(p.get()));
  ASSERT_TRUE(p->OverviewLayout().shown());
  const chart::Rect panel = p->OverviewLayout().panel;
  const int pw = panel.right - panel.left + 1, ph = panel.bottom - panel.top + 1;
  scrollcheck::expect_moves_as_whole_paints(p.get(), {{{{-30, 0}}},
                                                      {{{45, 0}}},
                                                      {{{0, -25}}},
                                                      {{{0, 33}}},
                                                      {{{-40, -40}}},
                                                      {{{17, -9}}},
                                                      // The panel's picture moved wholly beside it, and above it.
                                                      {{{-(pw + 12), 0}}},
                                                      {{{0, -(ph + 12)}}},
                                                      // Several moves before the window paints.
                                                      {{{-20, -10}, {-20, -10}, {-20, -10}}},
                                                      {{{-15, -5}, {-15, -5}, {-20, 0}}, true},
                                                      {{{10, 10}, {-40, -25}}, true}});
}

TEST_F(ChartFixture, RebuildKeepsTheSelectedPersonAndEmptyDatabaseHasNoChart) {
  auto p = page();
  ASSERT_TRUE(p->SelectPerson(kid2));
  p->Grab();
  p->RebuildChart();
  p->Grab();
  EXPECT_EQ(p->GetSelectedPersonId(), kid2);
  // A name change refreshes the box without a new layout.
  xml& doc = testdb::app().doc;
  XmlCursorHandle c = xml::kNoCursor;
  ASSERT_EQ(doc.open_cursor(&c, 0, xml::format_path("Family/persons/person[id=%d]", kid2).c_str()), 0);
  ASSERT_EQ(doc.set_text(c, "person/names/name", "Dezso Moor"), 0);
  doc.release_cursor(c);
  const int node = graph().id_map.find(kid2);
  const int generations = graph().generation_count;
  PersonChangeList changes;
  changes.ids.push_back(kid2);
  p->OnPersonsChanged(changes);
  EXPECT_EQ(graph().id_map.find(kid2), node);
  EXPECT_EQ(graph().generation_count, generations);
  EXPECT_NE(graph().nodes[static_cast<size_t>(node)].name.view().find(u"Dezso"), std::u16string::npos);
  p->Grab();
  EXPECT_EQ(p->GetSelectedPersonId(), kid2);

  p->ClearChart();
  EXPECT_EQ(p->GetSelectedNode(), -1);
  EXPECT_EQ(p->GetSelectedPersonId(), 0);
  EXPECT_EQ(p->GetSelectedNodeFlags(), 0u);
  EXPECT_EQ(p->SelectPerson(kid2), 0);
  EXPECT_FALSE(p->OverviewLayout().shown());
}

TEST_F(ChartFixture, PrintsPagesWithHeaderAndNothingForAnEmptyChart) {
  auto p = page();
  const QString pdf = home.path() + "/chart.pdf";
  {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(pdf);
    const chart::ChartSheet sheet = chart::chart_sheet(p->Extents().view, g_chart_metrics);
    // A page shows as many chart pixels in height as the screen is high.
    const int pages = p->PrintTo(printer);
    const int rows = static_cast<int>((sheet.height + kScreen.height - 1) / kScreen.height);
    EXPECT_GE(pages, rows);
    ASSERT_GT(pages, 1) << "the fixture should need more than one page";
  }
  QProcess info;
  info.start("pdfinfo", {pdf});
  ASSERT_TRUE(info.waitForFinished(30000));
  const QString facts = QString::fromUtf8(info.readAllStandardOutput());
  QProcess text;
  text.start("pdftotext", {"-f", "1", "-l", "1", pdf, "-"});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString page1 = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(page1.contains("kovacs.qvn Family Database")) << page1.toStdString();
  EXPECT_TRUE(page1.contains("Quorvane")) << page1.toStdString();
  EXPECT_TRUE(page1.contains("Anna") || page1.contains("Bela") || page1.contains("Zold")) << page1.toStdString();
  EXPECT_FALSE(facts.isEmpty());

  p->ClearChart();
  QPrinter empty(QPrinter::HighResolution);
  empty.setOutputFormat(QPrinter::PdfFormat);
  empty.setOutputFileName(home.path() + "/empty.pdf");
  EXPECT_EQ(p->PrintTo(empty), 0);
  EXPECT_FALSE(QFile::exists(home.path() + "/empty.pdf"));
}

TEST_F(ChartFixture, TilesAreWrittenInTheirGridAndRefusedFolderFails) {
  auto p = page();
  const chart::ChartSheet sheet = chart::chart_sheet(p->Extents().view, g_chart_metrics);
  const chart::TileGrid expected = chart::tile_grid(sheet, kScreen.width, kScreen.height);
  int tw = 0, th = 0, rows = 0, columns = 0;
  const QString out = home.path() + "/site";
  ASSERT_TRUE(p->SaveChartTiles(out.toStdString(), &tw, &th, &rows, &columns));
  EXPECT_EQ(tw, expected.tile_width);
  EXPECT_EQ(th, expected.tile_height);
  EXPECT_EQ(rows, expected.rows);
  EXPECT_EQ(columns, expected.columns);
  ASSERT_GE(rows * columns, 1);
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= columns; ++c) {
      const QString file = out + QStringLiteral("/_/_i/_im/_img-%1-%2.jpg").arg(r).arg(c);
      QImage tile(file, "JPEG");
      ASSERT_FALSE(tile.isNull()) << file.toStdString();
      EXPECT_EQ(tile.size(), QSize(tw, th));
    }
  }
  // The last row's tile is black below the chart's end, when it ends early.
  const chart::Rect part = chart::tile_chart_part(expected, sheet, rows, 1);
  if (part.bottom + 4 < th) {
    QImage last(out + QStringLiteral("/_/_i/_im/_img-%1-1.jpg").arg(rows), "JPEG");
    const chart::Rgb below = pixel(last, 5, th - 2);
    EXPECT_LT(below.r + below.g + below.b, 40);
  }
  // A folder that cannot be made: failure, nothing written.
  QFile blocker(home.path() + "/blocker");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(p->SaveChartTiles((home.path() + "/blocker/site").toStdString(), &tw, &th, &rows, &columns));
  // A tile that cannot be written (a folder in its place) fails too.
  QDir().mkpath(home.path() + "/taken/_/_i/_im/_img-1-1.jpg");
  EXPECT_FALSE(p->SaveChartTiles((home.path() + "/taken").toStdString(), &tw, &th, &rows, &columns));
  // An empty chart: no tiles, no folder.
  p->ClearChart();
  ASSERT_TRUE(p->SaveChartTiles((home.path() + "/none").toStdString(), &tw, &th, &rows, &columns));
  EXPECT_EQ(rows * columns, 0);
  EXPECT_FALSE(QDir(home.path() + "/none").exists());
}

// The tiles are drawn on several threads, each with its own pictures, and a
// tile that recurs is encoded once: every file must still hold the bytes of
// that tile drawn and encoded on its own.
TEST_F(ChartFixture, TilesOnSeveralThreadsAreTheBytesOfEachTileDrawnAlone) {
  set_box_size(ChartOptions::kPhotoBoxes);
  const QString store = QString::fromStdU16String(testdb::app().mmfiles_dir);
  QDir().mkpath(store + "/pics");
  const std::pair<int, QColor> photos[] = {{wife, QColor(200, 0, 0)}, {first, QColor(0, 120, 0)}, {kid2, Qt::blue}};
  for (const auto& [id, colour] : photos) {
    QImage picture(120, 160, QImage::Format_RGB32);
    picture.fill(colour);
    const QString name = QStringLiteral("pics/%1.png").arg(id);
    ASSERT_TRUE(picture.save(store + "/" + name, "PNG"));
    ASSERT_EQ(testdb::app().doc.set_text(0, xml::format_path("Family/persons/person[id=%d]/defpic/rname", id).c_str(),
                                         name.toStdString().c_str()),
              0);
  }
  // Cili's line of descendants makes the chart wide: the other genera
  // leave background alone on their right.
  for (int i = 0, parent = kid1; i < 6; ++i) {
    const int child = b->person(("Jozsef Lux" + std::to_string(i)).c_str(), "male");
    b->parent(child, parent);
    parent = child;
  }
  ASSERT_EQ(person::recompute_all_accessories(testdb::app().doc), 0);
  auto p = page();
  const chartui::ChartSheetSource source = p->SheetSource();
  ASSERT_TRUE(source.another_drawer);
  const chart::ChartSheet sheet = chart::chart_sheet(source.view, source.metrics);
  const QString out = home.path() + "/site";
  chart::TileGrid grid;
  // Small tiles: many of them, some that recur, some cut.
  ASSERT_TRUE(chartui::save_chart_tiles(out.toStdString(), source, 260, 130, &grid));
  ASSERT_GE(grid.tiles(), 8);

  int striped_tiles = 0;
  for (int row = 1; row <= grid.rows; ++row) {
    for (int column = 1; column <= grid.columns; ++column) {
      const chart::Rect part = chart::tile_chart_part(grid, sheet, row, column);
      const TileAlone alone = tile_alone(source, grid, row, column);
      ASSERT_FALSE(alone.jpeg.isEmpty());
      EXPECT_TRUE(tile_file_bytes(out, row, column) == alone.jpeg) << "tile " << row << "-" << column;
      // Rows that repeat down the tile: the chart's side, encoded once.
      const auto line = [&](int y) { return alone.pixels.pixels.data() + static_cast<size_t>(y) * grid.tile_width; };
      bool striped = true;
      for (int y = part.top + 1; y <= part.bottom && striped; ++y)
        striped = std::memcmp(line(part.top), line(y), grid.tile_width * 4) == 0;
      striped_tiles += striped ? 1 : 0;
    }
  }
  EXPECT_GE(striped_tiles, 2) << "the fixture should have tiles that recur";
  // Nothing but the tiles is left in their folder.
  EXPECT_EQ(QDir(QString::fromStdString(chart::tile_folder(out.toStdString()))).entryList(QDir::Files).size(),
            grid.tiles());
}

// A drawing over the whole sheet, each tile drawing its part of it: tiles
// without a background (black, whatever the picture held before), the
// background filled over again after other drawing, solid lines down the
// whole sheet (held back and drawn on one row), a dashed one, a line that
// ends half way down, columns filled down the whole sheet and half way, a
// separator, a fill and a text, and tiles cut at the sheet's end.
chartui::SheetDrawer sheet_scene(const chart::ChartExtents& view, const ChartMetrics& metrics) {
  return [view, metrics](chart::ChartCanvas& canvas, const chart::ClientRect& client, chart::ScrollPosition pos,
                         const chart::Rect& target, uint32_t) {
    const chart::ScrollPosition origin = chart::sheet_scroll(view, metrics, client, 0, 0);
    const int x0 = origin.dx - pos.dx, y0 = origin.dy - pos.dy;  // the sheet's point at the tile's top-left
    const auto at = [&](int x, int y) { return chart::Point{x - x0, y - y0}; };
    const int diagonal = x0 / client.width() + y0 / client.height();
    if (diagonal % 3 != 0) canvas.fill_rect(target, {211, 207, 179});
    canvas.line(at(30, -5), at(30, 100000), {{148, 121, 67}});
    canvas.line(at(34, 100000), at(34, -5), {{199, 176, 131}});
    canvas.line(at(250, -5), at(250, 100000), {{28, 55, 185}, chart::PenStyle::kDashed});
    canvas.line(at(350, 0), at(350, 220), {{222, 56, 56}});
    canvas.fill_rect({at(120, 0).x, target.top, at(140, 0).x, target.bottom}, {238, 236, 219});
    canvas.fill_rect({at(60, 0).x, at(60, 0).y, at(80, 200).x, at(80, 200).y}, {238, 236, 219});
    canvas.line(at(0, 130), at(400, 130), {{199, 176, 131}});
    const chart::Point outline[] = {at(300, 340), at(410, 360), at(330, 400)};
    canvas.fill_polygon(outline, {238, 236, 219});
    const chart::Rect box{at(55, 245).x, at(55, 245).y, at(160, 280).x, at(160, 280).y};
    canvas.text({at(60, 250).x, at(60, 250).y, u"Jozsef Lux", {}, {0, 0, 0}, &box});
    if (diagonal % 5 == 4) canvas.fill_rect(target, {200, 196, 170});
  };
}

TEST(ChartTiles, EachTileHoldsItsPartDrawnAloneOnOneThreadAndOnSeveral) {
  chartui::ChartSheetSource source;
  source.view = {0, 0, 250, 233};  // a sheet of 420 x 403
  source.draw = sheet_scene(source.view, source.metrics);
  for (const bool threads : {false, true}) {
    SCOPED_TRACE(threads ? "several threads" : "one thread");
    source.another_drawer = threads ? std::function<chartui::SheetDrawer()>([&] { return source.draw; }) : nullptr;
    QTemporaryDir home;
    chart::TileGrid grid;
    ASSERT_TRUE(chartui::save_chart_tiles(home.path().toStdString(), source, 97, 61, &grid));
    ASSERT_EQ(grid.columns, 5);
    ASSERT_EQ(grid.rows, 7);
    for (int row = 1; row <= grid.rows; ++row) {
      for (int column = 1; column <= grid.columns; ++column) {
        const TileAlone alone = tile_alone(source, grid, row, column);
        ASSERT_FALSE(alone.jpeg.isEmpty());
        EXPECT_TRUE(tile_file_bytes(home.path(), row, column) == alone.jpeg) << "tile " << row << "-" << column;
      }
    }
  }
}

TEST_F(ChartFixture, RootsWindowListsEveryGenusByNameAndKeepsTheFocusedRoot) {
  auto p = page();
  p->OpenRootsWindow();
  CGenRootsDlg* roots = p->RootsWindow();
  ASSERT_NE(roots, nullptr);
  const auto& rows = roots->List().rows();
  ASSERT_EQ(static_cast<int>(rows.size()), graph().roots_count);
  for (size_t i = 1; i < rows.size(); ++i) EXPECT_LE(rows[i - 1].name.compare(rows[i].name) <= 0, true);
  const int focused = static_cast<int>(rows.size()) - 2;
  const int person = rows[static_cast<size_t>(focused)].person_id;
  roots->Table()->setCurrentIndex(roots->Table()->model()->index(focused, 0));
  p->RebuildChart();
  ASSERT_GE(roots->List().focused_row(), 0);
  EXPECT_EQ(roots->List().rows()[static_cast<size_t>(roots->List().focused_row())].person_id, person);
  // A click shows the root on the chart.
  const QModelIndex index = roots->Table()->model()->index(0, 0);
  QTest::mouseClick(roots->Table()->viewport(), Qt::LeftButton, Qt::NoModifier,
                    roots->Table()->visualRect(index).center());
  p->Grab();
  EXPECT_EQ(p->GetSelectedPersonId(), roots->List().rows()[0].person_id);
  roots->close();
}

// A JPEG 2000 file of w × h pixels of one colour, through OpenJPEG.
bool write_jp2(const QString& path, int w, int h, int r, int g, int b) {
  opj_cparameters_t parameters;
  opj_set_default_encoder_parameters(&parameters);
  opj_image_cmptparm_t comps[3] = {};
  for (auto& c : comps) {
    c.dx = c.dy = 1;
    c.w = static_cast<OPJ_UINT32>(w);
    c.h = static_cast<OPJ_UINT32>(h);
    c.prec = 8;
    c.sgnd = 0;
  }
  opj_image_t* image = opj_image_create(3, comps, OPJ_CLRSPC_SRGB);
  if (!image) return false;
  image->x1 = static_cast<OPJ_UINT32>(w);
  image->y1 = static_cast<OPJ_UINT32>(h);
  for (int i = 0; i < w * h; ++i) {
    image->comps[0].data[i] = r;
    image->comps[1].data[i] = g;
    image->comps[2].data[i] = b;
  }
  opj_codec_t* codec = opj_create_compress(OPJ_CODEC_JP2);
  bool ok = opj_setup_encoder(codec, &parameters, image);
  opj_stream_t* stream = opj_stream_create_default_file_stream(path.toLocal8Bit().constData(), OPJ_FALSE);
  ok = ok && stream && opj_start_compress(codec, image, stream) && opj_encode(codec, stream) &&
       opj_end_compress(codec, stream);
  if (stream) opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return ok;
}

TEST(BoxPhotos, DecodedByContentAndMadeSmall) {
  QTemporaryDir dir;
  // A PNG named .jpg and a JPEG named .png: the content decides.
  QImage wide(300, 200, QImage::Format_RGB32);
  wide.fill(QColor(0, 0, 200));
  ASSERT_TRUE(wide.save(dir.path() + "/a.jpg", "PNG"));
  ASSERT_TRUE(wide.save(dir.path() + "/b.png", "JPEG"));
  ASSERT_TRUE(write_jp2(dir.path() + "/c.jp2", 40, 60, 0, 180, 0));
  // A camera's photo, decoded small.
  QImage camera(3000, 2000, QImage::Format_RGB32);
  camera.fill(QColor(0, 0, 200));
  ASSERT_TRUE(camera.save(dir.path() + "/e.jpg", "JPEG"));
  for (const char* name : {"/a.jpg", "/b.png", "/e.jpg"}) {
    const auto p = chartui::load_box_photo((dir.path() + name).toStdString());
    ASSERT_TRUE(p.has_value()) << name;
    EXPECT_EQ(p->width, 48);
    EXPECT_EQ(p->height, 32);
    EXPECT_GT(chart::rgb_of(p->pixels[p->pixels.size() / 2]).b, 150);
  }
  const auto jp2 = chartui::load_box_photo((dir.path() + "/c.jp2").toStdString());
  ASSERT_TRUE(jp2.has_value());
  EXPECT_EQ(jp2->width, 40);
  EXPECT_EQ(jp2->height, 60);
  EXPECT_EQ(chart::rgb_of(jp2->pixels[100]), (chart::Rgb{0, 180, 0}));
  // Damaged or missing files are no pictures.
  QFile bad(dir.path() + "/d.jp2");
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  QFile good(dir.path() + "/c.jp2");
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  bad.write(good.read(60));
  bad.close();
  EXPECT_FALSE(chartui::load_box_photo((dir.path() + "/d.jp2").toStdString()).has_value());
  EXPECT_FALSE(chartui::load_box_photo((dir.path() + "/none.png").toStdString()).has_value());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
