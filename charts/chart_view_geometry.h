// The geometry of a chart window, without the window: where a node's box
// lies on the screen, how far the chart may scroll, when a scroll repaints
// everything, how a chart smaller than the window is centred, and the
// overview panel's sizes. The chart windows only apply these.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "charts/chart_canvas.h"
#include "model/chart_graph.h"
#include "model/options.h"

namespace chart {

// The margin kept beyond the outer boxes.
constexpr int kChartMargin = 85;

// A window's client rectangle as the window system gives it: right and
// bottom are one past the last pixel (for a window at 0, 0 the width and
// the height).
struct ClientRect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// Least and greatest box centre of a chart, in chart coordinates (y up).
// Empty (least above greatest) when there are no boxes.
struct ChartExtents {
  int least_x = 1;
  int least_y = 1;
  int greatest_x = 0;
  int greatest_y = 0;
  bool empty() const { return greatest_x < least_x || greatest_y < least_y; }
  int64_t width() const { return int64_t{greatest_x} - least_x; }
  int64_t height() const { return int64_t{greatest_y} - least_y; }
  friend bool operator==(const ChartExtents&, const ChartExtents&) = default;
};

// The chart-to-window shift.
struct ScrollPosition {
  int dx = 0;
  int dy = 0;
  friend bool operator==(const ScrollPosition&, const ScrollPosition&) = default;
};
// The position of a window that has none yet.
constexpr ScrollPosition kNoScrollPosition{0x40000000, 0x40000000};

// a × b / c rounded half away from zero; -1 when c is 0 or the result does
// not fit.
int mul_div(int a, int b, int c);

// The placed nodes' extents; empty for a graph without placed nodes.
ChartExtents node_extents(const ChartGraph& graph);

// The screen centre of a box, and its rectangle.
Point screen_centre(int x, int y, const ClientRect& client, ScrollPosition pos);
Rect screen_box(int x, int y, const ClientRect& client, ScrollPosition pos, const ChartMetrics& m);
// The chart rectangle (x right, y up; edges included) of the box centres
// whose boxes meet the screen rectangle, and of the chart points in it.
Rect visible_centres(const Rect& screen, const ClientRect& client, ScrollPosition pos, const ChartMetrics& m);
Rect chart_area(const Rect& screen, const ClientRect& client, ScrollPosition pos);

// The four scroll clamps in their order: an 85-pixel margin beyond the
// outer boxes, never a gap at the window's edges.
ScrollPosition clamp_scroll(ScrollPosition pos, const ClientRect& client, const ChartExtents& view,
                            const ChartMetrics& m);
// The position that centres a node, clamped.
ScrollPosition centre_on(int x, int y, const ClientRect& client, const ChartExtents& view, const ChartMetrics& m);

// What a scroll by (a, b) does to the window.
enum class ScrollEffect {
  kNone,        // the clamps left the painted position
  kMovePixels,  // move the pixels, repaint the uncovered strips
  kRepaintAll,  // more than half the window: repaint everything
};
struct ScrollStep {
  ScrollPosition pos;
  ScrollEffect effect = ScrollEffect::kNone;
};
ScrollStep scroll_by(ScrollPosition current, int a, int b, ScrollPosition painted, const ClientRect& client,
                     const ChartExtents& view, const ChartMetrics& m);
// What a move of the window's pixels by (mx, my) leaves to paint again
// beside the uncovered strips, for what is painted at a fixed place over the
// chart (the overview panel): the move took its picture along, so its own
// place is painted again and the chart where its picture went. Within the
// client, without empty rectangles.
std::vector<Rect> fixed_area_repaints(const ClientRect& client, int mx, int my, std::span<const Rect> fixed);

// The chart extents widened on both sides where the chart (with its box
// halves and margins) is smaller than the window, so that it stands centred.
// Empty extents stay empty.
ChartExtents widen_for_centring(const ChartExtents& chart, const ClientRect& client, const ChartMetrics& m);

// The whole chart in pixels with its box halves and margins: the W and H of
// the overview and of the tiles.
int64_t full_width(const ChartExtents& view, const ChartMetrics& m);
int64_t full_height(const ChartExtents& view, const ChartMetrics& m);

// The overview picture's size, 0 × 0 when the chart fits the window.
struct Size2 {
  int w = 0;
  int h = 0;
  friend bool operator==(const Size2&, const Size2&) = default;
};
// A side of the picture is never shorter than kLeastOverviewSide.
constexpr int kLeastOverviewSide = 24;
Size2 overview_size(const ClientRect& client, const ChartExtents& view, const ChartMetrics& m);
// The room for the overview added to the chart extents: at the right of a
// tall chart, at the bottom of a wide one (also without an overview).
ChartExtents with_overview_room(const ChartExtents& chart, Size2 overview);
// The overview's scale: doubled until neither side of the chart exceeds
// 2048 pixels.
int overview_scale(const ChartExtents& view, const ChartMetrics& m);

// The overview panel, its picture and the frame of the visible part; all
// empty without an overview.
struct Overview {
  Rect panel;
  Rect picture;
  Size2 frame_size;
  bool shown() const { return !picture.empty(); }
};
Overview overview_layout(const ClientRect& client, const ChartExtents& view, const ChartMetrics& m);
// The frame of the visible part on the overview picture.
Rect viewport_frame(const Overview& o, ScrollPosition pos, const ChartExtents& view, const ChartMetrics& m);

}  // namespace chart
