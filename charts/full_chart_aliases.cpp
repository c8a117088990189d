// The first steps of the full chart layout: the nodes taken into the
// layout's state, anchors reset, lone partners attached, alias nodes for
// further partnerships, parent marks.
#include <algorithm>

#include "charts/full_chart_layout.h"
#include "charts/large_array.h"

namespace chart {

namespace {

using Node = FullChartState::Node;

constexpr uint32_t kLayoutMarks =
    ChartNode::kParent | ChartNode::kChild | ChartNode::kHasAttached | ChartNode::kAttached;

bool has_parent(const Node& n) { return n.father >= 0 || n.mother >= 0; }
bool is_male(const Node& n) { return (n.flags & ChartNode::kMale) != 0; }

void attach(FullChartState& state, int node, int partner) {
  state.nodes[partner].flags |= ChartNode::kHasAttached;
  state.nodes[node].flags |= ChartNode::kAttached;
  state.nodes[node].anchor = partner;
}

void changed(FullChartState& state, int node) {
  if (node < state.built_count) state.lists_changed[node] = 1;
}

}  // namespace

int FullChartState::add_node(const Node& node, List aliases) {
  nodes.push_back(node);
  alias_lists.push_back(aliases);
  offset.push_back(0);
  y.push_back(0);
  return node_count() - 1;
}

FullChartState::List FullChartState::append_list(std::span<const int32_t> items) {
  const List l{static_cast<uint32_t>(lists.size()), static_cast<uint32_t>(items.size())};
  lists.insert(lists.end(), items.begin(), items.end());
  return l;
}

namespace {

// A node's relations as the graph holds them now.
struct OwnRelations {
  const ChartGraph& graph;
  NodeRelations at(size_t node) const {
    const ChartNode& n = graph.nodes[node];
    return {n.father, n.mother, n.children, n.partners, n.aliases};
  }
};

}  // namespace

BuildRelations::BuildRelations(const ChartGraph& graph, size_t from)
    : graph_(graph), at_(std::lower_bound(graph.built_relations.begin(), graph.built_relations.end(), from,
                                          [](const ChartGraph::BuiltRelations& r, size_t node) {
                                            return static_cast<size_t>(r.node) < node;
                                          })) {}

bool BuildRelations::kept(size_t node) {
  const auto end = graph_.built_relations.end();
  while (at_ != end && static_cast<size_t>(at_->node) < node) ++at_;
  return at_ != end && static_cast<size_t>(at_->node) == node;
}

NodeRelations BuildRelations::at(size_t node) {
  if (graph_.built_count == 0) return OwnRelations{graph_}.at(node);
  if (kept(node)) {
    const int32_t* items = graph_.built_lists.data();
    return {at_->father,
            at_->mother,
            {items + at_->children_at, items + at_->partners_at},
            {items + at_->partners_at, items + at_->aliases_at},
            {items + at_->aliases_at, items + at_->end}};
  }
  const auto main_of = [this](int32_t v) {
    if (v < graph_.built_count) return v;
    const NodeList& main = graph_.nodes[static_cast<size_t>(v)].aliases;
    return main.empty() ? v : main[0];
  };
  const auto mapped = [&](const NodeList& from, std::vector<int32_t>& to) {
    to.resize(from.size());
    std::transform(from.begin(), from.end(), to.begin(), main_of);
    return std::span<const int32_t>(to);
  };
  const ChartNode& n = graph_.nodes[node];
  return {main_of(n.father), main_of(n.mother), mapped(n.children, children_), mapped(n.partners, partners_), {}};
}

namespace {

// Takes the first n nodes of a graph into the state, their relations as
// reader_from(first node of a slice).at(node) gives them, then more(node,
// laid) for the rest of each. Each slice counts its nodes' list items, then
// copies them to its place in the pool: the pool is the same as appended
// node by node. The pool has room for list_room(items) items, the nodes for
// node_room.
template <class ReaderFrom, class ListRoom, class More>
void take_nodes(size_t n, size_t node_room, FullChartState& state, ReaderFrom reader_from, ListRoom list_room,
                More more) {
  const size_t slice_count = threads_for(n);
  std::vector<size_t> at(slice_count + 1, 0);
  slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
    size_t items = 0;
    auto reader = reader_from(begin);
    for (size_t i = begin; i < end; ++i) {
      const NodeRelations r = reader.at(i);
      items += r.children.size() + r.partners.size() + r.aliases.size();
    }
    at[t + 1] = items;
  });
  for (size_t t = 0; t < slice_count; ++t) at[t + 1] += at[t];
  const size_t total = at[slice_count];
  reserve_large(state.lists, list_room(total));
  state.lists.resize(total);
  const auto per_node = [&](auto& array) {
    reserve_large(array, std::max(n, node_room));
    array.resize(n);
  };
  per_node(state.nodes);
  per_node(state.alias_lists);
  per_node(state.offset);
  per_node(state.y);
  slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
    uint32_t pos = static_cast<uint32_t>(at[t]);
    const auto put = [&](std::span<const int32_t> items) {
      const FullChartState::List l{pos, static_cast<uint32_t>(items.size())};
      std::copy(items.begin(), items.end(), state.lists.begin() + pos);
      pos += l.count;
      return l;
    };
    auto reader = reader_from(begin);
    for (size_t i = begin; i < end; ++i) {
      const NodeRelations r = reader.at(i);
      Node& laid = state.nodes[i];
      laid.father = r.father;
      laid.mother = r.mother;
      laid.children = put(r.children);
      laid.partners = put(r.partners);
      state.alias_lists[i] = put(r.aliases);
      more(i, laid);
    }
  });
}

}  // namespace

void index_nodes(const ChartGraph& graph, FullChartState& state) {
  // A graph laid out before starts again from its build: its alias nodes are
  // left out and the relations the layout changed taken as they were built.
  const bool again = graph.built_count > 0;
  const size_t n = again ? static_cast<size_t>(graph.built_count) : graph.nodes.size();
  take_nodes(
      n, static_cast<size_t>(graph.node_capacity()), state,
      [&graph](size_t begin) { return BuildRelations(graph, begin); },
      // Room for the alias nodes' lists too, which can add half as much
      // again; more moves the pool. Room never written costs no memory.
      [](size_t items) { return 2 * items + 1024; },
      [&](size_t i, Node& laid) {
        const ChartNode& node = graph.nodes[i];
        laid.flags = node.flags;
        laid.anchor = node.anchor;
        // The build leaves both 0; a layout before set them.
        state.offset[i] = again ? 0 : node.offset;
        state.y[i] = again ? 0 : node.y;
      });
  state.built_count = static_cast<int>(n);
  assign_large(state.lists_changed, n, uint8_t{0});
}

bool index_laid_out(const ChartGraph& graph, FullChartState& state) {
  const size_t n = graph.nodes.size(), count = graph.components.size();
  if (graph.built_count <= 0 || graph.generation_count <= 0 || count == 0 ||
      n < static_cast<size_t>(graph.built_count)) {
    return false;
  }
  for (const ChartComponent& c : graph.components) {
    if (c.root >= static_cast<int>(n) || (c.root >= 0 && graph.nodes[static_cast<size_t>(c.root)].anchor >= 0))
      return false;
  }
  assign_large(state.component, n, int32_t{0});
  assign_large(state.generation, n, int32_t{0});
  take_nodes(
      n, n, state, [&graph](size_t) { return OwnRelations{graph}; }, [](size_t items) { return items; },
      [&](size_t i, Node& laid) {
        const ChartNode& node = graph.nodes[i];
        laid.flags = node.flags & ~(ChartNode::kPlaced | ChartNode::kArranged);
        laid.anchor = node.anchor;
        state.component[i] = node.component;
        state.generation[i] = node.generation;
      });
  state.built_count = graph.built_count;
  state.places_only = true;
  assign_large(state.lists_changed, static_cast<size_t>(graph.built_count), uint8_t{0});
  state.component_count = static_cast<int>(count);
  state.roots.resize(count);
  state.group.resize(count);
  for (size_t c = 0; c < count; ++c) {
    state.roots[c] = graph.components[c].root;
    state.group[c] = graph.components[c].group;
  }
  state.index_components();
  return true;
}

void reset_layout(FullChartState& state) {
  slices::run(state.nodes.size(), threads_for_light(state.nodes.size()), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      state.nodes[i].flags &= ~kLayoutMarks;
      state.nodes[i].anchor = -1;
    }
  });
}

void attach_lone_partners(FullChartState& state) {
  // Whether a node stands beside its partner depends on the partner's being
  // attached first, which is known only in order; attaching changes nothing
  // else that is read here.
  const auto partner_of = [&](size_t i) { return state.lists[state.nodes[i].partners.at]; };
  walk_where(
      state.nodes.size(),
      [&](size_t i) {
        const Node& n = state.nodes[i];
        if (has_parent(n) || n.partners.count != 1 || n.anchor != -1) return false;
        const Node& pn = state.nodes[partner_of(i)];
        const bool female_or_childless = (n.flags & ChartNode::kFemale) || n.children.count == 0;
        return (has_parent(pn) && female_or_childless) || is_male(pn);
      },
      [&](int i) {
        const int p = partner_of(static_cast<size_t>(i));
        if (!(state.nodes[p].flags & ChartNode::kAttached)) attach(state, i, p);
      });
}

void remove_partner_at(FullChartState& state, int node, int position) {
  FullChartState::List& l = state.nodes[node].partners;
  if (position < 0 || position >= static_cast<int>(l.count)) return;
  const std::span<int32_t> items = state.list(l);
  std::copy(items.begin() + position + 1, items.end(), items.begin() + position);
  --l.count;
  changed(state, node);
}

int replace_partner(FullChartState& state, int node, int old_node, int new_node) {
  const std::span<int32_t> items = state.list(state.nodes[node].partners);
  const auto it = std::find(items.begin(), items.end(), old_node);
  if (it != items.end()) {
    *it = new_node;
    changed(state, node);
  }
  return static_cast<int>(it - items.begin());
}

int add_alias_node(FullChartState& state, int row, int partner, AliasMode mode) {
  // The lists are the alias's own; its display fields are row's, taken when
  // the results are written.
  Node copy;
  copy.flags = (state.nodes[row].flags & ~(ChartNode::kParent | ChartNode::kHasAttached)) | ChartNode::kAlias |
               ChartNode::kAttached;
  copy.anchor = partner;
  copy.partners = state.append_list(std::span<const int32_t>(&partner, 1));
  const int a = state.add_node(copy, state.append_list(std::span<const int32_t>(&row, 1)));

  state.nodes[partner].flags |= ChartNode::kHasAttached;
  replace_partner(state, partner, row, a);
  if (mode == AliasMode::kWife) {
    if (!has_parent(state.nodes[row])) {
      const std::span<const int32_t> partners = state.partners(row);
      const auto it = std::find(partners.begin(), partners.end(), partner);
      if (it != partners.end()) remove_partner_at(state, row, static_cast<int>(it - partners.begin()));
    }
    // The children of this couple move to the alias, which is their mother
    // now: they go to a new list at the pool's end, the others stay.
    const uint32_t moved_at = static_cast<uint32_t>(state.lists.size());
    uint32_t kept = 0;
    const FullChartState::List from = state.nodes[row].children;
    for (uint32_t k = 0; k < from.count; ++k) {
      const int32_t c = state.lists[from.at + k];
      if (state.nodes[c].father == partner) {
        state.lists.push_back(c);
        state.nodes[c].mother = a;
      } else {
        state.lists[from.at + kept++] = c;
      }
    }
    state.nodes[a].children = {moved_at, static_cast<uint32_t>(state.lists.size()) - moved_at};
    if (kept != from.count) {
      state.nodes[row].children.count = kept;
      changed(state, row);
    }
  }
  // The row's aliases grow: copied to the pool's end with the new one.
  const FullChartState::List old = state.alias_lists[row];
  const uint32_t at = static_cast<uint32_t>(state.lists.size());
  for (uint32_t k = 0; k < old.count; ++k) state.lists.push_back(state.lists[old.at + k]);
  state.lists.push_back(a);
  state.alias_lists[row] = {at, old.count + 1};
  changed(state, row);
  return a;
}

void make_alias_nodes(FullChartState& state) {
  const auto skipped = [&](int i) { return (state.nodes[i].flags & (ChartNode::kAlias | ChartNode::kAttached)) != 0; };
  const auto any_partner = [&](int i, auto&& wanted) {
    const std::span<const int32_t> partners = state.partners(i);
    return std::any_of(partners.begin(), partners.end(), wanted);
  };
  // Walks i's partners by position; after a removal from i's own list the
  // same position is looked at again.
  const auto alias_beside_partners = [&](int i, int skip, auto&& wanted) {
    uint32_t k = 0;
    while (k < state.nodes[i].partners.count) {
      const int p = state.lists[state.nodes[i].partners.at + k];
      const uint32_t before = state.nodes[i].partners.count;
      if (p != skip && wanted(p)) add_alias_node(state, i, p, AliasMode::kWife);
      if (state.nodes[i].partners.count == before) ++k;
    }
  };
  const auto male_with_parents = [&](int p) { return is_male(state.nodes[p]) && has_parent(state.nodes[p]); };
  // The walks below look at every node's partners and change few nodes.
  // What they change only ever takes a later node out of a walk: it
  // attaches nodes without parents, and puts alias nodes, which have no
  // parents and hang from the node they stand beside, in the place of
  // partners. The alias nodes added go last and are passed over.
  const size_t built = state.nodes.size();
  walk_where(
      built,
      [&](size_t v) {
        const int i = static_cast<int>(v);
        if (skipped(i)) return false;
        const Node& n = state.nodes[i];
        if (is_male(n)) return any_partner(i, male_with_parents);
        if (has_parent(n)) return any_partner(i, [&](int p) { return state.nodes[p].anchor != i; });
        return n.partners.count >= 2;
      },
      [&](int i) {
        const Node& n = state.nodes[i];
        if (is_male(n)) {
          alias_beside_partners(i, -1, male_with_parents);
        } else if (has_parent(n)) {
          alias_beside_partners(i, -1, [&](int p) { return state.nodes[p].anchor != i; });
        } else if (n.partners.count >= 2) {
          const std::span<const int32_t> partners = state.partners(i);
          const auto first =
              std::find_if(partners.begin(), partners.end(), [&](int p) { return state.nodes[p].anchor != i; });
          if (first == partners.end()) return;
          const int p0 = *first;
          attach(state, i, p0);
          alias_beside_partners(i, p0, [&](int p) { return state.nodes[p].anchor != i; });
        }
      });
  // A childless repeat of the husband beside a wife who stays with her
  // parents. The repeats change only the wives' lists and the husbands'
  // aliases, which no other husband's turn reads; a node both male and
  // female, which no build makes, is walked either way.
  const auto stays_with_parents = [&](int32_t partner) {
    const Node& p = state.nodes[partner];
    const FullChartState::List main = state.alias_lists[partner];
    return (p.flags & ChartNode::kAlias) && (p.flags & ChartNode::kFemale) && main.count > 0 &&
           has_parent(state.nodes[state.lists[main.at]]);
  };
  walk_where(
      built,
      [&](size_t v) {
        const int i = static_cast<int>(v);
        if (skipped(i) || !is_male(state.nodes[i])) return false;
        return (state.nodes[i].flags & ChartNode::kFemale) || any_partner(i, stays_with_parents);
      },
      [&](int i) {
        for (uint32_t k = 0; k < state.nodes[i].partners.count; ++k) {
          const int32_t partner = state.lists[state.nodes[i].partners.at + k];
          if (stays_with_parents(partner))
            add_alias_node(state, i, state.lists[state.alias_lists[partner].at], AliasMode::kHusband);
        }
      });
}

void mark_parents(FullChartState& state) {
  for (int i = 0; i < state.node_count(); ++i) {
    Node& n = state.nodes[i];
    if (n.flags & (ChartNode::kParent | ChartNode::kAttached)) continue;
    if (n.children.count > 0) {
      n.flags |= ChartNode::kParent;
      for (int32_t c : state.list(n.children)) {
        state.nodes[c].flags |= ChartNode::kChild;
        state.nodes[c].anchor = i;
      }
    }
    for (int32_t p : state.list(n.partners)) {
      const Node& pn = state.nodes[p];
      if (!(pn.flags & ChartNode::kAttached) || pn.anchor != i) continue;
      for (int32_t d : state.list(pn.children)) {
        Node& dn = state.nodes[d];
        if (dn.father == i || dn.mother == i) continue;
        n.flags |= ChartNode::kParent;
        dn.flags |= ChartNode::kChild;
        dn.anchor = i;
      }
    }
  }
}

}  // namespace chart
