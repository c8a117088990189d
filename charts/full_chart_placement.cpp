// Partner offsets, child lists and the tidy placement of the full chart
// layout, then the coordinates.
#include <algorithm>
#include <cstring>
#include <limits>

#include "charts/full_chart_layout.h"
#include "charts/large_array.h"

namespace chart {

namespace {

bool is_male(const FullChartState::Node& n) { return (n.flags & ChartNode::kMale) != 0; }

bool attached_to(const FullChartState::Node& p, int v) { return (p.flags & ChartNode::kAttached) && p.anchor == v; }

// The least and greatest of 0 and the y of the partners standing beside v
// (and beside them in turn), relative to v; and the mean of v's own partners'
// offsets with v itself counted as 0.
struct PartnerSpread {
  int lo = 0;
  int hi = 0;
  int mean = 0;
};

PartnerSpread partner_spread(const FullChartState& state, int v) {
  PartnerSpread s;
  int64_t sum = 0;
  int count = 0;
  for (int32_t p : state.partners(v)) {
    const FullChartState::Node& pn = state.nodes[p];
    if (!attached_to(pn, v)) continue;
    sum += state.offset[p];
    ++count;
    s.lo = std::min(s.lo, state.offset[p]);
    s.hi = std::max(s.hi, state.offset[p]);
    if (!(pn.flags & ChartNode::kHasAttached)) continue;
    // Rare: partners beside a partner. A bounded walk, as attachments may
    // loop in damaged data.
    struct Item {
      int32_t node;
      int32_t rel;
    };
    std::vector<Item> walk{{p, state.offset[p]}};
    for (size_t k = 0; k < walk.size() && walk.size() < state.nodes.size(); ++k) {
      for (int32_t q : state.partners(walk[k].node)) {
        const FullChartState::Node& qn = state.nodes[q];
        if (!attached_to(qn, walk[k].node) || q == v) continue;
        const int rel = walk[k].rel + state.offset[q];
        s.lo = std::min(s.lo, rel);
        s.hi = std::max(s.hi, rel);
        walk.push_back({q, rel});
      }
    }
  }
  s.mean = static_cast<int>(sum / (count + 1));
  return s;
}

constexpr int64_t kNone = std::numeric_limits<int64_t>::min();
constexpr int64_t kNoLow = 0x40000000;  // a children row without extent
constexpr int64_t kNoHigh = -0x40000000;

// The contours of the subtrees being placed live on one arena used as a
// stack. A contour holds, per generation from lo to hi, the least (low) and
// greatest (high) y of its boxes' rows relative to the subtree's root, plus
// a common bias; entries run from the highest generation at start to the
// lowest at the end, so that a contour on top of the arena grows towards
// lower generations by appending.
struct Contour {
  size_t start = 0;
  int lo = 0;
  int hi = -1;
  int64_t bias = 0;
  int lo_ext = 0;  // extent of the root's own row
  int hi_ext = 0;
  bool empty() const { return hi < lo; }
  size_t end() const { return start + 2 * static_cast<size_t>(hi - lo + 1); }
};

class ContourArena {
 public:
  size_t size() const { return a_.size(); }
  void pop_to(size_t n) { a_.resize(n); }

  Contour make(int lo, int hi) {
    Contour c;
    c.start = a_.size();
    c.lo = lo;
    c.hi = hi;
    a_.resize(c.end(), kNone);
    return c;
  }
  int64_t low(const Contour& c, int g) const { return value(c, g, 0); }
  int64_t high(const Contour& c, int g) const { return value(c, g, 1); }
  void set(const Contour& c, int g, int64_t low, int64_t high) {
    a_[slot(c, g)] = low == kNone ? kNone : low - c.bias;
    a_[slot(c, g) + 1] = high == kNone ? kNone : high - c.bias;
  }
  // Widens a contour that ends the arena towards lower generations.
  void extend_down(Contour& c, int lo) {
    if (lo >= c.lo) return;
    c.lo = lo;
    a_.resize(c.end(), kNone);
  }
  // Moves a contour to start at the given place (below it), widened to the
  // generations lo..hi; whatever lay above it goes.
  void relocate(Contour& c, size_t start, int lo, int hi) {
    lo = std::min(lo, c.lo);
    hi = std::max(hi, c.hi);
    const size_t shift = 2 * static_cast<size_t>(hi - c.hi);
    const size_t n = c.end() - c.start;
    if (start + shift != c.start) {
      if (start + shift + n > a_.size()) a_.resize(start + shift + n, kNone);
      std::memmove(&a_[start + shift], &a_[c.start], n * sizeof(int64_t));
    }
    std::fill(a_.begin() + static_cast<std::ptrdiff_t>(start), a_.begin() + static_cast<std::ptrdiff_t>(start + shift),
              kNone);
    c.start = start;
    c.hi = hi;
    a_.resize(c.end(), kNone);
    extend_down(c, lo);
  }

 private:
  size_t slot(const Contour& c, int g) const { return c.start + 2 * static_cast<size_t>(c.hi - g); }
  int64_t value(const Contour& c, int g, int k) const {
    if (g < c.lo || g > c.hi) return kNone;
    const int64_t v = a_[slot(c, g) + k];
    return v == kNone ? kNone : v + c.bias;
  }
  std::vector<int64_t> a_;
};

// Folds the contour `from` into `into`: the greater high and the lesser low
// per generation. `into` must cover `from`'s generations.
void merge_into(ContourArena& arena, const Contour& into, const Contour& from) {
  for (int g = from.lo; g <= from.hi; ++g) {
    const int64_t fl = arena.low(from, g), fh = arena.high(from, g);
    if (fl == kNone && fh == kNone) continue;
    int64_t l = arena.low(into, g), h = arena.high(into, g);
    if (fl != kNone && (l == kNone || fl < l)) l = fl;
    if (fh != kNone && (h == kNone || fh > h)) h = fh;
    arena.set(into, g, l, h);
  }
}

}  // namespace

void arrange_partners(ChartGraph&, FullChartState& state, const ChartMetrics& metrics) {
  std::vector<uint8_t> arranged;
  arrange_partner_offsets(state, metrics, arranged);
  mark_arranged(state, arranged);
}

void mark_arranged(FullChartState& state, const std::vector<uint8_t>& arranged) {
  for_slices(state.nodes.size(), [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      FullChartState::Node& node = state.nodes[i];
      node.flags = arranged[i] ? node.flags | ChartNode::kArranged : node.flags & ~ChartNode::kArranged;
    }
  });
}

void arrange_partner_offsets(FullChartState& state, const ChartMetrics& metrics, std::vector<uint8_t>& arranged) {
  const int n = state.node_count();
  assign_large(arranged, static_cast<size_t>(n), uint8_t{0});
  std::vector<int32_t> order;
  std::vector<int32_t> first_pos(static_cast<size_t>(n), -1);
  std::vector<int32_t> seen(static_cast<size_t>(n), -1);
  struct Frame {
    int32_t node;
    int32_t next;  // partner position, counting down
  };
  std::vector<Frame> stack;
  for (int i = 0; i < n; ++i) {
    const FullChartState::Node& in = state.nodes[i];
    if (!(in.flags & ChartNode::kHasAttached) || arranged[i]) continue;
    order.clear();
    seen[i] = i;
    // Men before the partners standing beside them, women after.
    const auto enter = [&](int v) {
      seen[v] = i;
      if (is_male(state.nodes[v])) order.push_back(v);
      const bool has = state.nodes[v].flags & ChartNode::kHasAttached;
      stack.push_back({v, has ? static_cast<int32_t>(state.nodes[v].partners.count) - 1 : -1});
    };
    for (int k = static_cast<int>(in.partners.count) - 1; k >= 0; --k) {
      const int p = state.partners(i)[k];
      if (state.nodes[p].anchor != i || seen[p] == i) continue;
      enter(p);
      while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next < 0) {
          const int v = f.node;
          stack.pop_back();
          if (!is_male(state.nodes[v])) order.push_back(v);
          continue;
        }
        const int q = state.partners(f.node)[f.next--];
        if (state.nodes[q].anchor == f.node && seen[q] != i) enter(q);
      }
    }
    for (size_t k = 0; k < order.size(); ++k) {
      if (first_pos[order[k]] < 0) first_pos[order[k]] = static_cast<int32_t>(k);
    }
    const bool male = is_male(in);
    const int count = static_cast<int>(order.size());
    // The place in the order gives each node its y relative to i; a node
    // beside one of i's partners takes it relative to that partner.
    const auto rel = [&](int v) { return male ? -(first_pos[v] + 1) * metrics.row_step : (count - first_pos[v]) * metrics.row_step; };
    for (int k = static_cast<int>(in.partners.count) - 1; k >= 0; --k) {
      const int v = state.partners(i)[k];
      if (first_pos[v] < 0) continue;
      state.offset[v] = rel(v);
      arranged[v] = 1;
    }
    for (int32_t v : order) {
      const int a = state.nodes[v].anchor;
      if (arranged[v] || a < 0 || first_pos[a] < 0) continue;
      state.offset[v] = rel(v) - rel(a);
      arranged[v] = 1;
    }
    for (int32_t v : order) first_pos[v] = -1;
  }
}

void build_child_lists(const ChartGraph&, FullChartState& state) {
  const int n = state.node_count();
  state.child_begin.assign(static_cast<size_t>(n) + 1, 0);
  for (int i = 0; i < n; ++i) {
    const FullChartState::Node& node = state.nodes[i];
    if ((node.flags & ChartNode::kChild) && node.anchor >= 0) ++state.child_begin[node.anchor + 1];
  }
  for (int i = 0; i < n; ++i) state.child_begin[i + 1] += state.child_begin[i];
  state.child_items.resize(static_cast<size_t>(state.child_begin[n]));
  std::vector<int32_t> at(state.child_begin.begin(), state.child_begin.end() - 1);
  for (int i = 0; i < n; ++i) {
    const FullChartState::Node& node = state.nodes[i];
    if ((node.flags & ChartNode::kChild) && node.anchor >= 0) state.child_items[at[node.anchor]++] = i;
  }
}

void place_subtrees(ChartGraph&, FullChartState& state, const ChartMetrics& metrics) {
  const int n = state.node_count();
  const int64_t gap = metrics.row_step + 6;
  // A node is placed once; in parent loops of damaged data a child met again
  // is left out of the later list.
  std::vector<uint8_t> placed;
  std::vector<int32_t> placed_under;
  assign_large(placed, static_cast<size_t>(n), uint8_t{0});
  assign_large(placed_under, static_cast<size_t>(n), -1);
  struct Frame {
    int32_t v;
    int32_t k;        // next position in the child list
    int32_t awaited;  // child being placed, -1 none
    size_t base;
    PartnerSpread own;
    bool has_p;
    Contour p;       // the children placed so far, relative to v
    int32_t prev;    // previous placed child
    int32_t prev_hi_ext;
  };
  // A walk's own scratch.
  struct Walk {
    ContourArena arena;
    std::vector<Frame> stack;
    Contour ret;  // the contour of the subtree just finished
  };
  const auto gen = [&](int v) { return state.generation[v]; };

  const auto place_from = [&](Walk& walk, int root) {
    ContourArena& arena = walk.arena;
    std::vector<Frame>& stack = walk.stack;
    Contour& ret = walk.ret;
    const auto start = [&](int v) {
      placed[v] = 1;
      Frame f{};
      f.v = v;
      f.awaited = -1;
      f.base = arena.size();
      f.own = partner_spread(state, v);
      f.prev = -1;
      stack.push_back(f);
    };
    start(root);
    while (!stack.empty()) {
      Frame& f = stack.back();
      const FullChartState::Node& vn = state.nodes[f.v];
      if (!(vn.flags & ChartNode::kParent)) {
        // A leaf: its own row only.
        ret = arena.make(gen(f.v), gen(f.v));
        ret.lo_ext = f.own.lo;
        ret.hi_ext = f.own.hi;
        arena.set(ret, gen(f.v), f.own.lo, f.own.hi);
        stack.pop_back();
        continue;
      }
      if (f.awaited >= 0) {
        // The child's subtree is placed: put it clear of its elder siblings.
        int32_t& offset = state.offset[f.awaited];
        Contour child = ret;
        offset =
            f.prev < 0 ? -child.lo_ext : state.offset[f.prev] + f.prev_hi_ext + static_cast<int>(gap) - child.lo_ext;
        if (f.has_p) {
          for (int g = gen(f.v) + 2;; ++g) {
            const int64_t b = arena.high(f.p, g);
            const int64_t low = arena.low(child, g);
            if (b == kNone || low == kNone) break;
            const int64_t t = low + offset;
            if (t < b + gap) offset += static_cast<int>(b + gap - t);
          }
        }
        child.bias += offset;
        if (!f.has_p) {
          f.p = child;
          f.has_p = true;
        } else if (child.lo >= f.p.lo && child.hi <= f.p.hi) {
          merge_into(arena, f.p, child);
          arena.pop_to(child.start);
        } else {
          // The union goes where the children's contour starts: built on top
          // from the child's, then moved down.
          arena.relocate(child, arena.size(), std::min(child.lo, f.p.lo), std::max(child.hi, f.p.hi));
          merge_into(arena, child, f.p);
          arena.relocate(child, f.base, child.lo, child.hi);
          f.p = child;
        }
        f.prev = f.awaited;
        f.prev_hi_ext = child.hi_ext;
        f.awaited = -1;
      }
      const int begin = state.child_begin[f.v], end = state.child_begin[f.v + 1];
      while (f.k < end - begin && placed[state.child_items[begin + f.k]]) ++f.k;
      if (f.k < end - begin) {
        f.awaited = state.child_items[begin + f.k++];
        placed_under[f.awaited] = f.v;
        start(f.awaited);
        continue;
      }
      // All children placed: centre them on the partners' mean and describe
      // the children's row.
      const int g1 = gen(f.v) + 1;
      int64_t row_lo = kNoLow, row_hi = kNoHigh;
      int delta = 0;
      if (f.prev >= 0) {
        delta = f.own.mean - state.offset[f.prev] / 2;
        for (int k = 0; k < end - begin; ++k) {
          const int ch = state.child_items[begin + k];
          if (placed_under[ch] != f.v) continue;
          state.offset[ch] += delta;
          int lo = 0, hi = 0;
          if (state.nodes[ch].flags & ChartNode::kHasAttached) {
            const PartnerSpread s = partner_spread(state, ch);
            lo = s.lo;
            hi = s.hi;
          }
          row_lo = std::min<int64_t>(row_lo, state.offset[ch] + lo);
          row_hi = std::max<int64_t>(row_hi, state.offset[ch] + hi);
        }
      }
      Contour out;
      if (f.has_p) {
        out = f.p;
        out.bias += delta;
        arena.relocate(out, f.base, std::min(out.lo, g1), std::max(out.hi, g1));
        for (int g = out.lo; g < g1; ++g) arena.set(out, g, kNone, kNone);
      } else {
        arena.pop_to(f.base);
        out = arena.make(g1, g1);
      }
      arena.set(out, g1, row_lo, row_hi);
      out.lo_ext = f.own.lo;
      out.hi_ext = f.own.hi;
      ret = out;
      stack.pop_back();
    }
    arena.pop_to(0);
  };
  state.split_from.assign(static_cast<size_t>(state.component_count), -1);
  // A walk reaches the nodes hanging from its root, each from its anchor; a
  // root with an anchor (parent loops of damaged data) may be reached from
  // another root, and then the order of the walks counts.
  const bool apart = std::none_of(state.roots.begin(), state.roots.end(),
                                  [&](int32_t r) { return r >= 0 && state.nodes[r].anchor >= 0; });
  const size_t threads = apart ? threads_for(static_cast<size_t>(n)) : 1;
  std::vector<Walk> walks(threads);
  for_items(static_cast<size_t>(state.component_count), threads, 64, [&](size_t t, size_t c) {
    if (state.roots[c] >= 0 && !placed[state.roots[c]]) place_from(walks[t], state.roots[c]);
  });
  // Families that no root reaches (founders joined to a component only
  // through their descendants, parent loops) become components of their
  // own, tops without an anchor first.
  std::vector<int32_t> walk;
  for (const bool loops : {false, true}) {
    for (int v = 0; v < n; ++v) {
      const FullChartState::Node& vn = state.nodes[v];
      if (placed[v] || (vn.flags & ChartNode::kAttached) || (!loops && vn.anchor >= 0)) continue;
      const int c = state.component_count++;
      state.roots.push_back(v);
      state.split_from.push_back(state.component[v]);
      place_from(walks[0], v);
      walk.assign(1, v);
      state.component[v] = c;
      while (!walk.empty()) {
        const int u = walk.back();
        walk.pop_back();
        for_each_hanging(state, u, [&](int w) {
          if (state.component[w] == c || w == v) return;
          state.component[w] = c;
          walk.push_back(w);
        });
      }
    }
  }
}

void place_coordinates(ChartGraph&, FullChartState& state, const ChartMetrics&) {
  const size_t n = state.nodes.size();
  // The marks of the nodes placed are kept apart while the walks run, so
  // that no walk writes what another reads.
  std::vector<uint8_t> arranged;
  assign_large(arranged, n, uint8_t{0});
  for_slices(n, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) state.y[i] = 0;
  });
  // Every node reached hangs from the node it was reached from, so the
  // order of the walk does not change the result; nor does the order of the
  // walks while no root hangs from another node.
  const bool apart = std::none_of(state.roots.begin(), state.roots.end(),
                                  [&](int32_t r) { return r >= 0 && state.nodes[r].anchor >= 0; });
  const size_t threads = apart ? threads_for(n) : 1;
  std::vector<std::vector<int32_t>> stacks(threads);
  for_items(static_cast<size_t>(state.component_count), threads, 64, [&](size_t t, size_t c) {
    const int root = state.roots[c];
    if (root < 0 || arranged[root]) return;
    std::vector<int32_t>& stack = stacks[t];
    state.y[root] = 0;
    arranged[root] = 1;  // a root in a parent loop is not reached again
    stack.assign(1, root);
    while (!stack.empty()) {
      const int v = stack.back();
      stack.pop_back();
      if (v != root) {
        if (arranged[v]) continue;
        if (const int a = state.nodes[v].anchor; a >= 0) {
          state.y[v] = state.offset[v] + state.y[a];
          arranged[v] = 1;
        }
      }
      for_each_hanging(state, v, [&](int u) {
        if (!arranged[u]) stack.push_back(u);
      });
    }
  });
  mark_arranged(state, arranged);
}

}  // namespace chart
