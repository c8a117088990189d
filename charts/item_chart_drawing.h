// Drawing the charts whose boxes are their own (the person tree chart and
// the chart of selected genera) into a target rectangle of a canvas:
// background, the genera's outlines, parent lines, boxes with their
// content, the separators between relationship paths and the chart frame.
// The windows' paint, printing and the picture tiles all draw through it.
#pragma once

#include <cstdint>
#include <span>

#include "charts/chart_canvas.h"
#include "charts/chart_selection.h"
#include "charts/chart_view_geometry.h"
#include "charts/person_box.h"
#include "charts/person_tree_layout.h"
#include "charts/photo_cache.h"
#include "model/chart_graph.h"

namespace chart {

struct ItemChartView {
  const ChartGraph* graph = nullptr;
  const ChartItemArray* boxes = nullptr;
  // Outline polygons filled under the boxes (the genera's); none for a tree.
  std::span<const int32_t> outline;
  ChartMetrics metrics;
  uint32_t options = 0;
  ClientRect client;  // the window the scroll position refers to
  ScrollPosition scroll;
  ChartExtents view;  // the view extents (frame and separators)
  Rgb background;
  Rgb outline_fill;
  // The genera chart writes names as the full chart does.
  ChartKind kind = ChartKind::kTreeOrGenera;
};

// Draws the view into the target (screen rectangle). Every box that meets
// the target goes into the hit list when one is given, as its box index;
// photos come from the cache. With a dirty rectangle only what meets it is
// drawn (the caller clips the canvas to it). A box naming a node the graph
// does not have is left out. Gives the number of boxes drawn.
int draw_item_chart(ChartCanvas& canvas, const ItemChartView& v, const Rect& target, ChartSelection* hits,
                    ChartPhotoCache* photos, const Rect* dirty = nullptr);

}  // namespace chart
