// Component order, stacking, compaction and the results of the full chart
// layout.
#include <algorithm>
#include <limits>
#include <numeric>
#include <functional>

#include "charts/full_chart_layout.h"
#include "charts/large_array.h"

namespace chart {

namespace {

// Per-generation values with a common default that can be reset at once.
class GenerationTable {
 public:
  explicit GenerationTable(int generations) : value_(static_cast<size_t>(generations)), epoch_(value_.size(), 0) {}
  void reset(int64_t value) {
    ++current_;
    default_ = value;
  }
  int64_t get(int g) const { return epoch_[g] == current_ ? value_[g] : default_; }
  void set(int g, int64_t v) {
    value_[g] = v;
    epoch_[g] = current_;
  }

 private:
  std::vector<int64_t> value_;
  std::vector<uint32_t> epoch_;
  uint32_t current_ = 1;
  int64_t default_ = 0;
};

void move_component(FullChartState& state, int c, int64_t dy) {
  for (int32_t k = state.comp_begin[c]; k < state.comp_begin[c + 1]; ++k) {
    FullChartState::Node& node = state.nodes[state.comp_nodes[k]];
    node.y = static_cast<int32_t>(node.y - dy);
  }
  state.least_y[c] = static_cast<int32_t>(state.least_y[c] - dy);
  state.greatest_y[c] = static_cast<int32_t>(state.greatest_y[c] - dy);
}

int greatest_generation(const FullChartState& state) {
  int g = -1;
  for (int c = 0; c < state.component_count; ++c) g = std::max(g, state.last_gen[c]);
  return g + 1;
}

}  // namespace

int FullChartState::high_at(int c, int g) const {
  if (g < first_gen[c] || g > last_gen[c]) return -1;
  return high[static_cast<size_t>(row_begin[c] + (g - first_gen[c]))];
}

int FullChartState::low_at(int c, int g) const {
  if (g < first_gen[c] || g > last_gen[c]) return -1;
  return low[static_cast<size_t>(row_begin[c] + (g - first_gen[c]))];
}

int FullChartState::run_end(int c) const {
  int g = first_gen[c];
  while (g + 1 <= last_gen[c] && high_at(c, g + 1) >= 0) ++g;
  return g;
}

void order_components(const ChartGraph&, FullChartState& state) {
  const int count = state.component_count;
  if (count == 0) return;
  // Groups as disjoint sets; a group keeps the place of the group that an
  // alias joined, and lists its components in merge order.
  std::vector<int32_t> parent(static_cast<size_t>(count)), id(static_cast<size_t>(count));
  std::vector<int32_t> head(static_cast<size_t>(count)), tail(static_cast<size_t>(count));
  std::vector<int32_t> next(static_cast<size_t>(count), -1);
  for (int c = 0; c < count; ++c) parent[c] = id[c] = head[c] = tail[c] = c;
  const auto find = [&](int c) {
    while (parent[c] != c) c = parent[c] = parent[parent[c]];
    return c;
  };
  const auto group_of_node = [&](int v) { return find(state.component[v]); };
  // Split-off families follow the component they came from.
  for (int c = 0; c < count; ++c) {
    const int from = c < static_cast<int>(state.split_from.size()) ? state.split_from[c] : -1;
    if (from < 0) continue;
    const int g = find(from);
    next[tail[g]] = c;
    tail[g] = c;
    parent[c] = g;
  }

  // Candidates: main nodes with aliases, keyed by the generation of their
  // first alias in another group, then by index. A candidate's first alias
  // in another group changes only when his group and that alias's group
  // merge; each group lists the candidates it holds and those whose noted
  // alias it holds, so a merge finds them from the smaller side.
  // A heap of {key, candidate, version}; an entry whose version is not the
  // candidate's current one is stale and passed over.
  struct Entry {
    int32_t key, node, version;
    bool operator>(const Entry& o) const { return key != o.key ? key > o.key : node > o.node; }
  };
  std::vector<Entry> ready;
  const size_t nodes = static_cast<size_t>(state.node_count());
  std::vector<int32_t> key, noted, scan, version;
  assign_large(key, nodes, -1);
  assign_large(noted, nodes, -1);
  assign_large(scan, nodes, 0);
  assign_large(version, nodes, 0);
  std::vector<std::vector<int32_t>> owned(static_cast<size_t>(count)), noted_in(static_cast<size_t>(count));
  const auto refresh = [&](int q) {
    ++version[q];
    noted[q] = -1;
    const int own = group_of_node(q);
    const std::span<const int32_t> aliases = state.aliases(q);
    // Aliases passed over are in q's group and stay there.
    for (; scan[q] < static_cast<int32_t>(aliases.size()); ++scan[q]) {
      const int a = aliases[scan[q]];
      const int ag = group_of_node(a);
      if (ag == own) continue;
      noted[q] = a;
      key[q] = state.generation[a];
      ready.push_back({key[q], q, version[q]});
      std::push_heap(ready.begin(), ready.end(), std::greater<>());
      noted_in[ag].push_back(q);
      break;
    }
  };
  for (int v = 0; v < state.node_count(); ++v) {
    const FullChartState::Node& node = state.nodes[v];
    if ((node.flags & ChartNode::kAlias) || node.aliases.count == 0) continue;
    owned[group_of_node(v)].push_back(v);
    refresh(v);
  }
  const auto join = [](std::vector<int32_t>& into, std::vector<int32_t>& from) {
    if (from.size() > into.size()) into.swap(from);
    into.insert(into.end(), from.begin(), from.end());
    std::vector<int32_t>().swap(from);
  };
  std::vector<int32_t> affected;
  while (!ready.empty()) {
    std::pop_heap(ready.begin(), ready.end(), std::greater<>());
    const Entry top = ready.back();
    ready.pop_back();
    if (top.version != version[top.node] || noted[top.node] < 0) continue;
    const int q = top.node;
    const int from = group_of_node(q);
    const int into = group_of_node(noted[q]);
    // The candidates of one group whose noted alias lies in the other.
    affected.clear();
    const bool from_smaller = owned[from].size() + noted_in[from].size() <= owned[into].size() + noted_in[into].size();
    const int side = from_smaller ? from : into, other = from_smaller ? into : from;
    for (int32_t c : owned[side]) {
      if (noted[c] >= 0 && group_of_node(noted[c]) == other) affected.push_back(c);
    }
    for (int32_t c : noted_in[side]) {
      if (noted[c] >= 0 && group_of_node(noted[c]) == side && group_of_node(c) == other) affected.push_back(c);
    }
    // The candidate's components first, then those of the alias's group.
    next[tail[from]] = head[into];
    head[into] = head[from];
    parent[from] = into;
    join(owned[into], owned[from]);
    join(noted_in[into], noted_in[from]);
    for (int32_t c : affected) refresh(c);
  }
  // The final order: groups by their place, components in list order;
  // components left without nodes (their nodes went to the families they
  // stand beside) go.
  std::vector<int32_t> size(static_cast<size_t>(count), 0);
  for (int32_t c : state.component) ++size[c];
  std::vector<int32_t> group_at(static_cast<size_t>(count), -1);
  for (int c = 0; c < count; ++c) {
    if (find(c) == c) group_at[id[c]] = c;
  }
  std::vector<int32_t> new_number(static_cast<size_t>(count), -1);
  std::vector<int32_t> roots(static_cast<size_t>(count));
  state.group.assign(static_cast<size_t>(count), 0);
  int number = 0, group = 0;
  for (int place = 0; place < count; ++place) {
    const int g = group_at[place];
    if (g < 0) continue;
    const int first = number;
    for (int c = head[g]; c >= 0; c = next[c]) {
      if (size[c] == 0) continue;
      new_number[c] = number;
      roots[number] = state.roots[c];
      state.group[number] = group;
      ++number;
    }
    if (number > first) ++group;
  }
  roots.resize(static_cast<size_t>(number));
  state.group.resize(static_cast<size_t>(number));
  state.component_count = number;
  state.roots.swap(roots);
  for (int32_t& c : state.component) c = new_number[c];
  state.index_components();
}

void row_extents(const ChartGraph&, FullChartState& state) {
  const int count = state.component_count;
  state.first_gen.assign(static_cast<size_t>(count), std::numeric_limits<int32_t>::max());
  state.last_gen.assign(static_cast<size_t>(count), -1);
  const int n = state.node_count();
  for (int i = 0; i < n; ++i) {
    const int c = state.component[i];
    state.first_gen[c] = std::min(state.first_gen[c], state.generation[i]);
    state.last_gen[c] = std::max(state.last_gen[c], state.generation[i]);
  }
  state.row_begin.assign(static_cast<size_t>(count) + 1, 0);
  for (int c = 0; c < count; ++c) {
    if (state.last_gen[c] < 0) state.first_gen[c] = 0;  // no nodes
    state.row_begin[c + 1] = state.row_begin[c] + (state.last_gen[c] - state.first_gen[c] + 1);
  }
  state.high.assign(static_cast<size_t>(state.row_begin[count]), -1);
  state.low.assign(static_cast<size_t>(state.row_begin[count]), -1);
  for (int i = 0; i < n; ++i) {
    const int c = state.component[i];
    const size_t at = static_cast<size_t>(state.row_begin[c] + (state.generation[i] - state.first_gen[c]));
    const int y = state.nodes[i].y;
    if (state.high[at] < 0 || y > state.nodes[state.high[at]].y) state.high[at] = i;
    if (state.low[at] < 0 || y < state.nodes[state.low[at]].y) state.low[at] = i;
  }
}

void component_bounds(const ChartGraph&, FullChartState& state) {
  const int count = state.component_count;
  state.least_y.assign(static_cast<size_t>(count), 0);
  state.greatest_y.assign(static_cast<size_t>(count), 0);
  for (int c = 0; c < count; ++c) {
    int least = std::numeric_limits<int32_t>::max(), greatest = std::numeric_limits<int32_t>::min();
    for (int32_t k = state.comp_begin[c]; k < state.comp_begin[c + 1]; ++k) {
      const int y = state.nodes[state.comp_nodes[k]].y;
      least = std::min(least, y);
      greatest = std::max(greatest, y);
    }
    if (state.comp_begin[c] == state.comp_begin[c + 1]) least = greatest = 0;
    state.least_y[c] = least;
    state.greatest_y[c] = greatest;
  }
}

void stack_components(ChartGraph&, FullChartState& state, const ChartMetrics& metrics) {
  const int count = state.component_count;
  if (count == 0) return;
  GenerationTable frontier(greatest_generation(state));
  frontier.reset(0);
  int64_t least_below = std::numeric_limits<int64_t>::max();  // least y of the components placed so far
  for (int k = count - 1; k >= 0; --k) {
    int64_t h;
    if (k == count - 1) {
      h = state.greatest_y[k];
    } else if (state.group[k] == state.group[k + 1]) {
      h = std::numeric_limits<int64_t>::min();
      for (int g = state.first_gen[k]; g <= state.run_end(k); ++g) {
        h = std::max(h, state.nodes[state.high_at(k, g)].y - frontier.get(g));
      }
      h += metrics.row_step + 20;
    } else {
      h = state.greatest_y[k] - least_below + metrics.row_step + 40;
      frontier.reset(least_below - (metrics.row_step + 40));
    }
    move_component(state, k, h);
    for (int g = state.first_gen[k]; g <= state.last_gen[k]; ++g) {
      const int low = state.low_at(k, g);
      if (low >= 0) frontier.set(g, std::min<int64_t>(frontier.get(g), state.nodes[low].y));
    }
    least_below = std::min<int64_t>(least_below, state.least_y[k]);
  }
}

void compact_components(ChartGraph&, FullChartState& state, const ChartMetrics& metrics) {
  const int count = state.component_count;
  if (count == 0) return;
  GenerationTable marks(greatest_generation(state));
  const int64_t gap = metrics.row_step + 20;
  for (int k = count - 1; k >= 1; --k) {
    if (k == count - 1 || state.group[k + 1] != state.group[k]) marks.reset(-1);
    const int g0 = state.first_gen[k], g1 = state.run_end(k);
    bool marked = false;
    for (int g = g0; g <= g1 && !marked; ++g) marked = marks.get(g) >= 0;
    if (!marked) {
      bool found = false;
      int64_t o = std::numeric_limits<int64_t>::max();
      for (int j = k - 1; j >= 0 && state.group[j] == state.group[k]; --j) {
        for (int g = g0; g <= g1; ++g) {
          const int high = state.high_at(j, g);
          if (high < 0) continue;
          found = true;
          o = std::min<int64_t>(o, state.nodes[state.low_at(k, g)].y - state.nodes[high].y - gap);
        }
      }
      if (found && o > 0) move_component(state, k, o);
    }
    for (int g = state.first_gen[k]; g <= state.last_gen[k]; ++g) {
      const int low = state.low_at(k, g);
      if (low >= 0 && marks.get(g) < 0) marks.set(g, low);
    }
  }
}

void write_outlines(ChartGraph& graph, const FullChartState& state, const ChartMetrics& metrics) {
  graph.outline.clear();
  const int half_w = metrics.box_width / 2 + 6, half_h = metrics.box_height / 2 + 6;
  for (int c = 0; c < state.component_count; ++c) {
    if (state.last_gen[c] < 0) continue;
    const int g0 = state.first_gen[c], g1 = state.run_end(c);
    graph.outline.push_back(8 * (g1 - g0 + 1));
    for (int g = g0; g <= g1; ++g) {
      const int x = g * metrics.column_step, y = state.nodes[state.high_at(c, g)].y;
      graph.outline.insert(graph.outline.end(), {x - half_w, y + half_h, x + half_w, y + half_h});
    }
    for (int g = g1; g >= g0; --g) {
      const int x = g * metrics.column_step, y = state.nodes[state.low_at(c, g)].y;
      graph.outline.insert(graph.outline.end(), {x + half_w, y - half_h, x - half_w, y - half_h});
    }
  }
}

void write_separators(ChartGraph& graph, const FullChartState& state) {
  graph.separators.clear();
  const int count = state.component_count;
  std::vector<int64_t> least_from(static_cast<size_t>(count) + 1, std::numeric_limits<int32_t>::max());
  for (int k = count - 1; k >= 0; --k) least_from[k] = std::min<int64_t>(least_from[k + 1], state.least_y[k]);
  int64_t greatest_before = std::numeric_limits<int32_t>::min();
  for (int k = 1; k < count; ++k) {
    greatest_before = std::max<int64_t>(greatest_before, state.greatest_y[k - 1]);
    if (state.group[k] != state.group[k - 1]) {
      graph.separators.push_back(static_cast<int32_t>((least_from[k] + greatest_before) / 2));
    }
  }
}

void write_results(ChartGraph& graph, const FullChartState& state, const ChartMetrics& metrics) {
  const int n = state.node_count();
  // The alias nodes show their main node's person; room first, so that the
  // main node stays where it is while its copy is appended.
  graph.nodes.reserve(static_cast<size_t>(n));
  for (int i = state.built_count; i < n; ++i) {
    const ChartNode& main = graph.nodes[static_cast<size_t>(state.aliases(i)[0])];
    ChartNode copy;
    copy.photo = main.photo;
    copy.child_count = main.child_count;
    copy.birth_year = main.birth_year;
    copy.person_id = main.person_id;
    copy.name = main.name;
    copy.life_span = main.life_span;
    copy.details = main.details;
    graph.nodes.push_back(std::move(copy));
  }
  const auto put = [&state](std::vector<int32_t>& to, FullChartState::List from) {
    const std::span<const int32_t> items = state.list(from);
    to.assign(items.begin(), items.end());
  };
  for (int i = 0; i < n; ++i) {
    ChartNode& node = graph.nodes[i];
    const FullChartState::Node& laid = state.nodes[i];
    node.flags = (laid.flags | ChartNode::kPlaced) & ~ChartNode::kArranged;
    node.x = state.generation[i] * metrics.column_step;
    node.y = laid.y;
    node.anchor = laid.anchor;
    node.offset = laid.offset;
    node.generation = state.generation[i];
    node.component = state.component[i];
    node.father = laid.father;
    node.mother = laid.mother;
    if (i < state.built_count && !state.lists_changed[i]) continue;
    put(node.children, laid.children);
    put(node.partners, laid.partners);
    put(node.aliases, laid.aliases);
  }
  const int count = state.component_count;
  graph.reset_roots(count);
  graph.components.assign(static_cast<size_t>(count), ChartComponent{});
  for (int c = 0; c < count; ++c) {
    const int root = state.roots[c];
    graph.roots_person_ids[c] = root >= 0 ? graph.nodes[root].person_id : 0;
    ChartComponent& rec = graph.components[c];
    rec.group = state.group[c];
    rec.root = root;
    rec.least_y = state.least_y[c];
    rec.greatest_y = state.greatest_y[c];
    if (state.last_gen[c] < 0) continue;
    rec.high_nodes.assign(static_cast<size_t>(state.last_gen[c]) + 1, -1);
    rec.low_nodes.assign(static_cast<size_t>(state.last_gen[c]) + 1, -1);
    for (int g = state.first_gen[c]; g <= state.last_gen[c]; ++g) {
      rec.high_nodes[g] = state.high_at(c, g);
      rec.low_nodes[g] = state.low_at(c, g);
    }
  }
}

}  // namespace chart
