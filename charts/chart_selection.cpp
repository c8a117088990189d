/*
 * Carries a selection from one paint to the next by node number, since an index into the hit list
 * is void once the list is refilled. A paint runs begin_paint, add_hit for each box and end_paint,
 * in that order. The free functions beside the class keep no state.
 */
#include "charts/chart_selection.h"

#include <algorithm>

namespace chart {

int hit_capacity_for(int screen_width, int screen_height) {
  return (std::max(0, screen_width) / 200 + 2) * (std::max(0, screen_height) / 32 + 2) + 1;
}

void ChartSelection::begin_paint() {
  // Without a selected hit an earlier pending node is left alone, so a box scrolled out of view is
  // selected again once it is drawn.
  if (selected_ >= 0 && selected_ < static_cast<int>(hits_.size())) pending_ = hits_[selected_].node;
  hits_.clear();
  selected_ = -1;
}

void ChartSelection::add_hit(int node, const Rect& box) {
  if (static_cast<int>(hits_.size()) < capacity_) hits_.push_back({node, box});
}

void ChartSelection::end_paint() {
  if (pending_ < 0) return;
  selected_ = find_hit(pending_);
  if (selected_ >= 0) pending_ = -1;
}

void ChartSelection::select(int node) {
  pending_ = node < 0 ? -1 : node;
  selected_ = -1;
}

int ChartSelection::selected_node() const {
  if (selected_ >= 0 && selected_ < static_cast<int>(hits_.size())) return hits_[selected_].node;
  if (pending_ >= 0 && find_hit(pending_) >= 0) return pending_;
  return -1;
}

int ChartSelection::hit_at(int x, int y) const {
  for (size_t i = 0; i < hits_.size(); ++i) {
    if (hits_[i].box.contains(x, y)) return static_cast<int>(i);
  }
  return -1;
}

int ChartSelection::find_hit(int node) const {
  for (size_t i = 0; i < hits_.size(); ++i) {
    if (hits_[i].node == node) return static_cast<int>(i);
  }
  return -1;
}

std::array<Rect, 4> edge_strips(const Rect& r, int outside, int inside) {
  const int l = r.left - outside, t = r.top - outside, rt = r.right + outside, b = r.bottom + outside;
  // Edges are inclusive, hence the -1: with 2 and 2 the depth is 3, and the left strip covers left
  // - 2 to left + 1.
  const int depth = outside + inside - 1;
  return {Rect{l, t, rt, t + depth}, Rect{l, b - depth, rt, b}, Rect{l, t, l + depth, b}, Rect{rt - depth, t, rt, b}};
}

Rect marker_area(const Rect& box, const ChartMetrics& m) {
  return {box.left + m.marker_left - 2, box.top + m.marker_top, box.right, box.bottom};
}

int next_occurrence(const ChartGraph& graph, int node) {
  if (node < 0 || node >= graph.node_count()) return -1;
  const ChartNode& n = graph.nodes[node];
  if (n.aliases.empty()) return -1;
  if (!(n.flags & ChartNode::kAlias)) return n.aliases.front();
  const int main = n.aliases.front();
  if (main < 0 || main >= graph.node_count()) return -1;
  const NodeList& all = graph.nodes[main].aliases;
  const auto at = std::find(all.begin(), all.end(), node);
  // With main node 5 and aliases 8 and 12 the visits run 5, 8, 12, 5. An alias missing from its
  // main node's list also goes to the main node.
  if (at == all.end() || at + 1 == all.end()) return main;
  return *(at + 1);
}

}  // namespace chart
