// The spatial index against a scan of every node, line, outline and
// separator, on laid-out generated databases; and the full chart drawn
// through it.
#include "charts/chart_spatial_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "bench/synthetic_family.h"
#include "charts/full_chart_drawing.h"
#include "charts/full_chart_layout.h"
#include "charts/large_array.h"
#include "charts/photo_cache.h"
#include "charts/raster_canvas.h"
#include "model/accessories.h"
#include "tests/charts/graph_builder.h"

namespace {

using chart::Rect;

// The three belong together: the index answers for the positions the graph had, and the metrics it
// was given, when it was built. A new layout or other metrics need a new build of the index.
struct Laid {
  ChartGraph graph;
  ChartMetrics metrics;
  chart::ChartSpatialIndex index;
};

// Returns void because gtest's ASSERT macros need that. The order of steps counts: the derived
// data is computed before the graph is built from the document, and the layout places the nodes
// before the index takes their positions.
void lay_out_generated(Laid& l, int persons, uint64_t seed, uint32_t size) {
  xml doc;
  ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = persons, .seed = seed}), 0);
  ASSERT_EQ(person::recompute_all_accessories(doc), 0);
  ASSERT_EQ(l.graph.build(doc), 0);
  l.metrics = ChartOptions::metrics_for(size);
  chart::layout_full_chart(l.graph, l.metrics);
  l.index.build(l.graph, l.metrics);
}

// The brute-force answers.
std::vector<int32_t> scan_boxes(const ChartGraph& g, const Rect& r) {
  // A box counts by its centre alone: one that reaches into r with its centre outside is not
  // listed. The numbers come out ascending, and since the tests compare whole vectors, the index
  // must give the same order.
  std::vector<int32_t> out;
  for (int i = 0; i < g.node_count(); ++i) {
    if (g.nodes[i].flags & ChartNode::kPlaced && r.contains(g.nodes[i].x, g.nodes[i].y)) out.push_back(i);
  }
  return out;
}

std::vector<chart::ParentLine> scan_lines(const ChartGraph& g, const ChartMetrics& m, const Rect& r) {
  std::vector<chart::ParentLine> out;
  const int w2 = m.box_width / 2;
  for (int i = 0; i < g.node_count(); ++i) {
    const ChartNode& n = g.nodes[i];
    if (!(n.flags & ChartNode::kPlaced)) continue;
    // Father before mother for each child is part of the expected order.
    for (bool mother : {false, true}) {
      const int p = mother ? n.mother : n.father;
      if (p < 0 || !(g.nodes[p].flags & ChartNode::kPlaced)) continue;
      // A line runs from the child's left edge to the parent's right edge. With boxes 200 wide, a
      // child at x 500 and a parent at 100 give the ends 400 and 200; min and max put them in
      // order for the rectangle.
      const int ax = n.x - w2, bx = g.nodes[p].x + w2;
      const Rect box{std::min(ax, bx), std::min(n.y, g.nodes[p].y), std::max(ax, bx), std::max(n.y, g.nodes[p].y)};
      // The test is on the line's bounding rectangle, so a slanting line is listed even where only
      // a corner of that rectangle meets r.
      if (box.intersects(r)) out.push_back({i, mother});
    }
  }
  return out;
}

std::vector<int32_t> scan_outlines(const ChartGraph& g, const Rect& r) {
  std::vector<int32_t> out;
  int k = 0;
  // The outlines lie one after another in a flat array: a count of numbers, then that many numbers
  // as x, y pairs. A count of 8 at position 0 means four corners and the next count at position 9.
  // k numbers the outlines, and it is k, not the position, that is returned.
  for (size_t at = 0; at < g.outline.size(); at += 1 + static_cast<size_t>(g.outline[at]), ++k) {
    // Starts inside out, so that the first corner sets all four sides.
    Rect box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < g.outline[at]; i += 2) {
      const int x = g.outline[at + 1 + i], y = g.outline[at + 2 + i];
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x), std::max(box.bottom, y)};
    }
    if (box.intersects(r)) out.push_back(k);
  }
  return out;
}

// Compares the index with the brute-force scans over 300 rectangles per layout. Both sides must
// agree in content and in order.
TEST(ChartSpatialIndex, AgreesWithAScanOnGeneratedLayouts) {
  // On one thread, and on several with a few hundred nodes each.
  const size_t items = chart::items_per_thread();
  for (const auto& [size, per_thread] :
       {std::pair{ChartOptions::kSmall, items}, std::pair{ChartOptions::kPhotoBoxes, items},
        std::pair{ChartOptions::kSmall, size_t{300}}}) {
    Laid l;
    chart::items_per_thread() = per_thread;
    lay_out_generated(l, 4000, 7, size);
    // Put back as soon as the index is built, before an ASSERT here can leave the test: the value
    // is shared by later builds in this process. A failed ASSERT in lay_out_generated returns only
    // from that helper, so this line is still reached.
    chart::items_per_thread() = items;
    const ChartGraph& g = l.graph;
    const chart::ChartExtents e = chart::node_extents(g);
    ASSERT_FALSE(e.empty());
    // A rectangle over the whole int range meets each outline, which makes the scan a plain count.
    EXPECT_EQ(l.index.outline_count(),
              static_cast<int>(scan_outlines(g, {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}).size()));
    // A fixed seed per box size, so that the same random draws come back on the next run.
    std::mt19937 rng(size);
    // Both ends are included: within(0, 3) takes the remainder by 4 and gives 0 to 3. The 64-bit
    // bounds keep the sums from overflowing.
    const auto within = [&](int64_t lo, int64_t hi) {
      return static_cast<int>(lo + static_cast<int64_t>(rng() % static_cast<uint32_t>(hi - lo + 1)));
    };
    int found_boxes = 0, found_lines = 0;
    for (int q = 0; q < 300; ++q) {
      // Views of a window's size anywhere, a little beyond the chart too;
      // now and then a thin or a huge one.
      const int w = q % 10 == 0 ? within(0, 3) : q % 17 == 0 ? 200000 : within(100, 1600);
      // The periods of width and height differ, so the odd shapes also meet: query 130 is thin
      // both ways, 190 is thin and very tall, 221 very wide and flat.
      const int h = q % 13 == 0 ? within(0, 3) : q % 19 == 0 ? 5000000 : within(100, 1000);
      const int x = within(e.least_x - 2000, e.greatest_x + 500), y = within(e.least_y - 500, e.greatest_y + 2000);
      const Rect r{x, y, x + w, y + h};
      std::vector<int32_t> boxes;
      l.index.boxes_in(r, boxes);
      ASSERT_EQ(boxes, scan_boxes(g, r)) << "query " << q;
      std::vector<chart::ParentLine> lines;
      l.index.lines_in(r, lines);
      ASSERT_EQ(lines, scan_lines(g, l.metrics, r)) << "query " << q;
      std::vector<int32_t> outlines;
      l.index.outlines_in(r, outlines);
      ASSERT_EQ(outlines, scan_outlines(g, r)) << "query " << q;
      std::vector<int32_t> seps, expect;
      l.index.separators_in(r.top, r.bottom, seps);
      // Both ends of the range count: a separator exactly at r.top or r.bottom is expected.
      for (int32_t s : g.separators) {
        if (s >= r.top && s <= r.bottom) expect.push_back(s);
      }
      ASSERT_EQ(seps, expect);
      // Counts queries that found something, not the boxes found. Without these counts, 300
      // comparisons of empty with empty would pass.
      found_boxes += !boxes.empty();
      found_lines += !lines.empty();
    }
    EXPECT_GT(found_boxes, 40);  // the queries did meet the chart
    EXPECT_GT(found_lines, 40);
  }
}

TEST(ChartSpatialIndex, EmptyAndUnplacedGraphs) {
  chart::ChartSpatialIndex index;
  ChartGraph g;
  index.build(g, ChartOptions::metrics_for(ChartOptions::kSmall));
  // The 1 must be gone after the query: boxes_in replaces what the vector held and does not
  // append.
  std::vector<int32_t> out{1};
  index.boxes_in({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, out);
  EXPECT_TRUE(out.empty());
  // Nodes without a place must stay out of the answer even for the widest rectangle. The same
  // index object is built a second time here.
  g.nodes.resize(3);  // built but never laid out
  index.build(g, ChartOptions::metrics_for(ChartOptions::kSmall));
  index.boxes_in({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, out);
  EXPECT_TRUE(out.empty());
}

// --- The full chart drawn through the index -------------------------------

class FixedMeasurer final : public chart::TextMeasurer {
 public:
  // One width for all characters and fonts, so that the pictures do not depend on the fonts of the
  // machine.
  int char_width(const chart::ChartFont&, char16_t) const override { return 6; }
};

struct Drawn {
  chart::RasterImage image;
  chart::ChartSelection hits{100};
  int boxes = 0;
};

// The image starts in the colour {1, 2, 3}, by which the tests recognise pixels that nothing
// painted. The client rectangle takes the size, the painted one its last pixel: 800 wide means
// columns 0 to 799. The view points into l, which must live through the call.
Drawn draw(const Laid& l, uint32_t options, chart::ScrollPosition scroll, int w = 800, int h = 600) {
  Drawn d;
  d.image.reset(w, h, {1, 2, 3});
  FixedMeasurer measurer;
  chart::RasterCanvas canvas(d.image, measurer, (options & ChartOptions::kAntiAliased) != 0);
  chart::FullChartView v{&l.graph, &l.index, l.metrics, options, {0, 0, w, h}, scroll, chart::node_extents(l.graph)};
  chart::DrawScratch scratch;
  d.boxes = chart::draw_full_chart(canvas, v, {0, 0, w - 1, h - 1}, &d.hits, nullptr, scratch);
  return d;
}

TEST(FullChartDrawing, FamilyBoxesLinesAndHits) {
  using S = GraphBuilder::Sex;
  GraphBuilder b;
  const int father = b.person(S::kMale, 1800), mother = b.person(S::kFemale, 1802);
  const int child = b.person(S::kFemale, 1830);
  b.couple(father, mother);
  b.parents(child, father, mother);
  Laid l;
  b.build(l.graph);
  l.metrics = ChartOptions::metrics_for(ChartOptions::kSmall);
  chart::layout_full_chart(l.graph, l.metrics);
  l.index.build(l.graph, l.metrics);
  const uint32_t options = ChartOptions::kSmall | ChartOptions::kLight | ChartOptions::kAntiAliased;
  const chart::ScrollPosition scroll{200, -300};
  Drawn d = draw(l, options, scroll);
  EXPECT_EQ(d.boxes, 3);
  ASSERT_EQ(d.hits.hits().size(), 3u);
  const ChartNode& c = l.graph.nodes[b.node_of(child)];
  const chart::Rect box = chart::screen_box(c.x, c.y, {0, 0, 800, 600}, scroll, l.metrics);
  // The child was added as the third person, and her box is the third hit.
  EXPECT_EQ(d.hits.hits()[2].box, box);
  // The border has two colours, one at the top left corner and another at the bottom right; both
  // corners belong to the box, since its right and bottom are inclusive.
  EXPECT_EQ(d.image.get_pixel(box.left, box.top), (chart::Rgb{251, 165, 232}));  // her light border
  EXPECT_EQ(d.image.get_pixel(box.right, box.bottom), (chart::Rgb{251, 75, 131}));
  // The background of the light brightness where nothing else is.
  EXPECT_EQ(d.image.get_pixel(2, 2), (chart::Rgb{211, 207, 179}));
  // Her mother line leaves the middle of her box's left edge (under the
  // box's border) in the mother colour; fast lines, so the colour is plain.
  Drawn fast = draw(l, options & ~ChartOptions::kAntiAliased, scroll);
  const chart::Point start = chart::screen_centre(c.x, c.y, {0, 0, 800, 600}, scroll);
  // One pixel outside the box, where its border no longer covers the line: for a box 200 wide, 101
  // to the left of the centre.
  EXPECT_EQ(fast.image.get_pixel(start.x - l.metrics.box_width / 2 - 1, start.y), chart::kMotherLine);

  // The selected box's two frames outside it, the hovered box's two inside.
  d.hits.select(b.node_of(child));
  // Fills the hit list by hand between begin_paint and end_paint: a made-up box of 10 by 10 pixels
  // in the corner for the hover, and the child's real box for the selection.
  d.hits.begin_paint();
  for (const chart::Hit& h : std::vector<chart::Hit>{{0, {0, 0, 9, 9}}, {b.node_of(child), box}})
    d.hits.add_hit(h.node, h.box);
  d.hits.end_paint();
  d.hits.hover = 0;
  {
    FixedMeasurer measurer;
    chart::RasterCanvas canvas(d.image, measurer, false);
    chart::draw_selection_frames(canvas, d.hits);
  }
  EXPECT_EQ(d.image.get_pixel(box.left - 2, box.top + 5), chart::kSelectionOuter);
  EXPECT_EQ(d.image.get_pixel(box.right + 1, box.bottom), chart::kSelectionInner);
  // The hover frames run along the edge (0 and 9) and one pixel further in (1 and 8), so 8, 8 is
  // the inner frame's corner and 7, 7 is already free.
  EXPECT_EQ(d.image.get_pixel(0, 5), chart::kHoverFrame);
  EXPECT_EQ(d.image.get_pixel(8, 8), chart::kHoverFrame);
  EXPECT_NE(d.image.get_pixel(7, 7), chart::kHoverFrame);

  // Too small a target: nothing at all, not even the background.
  Drawn tiny = draw(l, options, scroll, 79, 600);
  EXPECT_EQ(tiny.boxes, 0);
  EXPECT_EQ(tiny.image.get_pixel(2, 2), (chart::Rgb{1, 2, 3}));
  // Scrolled away: nothing drawn, nothing hit.
  Drawn away = draw(l, options, {20000, 20000});
  EXPECT_EQ(away.boxes, 0);
  EXPECT_TRUE(away.hits.hits().empty());
}

// With no nodes not even the background is painted, so the pixel keeps its start colour.
TEST(FullChartDrawing, EmptyGraphDrawsNothing) {
  Laid l;
  l.metrics = ChartOptions::metrics_for(ChartOptions::kSmall);
  l.index.build(l.graph, l.metrics);
  Drawn d = draw(l, ChartOptions::kInitial, {0, 0});
  EXPECT_EQ(d.boxes, 0);
  EXPECT_EQ(d.hits.selected_node(), -1);
  EXPECT_EQ(d.image.get_pixel(5, 5), (chart::Rgb{1, 2, 3}));
}

TEST(FullChartDrawing, TilesOfAViewMatchTheWholeView) {
  // Drawing the chart in four parts gives the picture of one drawing: what
  // each part draws is found by the index for that part alone.
  Laid l;
  lay_out_generated(l, 600, 3, ChartOptions::kSmall);
  const uint32_t options = ChartOptions::kSmall | ChartOptions::kDark | ChartOptions::kAntiAliased;
  const chart::ScrollPosition scroll = chart::centre_on(l.graph.nodes[300].x, l.graph.nodes[300].y, {0, 0, 800, 600},
                                                        chart::node_extents(l.graph), l.metrics);
  Drawn whole = draw(l, options, scroll);
  // Enough boxes that the comparison below is not one of bare backgrounds.
  ASSERT_GT(whole.boxes, 10);
  chart::RasterImage parts(800, 600, {1, 2, 3});
  FixedMeasurer measurer;
  chart::FullChartView v{
      &l.graph, &l.index, l.metrics, options, {0, 0, 800, 600}, scroll, chart::node_extents(l.graph)};
  chart::DrawScratch scratch;
  // The parts are inclusive and do not overlap: columns 0 to 399, then 400 to 799. Each pixel is
  // painted under one clip, which matters for smoothed lines, where blending twice would change
  // the colour.
  for (const Rect& part :
       {Rect{0, 0, 399, 299}, Rect{400, 0, 799, 299}, Rect{0, 300, 399, 599}, Rect{400, 300, 799, 599}}) {
    chart::RasterCanvas canvas(parts, measurer, true);
    canvas.set_clip(part);
    // The view keeps the client rectangle of the whole window, so the boxes stand at the same
    // screen positions in each part.
    chart::draw_full_chart(canvas, v, part, nullptr, nullptr, scratch);
  }
  int differ = 0;
  for (size_t i = 0; i < parts.pixels.size(); ++i) differ += parts.pixels[i] != whole.image.pixels[i];
  EXPECT_EQ(differ, 0);
  // The same as strips of one window (a scroll's uncovered parts): every box
  // of the window stays in the hit list.
  chart::RasterImage strips(800, 600, {1, 2, 3});
  const Rect window{0, 0, 799, 599};
  for (int top = 0; top < 600; top += 40) {
    const Rect strip{0, top, 799, top + 39};
    chart::RasterCanvas canvas(strips, measurer, true);
    canvas.set_clip(strip);
    chart::ChartSelection hits(1000);
    // The window is passed as the area and the strip as the dirty part: the painting is limited to
    // the strip while the hits are gathered for the whole window.
    chart::draw_full_chart(canvas, v, window, &hits, nullptr, scratch, &strip);
    ASSERT_EQ(hits.hits().size(), whole.hits.hits().size());
  }
  EXPECT_EQ(strips.pixels, whole.image.pixels);
}

// The uncovered strip of a scroll draws a few boxes of the window; the
// pictures of the others stay held, so that the next paint of the whole
// window decodes nothing again.
TEST(FullChartDrawing, PicturesOfTheWindowStayAcrossStripPaints) {
  Laid l;
  lay_out_generated(l, 600, 3, ChartOptions::kPhotoBoxes);
  // Names made from the person's number, so that different persons need different pictures and the
  // loads can be counted.
  for (ChartNode& n : l.graph.nodes) n.set_photo("p" + std::to_string(n.person_id) + ".jpg");
  for (const uint32_t lines : {ChartOptions::kFastLines, ChartOptions::kAntiAliased}) {
    const uint32_t options = ChartOptions::kPhotoBoxes | ChartOptions::kLight | lines;
    int loads = 0;
    // The loader ignores the name and gives a plain picture of 4 by 4 pixels; it only counts its
    // calls. A new cache for each kind of lines starts the count from zero.
    chart::ChartPhotoCache photos(500, [&loads](const std::string&) -> std::optional<chart::ChartPicture> {
      ++loads;
      return chart::ChartPicture{4, 4, std::vector<uint32_t>(16, 0x102030)};
    });
    const chart::ClientRect client{0, 0, 800, 600};
    const chart::ScrollPosition scroll =
        chart::centre_on(l.graph.nodes[300].x, l.graph.nodes[300].y, client, chart::node_extents(l.graph), l.metrics);
    const chart::FullChartView v{&l.graph, &l.index, l.metrics, options, client, scroll, chart::node_extents(l.graph)};
    chart::RasterImage image(800, 600);
    FixedMeasurer measurer;
    chart::DrawScratch scratch;
    const Rect window{0, 0, 799, 599};
    const auto paint = [&](const Rect* dirty) {
      chart::RasterCanvas canvas(image, measurer, lines == ChartOptions::kAntiAliased);
      if (dirty) canvas.set_clip(*dirty);
      return chart::draw_full_chart(canvas, v, window, nullptr, &photos, scratch, dirty);
    };
    ASSERT_GT(paint(nullptr), 5);
    const int held = photos.loaded();
    // Each load of the first paint is still held: nothing was loaded twice or dropped.
    EXPECT_EQ(loads, held);
    // The bottom and top 40 rows as after a scroll, and a spot of 2 by 2 pixels. If a strip's
    // paint let go of pictures outside it, the full paint after it would load them again and loads
    // would pass held.
    for (const Rect& strip : {Rect{0, 560, 799, 599}, Rect{0, 0, 799, 39}, Rect{300, 300, 301, 301}}) {
      paint(&strip);
      paint(nullptr);
      EXPECT_EQ(loads, held) << lines;
      EXPECT_EQ(photos.loaded(), held);
    }
  }
}

}  // namespace

namespace {

TEST(FullChartDrawing, OverviewShowsTheOutlinesOnly) {
  Laid l;
  lay_out_generated(l, 300, 5, ChartOptions::kSmall);
  const chart::ChartExtents view = chart::node_extents(l.graph);
  chart::RasterImage picture(120, 90);
  FixedMeasurer measurer;
  chart::RasterCanvas canvas(picture, measurer, false);
  EXPECT_EQ(chart::render_overview(canvas, l.graph, view, l.metrics, {120, 90}),
            chart::overview_scale(view, l.metrics));
  int fill = 0, ground = 0;
  for (uint32_t p : picture.pixels) {
    fill += p == chart::pixel_of(chart::kOverviewFill);
    ground += p == chart::pixel_of(chart::kOverviewBackground);
  }
  EXPECT_GT(fill, 0);
  EXPECT_GT(ground, 0);
  EXPECT_EQ(fill + ground, 120 * 90);  // nothing but the two colours
  // The first component's first corner lies on the fill.
  const int64_t w = chart::full_width(view, l.metrics), h = chart::full_height(view, l.metrics);
  // outline[0] is the count, so the first corner is at 1 and 2. Chart y grows upwards, so adding
  // to x and taking from y moves right and down.
  const int x = l.graph.outline[1] + 6, y = l.graph.outline[2] - 6;  // inside its corner
  // Multiplied before the division so that whole numbers do not lose the fraction. With x at
  // least_x, a box 200 wide and w 2220: (100 + 85) * 120 / 2220 = 10.
  const int px = static_cast<int>((x - view.least_x + l.metrics.box_width / 2 + 85) * 120 / w);
  // Counted down from greatest_y, because the picture's rows grow downwards.
  const int py = static_cast<int>((view.greatest_y + l.metrics.box_height / 2 + 85 - 1 - y) * 90 / h);
  EXPECT_EQ(picture.get_pixel(px, py), chart::kOverviewFill);
}

}  // namespace
