// The person tree chart window without its window: one person's ancestors
// (with or without their families) or descendants, or the relationship
// paths between two persons. It finds the persons' nodes by id at every
// build (the person index may have been built again meanwhile), lays the
// chart out, and answers what the window shows: the caption, the extents,
// where it centres, where a marker's double click leads, the print title.
#pragma once

#include <cstdint>
#include <string>

#include "charts/chart_view_geometry.h"
#include "charts/person_tree_layout.h"
#include "model/chart_graph.h"
#include "model/options.h"
#include "texts/text_ids.h"

namespace chart {

// The kinds of chart: the commands that open it.
constexpr int kAncestorsKind = txt::kAncestors;
constexpr int kAncestorsFamiliesKind = txt::kAncestorsAndTheirFamilies;
constexpr int kDescendantsKind = txt::kDescendants;
constexpr int kRelationshipKind = txt::kRelationship;

// Room of the tree window's hit list: one entry per box that a screen of
// that size can show at the metrics.
int tree_hit_capacity(int screen_width, int screen_height, const ChartMetrics& m);

// The extents of the box centres (separators too); empty without boxes.
ChartExtents box_extents(const ChartItemArray& boxes);

class PersonTreeChart {
 public:
  // person_b: the second person of a relationship chart, 0 otherwise.
  PersonTreeChart(int kind, int person_a, int person_b);

  int kind() const { return kind_; }
  int person_a() const { return person_a_; }
  int person_b() const { return person_b_; }

  // Finds the persons' nodes; false when one is not in the index (the
  // window then stays empty and untitled).
  bool find_nodes(const ChartGraph& graph);
  int node_a() const { return node_a_; }
  int node_b() const { return node_b_; }

  // "A - Ancestors", or "A, B - Relationship"; empty while a person is
  // missing.
  std::u16string caption(const ChartGraph& graph) const;
  // "A :: Ancestors", or "A, B :: Relationship", at most 256 characters;
  // empty while a person is missing.
  std::u16string print_title(const ChartGraph& graph) const;

  // Lays the chart out again: the persons' nodes found anew by id, then the
  // layout of the kind with the generation limits (0 = all). Returns the box
  // to centre, -1 for an empty chart.
  int build(ChartGraph& graph, const ChartMetrics& m, int ancestor_limit, int descendant_limit);
  const ChartItemArray& boxes() const { return boxes_; }
  // Why the chart is empty after a build: 0 when it is not (or the persons
  // are missing: no message), else the text to show.
  int empty_message() const { return empty_message_; }

  // The box centres' extents, separators included; empty without boxes.
  ChartExtents chart_extents() const;
  // The first box showing person A's node, -1 none.
  int first_box_of_a() const;
  // What a resize centres on: the selected box, else A's first box.
  int resize_centre(int selected_box) const;
  // The scroll position that centres a box (an index out of range counts as
  // box 0); the position as it is when there are no boxes.
  ScrollPosition centre_on_box(int box, ScrollPosition current, const ClientRect& client, const ChartExtents& view,
                               const ChartMetrics& m) const;
  // The box a double click on a box's repeat marker goes to, -1 none.
  int marker_target(int box) const;
  // The person of a box (0 none).
  int person_of_box(const ChartGraph& graph, int box) const;

 private:
  int kind_;
  int person_a_;
  int person_b_;
  int node_a_ = -1;
  int node_b_ = -1;
  int empty_message_ = 0;
  ChartItemArray boxes_;
};

}  // namespace chart
