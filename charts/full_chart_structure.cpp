// Components and generations of the full chart layout.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <utility>

#include "charts/full_chart_layout.h"
#include "charts/large_array.h"

namespace chart {

namespace {

bool has_parent(const FullChartState::Node& n) { return n.father >= 0 || n.mother >= 0; }

}  // namespace

void FullChartState::index_components() {
  const size_t n = component.size(), count = static_cast<size_t>(component_count);
  comp_begin.assign(count + 1, 0);
  reserve_large(comp_nodes, n);
  comp_nodes.resize(n);
  // Counted out in node order: each slice of nodes counts its own, and puts
  // its nodes after those of the slices before.
  const size_t slice_count = threads_for_light(n);
  std::vector<std::vector<int32_t>> at(slice_count);
  slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
    at[t].assign(count, 0);
    for (size_t i = begin; i < end; ++i) ++at[t][static_cast<size_t>(component[i])];
  });
  slices::run(count, slice_count, [&](size_t, size_t begin, size_t end) {
    for (size_t c = begin; c < end; ++c) {
      int32_t total = 0;
      for (size_t t = 0; t < slice_count; ++t) total += at[t][c];
      comp_begin[c + 1] = total;
    }
  });
  for (size_t c = 0; c < count; ++c) comp_begin[c + 1] += comp_begin[c];
  slices::run(count, slice_count, [&](size_t, size_t begin, size_t end) {
    for (size_t c = begin; c < end; ++c) {
      int32_t next = comp_begin[c];
      for (size_t t = 0; t < slice_count; ++t) next += std::exchange(at[t][c], next);
    }
  });
  slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i)
      comp_nodes[static_cast<size_t>(at[t][static_cast<size_t>(component[i])]++)] = static_cast<int32_t>(i);
  });
}

void find_components(const ChartGraph&, FullChartState& state) {
  const int n = state.node_count();
  assign_large(state.component, static_cast<size_t>(n), -1);
  state.component_count = 0;
  // Which nodes a node leads to depends on that node alone, so the order
  // of the walk does not change the labels: the walk goes breadth first,
  // each node labelled as it is reached, and fetches the nodes in the queue
  // ahead of their turn, which a million persons' nodes need: nearly every
  // step of the walk lands somewhere else in memory.
  constexpr size_t kAhead = 8;
  // Whether a node is a main node with aliases, which every step reads: a
  // byte each stays in the caches, where the alias lists do not.
  std::vector<uint8_t> repeated;
  assign_large(repeated, static_cast<size_t>(n), uint8_t{0});
  slices::run(static_cast<size_t>(n), threads_for_light(static_cast<size_t>(n)), [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) repeated[i] = state.is_repeated(i);
  });
  std::vector<int32_t> queue;
  for (int start = 0; start < n; ++start) {
    if (state.component[start] >= 0 || (state.nodes[start].flags & (ChartNode::kAlias | ChartNode::kAttached)))
      continue;
    const int c = state.component_count++;
    const auto reach = [&state, &queue, c](int32_t v) {
      if (state.component[v] >= 0) return;
      state.component[v] = c;
      queue.push_back(v);
      __builtin_prefetch(&state.nodes[v]);
    };
    queue.clear();
    reach(start);
    for (size_t head = 0; head < queue.size(); ++head) {
      if (head + kAhead < queue.size()) {
        const FullChartState::Node& ahead = state.nodes[queue[head + kAhead]];
        __builtin_prefetch(state.lists.data() + ahead.children.at);
        __builtin_prefetch(state.lists.data() + ahead.partners.at);
      }
      const int v = queue[head];
      const FullChartState::Node& vn = state.nodes[v];
      const bool alias = (vn.flags & ChartNode::kAlias) != 0;
      if (!alias) {
        if (vn.father >= 0) reach(vn.father);
        if (vn.mother >= 0) reach(vn.mother);
      }
      for (int32_t ch : state.list(vn.children)) reach(ch);
      const bool some_partners = repeated[v] != 0;
      for (int32_t p : state.list(vn.partners)) {
        const FullChartState::Node& pn = state.nodes[p];
        if (some_partners) {
          const bool bare = !has_parent(pn) && pn.children.count == 0;
          const bool beside = pn.anchor == v && ((pn.flags & ChartNode::kAlias) || !has_parent(pn));
          if (!bare && !beside) continue;
        }
        reach(p);
      }
    }
  }
  // A partner belongs to the family he stands beside, however the walks
  // reached him. The end of an anchor chain is never attached, so no node
  // reads what another writes; only chains that run into a loop of anchors
  // (damaged data) read each other, and those go in index order after.
  const auto chain_end = [&state](int i) {
    int a = i, steps = 0;
    for (; steps < 64 && (state.nodes[a].flags & ChartNode::kAttached) && state.nodes[a].anchor >= 0; ++steps)
      a = state.nodes[a].anchor;
    return std::pair{a, steps == 64};
  };
  std::vector<std::vector<int32_t>> looped(threads_for(static_cast<size_t>(n)));
  slices::run(static_cast<size_t>(n), looped.size(), [&](size_t t, size_t begin, size_t end) {
    for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      const auto [a, loop] = chain_end(i);
      if (loop) {
        looped[t].push_back(i);
      } else if (a != i && state.component[a] >= 0) {
        state.component[i] = state.component[a];
      }
    }
  });
  for (const std::vector<int32_t>& nodes : looped) {
    for (int32_t i : nodes) {
      const int a = chain_end(i).first;
      if (a != i && state.component[a] >= 0) state.component[i] = state.component[a];
    }
  }
  // Roots: the first parentless node that stands on its own; else the first
  // parentless node that stands beside nobody; in parent loops of damaged
  // data the first node that stands beside nobody, else the first node.
  // Each is the least node of its kind in the component.
  const size_t count = static_cast<size_t>(state.component_count);
  std::vector<int32_t> free_standing(count, n), first_free(count, n), first(count, n);
  state.roots.assign(count, n);
  for_slices(static_cast<size_t>(n), [&](size_t begin, size_t end) {
    for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      const int c = state.component[i];
      if (c < 0) continue;
      const FullChartState::Node& node = state.nodes[i];
      const bool attached = (node.flags & ChartNode::kAttached) != 0;
      slices::keep_least(first[c], i);
      if (!attached) slices::keep_least(first_free[c], i);
      if (has_parent(node) || attached) continue;
      slices::keep_least(free_standing[c], i);
      if (!(node.flags & ChartNode::kAlias)) slices::keep_least(state.roots[c], i);
    }
  });
  for (size_t c = 0; c < count; ++c) {
    for (int32_t choice : {free_standing[c], first_free[c], first[c]}) {
      if (state.roots[c] < n) break;
      state.roots[c] = choice;
    }
    if (state.roots[c] == n) state.roots[c] = -1;
  }
}

int assign_generations(ChartGraph&, FullChartState& state) {
  const int n = state.node_count();
  std::vector<int32_t>& gen = state.generation;
  assign_large(gen, static_cast<size_t>(n), -1);
  // The depth walk keeps the order of a recursion into the children, then the
  // partners, by pushing them in reverse.
  struct Visit {
    int32_t node;
    int32_t depth;
  };
  // A walk sets the generations of its own component's nodes only, so the
  // components' walks run side by side.
  const size_t threads = threads_for(static_cast<size_t>(n));
  std::vector<std::vector<Visit>> stacks(threads);
  for_items(static_cast<size_t>(state.component_count), threads, 64, [&](size_t t, size_t item) {
    const int c = static_cast<int>(item);
    std::vector<Visit>& stack = stacks[t];
    stack.assign(1, {state.roots[c], 0});
    while (!stack.empty()) {
      const Visit v = stack.back();
      stack.pop_back();
      if (state.component[v.node] != c || gen[v.node] != -1) continue;
      gen[v.node] = v.depth;
      const FullChartState::Node& vn = state.nodes[v.node];
      const std::span<const int32_t> partners = state.list(vn.partners), children = state.list(vn.children);
      for (auto it = partners.rbegin(); it != partners.rend(); ++it) stack.push_back({*it, v.depth});
      for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back({*it, v.depth + 1});
    }
  });
  for (int i = 0; i < n; ++i) {
    if (gen[i] < 0) gen[i] = 0;
    if (state.component[i] >= 0) continue;
    const FullChartState::Node& node = state.nodes[i];
    const bool single_partner_alias = (node.flags & ChartNode::kAlias) && node.partners.count == 1;
    const int pc = single_partner_alias ? state.component[state.list(node.partners)[0]] : -1;
    state.component[i] = pc >= 0 ? pc : 0;
  }
  // A partner stands in the column of the partner he stands beside; only
  // parent loops can have reached him at another depth first. Where no one
  // stands beside an attached node, none of the columns read is written,
  // and threads take them; else (damaged data) they go in node order.
  const auto beside_of = [&](size_t i) {
    const FullChartState::Node& node = state.nodes[i];
    return (node.flags & ChartNode::kAttached) && node.anchor >= 0 && node.anchor < n ? node.anchor : -1;
  };
  const size_t slice_count = threads_for_light(static_cast<size_t>(n));
  std::atomic<bool> chained{false};
  if (slice_count > 1) {
    slices::run(static_cast<size_t>(n), slice_count, [&](size_t, size_t begin, size_t end) {
      for (size_t i = begin; i < end && !chained.load(std::memory_order_relaxed); ++i) {
        const int a = beside_of(i);
        if (a >= 0 && (state.nodes[a].flags & ChartNode::kAttached)) chained.store(true, std::memory_order_relaxed);
      }
    });
  }
  slices::run(static_cast<size_t>(n), chained.load() ? 1 : slice_count, [&](size_t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const int a = beside_of(i);
      if (a >= 0) gen[i] = gen[a];
    }
  });
  if (n > 0 && state.component_count == 0) {  // only attached or alias nodes
    state.component_count = 1;
    state.roots.assign(1, 0);
  }
  state.index_components();

  // Shifts of whole components are collected in the stored values; a shift of
  // every node of the graph goes into one common base instead.
  int64_t base = 0;
  const auto true_gen = [&](int v) { return gen[v] + base; };
  const auto main_of = [&](int a) { return state.alias_lists[a].count == 0 ? -1 : state.aliases(a)[0]; };
  const auto nodes_of = [&](int c) {
    return std::pair(state.comp_nodes.begin() + state.comp_begin[c], state.comp_nodes.begin() + state.comp_begin[c + 1]);
  };
  const auto shift_component = [&](int c, int64_t shift) {
    auto [b, e] = nodes_of(c);
    for (auto it = b; it != e; ++it) gen[*it] = static_cast<int32_t>(gen[*it] + shift);
  };
  const auto least_of = [&](int c) {
    int64_t least = std::numeric_limits<int64_t>::max();
    auto [b, e] = nodes_of(c);
    for (auto it = b; it != e; ++it) least = std::min(least, true_gen(*it));
    return least;
  };
  const auto is_alias = [&](int v) { return (state.nodes[v].flags & ChartNode::kAlias) != 0; };

  // Components without a main node of a repeated person follow the main nodes
  // of their aliases.
  for (int c = 0; c < state.component_count; ++c) {
    auto [b, e] = nodes_of(c);
    if (std::any_of(b, e, [&](int v) { return state.is_repeated(static_cast<size_t>(v)); })) continue;
    bool found = false, agree = true;
    int64_t shift = 0;
    for (auto it = b; it != e && agree; ++it) {
      if (!is_alias(*it)) continue;
      const int o = main_of(*it);
      if (o < 0 || state.component[o] == c) continue;
      const int64_t s = true_gen(o) - true_gen(*it);
      if (found && s != shift) agree = false;
      found = true;
      shift = s;
    }
    if (!found || !agree || shift == 0) continue;
    shift_component(c, shift);
    const int64_t least = least_of(c);
    if (least < 0) base -= least;
  }

  // Generation groups: components follow the groups of their aliases, and a
  // group carries its joined members along when it moves later.
  std::vector<int32_t> gg(static_cast<size_t>(state.component_count));
  std::vector<int32_t> member_next(static_cast<size_t>(state.component_count), -1);
  std::vector<int32_t> member_tail(static_cast<size_t>(state.component_count));
  for (int c = 0; c < state.component_count; ++c) gg[c] = member_tail[c] = c;
  // Main nodes with aliases, per component in node order: picked in node
  // order, far fewer than the nodes, then counted out by component.
  std::vector<int32_t> repeated_begin(static_cast<size_t>(state.component_count) + 1, 0);
  std::vector<int32_t> repeated;
  {
    const std::vector<int32_t> mains =
        items_where(static_cast<size_t>(n), [&](size_t v) { return state.is_repeated(v); });
    for (int32_t v : mains) ++repeated_begin[state.component[v] + 1];
    for (int c = 0; c < state.component_count; ++c) repeated_begin[c + 1] += repeated_begin[c];
    repeated.resize(mains.size());
    std::vector<int32_t> at(repeated_begin.begin(), repeated_begin.end() - 1);
    for (int32_t v : mains) repeated[at[state.component[v]]++] = v;
  }
  for (int c = 0; c < state.component_count; ++c) {
    bool found = false, agree = true, one_group = true;
    int64_t shift = 0;
    int group = -1;
    for (int m = c; m >= 0 && agree; m = member_next[m]) {
      for (int r = repeated_begin[m]; r < repeated_begin[m + 1] && agree; ++r) {
        const int o = repeated[r];
        for (int32_t a : state.aliases(o)) {
          const int ag = gg[state.component[a]];
          if (ag == c) continue;
          const int64_t s = true_gen(a) - true_gen(o);
          if (found && s != shift) {
            agree = false;
            break;
          }
          if (found && ag != group) one_group = false;
          found = true;
          shift = s;
          group = ag;
        }
      }
    }
    if (!found || !agree) continue;
    if (shift != 0) {
      int64_t least = std::numeric_limits<int64_t>::max();
      for (int m = c; m >= 0; m = member_next[m]) {
        shift_component(m, shift);
        least = std::min(least, least_of(m));
      }
      if (least < 0) base -= least;
    }
    if (one_group) {
      for (int m = c; m >= 0; m = member_next[m]) gg[m] = group;
      member_next[member_tail[group]] = c;
      member_tail[group] = member_tail[c];
    }
  }

  int greatest = -1;
  for (int i = 0; i < n; ++i) {
    gen[i] = static_cast<int32_t>(true_gen(i));
    greatest = std::max(greatest, gen[i]);
  }
  return greatest + 1;
}

}  // namespace chart
