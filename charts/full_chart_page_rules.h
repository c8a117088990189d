// The rules of the full chart page that need no window: what the view
// remembers before the chart is rebuilt and where it stands afterwards, the
// extents of a new layout with the overview's room, the scroll position kept
// in the Family document, and how committed person changes reach the graph.
#pragma once

#include <cstdint>

#include "charts/chart_spatial_index.h"
#include "charts/chart_view_geometry.h"
#include "model/chart_graph.h"
#include "model/options.h"
#include "model/person_commit.h"
#include "store/xml.h"

namespace chart {

// What a rebuild does after ChartGraph::build: the layout, and the spatial
// index of the new layout, so that the two never disagree.
void lay_out_and_index(ChartGraph& graph, const ChartMetrics& m, ChartSpatialIndex& index);

// The stored chart option word applied at start-up, group by group (box
// size, brightness, lines), each only when exactly one of its choices is
// set: a damaged group leaves the live choice.
void apply_stored_chart_word(uint32_t stored, ChartOptions& live);

// The persons the view showed before a rebuild; ids 0 where none.
struct ViewMemory {
  bool remembered = false;   // false: the first build after opening
  int nearest = 0;           // the person nearest the window's centre
  int previous = 0;          // the candidate he replaced in the search
  int selected = 0;          // the selected person
  int selected_partner = 0;  // when the selection was a repeat: its partner
};

// Remembers the view: only with a scroll position set and a graph with
// nodes. selected_node: what the window reports as selected (-1 none).
ViewMemory remember_view(const ChartGraph& graph, const ClientRect& client, ScrollPosition pos, int selected_node);

// Where the rebuilt view stands: the node to centre on (-1: keep the
// position) and the node to select (-1 none).
struct ViewRestore {
  int centre = -1;
  int select = -1;
};
ViewRestore restore_view(const ChartGraph& graph, const ViewMemory& memory);

// The extents of a laid-out graph for a window: the boxes' extents with the
// overview's room, and the view extents widened for centring. Both empty for
// a graph without boxes.
struct PageExtents {
  ChartExtents boxes;  // of the boxes alone
  ChartExtents chart;
  ChartExtents view;
};
PageExtents page_extents(const ChartGraph& graph, const ClientRect& client, const ChartMetrics& m);
// The chart's and the view's extents for a window of a new size: the
// overview's room and the centring depend on it.
void fit_page_extents(PageExtents& extents, const ClientRect& client, const ChartMetrics& m);

// The scroll position of the first build after opening: the one saved in
// "Family/settings/dx|dy", or centred on node 0 when either is missing;
// clamped.
ScrollPosition initial_scroll(xml& family_doc, const ChartGraph& graph, const ClientRect& client,
                              const ChartExtents& view, const ChartMetrics& m);
// Writes the position into "Family/settings/dx|dy" (saved with the next save
// of the database). 0, or 1 when the document refused.
[[nodiscard]] int save_scroll(xml& family_doc, ScrollPosition pos);

// Refreshes the nodes of the changed persons (each main node and its
// repeats) from the document, without a new layout. True when the relations
// changed and the whole chart must be rebuilt and laid out instead; nothing
// is refreshed then.
bool refresh_changed_persons(ChartGraph& graph, xml& family_doc, const PersonChangeList& changes);

}  // namespace chart
