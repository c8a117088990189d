// The tree and genera charts drawn on the software raster: boxes and their
// hits by box index, the parent lines from box edge to box edge, the
// separators between relationship paths and the genera's outlines, at
// hand-checked pixels.
#include <gtest/gtest.h>

#include <vector>

#include "charts/full_chart_drawing.h"
#include "charts/item_chart_drawing.h"
#include "charts/raster_canvas.h"

namespace {

class FixedWidths final : public chart::TextMeasurer {
 public:
  int char_width(const chart::ChartFont&, char16_t) const override { return 6; }
};

constexpr chart::Rgb kBackground{1, 2, 3};
constexpr chart::Rgb kOutline{9, 8, 7};

// A man and his father, a separator, and a box of a second path; the chart
// point (0, 0) lands on the screen at (400, 200).
struct Tree {
  ChartGraph graph;
  ChartItemArray boxes;
  chart::ItemChartView view;
  chart::RasterImage image{600, 400};
  chart::ChartSelection hits{50};
  FixedWidths widths;

  Tree() {
    graph.nodes.resize(2);
    graph.nodes[0].flags = ChartNode::kMale;
    graph.nodes[1].flags = ChartNode::kMale | ChartNode::kFatherAdopted;
    graph.nodes[0].name = u"Father";
    graph.nodes[1].name = u"Son";
    const int father = boxes.append({.node = 0, .x = -200, .y = 16});
    boxes.append({.node = 1, .father_box = father, .x = 0, .y = 0});
    boxes.append({.node = -1, .x = 0, .y = -60});
    boxes.append({.node = 1, .x = 0, .y = -120});
    boxes.append({.node = 99, .x = -200, .y = -120});  // a node the index lost
    view.graph = &graph;
    view.boxes = &boxes;
    view.metrics = ChartOptions::metrics_for(ChartOptions::kSmall);
    view.options = ChartOptions::kSmall | ChartOptions::kLight | ChartOptions::kFastLines;
    view.client = {0, 0, 600, 400};
    view.scroll = {400, -199};
    view.view = {-200, -120, 0, 16};
    view.background = kBackground;
    view.outline_fill = kOutline;
  }
  int draw(const chart::Rect* dirty = nullptr) {
    chart::RasterCanvas canvas(image, widths, false);
    return chart::draw_item_chart(canvas, view, {0, 0, 599, 399}, &hits, nullptr, dirty);
  }
  bool any_in_column(int x, int top, int bottom, chart::Rgb c) const {
    for (int y = top; y <= bottom; ++y)
      if (image.get_pixel(x, y) == c) return true;
    return false;
  }
};

TEST(ItemChartDrawing, BoxesLinesSeparatorsAndHits) {
  Tree t;
  EXPECT_EQ(t.draw(), 3);
  std::vector<int> hit_boxes;
  for (const chart::Hit& h : t.hits.hits()) hit_boxes.push_back(h.node);
  EXPECT_EQ(hit_boxes, (std::vector<int>{0, 1, 3}));
  // The son's box: 110 × 30 around (400, 200).
  EXPECT_EQ(t.hits.hits()[1].box, (chart::Rect{345, 185, 454, 214}));
  // The father line runs from the son's left edge (345, 200) to the
  // father's right edge (255, 184), dashed for an adopted father: somewhere
  // near its middle it has the father's colour, and the background shows
  // between its dashes.
  bool line = false, gap = false;
  for (int x = 270; x <= 330; ++x) {
    const int y = 184 + (x - 255) * 16 / 90;
    const bool here = t.any_in_column(x, y - 1, y + 1, chart::kFatherLine);
    line = line || here;
    gap = gap || !here;
  }
  EXPECT_TRUE(line);
  EXPECT_TRUE(gap);
  // The separator at chart y -60 (screen 260): light, and dark 2 pixels
  // lower, across the whole chart.
  EXPECT_EQ(t.image.get_pixel(400, 260), chart::kFrameLight);
  EXPECT_EQ(t.image.get_pixel(400, 262), chart::kFrameDark);
  EXPECT_EQ(t.image.get_pixel(200, 260), chart::kFrameLight);
  // Left of the frame: the background.
  EXPECT_EQ(t.image.get_pixel(2, 100), kBackground);
}

TEST(ItemChartDrawing, OutlinesFillUnderTheBoxesAndADirtyStripDrawsOnlyThere) {
  Tree t;
  // One genus outline around the son's box, 6 pixels out.
  const std::vector<int32_t> outline{8, -61, 21, 61, 21, 61, -21, -61, -21};
  t.view.outline = outline;
  t.draw();
  EXPECT_EQ(t.image.get_pixel(400 - 58, 210), kOutline);
  EXPECT_EQ(t.image.get_pixel(400 + 58, 210), kOutline);
  EXPECT_EQ(t.image.get_pixel(400, 180), kOutline);

  // A strip of the window: nothing changes outside it, all boxes are hit.
  t.image.reset(600, 400, {200, 0, 0});
  const chart::Rect strip{0, 250, 599, 270};
  t.draw(&strip);
  EXPECT_EQ(t.image.get_pixel(400, 200), (chart::Rgb{200, 0, 0}));
  EXPECT_EQ(t.image.get_pixel(400, 260), chart::kFrameLight);
  EXPECT_EQ(t.hits.hits().size(), 3u);
}

TEST(ItemChartDrawing, EmptyChartOnlyFillsTheBackground) {
  Tree t;
  t.boxes.clear();
  EXPECT_EQ(t.draw(), 0);
  EXPECT_TRUE(t.hits.hits().empty());
  EXPECT_EQ(t.image.get_pixel(300, 200), kBackground);
}

}  // namespace
