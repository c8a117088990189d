// Drawing the full genealogical chart into a target rectangle of a canvas:
// background, component fills, parent lines, boxes with their content,
// group separators and the chart frame. The window's paint, printing and
// the picture tiles all draw through it; what it draws is found through the
// spatial index, so a view costs what it shows.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "charts/chart_canvas.h"
#include "charts/chart_selection.h"
#include "charts/chart_spatial_index.h"
#include "charts/chart_view_geometry.h"
#include "charts/photo_cache.h"
#include "model/chart_graph.h"

namespace chart {

// The window's colours for a brightness.
struct ChartColors {
  Rgb background;
  Rgb component_fill;
};
ChartColors chart_colors(bool light);

constexpr Rgb kFatherLine{28, 55, 185};
constexpr Rgb kMotherLine{222, 56, 56};
constexpr Rgb kFrameLight{199, 176, 131};
constexpr Rgb kFrameDark{148, 121, 67};

// The pen of a line from a node to its father or mother: dashed for an
// adopted, dotted for a hypothetical parent.
Pen parent_pen(uint32_t node_flags, bool mother);

// A group separator: a light and, 2 pixels lower, a dark line at the screen
// y across the view extents with the frame's margins.
void draw_separator(ChartCanvas& canvas, int screen_y, const ChartExtents& view, const ClientRect& client,
                    ScrollPosition pos, const ChartMetrics& m);
// The chart frame: three rectangles 82, 80 and 78 pixels outside the outer
// boxes of the view extents.
void draw_chart_frame(ChartCanvas& canvas, const ChartExtents& view, const ClientRect& client, ScrollPosition pos,
                      const ChartMetrics& m);

// The smallest target that gets a drawing.
constexpr int kLeastDrawWidth = 80;
constexpr int kLeastDrawHeight = 60;

struct FullChartView {
  const ChartGraph* graph = nullptr;
  const ChartSpatialIndex* index = nullptr;
  ChartMetrics metrics;
  uint32_t options = 0;
  ClientRect client;  // the window the scroll position refers to
  ScrollPosition scroll;
  ChartExtents view;  // the view extents (frame and separators)
};

// The visible things of one drawing, kept between drawings so that a paint
// allocates nothing.
struct DrawScratch {
  std::vector<int32_t> boxes;
  std::vector<ParentLine> lines;
  std::vector<int32_t> outlines;
  std::vector<int32_t> separators;
  std::vector<Point> polygon;
};

// Draws the view into the target (screen rectangle). The boxes in the
// target go into the selection's hit list when one is given; photos come
// from the cache. With a dirty rectangle (a scroll's uncovered strip) only
// what meets it is drawn (the caller clips the canvas to it). Gives the number of boxes
// drawn.
int draw_full_chart(ChartCanvas& canvas, const FullChartView& v, const Rect& target, ChartSelection* hits,
                    ChartPhotoCache* photos, DrawScratch& scratch, const Rect* dirty = nullptr);

constexpr Rgb kSelectionOuter{49, 106, 197};
constexpr Rgb kSelectionInner{193, 210, 238};
constexpr Rgb kHoverFrame{253, 225, 107};

// The frames of the selected box (two rectangles 2 and 1 pixels outside it)
// and of the hovered box (on its edge and 1 pixel inside), from the hit
// list of the last drawing.
void draw_selection_frames(ChartCanvas& canvas, const ChartSelection& selection);

constexpr Rgb kOverviewBackground{211, 207, 179};
constexpr Rgb kOverviewFill{250, 246, 229};

// The overview picture of the whole chart, w × h pixels from the canvas's
// top-left: only the component outlines, scaled down. Gives the scale of
// its logical picture (1, 2, 4, ...).
int render_overview(ChartCanvas& canvas, const ChartGraph& graph, const ChartExtents& view, const ChartMetrics& m,
                    Size2 picture);
// The same of outline polygons of another chart (the genera's).
int render_overview(ChartCanvas& canvas, std::span<const int32_t> outline, const ChartExtents& view,
                    const ChartMetrics& m, Size2 picture);

}  // namespace chart
