// Component order, stacking, compaction and the results of the full chart
// layout.
#include <algorithm>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <limits>
#include <numeric>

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

// Components are moved up by dy: their bounds at once, their nodes all
// together by move_nodes once every move is known. Until then a node's y
// is the one before its component's move.
void move_bounds(FullChartState& state, std::vector<int64_t>& moves, int c, int64_t dy) {
  moves[c] += dy;
  state.least_y[c] = static_cast<int32_t>(state.least_y[c] - dy);
  state.greatest_y[c] = static_cast<int32_t>(state.greatest_y[c] - dy);
}

void move_nodes(FullChartState& state, const std::vector<int64_t>& moves) {
  for_slices(state.nodes.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const int64_t dy = moves[static_cast<size_t>(state.component[i])];
      if (dy) state.y[i] = static_cast<int32_t>(state.y[i] - dy);
    }
  });
}

// Lists of candidates per group of components, one group's list appended
// to another's in one step: singly linked through a pool, with their lengths.
class CandidateLists {
 public:
  explicit CandidateLists(int groups)
      : head_(static_cast<size_t>(groups), -1), tail_(static_cast<size_t>(groups), -1),
        size_(static_cast<size_t>(groups), 0) {}
  void push(int g, int32_t candidate) {
    const int32_t at = static_cast<int32_t>(links_.size());
    links_.push_back({candidate, -1});
    (tail_[g] < 0 ? head_[g] : links_[tail_[g]].next) = at;
    tail_[g] = at;
    ++size_[g];
  }
  // Appends the list of `from` to that of `into`; `from`'s is empty then.
  void join(int into, int from) {
    if (head_[from] < 0) return;
    (tail_[into] < 0 ? head_[into] : links_[tail_[into]].next) = head_[from];
    tail_[into] = tail_[from];
    size_[into] += size_[from];
    head_[from] = tail_[from] = -1;
    size_[from] = 0;
  }
  size_t size(int g) const { return size_[g]; }
  void reserve(size_t n) { links_.reserve(n); }
  template <typename Fn>
  void each(int g, Fn&& fn) const {
    for (int32_t at = head_[g]; at >= 0; at = links_[at].next) fn(links_[at].candidate);
  }

 private:
  struct Link {
    int32_t candidate, next;
  };
  std::vector<Link> links_;
  std::vector<int32_t> head_, tail_;
  std::vector<size_t> size_;
};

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
  // The candidates are numbered in node order, and what the merges look at
  // of each is kept together, their aliases' components and generations
  // too: far fewer than the nodes, they stay in the caches, where the
  // nodes of a million persons do not.
  struct Candidate {
    int32_t comp = -1;        // the node's component
    int32_t noted_comp = -1;  // the component of the first alias in another group, -1 none
    int32_t key = -1;
    uint32_t scan = 0;  // into `aliases`; those passed over are in the node's group and stay there
    uint32_t end = 0;
    int32_t version = 0;
  };
  struct Alias {
    int32_t comp, generation;
  };
  std::vector<Candidate> candidates;
  std::vector<Alias> aliases;
  {
    const size_t n = state.nodes.size(), slice_count = threads_for(n);
    // Per slice: candidates and their aliases.
    std::vector<size_t> at(slice_count + 1, 0), alias_at(slice_count + 1, 0);
    slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
      for (size_t v = begin; v < end; ++v) {
        if (!state.is_repeated(v)) continue;
        ++at[t + 1];
        alias_at[t + 1] += state.alias_lists[v].count;
      }
    });
    for (size_t t = 0; t < slice_count; ++t) {
      at[t + 1] += at[t];
      alias_at[t + 1] += alias_at[t];
    }
    candidates.resize(at[slice_count]);
    aliases.resize(alias_at[slice_count]);
    slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
      size_t k = at[t];
      uint32_t a = static_cast<uint32_t>(alias_at[t]);
      for (size_t v = begin; v < end; ++v) {
        if (!state.is_repeated(v)) continue;
        Candidate& cd = candidates[k++];
        cd.comp = state.component[v];
        cd.scan = a;
        for (int32_t alias : state.aliases(static_cast<int>(v)))
          aliases[a++] = {state.component[alias], state.generation[alias]};
        cd.end = a;
      }
    });
  }
  // Entries {key, candidate, version}, taken least first; an entry whose
  // version is not the candidate's current one is stale and passed over.
  // The first notes' entries are sorted once; those of later notes, far
  // fewer, go to a heap beside them.
  struct Entry {
    int32_t key, candidate, version;
    bool operator>(const Entry& o) const { return key != o.key ? key > o.key : candidate > o.candidate; }
  };
  std::vector<Entry> sorted, later;
  size_t sorted_at = 0;
  CandidateLists owned(count), noted_in(count);
  // Notes the candidate's first alias in another group from where its scan
  // stands; returns that alias's group, -1 none.
  const auto note = [&aliases](Candidate& cd, auto&& group_of) {
    ++cd.version;
    cd.noted_comp = -1;
    const int own = group_of(cd.comp);
    for (; cd.scan < cd.end; ++cd.scan) {
      const Alias& a = aliases[cd.scan];
      const int ag = group_of(a.comp);
      if (ag == own) continue;
      cd.noted_comp = a.comp;
      cd.key = a.generation;
      return ag;
    }
    return -1;
  };
  const auto refresh = [&](int q) {
    Candidate& cd = candidates[q];
    const int ag = note(cd, find);
    if (ag < 0) return;
    later.push_back({cd.key, q, cd.version});
    std::push_heap(later.begin(), later.end(), std::greater<>());
    noted_in.push(ag, q);
  };
  // The first notes at once: the groups so far are the split-off families
  // joined to their components, one step from their group each, so that
  // finding a group changes nothing.
  const auto group_now = [&parent](int c) {
    while (parent[c] != c) c = parent[c];
    return c;
  };
  std::vector<int32_t> first_group(candidates.size());
  for_slices(candidates.size(), [&](size_t begin, size_t end) {
    for (size_t q = begin; q < end; ++q) first_group[q] = note(candidates[q], group_now);
  });
  owned.reserve(candidates.size());
  noted_in.reserve(candidates.size());
  sorted.reserve(candidates.size());
  for (size_t q = 0; q < candidates.size(); ++q) {
    const Candidate& cd = candidates[q];
    owned.push(group_now(cd.comp), static_cast<int32_t>(q));
    if (first_group[q] < 0) continue;
    sorted.push_back({cd.key, static_cast<int32_t>(q), cd.version});
    noted_in.push(first_group[q], static_cast<int32_t>(q));
  }
  // Sorted by key, candidates in order within a key as they were pushed:
  // the keys are generations, few, so they are counted out.
  {
    int32_t keys = 0;
    for (const Entry& e : sorted) keys = std::max(keys, e.key + 1);
    std::vector<size_t> at(static_cast<size_t>(keys) + 1, 0);
    for (const Entry& e : sorted) ++at[static_cast<size_t>(e.key) + 1];
    for (size_t k = 1; k < at.size(); ++k) at[k] += at[k - 1];
    std::vector<Entry> by_key(sorted.size());
    for (const Entry& e : sorted) by_key[at[static_cast<size_t>(e.key)]++] = e;
    sorted.swap(by_key);
  }
  std::vector<int32_t> affected;
  while (sorted_at < sorted.size() || !later.empty()) {
    Entry top;
    if (later.empty() || (sorted_at < sorted.size() && !(sorted[sorted_at] > later.front()))) {
      top = sorted[sorted_at++];
    } else {
      std::pop_heap(later.begin(), later.end(), std::greater<>());
      top = later.back();
      later.pop_back();
    }
    const Candidate& cd = candidates[top.candidate];
    if (top.version != cd.version || cd.noted_comp < 0) continue;
    const int from = find(cd.comp);
    const int into = find(cd.noted_comp);
    // The candidates of one group whose noted alias lies in the other.
    affected.clear();
    const bool from_smaller = owned.size(from) + noted_in.size(from) <= owned.size(into) + noted_in.size(into);
    const int side = from_smaller ? from : into, other = from_smaller ? into : from;
    owned.each(side, [&](int32_t c) {
      const Candidate& o = candidates[c];
      if (o.noted_comp >= 0 && find(o.noted_comp) == other) affected.push_back(c);
    });
    noted_in.each(side, [&](int32_t c) {
      const Candidate& o = candidates[c];
      if (o.noted_comp >= 0 && find(o.noted_comp) == side && find(o.comp) == other) affected.push_back(c);
    });
    // The candidate's components first, then those of the alias's group.
    next[tail[from]] = head[into];
    head[into] = head[from];
    parent[from] = into;
    owned.join(into, from);
    noted_in.join(into, from);
    for (int32_t c : affected) refresh(c);
  }
  // The final order: groups by their place, components in list order;
  // components left without nodes (their nodes went to the families they
  // stand beside) go.
  std::vector<uint8_t> used(static_cast<size_t>(count), 0);
  for_slices(state.component.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      std::atomic_ref<uint8_t> mark(used[static_cast<size_t>(state.component[i])]);
      if (!mark.load(std::memory_order_relaxed)) mark.store(1, std::memory_order_relaxed);
    }
  });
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
      if (!used[c]) continue;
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
  for_slices(state.component.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) state.component[i] = new_number[static_cast<size_t>(state.component[i])];
  });
  state.index_components();
}

void row_extents(const ChartGraph&, FullChartState& state) {
  const int count = state.component_count;
  state.first_gen.assign(static_cast<size_t>(count), std::numeric_limits<int32_t>::max());
  state.last_gen.assign(static_cast<size_t>(count), -1);
  // Per component over its nodes in index order, so that of equal y the
  // first node counts, as in one pass over all nodes.
  const auto nodes_of = [&state](int c) {
    return std::span<const int32_t>(state.comp_nodes.data() + state.comp_begin[c],
                                    static_cast<size_t>(state.comp_begin[c + 1] - state.comp_begin[c]));
  };
  const size_t threads = threads_for(state.nodes.size());
  for_items(static_cast<size_t>(count), threads, 256, [&](size_t, size_t c) {
    for (int32_t i : nodes_of(static_cast<int>(c))) {
      state.first_gen[c] = std::min(state.first_gen[c], state.generation[i]);
      state.last_gen[c] = std::max(state.last_gen[c], state.generation[i]);
    }
  });
  state.row_begin.assign(static_cast<size_t>(count) + 1, 0);
  for (int c = 0; c < count; ++c) {
    if (state.last_gen[c] < 0) state.first_gen[c] = 0;  // no nodes
    state.row_begin[c + 1] = state.row_begin[c] + (state.last_gen[c] - state.first_gen[c] + 1);
  }
  state.high.assign(static_cast<size_t>(state.row_begin[count]), -1);
  state.low.assign(static_cast<size_t>(state.row_begin[count]), -1);
  for_items(static_cast<size_t>(count), threads, 256, [&](size_t, size_t c) {
    for (int32_t i : nodes_of(static_cast<int>(c))) {
      const size_t at = static_cast<size_t>(state.row_begin[c] + (state.generation[i] - state.first_gen[c]));
      const int y = state.y[i];
      if (state.high[at] < 0 || y > state.y[state.high[at]]) state.high[at] = i;
      if (state.low[at] < 0 || y < state.y[state.low[at]]) state.low[at] = i;
    }
  });
}

void component_bounds(const ChartGraph&, FullChartState& state) {
  const int count = state.component_count;
  state.least_y.assign(static_cast<size_t>(count), 0);
  state.greatest_y.assign(static_cast<size_t>(count), 0);
  for_items(static_cast<size_t>(count), threads_for(state.nodes.size()), 256, [&](size_t, size_t item) {
    const int c = static_cast<int>(item);
    int least = std::numeric_limits<int32_t>::max(), greatest = std::numeric_limits<int32_t>::min();
    for (int32_t k = state.comp_begin[c]; k < state.comp_begin[c + 1]; ++k) {
      const int y = state.y[state.comp_nodes[k]];
      least = std::min(least, y);
      greatest = std::max(greatest, y);
    }
    if (state.comp_begin[c] == state.comp_begin[c + 1]) least = greatest = 0;
    state.least_y[c] = least;
    state.greatest_y[c] = greatest;
  });
}

void stack_components(ChartGraph&, FullChartState& state, const ChartMetrics& metrics) {
  const int count = state.component_count;
  if (count == 0) return;
  GenerationTable frontier(greatest_generation(state));
  frontier.reset(0);
  // Each component moves once, so its nodes' y before the move are those
  // of the stacking before it.
  std::vector<int64_t> moves(static_cast<size_t>(count), 0);
  int64_t least_below = std::numeric_limits<int64_t>::max();  // least y of the components placed so far
  for (int k = count - 1; k >= 0; --k) {
    int64_t h;
    if (k == count - 1) {
      h = state.greatest_y[k];
    } else if (state.group[k] == state.group[k + 1]) {
      h = std::numeric_limits<int64_t>::min();
      for (int g = state.first_gen[k]; g <= state.run_end(k); ++g) {
        h = std::max(h, state.y[state.high_at(k, g)] - frontier.get(g));
      }
      h += metrics.row_step + 20;
    } else {
      h = state.greatest_y[k] - least_below + metrics.row_step + 40;
      frontier.reset(least_below - (metrics.row_step + 40));
    }
    move_bounds(state, moves, k, h);
    for (int g = state.first_gen[k]; g <= state.last_gen[k]; ++g) {
      const int low = state.low_at(k, g);
      if (low >= 0) frontier.set(g, std::min<int64_t>(frontier.get(g), static_cast<int32_t>(state.y[low] - h)));
    }
    least_below = std::min<int64_t>(least_below, state.least_y[k]);
  }
  move_nodes(state, moves);
}

void compact_components(ChartGraph&, FullChartState& state, const ChartMetrics& metrics) {
  const int count = state.component_count;
  if (count == 0) return;
  GenerationTable marks(greatest_generation(state));
  const int64_t gap = metrics.row_step + 20;
  // A component moves after everything it reads of itself, and reads only
  // the components before it, which move later: every y read here is the
  // one before the compaction.
  std::vector<int64_t> moves(static_cast<size_t>(count), 0);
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
          o = std::min<int64_t>(o, state.y[state.low_at(k, g)] - state.y[high] - gap);
        }
      }
      if (found && o > 0) move_bounds(state, moves, k, o);
    }
    for (int g = state.first_gen[k]; g <= state.last_gen[k]; ++g) {
      const int low = state.low_at(k, g);
      if (low >= 0 && marks.get(g) < 0) marks.set(g, low);
    }
  }
  move_nodes(state, moves);
}

void write_outlines(ChartGraph& graph, const FullChartState& state, const ChartMetrics& metrics) {
  const int half_w = metrics.box_width / 2 + 6, half_h = metrics.box_height / 2 + 6;
  const int count = state.component_count;
  // Where each component's outline starts, then the outlines on a few
  // threads.
  std::vector<size_t> at(static_cast<size_t>(count) + 1, 0);
  for (int c = 0; c < count; ++c) {
    const size_t ints =
        state.last_gen[c] < 0 ? 0 : 1 + 8 * static_cast<size_t>(state.run_end(c) - state.first_gen[c] + 1);
    at[c + 1] = at[c] + ints;
  }
  graph.outline.assign(at[count], 0);
  for_slices(static_cast<size_t>(count), [&](size_t begin, size_t end) {
    for (int c = static_cast<int>(begin); c < static_cast<int>(end); ++c) {
      if (state.last_gen[c] < 0) continue;
      int32_t* out = graph.outline.data() + at[c];
      const int g0 = state.first_gen[c], g1 = state.run_end(c);
      *out++ = 8 * (g1 - g0 + 1);
      const auto put = [&out](std::initializer_list<int32_t> values) {
        for (int32_t v : values) *out++ = v;
      };
      for (int g = g0; g <= g1; ++g) {
        const int x = g * metrics.column_step, y = state.y[state.high_at(c, g)];
        put({x - half_w, y + half_h, x + half_w, y + half_h});
      }
      for (int g = g1; g >= g0; --g) {
        const int x = g * metrics.column_step, y = state.y[state.low_at(c, g)];
        put({x + half_w, y - half_h, x - half_w, y - half_h});
      }
    }
  });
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

namespace {

// Whether the node's relations as this layout leaves them give back the
// build's when every alias node in them is taken back to its main node and
// its aliases are dropped (as BuildRelations reads them).
bool undone_to(const FullChartState& state, int node, const NodeRelations& built) {
  const auto main_of = [&state](int32_t v) {
    if (v < state.built_count) return v;
    const std::span<const int32_t> main = state.aliases(v);
    return main.empty() ? v : main[0];
  };
  const auto same = [&](std::span<const int32_t> laid, std::span<const int32_t> as_built) {
    return laid.size() == as_built.size() && std::equal(laid.begin(), laid.end(), as_built.begin(),
                                                        [&](int32_t a, int32_t b) { return main_of(a) == b; });
  };
  const FullChartState::Node& laid = state.nodes[node];
  return main_of(laid.father) == built.father && main_of(laid.mother) == built.mother && built.aliases.empty() &&
         same(state.children(node), built.children) && same(state.partners(node), built.partners);
}

// Keeps in the graph what the build gave every node whose relations the
// layout changes beyond what BuildRelations undoes (children moved to an
// alias node, a partner dropped), and those kept already.
void keep_built_relations(ChartGraph& graph, const FullChartState& state) {
  const size_t built = static_cast<size_t>(state.built_count);
  const size_t slice_count = threads_for(built);
  struct Kept {
    std::vector<ChartGraph::BuiltRelations> relations;
    std::vector<int32_t> lists;
  };
  std::vector<Kept> kept(slice_count);
  slices::run(built, slice_count, [&](size_t t, size_t begin, size_t end) {
    Kept& out = kept[t];
    BuildRelations before(graph, begin);
    for (size_t i = begin; i < end; ++i) {
      const FullChartState::Node& laid = state.nodes[i];
      const bool touched = state.lists_changed[i] || before.kept(i) || laid.father != graph.nodes[i].father ||
                           laid.mother != graph.nodes[i].mother;
      if (!touched) continue;
      const NodeRelations from = before.at(i);
      if (!before.kept(i) && undone_to(state, static_cast<int>(i), from)) continue;
      // At offsets within the slice's lists for now.
      ChartGraph::BuiltRelations r;
      r.node = static_cast<int32_t>(i);
      r.father = from.father;
      r.mother = from.mother;
      const auto add = [&out](std::span<const int32_t> items) {
        const auto at = static_cast<uint32_t>(out.lists.size());
        out.lists.insert(out.lists.end(), items.begin(), items.end());
        return at;
      };
      r.children_at = add(from.children);
      r.partners_at = add(from.partners);
      r.aliases_at = add(from.aliases);
      r.end = static_cast<uint32_t>(out.lists.size());
      out.relations.push_back(r);
    }
  });
  size_t relations = 0, items = 0;
  for (const Kept& k : kept) {
    relations += k.relations.size();
    items += k.lists.size();
  }
  std::vector<ChartGraph::BuiltRelations> all;
  std::vector<int32_t> lists;
  all.reserve(relations);
  lists.reserve(items);
  for (const Kept& k : kept) {
    const auto base = static_cast<uint32_t>(lists.size());
    for (ChartGraph::BuiltRelations r : k.relations) {
      r.children_at += base;
      r.partners_at += base;
      r.aliases_at += base;
      r.end += base;
      all.push_back(r);
    }
    lists.insert(lists.end(), k.lists.begin(), k.lists.end());
  }
  graph.built_relations = std::move(all);
  graph.built_lists = std::move(lists);
  graph.built_count = state.built_count;
}

}  // namespace

void write_results(ChartGraph& graph, const FullChartState& state, const ChartMetrics& metrics) {
  const int n = state.node_count();
  const size_t built = static_cast<size_t>(state.built_count);
  // After a layout before, every main node's lists are written: they may be
  // that layout's.
  const bool again = graph.built_count > 0;
  // Of a graph whose places alone were made again, the nodes and relations
  // stay as they are.
  const bool relations = !state.places_only;
  if (relations) {
    keep_built_relations(graph, state);
    // The alias nodes show their main node's person; room first, so that the
    // main node stays where it is while its copy is made. Those of a layout
    // before go first, whole.
    graph.nodes.resize(built);
    graph.nodes.reserve(static_cast<size_t>(n));
    graph.nodes.resize(static_cast<size_t>(n));
    for_slices(static_cast<size_t>(n) - built, [&](size_t begin, size_t end) {
      for (size_t k = begin; k < end; ++k) {
        const int i = static_cast<int>(built + k);
        graph.nodes[built + k].show_person_of(graph.nodes[static_cast<size_t>(state.aliases(i)[0])]);
      }
    });
  }
  const auto put = [&state](NodeList& to, FullChartState::List from) {
    const std::span<const int32_t> items = state.list(from);
    to.assign(items.begin(), items.end());
  };
  for_slices(static_cast<size_t>(n), [&](size_t begin, size_t end) {
    for (int i = static_cast<int>(begin); i < static_cast<int>(end); ++i) {
      ChartNode& node = graph.nodes[i];
      const FullChartState::Node& laid = state.nodes[i];
      node.flags = (laid.flags | ChartNode::kPlaced) & ~ChartNode::kArranged;
      node.x = state.generation[i] * metrics.column_step;
      node.y = state.y[i];
      node.anchor = laid.anchor;
      node.offset = state.offset[i];
      node.generation = state.generation[i];
      node.component = state.component[i];
      if (!relations) continue;
      node.father = laid.father;
      node.mother = laid.mother;
      if (!again && i < state.built_count && !state.lists_changed[i]) continue;
      put(node.children, laid.children);
      put(node.partners, laid.partners);
      put(node.aliases, state.alias_lists[i]);
    }
  });
  const int count = state.component_count;
  graph.reset_roots(count);
  graph.components.assign(static_cast<size_t>(count), ChartComponent{});
  for_slices(static_cast<size_t>(count), [&](size_t begin, size_t end) {
    for (int c = static_cast<int>(begin); c < static_cast<int>(end); ++c) {
      const int root = state.roots[c];
      graph.roots_person_ids[c] = root >= 0 ? graph.nodes[root].person_id : 0;
      ChartComponent& rec = graph.components[c];
      rec.group = state.group[c];
      rec.root = root;
      rec.least_y = state.least_y[c];
      rec.greatest_y = state.greatest_y[c];
      rec.first_generation = state.first_gen[c];
      rec.last_generation = state.last_gen[c];
      rec.rows_at = state.row_begin[c];
    }
  });
  graph.component_high.assign(state.high.begin(), state.high.end());
  graph.component_low.assign(state.low.begin(), state.low.end());
}

}  // namespace chart
