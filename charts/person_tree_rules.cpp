/*
 * Turns a chart kind and one or two person ids into placed boxes, then answers questions about
 * those boxes. A build resolves the ids to node indices, empties the box array and hands it to the
 * layout of the kind; extents, centring and marker jumps then read that same array. Captions and
 * titles rely on the node indices kept from the latest lookup, so they stay empty until one has
 * succeeded.
 */
#include "charts/person_tree_rules.h"

#include <algorithm>
#include <climits>

#include "charts/genera_query.h"
#include "texts/uitext.h"

namespace chart {

// Steps below 1 count as 1, which keeps the divisors positive. A 1920 by 1080 screen with steps of
// 200 and 100 gives (9 + 2) * (10 + 2) + 1 = 133.
int tree_hit_capacity(int screen_width, int screen_height, const ChartMetrics& m) {
  const int64_t columns = std::max(screen_width, 0) / std::max(m.column_step, 1) + 2;
  const int64_t rows = std::max(screen_height, 0) / std::max(m.row_step, 1) + 2;
  return static_cast<int>(std::min<int64_t>(columns * rows + 1, INT_MAX));
}

// A second person is dropped for the other kinds, so the later tests of person_b_ alone tell
// whether a second node is needed.
PersonTreeChart::PersonTreeChart(int kind, int person_a, int person_b)
    : kind_(kind), person_a_(person_a), person_b_(kind == kRelationshipKind ? person_b : 0) {}

bool PersonTreeChart::find_nodes(const ChartGraph& g) {
  node_a_ = g.id_map.find(person_a_);
  node_b_ = person_b_ ? g.id_map.find(person_b_) : -1;
  return node_a_ >= 0 && (person_b_ == 0 || node_b_ >= 0);
}

namespace {

std::u16string names(const ChartGraph& g, int a, int b) {
  std::u16string s = g.nodes[a].name.str();
  if (b >= 0) s += u", " + g.nodes[b].name;
  return s;
}

}  // namespace

// The node indices date from the last find_nodes, while the graph passed now may hold fewer nodes;
// hence the range checks before indexing.
std::u16string PersonTreeChart::caption(const ChartGraph& g) const {
  if (node_a_ < 0 || node_a_ >= g.node_count() || (person_b_ && (node_b_ < 0 || node_b_ >= g.node_count()))) return {};
  return names(g, node_a_, person_b_ ? node_b_ : -1) + u" - " + uitext::get_plain_text(kind_);
}

std::u16string PersonTreeChart::print_title(const ChartGraph& g) const {
  if (node_a_ < 0 || node_a_ >= g.node_count() || (person_b_ && (node_b_ < 0 || node_b_ >= g.node_count()))) return {};
  // The limit applies to the joined string, so overlong names push out the chart kind at the end
  // first.
  return cut_at_code_point(names(g, node_a_, person_b_ ? node_b_ : -1) + u" :: " + uitext::get_plain_text(kind_), 256);
}

int PersonTreeChart::build(ChartGraph& g, const ChartMetrics& m, int ancestor_limit, int descendant_limit) {
  // Cleared before the lookup, so that a missing person leaves an empty chart and no boxes of the
  // previous build.
  boxes_.clear();
  empty_message_ = 0;
  if (!find_nodes(g)) return -1;
  PersonTreeLayout layout(g, boxes_, m);
  switch (kind_) {
    case kAncestorsKind:
    case kAncestorsFamiliesKind:
      return layout.ancestors_chart(node_a_, ancestor_limit, kind_ == kAncestorsFamiliesKind);
    case kDescendantsKind:
      return layout.descendants_chart(node_a_, descendant_limit);
    case kRelationshipKind: {
      RelationPathList paths;
      find_relation_paths(g, node_a_, node_b_, paths);
      layout_relation_paths(g, paths, boxes_, m);
      if (boxes_.count() == 0) empty_message_ = txt::kNoRelationshipFound;
      return first_box_of_a();
    }
    default:
      return -1;
  }
}

ChartExtents box_extents(const ChartItemArray& boxes) {
  // Without this return the INT_MAX and INT_MIN starting values would come out as extents.
  if (boxes.count() == 0) return {};
  ChartExtents e{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const ChartItem& b : boxes.items()) {
    e.least_x = std::min(e.least_x, b.x);
    e.least_y = std::min(e.least_y, b.y);
    e.greatest_x = std::max(e.greatest_x, b.x);
    e.greatest_y = std::max(e.greatest_y, b.y);
  }
  return e;
}

ChartExtents PersonTreeChart::chart_extents() const { return box_extents(boxes_); }

int PersonTreeChart::first_box_of_a() const { return boxes_.find_node(node_a_); }

int PersonTreeChart::resize_centre(int selected_box) const {
  return selected_box >= 0 && selected_box < boxes_.count() ? selected_box : first_box_of_a();
}

ScrollPosition PersonTreeChart::centre_on_box(int box, ScrollPosition current, const ClientRect& client,
                                              const ChartExtents& view, const ChartMetrics& m) const {
  if (boxes_.count() == 0) return current;
  // Also catches the -1 that build and first_box_of_a return for no box.
  if (box < 0 || box >= boxes_.count()) box = 0;
  return centre_on(boxes_[box].x, boxes_[box].y, client, view, m);
}

int PersonTreeChart::marker_target(int box) const {
  if (box < 0 || box >= boxes_.count()) return -1;
  // By the occurrence rule of ChartItem a repeat leads to the first box, and the first box to its
  // latest repeat.
  const int target = boxes_[box].occurrence;
  return target >= 0 && target < boxes_.count() ? target : -1;
}

int PersonTreeChart::person_of_box(const ChartGraph& g, int box) const {
  if (box < 0 || box >= boxes_.count()) return 0;
  // A separator between relationship paths has node -1 and so yields 0.
  const int v = boxes_[box].node;
  return v >= 0 && v < g.node_count() ? g.nodes[v].person_id : 0;
}

}  // namespace chart
