// The chart windows' geometry without a window: scroll clamps, scroll-by,
// centring, overview, printed pages and their map, picture tiles, the
// selection across paints and the repeat-marker jumps.
#include <gtest/gtest.h>

#include "charts/chart_pages.h"
#include "charts/chart_selection.h"
#include "charts/chart_view_geometry.h"

namespace {

using chart::ChartExtents;
using chart::ClientRect;
using chart::ScrollPosition;

const ChartMetrics kSmall = ChartOptions::metrics_for(ChartOptions::kSmall);  // halves 55 × 15
const ClientRect kClient{0, 0, 800, 600};
const ChartExtents kBig{0, -3000, 2000, 0};

TEST(ScrollClamps, FourRulesInOrder) {
  struct Case {
    ScrollPosition in, out;
  };
  const Case cases[] = {
      {{-600, -1000}, {-600, -1000}},    // inside: unchanged
      {{500, -1000}, {140, -1000}},      // 1: left margin of 85 beyond the box half
      {{-600, 0}, {-600, -500}},         // 2: top
      {{-5000, -1000}, {-1340, -1000}},  // 3: right
      {{-600, -9000}, {-600, -3100}},    // 4: bottom
      {{500, 100}, {140, -500}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart::clamp_scroll(c.in, kClient, kBig, kSmall), c.out) << c.in.dx << "," << c.in.dy;
  }
}

TEST(ScrollClamps, SmallChartStandsCentred) {
  const ChartExtents chart{0, -100, 200, 0};
  const ChartExtents view = chart::widen_for_centring(chart, kClient, kSmall);
  EXPECT_EQ(view, (ChartExtents{-160, -250, 360, 150}));
  for (ScrollPosition p : {ScrollPosition{-3000, -3000}, ScrollPosition{3000, 3000}, ScrollPosition{0, 0}}) {
    const ScrollPosition c = chart::clamp_scroll(p, kClient, view, kSmall);
    // The chart's middle (100, -50) at the window's middle.
    EXPECT_EQ(chart::screen_centre(100, -50, kClient, c), (chart::Point{400, 299}));
  }
  EXPECT_TRUE(chart::widen_for_centring(ChartExtents{}, kClient, kSmall).empty());
}

TEST(ScrollBy, HalfWindowThreshold) {
  struct Case {
    int a, b;
    chart::ScrollEffect effect;
  };
  const ScrollPosition at{-600, -1000};
  const Case cases[] = {
      {400, 0, chart::ScrollEffect::kMovePixels},  {401, 0, chart::ScrollEffect::kRepaintAll},
      {0, -300, chart::ScrollEffect::kMovePixels}, {0, -301, chart::ScrollEffect::kRepaintAll},
      {0, 0, chart::ScrollEffect::kNone},
  };
  for (const Case& c : cases) {
    const chart::ScrollStep s = chart::scroll_by(at, c.a, c.b, at, kClient, kBig, kSmall);
    EXPECT_EQ(s.effect, c.effect) << c.a << "," << c.b;
    EXPECT_EQ(s.pos, (ScrollPosition{at.dx + c.a, at.dy + c.b}));
  }
  // Clamped back to where it was painted: nothing to do.
  const ScrollPosition edge{140, -500};
  EXPECT_EQ(chart::scroll_by(edge, 50, 50, edge, kClient, kBig, kSmall).effect, chart::ScrollEffect::kNone);
  // Measured from the painted position, not the current one.
  EXPECT_EQ(chart::scroll_by(at, 300, 0, {-800, -1000}, kClient, kBig, kSmall).effect,
            chart::ScrollEffect::kRepaintAll);
}

TEST(ScrollBy, FixedAreasPaintedAtTheirPlaceAndWhereTheirPictureWent) {
  using chart::Rect;
  const Rect panel{636, 436, 799, 599};   // the overview in the corner
  const Rect beside{630, 500, 635, 506};  // a frame reaching out of it
  struct Case {
    int mx, my;
    std::vector<Rect> repaints;
  };
  const Case cases[] = {
      {-30, 0, {panel, {606, 436, 769, 599}}},
      {0, -25, {panel, {636, 411, 799, 574}}},
      // Moved towards the window's edges: only what stays in the window.
      {20, 40, {panel, {656, 476, 799, 599}}},
      {170, 0, {panel}},
      {0, 0, {panel}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(chart::fixed_area_repaints(kClient, c.mx, c.my, std::vector<Rect>{panel, Rect{}}), c.repaints)
        << c.mx << "," << c.my;
  }
  EXPECT_EQ(chart::fixed_area_repaints(kClient, -10, 3, std::vector<Rect>{beside}),
            (std::vector<Rect>{beside, {620, 503, 625, 509}}));
}

TEST(ScreenMapping, BoxesAndVisibleCentres) {
  const ScrollPosition p{100, -50};
  EXPECT_EQ(chart::screen_box(0, 0, kClient, p, kSmall), (chart::Rect{45, 534, 154, 563}));
  // A box is found exactly when its rectangle meets the screen rectangle.
  const chart::Rect screen{0, 0, 799, 599};
  const chart::Rect centres = chart::visible_centres(screen, kClient, p, kSmall);
  for (int x = -300; x <= 1000; x += 7) {
    for (int y = -900; y <= 400; y += 11) {
      const bool meets = chart::screen_box(x, y, kClient, p, kSmall).intersects(screen);
      ASSERT_EQ(centres.contains(x, y), meets) << x << "," << y;
    }
  }
}

TEST(Overview, SizesRoomAndScale) {
  // A chart that fits has none; its least y still gets the 75 pixels.
  EXPECT_EQ(chart::overview_size(kClient, {0, -100, 200, 0}, kSmall), (chart::Size2{0, 0}));
  EXPECT_EQ(chart::with_overview_room({0, -100, 200, 0}, {0, 0}).least_y, -25);
  // Tall and narrow: 100 × 160 grows 25 pixels at the right; wide: 25 more at the bottom.
  EXPECT_EQ(chart::with_overview_room({0, -5000, 400, 0}, {100, 160}).greatest_x, 425);
  EXPECT_EQ(chart::with_overview_room({0, -500, 9000, 0}, {160, 100}).least_y, -525);
  EXPECT_EQ(chart::overview_size(kClient, {0, -3000, 5000, 0}, kSmall), (chart::Size2{264, 160}));
  // At least 80 wide; then no higher than the window less two rows.
  EXPECT_EQ(chart::overview_size({0, 0, 1600, 3000}, {0, -20000, 400, 0}, kSmall), (chart::Size2{80, 2376}));
  EXPECT_EQ(chart::overview_size(kClient, {0, -20000, 400, 0}, kSmall), (chart::Size2{24, 536}));
  // Far taller than wide: a strip that can still be seen and grabbed.
  EXPECT_EQ(chart::overview_size(kClient, {0, -30000000, 4000, 0}, kSmall), (chart::Size2{24, 536}));
  // 5000 pixels wide: 5000 / 2 > 2048, 5000 / 4 fits.
  EXPECT_EQ(chart::overview_scale({0, -100, 5000 - 280, 0}, kSmall), 4);
  EXPECT_EQ(chart::overview_scale({0, -100, 2048 - 280, 0}, kSmall), 1);
  const chart::Overview o = chart::overview_layout(kClient, kBig, kSmall);
  ASSERT_TRUE(o.shown());
  EXPECT_EQ(o.picture.right, 799);
  EXPECT_EQ(o.panel.left, o.picture.left - 4);
  const chart::Rect frame = chart::viewport_frame(o, {140, -500}, kBig, kSmall);
  EXPECT_EQ(frame.left, o.picture.left);  // the chart's top-left corner in view
  EXPECT_EQ(frame.top, o.picture.top);
  EXPECT_FALSE(chart::overview_layout(kClient, ChartExtents{}, kSmall).shown());
}

TEST(MulDiv, RoundsHalfAwayFromZero) {
  EXPECT_EQ(chart::mul_div(5, 3, 2), 8);
  EXPECT_EQ(chart::mul_div(-5, 3, 2), -8);
  EXPECT_EQ(chart::mul_div(7, 1, 3), 2);
  EXPECT_EQ(chart::mul_div(1, 1, 0), -1);
}

TEST(PrintPages, GridAndPageMap) {
  const chart::Rect printable{0, 0, 999, 699};
  const chart::PrintGrid grid = chart::print_grid({2500, 1200}, printable, 700);
  EXPECT_EQ(grid.rows, 2);
  EXPECT_EQ(grid.columns, 3);
  EXPECT_EQ(grid.page_width, 1000);
  EXPECT_EQ(chart::page_map(grid, 5), (chart::PageMap{true, 2, 0, 4, 6}));
  EXPECT_EQ(chart::page_map(grid, 1), (chart::PageMap{true, 0, 4, 0, 2}));
  EXPECT_EQ(chart::page_map(grid, 6), (chart::PageMap{true, 3, 0, 5, 0}));
  // Page 6 is the last column and row: 500 × 500 of the chart, on half
  // the printable width and 5/7 of its height.
  const chart::PrintPage six = chart::print_page(grid, {2500, 1200}, 6);
  EXPECT_EQ(six.chart_x, 2000);
  EXPECT_EQ(six.chart_y, 700);
  EXPECT_EQ(six.chart_width, 500);
  EXPECT_EQ(six.chart_height, 500);
  EXPECT_EQ(six.clip, (chart::Rect{0, 0, 499, 499}));
  EXPECT_EQ(chart::print_page(grid, {2500, 1200}, 1).clip, printable);
  EXPECT_EQ(chart::print_page(grid, {2500, 1200}, 7).chart_width, 0);
  // One page: no map, and the printable area narrowed to the chart.
  const chart::PrintGrid one = chart::print_grid({500, 350}, printable, 700);
  EXPECT_EQ(one.pages(), 1);
  EXPECT_FALSE(chart::page_map(one, 1).shown);
  EXPECT_EQ(one.printable, (chart::Rect{250, 175, 749, 524}));
  // An empty chart prints nothing.
  EXPECT_EQ(chart::print_grid(chart::chart_sheet(ChartExtents{}, kSmall), printable, 700).pages(), 0);
  const chart::Rect a4 = chart::printable_area(3508, 2480);
  EXPECT_EQ(a4.left, 128);
  EXPECT_EQ(a4.top, 104);
  // The texts of an A4 landscape page at 300 dpi.
  const chart::PageDecor d = chart::page_decor(3508, 2480);
  const int pw = a4.right - a4.left + 1;
  EXPECT_EQ(d.header, (chart::Rect{128, 0, 128 + pw * 4 / 5 - 1, 104 * 4 / 5 - 1}));
  EXPECT_EQ(d.page_number.right, a4.right);
  EXPECT_EQ(d.page_number.right - d.page_number.left + 1, pw / 20);
  EXPECT_EQ(d.footer.bottom, 2479);
  EXPECT_EQ(d.map.right - d.map.left + 1, pw / 10 - pw / 80 - pw / 20);
  EXPECT_EQ(d.square.right - d.square.left + 1, 10);
  EXPECT_EQ(d.square.bottom - d.square.top + 1, 8);
}

TEST(PictureTiles, GridSizesAndNames) {
  struct Case {
    chart::ChartSheet sheet;
    int w, h, rows, columns;
  };
  const Case cases[] = {
      {{1500, 1200}, 1500, 1200, 1, 1},  // under two screens both ways: one tile
      {{2500, 700}, 1000, 700, 1, 3},    // 2.5 screens wide: three columns
      {{600, 5000}, 600, 800, 7, 1},
      {{0, 0}, 0, 0, 0, 0},  // empty chart: no tiles
  };
  for (const Case& c : cases) {
    const chart::TileGrid t = chart::tile_grid(c.sheet, 1000, 800);
    EXPECT_EQ(t.tile_width, c.w);
    EXPECT_EQ(t.tile_height, c.h);
    EXPECT_EQ(t.rows, c.rows);
    EXPECT_EQ(t.columns, c.columns);
  }
  const chart::TileGrid t = chart::tile_grid({2500, 700}, 1000, 800);
  EXPECT_EQ(chart::tile_chart_part(t, {2500, 700}, 1, 3), (chart::Rect{0, 0, 499, 699}));  // black beyond
  EXPECT_EQ(chart::tile_chart_part(t, {2500, 700}, 1, 2), (chart::Rect{0, 0, 999, 699}));
  EXPECT_EQ(chart::tile_file("/out/site", 2, 3), "/out/site/_/_i/_im/_img-2-3.jpg");
  EXPECT_EQ(chart::chart_sheet({0, -100, 1000, 0}, kSmall).width, 1000 + 110 + 170);
  EXPECT_TRUE(chart::chart_sheet(ChartExtents{}, kSmall).empty());
}

TEST(PictureTiles, SheetPartLandsAtTheWindowsCorner) {
  // The top-left box of a chart drawn from the sheet's corner stands the box
  // half and the margin in; a part further on moves the chart by as much.
  const chart::ChartExtents view{-300, -200, 900, 400};
  const chart::ClientRect tile{0, 0, 1000, 800};
  for (const int64_t x : {int64_t{0}, int64_t{700}}) {
    const chart::ScrollPosition pos = chart::sheet_scroll(view, kSmall, tile, x, 150);
    const chart::Rect box = chart::screen_box(view.least_x, view.greatest_y, tile, pos, kSmall);
    EXPECT_EQ(box.left, 85 - x);
    EXPECT_EQ(box.top, 85 - 150);
  }
}

TEST(Selection, PendingUntilDrawnAndFullHitList) {
  chart::ChartSelection s(2);
  s.select(5);
  EXPECT_EQ(s.selected_node(), -1);  // not drawn yet
  s.begin_paint();
  s.add_hit(4, {0, 0, 9, 9});
  s.add_hit(5, {20, 0, 29, 9});
  s.add_hit(6, {40, 0, 49, 9});  // full: drawn but not hittable
  s.end_paint();
  EXPECT_EQ(s.selected_node(), 5);
  EXPECT_EQ(s.hit_at(29, 9), 1);
  EXPECT_EQ(s.hit_at(45, 5), -1);
  // Scrolled away: nothing reported, but remembered.
  s.begin_paint();
  s.add_hit(4, {0, 0, 9, 9});
  s.end_paint();
  EXPECT_EQ(s.selected_node(), -1);
  s.begin_paint();
  s.add_hit(5, {0, 0, 9, 9});
  s.end_paint();
  EXPECT_EQ(s.selected_node(), 5);
  s.select(-1);
  EXPECT_EQ(s.selected_node(), -1);
  EXPECT_EQ(chart::hit_capacity_for(1920, 1080), (1920 / 200 + 2) * (1080 / 32 + 2) + 1);
}

TEST(Selection, EdgeStripsOfFrames) {
  const chart::Rect box{10, 20, 119, 49};
  const auto strips = chart::edge_strips(box, 2, 2);
  EXPECT_EQ(strips[0], (chart::Rect{8, 18, 121, 21}));    // top: 2 beyond, 2 within
  EXPECT_EQ(strips[1], (chart::Rect{8, 48, 121, 51}));    // bottom
  EXPECT_EQ(strips[2], (chart::Rect{8, 18, 11, 51}));     // left
  EXPECT_EQ(strips[3], (chart::Rect{118, 18, 121, 51}));  // right
  EXPECT_EQ(chart::edge_strips(box, 0, 3)[0], (chart::Rect{10, 20, 119, 22}));
}

TEST(RepeatJumps, MainThenEachAliasThenMainAgain) {
  ChartGraph g;
  g.nodes.resize(5);
  g.nodes[1].aliases = {3, 4};
  for (int a : {3, 4}) {
    g.nodes[a].flags = ChartNode::kAlias;
    g.nodes[a].aliases = {1};
  }
  EXPECT_EQ(chart::next_occurrence(g, 1), 3);
  EXPECT_EQ(chart::next_occurrence(g, 3), 4);
  EXPECT_EQ(chart::next_occurrence(g, 4), 1);
  EXPECT_EQ(chart::next_occurrence(g, 0), -1);  // no repeats
  EXPECT_EQ(chart::next_occurrence(g, 9), -1);
  const chart::Rect marker = chart::marker_area({100, 50, 209, 79}, kSmall);
  EXPECT_EQ(marker, (chart::Rect{100 + 102 - 2, 50 + 18, 209, 79}));
}

}  // namespace
