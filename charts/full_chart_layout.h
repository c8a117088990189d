// The layout of the full genealogical chart: every node of the person index
// placed at once, generations as columns from left to right, the persons of a
// generation spread downwards, couples side by side, connected families
// (components) stacked one below the other.
//
// layout_full_chart runs the steps below in order over a graph built by
// ChartGraph::build, freshly or laid out before (for other box sizes). Each
// step is a function of its own so that it can be checked alone; they share
// the scratch state of one run in FullChartState.
//
// Nothing here recurses: every walk keeps its own stack, so the depth of a
// family never reaches the call stack. Hostile data (a person his own
// ancestor, parent loops from imports) ends in a layout, never in a hang.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "model/chart_graph.h"
#include "model/options.h"

namespace chart {

// Wife mode puts the alias beside the partner with the children of that
// couple; husband mode makes a childless repeat.
enum class AliasMode { kWife, kHusband };

// The scratch of one layout run. Components and generations are kept here at
// full width; the node fields get them at the end.
struct FullChartState {
  // A list of node indexes in the pool: where it starts and how many.
  struct List {
    uint32_t at = 0;
    uint32_t count = 0;
  };
  // What the walks read of each node, kept compact and in one place: they
  // jump between relatives, and the person index's nodes are large. Half a
  // cache line each, so that a node read is one line fetched; what fewer
  // walks read is kept per node beside. write_results puts it all into the
  // graph's nodes.
  struct alignas(32) Node {
    uint32_t flags = 0;
    int32_t father = -1;
    int32_t mother = -1;
    int32_t anchor = -1;
    List children;
    List partners;
  };
  static_assert(sizeof(Node) == 32);
  std::vector<Node> nodes;
  // Per node: its aliases (an alias node's is its main node), its offset
  // from its anchor and its y.
  std::vector<List> alias_lists;
  std::vector<int32_t> offset;
  std::vector<int32_t> y;
  // Appends a node with its aliases, offset and y 0; returns its index.
  int add_node(const Node& node, List aliases);
  // The pool of the nodes' lists. A list that grows is copied to its end;
  // one that shrinks or changes an entry stays where it is.
  std::vector<int32_t> lists;
  // The graph's nodes before the layout; the alias nodes follow them.
  int built_count = 0;
  // Per node of the graph: whether the alias nodes changed its lists.
  std::vector<uint8_t> lists_changed;
  // Taken from a graph laid out before (index_laid_out): its nodes,
  // relations, components and generations stay, only the places are new.
  bool places_only = false;
  int node_count() const { return static_cast<int>(nodes.size()); }
  std::span<const int32_t> list(List l) const { return {lists.data() + l.at, l.count}; }
  std::span<int32_t> list(List l) { return {lists.data() + l.at, l.count}; }
  std::span<const int32_t> children(int v) const { return list(nodes[v].children); }
  std::span<const int32_t> partners(int v) const { return list(nodes[v].partners); }
  std::span<const int32_t> aliases(int v) const { return list(alias_lists[v]); }
  // A main node with aliases: a person repeated beside further partners.
  // The alias lists first: few bytes a node, and few nodes have aliases.
  bool is_repeated(size_t v) const { return alias_lists[v].count > 0 && !(nodes[v].flags & ChartNode::kAlias); }
  // A new list at the pool's end.
  List append_list(std::span<const int32_t> items);

  std::vector<int32_t> component;   // per node, -1 none
  std::vector<int32_t> generation;  // per node
  int component_count = 0;
  std::vector<int32_t> roots;  // per component: the root node
  // Per component: the component it was split from, -1 none. Families that
  // their component's root does not reach become components of their own in
  // the same group, so that no box is left without a place.
  std::vector<int32_t> split_from;

  // Nodes of each component in index order (filled after the generations).
  std::vector<int32_t> comp_begin;  // component_count + 1 entries
  std::vector<int32_t> comp_nodes;

  // Child lists by anchor: the nodes hanging under each node, index order.
  std::vector<int32_t> child_begin;  // node count + 1 entries
  std::vector<int32_t> child_items;

  // Per component: its first and last generation with a node and, for each
  // generation between them, the node with the greatest y (high) and the
  // least y (low), -1 where it has none.
  std::vector<int32_t> first_gen;
  std::vector<int32_t> last_gen;
  std::vector<int64_t> row_begin;  // component_count + 1 entries into high/low
  std::vector<int32_t> high;
  std::vector<int32_t> low;
  std::vector<int32_t> group;    // per component
  std::vector<int32_t> least_y;  // per component
  std::vector<int32_t> greatest_y;

  // Fills comp_begin and comp_nodes from component.
  void index_components();
  int high_at(int c, int g) const;
  int low_at(int c, int g) const;
  // The end of the first unbroken run of generations of a component that
  // starts at its first generation (the last generation of the run).
  int run_end(int c) const;
};

// Lays out any graph; what the steps below do in order. step_done, when
// given, hears the name of each group of steps as it ends (the benchmark's
// clock).
using StepDone = std::function<void(const char* step)>;
void layout_full_chart(ChartGraph& graph, const ChartMetrics& metrics, const StepDone& step_done = {});
// Gives the scratch of a layout and of a spatial index's build (some 300 MiB
// at a million persons) back to the system: the heap would otherwise keep it
// resident beside the chart. For when both are done.
void give_back_scratch();

// A node's relations as the layout takes them.
struct NodeRelations {
  int32_t father = -1;
  int32_t mother = -1;
  std::span<const int32_t> children;
  std::span<const int32_t> partners;
  std::span<const int32_t> aliases;
};

// The relations the build gave the graph's nodes, read in rising node order
// from a graph laid out or not. A graph laid out before has them as kept
// (ChartGraph::built_relations), or else as its own with every alias node in
// them taken back to its main node and no aliases: the layout only puts
// alias nodes in the place of their persons, except where it moves children
// or drops a partner, and what it did there is kept.
class BuildRelations {
 public:
  BuildRelations(const ChartGraph& graph, size_t from);
  // Valid until the next call.
  NodeRelations at(size_t node);
  // Whether the node's relations are kept.
  bool kept(size_t node);

 private:
  const ChartGraph& graph_;
  std::vector<ChartGraph::BuiltRelations>::const_iterator at_;
  std::vector<int32_t> children_, partners_;
};

// --- The steps, in order ------------------------------------------------

// Takes the nodes' relations, anchors and flags into the state; every step
// below works on the state only, and write_results puts it back.
void index_nodes(const ChartGraph& graph, FullChartState& state);
// For a graph laid out before, when only the places are to be made again
// (other box sizes): everything but the places taken from it, alias nodes,
// components (in their final order) and generations included, and the
// components indexed. False when it cannot be (no layout before, or a root
// hanging from another node, where the order of the walks counts).
bool index_laid_out(const ChartGraph& graph, FullChartState& state);
// Clears the layout flags 0x200, 0x400, 0x800, 0x1000 and the anchors.
void reset_layout(FullChartState& state);
// Persons without parents stand beside their single partner.
void attach_lone_partners(FullChartState& state);
// One alias node per further partnership, so that every couple stands
// together.
void make_alias_nodes(FullChartState& state);
// Appends an alias of row beside the partner; returns its index.
int add_alias_node(FullChartState& state, int row, int partner, AliasMode mode);
// Partner list operations of alias creation. replace_partner returns the
// position of the replacement, or the count when old is absent.
void remove_partner_at(FullChartState& state, int node, int position);
int replace_partner(FullChartState& state, int node, int old_node, int new_node);
// Children hang under their later parent in index order.
void mark_parents(FullChartState& state);
// Labels the components and chooses their roots.
void find_components(const ChartGraph& graph, FullChartState& state);
// Generation columns, aligned across components joined by aliases; returns
// the generation count.
int assign_generations(ChartGraph& graph, FullChartState& state);
// Offsets of attached partners: the husband above the wife either way.
void arrange_partners(ChartGraph& graph, FullChartState& state, const ChartMetrics& metrics);
// The same in two parts: the offsets, with the nodes given one marked in
// `arranged` (per node), and then the marks put into the flags (0x20). The
// first writes only the offsets of attached partners and reads only their
// relations, so that it may run beside the components' and generations'
// steps.
void arrange_partner_offsets(FullChartState& state, const ChartMetrics& metrics, std::vector<uint8_t>& arranged);
void mark_arranged(FullChartState& state, const std::vector<uint8_t>& arranged);
// The child lists by anchor.
void build_child_lists(const ChartGraph& graph, FullChartState& state);
// Tidy placement of each component: offsets relative to the anchors.
void place_subtrees(ChartGraph& graph, FullChartState& state, const ChartMetrics& metrics);
// Calls fn for each node that hangs directly from v and takes its y from v.
template <typename Fn>
void for_each_hanging(const FullChartState& state, int v, Fn&& fn) {
  const FullChartState::Node& vn = state.nodes[v];
  if (vn.flags & ChartNode::kParent) {
    for (int32_t ch : state.list(vn.children)) {
      if ((state.nodes[ch].flags & ChartNode::kChild) && state.nodes[ch].anchor == v) fn(ch);
    }
  }
  if (vn.flags & ChartNode::kHasAttached) {
    for (int32_t p : state.list(vn.partners)) {
      const FullChartState::Node& pn = state.nodes[p];
      if (!(pn.flags & ChartNode::kAttached) || pn.anchor != v) continue;
      fn(p);
      for (int32_t ch : state.list(pn.children)) {
        if (state.nodes[ch].anchor == v) fn(ch);
      }
    }
  }
}
// y from the anchors' y (x follows from the generation).
void place_coordinates(ChartGraph& graph, FullChartState& state, const ChartMetrics& metrics);
// The high and low node of each component in each generation.
void row_extents(const ChartGraph& graph, FullChartState& state);
// Components joined by aliases form groups; components are renumbered in
// group order.
void order_components(const ChartGraph& graph, FullChartState& state);
// Least and greatest y of each component.
void component_bounds(const ChartGraph& graph, FullChartState& state);
// Stacks the components from the last up to the first.
void stack_components(ChartGraph& graph, FullChartState& state, const ChartMetrics& metrics);
// Pulls components of a group together where they leave room.
void compact_components(ChartGraph& graph, FullChartState& state, const ChartMetrics& metrics);
// Results for the chart window: outlines, separators, roots, and the
// nodes' layout fields (x, y, anchor, offset, generation, component, flags),
// the lists and mothers the alias nodes changed, and the alias nodes.
void write_outlines(ChartGraph& graph, const FullChartState& state, const ChartMetrics& metrics);
void write_separators(ChartGraph& graph, const FullChartState& state);
void write_results(ChartGraph& graph, const FullChartState& state, const ChartMetrics& metrics);

}  // namespace chart
