// The chart of selected genera without its window: the genera a query
// chooses, taken with their full chart positions and stacked closer
// together; the mark of the chart's persons in the person index (which the
// export filter and Find read); the stepping through the marked nodes; the
// view kept across rebuilds; the print title.
//
// The layout does not place persons itself: it needs the graph laid out by
// the full chart. Nothing here recurses.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "charts/chart_view_geometry.h"
#include "charts/genera_query.h"
#include "charts/person_tree_layout.h"
#include "model/chart_graph.h"
#include "model/options.h"

namespace chart {

// A set of genus numbers that keeps the order of its additions until a
// lookup finds more than 25 unsorted ones: then the whole array is sorted.
// That order is the order of the genus records, so it is kept exactly.
class IntSet {
 public:
  bool contains(int32_t value);
  // Appends the value unless it is there; true when it was appended.
  bool add(int32_t value);
  const std::vector<int32_t>& items() const { return items_; }

 private:
  std::vector<int32_t> items_;
  size_t sorted_ = 0;
};

struct GeneraChart {
  // The boxes; family_link is -1 in the result.
  ChartItemArray boxes;
  // The genera's outlines: each an int count of the ints that follow (8 per
  // generation column), then x, y pairs.
  std::vector<int32_t> outline;
  // The genus numbers shown, top to bottom.
  std::vector<int32_t> genera;
};

// The person and every ancestor reachable through father and mother links,
// each once, in the order the ancestors chart appends their boxes (the
// mother's side first, each node after its parents, the person last).
std::vector<int32_t> ancestors_reached(ChartGraph& graph, int node);

// Lays the chart out from the query's items over a graph laid out by the
// full chart, and marks the nodes shown (as mark_genera_nodes does). Items
// whose person is not in the index are skipped.
void layout_genera(ChartGraph& graph, std::span<const QueryItem> items, const ChartMetrics& m, GeneraChart& chart);

// Clears the genera mark on every node and sets it on the node of each box.
void mark_genera_nodes(ChartGraph& graph, const ChartItemArray& boxes);

// The marked nodes, for Find: the first and the last; the next (previous)
// from a node, wrapping at the ends, the node itself when it is the only
// one. -1 when none is marked.
int first_marked_node(const ChartGraph& graph);
int last_marked_node(const ChartGraph& graph);
int next_marked_node(const ChartGraph& graph, int from);
int prev_marked_node(const ChartGraph& graph, int from);

// The box of a person's main node on the chart, -1 when none.
int box_of_person(const ChartGraph& graph, const ChartItemArray& boxes, int person_id);

// The extents of the chart for a window: of the box centres with the
// overview's room, and widened for centring. Both empty without boxes.
struct GeneraExtents {
  ChartExtents chart;
  ChartExtents view;
};
GeneraExtents genera_extents(const ChartItemArray& boxes, const ClientRect& client, const ChartMetrics& m);

// Remembers the persons nearest the window's centre and the selected one
// (selected_box: -1 none). Repeats and partners whose family is not shown
// are never remembered. An empty chart forgets all three.
void remember_genera_view(const ChartGraph& graph, const ChartItemArray& boxes, const ClientRect& client,
                          ScrollPosition pos, int selected_box, RememberedPersons& remembered);

// Where a rebuilt chart stands: the box to centre and the box to select
// (-1 none). The first item's person is the default for both; a remembered
// centre person gone from the index gives way to the second, who then is
// remembered as the centre.
struct GeneraView {
  int centre = -1;
  int select = -1;
};
GeneraView restore_genera_view(const ChartGraph& graph, const ChartItemArray& boxes, std::span<const QueryItem> items,
                               RememberedPersons& remembered);

// The box a selection of a person (or of a node) goes to: his first box is
// centred and selected; without one the chart is centred on box 0 and
// nothing is selected. centre -1: nothing happens (no full chart).
GeneraView select_person_view(const ChartGraph& graph, const ChartItemArray& boxes, int node);

// The printed title; empty when the query has no items (nothing is printed).
// panel_title: the title field's text.
std::u16string genera_print_title(const ChartGraph& graph, std::u16string_view panel_title,
                                  std::span<const QueryItem> items);

}  // namespace chart
