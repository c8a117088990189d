/*
 * Places the boxes of an ancestor or descendant tree, one column per generation, with each person
 * centred on the relatives placed beyond him. An entry method clears the path marks, counts the
 * generations and then runs a post-order walk on its own stack, so deep trees do not use up the
 * call stack. Each finished subtree comes back as a box and a contour; fit_subtree moves it clear
 * of the subtrees placed before it and merges the contours. kVisited marks the nodes on the
 * current path and cuts loops, while the box array tells who already has a box and so gets only a
 * repeat box.
 */
#include "charts/person_tree_layout.h"

#include <algorithm>
#include <cstring>

ChartItemArray g_chart_items;

// Keeps first_box_ in step with the boxes: it holds the first box of each node, and later boxes of
// the same node do not replace it. A box with a negative node is stored but cannot be found by
// node.
int ChartItemArray::append(const ChartItem& item) {
  const int index = static_cast<int>(items_.size());
  items_.push_back(item);
  if (item.node >= 0) {
    if (static_cast<size_t>(item.node) >= first_box_.size()) first_box_.resize(static_cast<size_t>(item.node) + 1, -1);
    if (first_box_[item.node] < 0) first_box_[item.node] = index;
  }
  return index;
}

int ChartItemArray::find_node(int node) const {
  if (node < 0 || static_cast<size_t>(node) >= first_box_.size()) return -1;
  return first_box_[node];
}

// Resets only the entries of nodes that have boxes, so the cost follows the last chart and not the
// size of the graph. This must come before items_.clear(), which drops the list of those nodes.
void ChartItemArray::clear() {
  for (const ChartItem& item : items_) {
    if (item.node >= 0) first_box_[item.node] = -1;
  }
  items_.clear();
}

namespace chart {

// Follows one step only. A negative node comes back unchanged, so callers can pass a missing
// parent straight in and test the result.
int resolve_alias(const ChartGraph& graph, int node) {
  if (node < 0) return node;
  const ChartNode& n = graph.nodes[node];
  return (n.flags & ChartNode::kAlias) && !n.aliases.empty() ? n.aliases[0] : node;
}

namespace {

bool is_male(const ChartNode& n) { return (n.flags & ChartNode::kMale) != 0; }
bool is_female(const ChartNode& n) { return (n.flags & ChartNode::kFemale) != 0; }

}  // namespace

// Per-generation top (greatest y) and bottom (least y) boxes of the subtrees
// being placed, on one arena used as a stack. Entries run from the highest
// generation down, so a contour on top widens to lower generations by
// appending; a finished subtree's contour ends up where its walk began.
struct PersonTreeLayout::Contour {
  // Index into the arena, not a pointer, so it stays valid when the arena grows. Two entries are
  // kept per generation: start 10 with generations 2 to 4 ends at 16.
  size_t start = 0;
  int lo = 0;
  int hi = -1;
  bool empty() const { return hi < lo; }
  size_t end() const { return start + 2 * static_cast<size_t>(hi - lo + 1); }
};

struct PersonTreeLayout::Subtree {
  bool has = false;
  Contour t;
  // Arena size when this person's walk began; the finished contour is moved back here, so whatever
  // the walk used above it is given up.
  size_t base = 0;
};

// The entries are box indexes with -1 for no box, never y values. Shifting boxes therefore needs
// no change to a contour, as the new y is read through the index.
class PersonTreeLayout::Contours {
 public:
  size_t size() const { return a_.size(); }
  void pop_to(size_t n) { a_.resize(n); }
  Contour make(int lo, int hi) {
    Contour c{a_.size(), lo, hi};
    a_.resize(c.end(), -1);
    return c;
  }
  // Any generation may be asked for, and one outside the contour gives -1. The setters have no
  // such test: their generation must lie within lo..hi.
  int top(const Contour& c, int g) const { return g < c.lo || g > c.hi ? -1 : a_[slot(c, g)]; }
  int bottom(const Contour& c, int g) const { return g < c.lo || g > c.hi ? -1 : a_[slot(c, g) + 1]; }
  void set_top(const Contour& c, int g, int box) { a_[slot(c, g)] = box; }
  void set_bottom(const Contour& c, int g, int box) { a_[slot(c, g) + 1] = box; }
  // The contour must be the topmost on the arena. As entries run from the highest generation down,
  // a lower lo only adds slots at the end and the old ones keep their places.
  void extend_down(Contour& c, int lo) {
    if (lo >= c.lo) return;
    c.lo = lo;
    a_.resize(c.end(), -1);
  }
  // Moves the contour to start, widened to lo..hi; what lay above goes.
  void relocate(Contour& c, size_t start, int lo, int hi) {
    // A higher hi needs room in front: going from hi 3 to hi 5 shifts the entries by 4. The arena
    // is grown before the move so that the target exists, the move may overlap its source, and the
    // front is set to -1 only afterwards, since it may still hold entries to be moved.
    hi = std::max(hi, c.hi);
    const size_t shift = 2 * static_cast<size_t>(hi - c.hi);
    const size_t n = c.end() - c.start;
    if (start + shift + n > a_.size()) a_.resize(start + shift + n, -1);
    if (start + shift != c.start) std::memmove(&a_[start + shift], &a_[c.start], n * sizeof(int32_t));
    std::fill(a_.begin() + static_cast<std::ptrdiff_t>(start), a_.begin() + static_cast<std::ptrdiff_t>(start + shift),
              -1);
    c.start = start;
    c.hi = hi;
    a_.resize(c.end(), -1);
    extend_down(c, std::min(lo, c.lo));
  }

 private:
  // The highest generation comes first: with start 10 and hi 4, generation 2 has its top at 14 and
  // its bottom at 15.
  size_t slot(const Contour& c, int g) const { return c.start + 2 * static_cast<size_t>(c.hi - g); }
  std::vector<int32_t> a_;
};

int PersonTreeLayout::gap() const { return families_ ? std::max(8, metrics_.row_step / 6) : 2; }

// Generations below (or above) a node including itself: a post-order walk
// with the nodes of the current path marked, so that a loop is cut where it
// closes, and each node's count kept once known. next(node, cursor) gives
// the node's next relative, -1 at the end.
template <typename Next>
int PersonTreeLayout::count_generations(int node, Next&& next) {
  const int n = graph_.node_count();
  // Zero means not yet known, which works because a finished count is at least 1, the node itself.
  memo_.assign(static_cast<size_t>(n), 0);
  if (node < 0 || node >= n) return 0;
  struct Frame {
    int32_t node;
    int32_t cursor[2];
    int32_t best;
  };
  std::vector<Frame> stack{{node, {-1, 0}, 0}};
  while (true) {
    Frame& f = stack.back();
    const int relative = next(f.node, f.cursor);
    if (relative >= 0) {
      // A relative on the current path closes a loop and is passed over. The start node is covered
      // only if the caller has marked it, as both chart methods do; its mark is also left for the
      // caller to clear.
      if (graph_.nodes[relative].flags & ChartNode::kVisited) continue;
      if (memo_[relative]) {
        f.best = std::max(f.best, memo_[relative]);
        continue;
      }
      graph_.nodes[relative].flags |= ChartNode::kVisited;
      // The push may move the stack and leave f dangling, so the loop starts again at once and
      // takes a new reference.
      stack.push_back({relative, {-1, 0}, 0});
      continue;
    }
    const int v = f.node, count = 1 + f.best;
    stack.pop_back();
    memo_[v] = count;
    if (stack.empty()) return count;
    graph_.nodes[v].flags &= ~ChartNode::kVisited;
    stack.back().best = std::max(stack.back().best, count);
  }
}

int PersonTreeLayout::count_ancestor_generations(int node) {
  return count_generations(resolve_alias(graph_, node), [&](int v, int32_t* cursor) {
    const ChartNode& vn = graph_.nodes[v];
    while (cursor[1] < 2) {
      const int parent = resolve_alias(graph_, cursor[1]++ == 0 ? vn.father : vn.mother);
      if (parent >= 0) return parent;
    }
    return -1;
  });
}

int PersonTreeLayout::count_descendant_generations(int node) {
  return count_generations(node, [&](int v, int32_t* cursor) { return next_child(v, cursor); });
}

// Gives the node's own children first, then those of each alias in turn. With two own children and
// one alias with one child, calls give the two, then the third, then -1, and go on giving -1.
int PersonTreeLayout::next_child(int v, int32_t* cursor) const {
  // cursor[0]: -1 the node's own children, else the position of the alias
  // whose children are walked; cursor[1]: the position in that list.
  const ChartNode& vn = graph_.nodes[v];
  while (true) {
    if (cursor[0] >= static_cast<int>(vn.aliases.size())) return -1;
    const NodeList& list = cursor[0] < 0 ? vn.children : graph_.nodes[vn.aliases[cursor[0]]].children;
    if (cursor[1] < static_cast<int>(list.size())) return list[cursor[1]++];
    ++cursor[0];
    cursor[1] = 0;
  }
}

// The node must already have a box. Its boxes form a ring through occurrence: the first names the
// newest repeat, each repeat the one before it, and the oldest repeat the first. With boxes 4, 9
// and 12 the ring runs 4, 12, 9, 4.
int PersonTreeLayout::repeat_box(int node, int x, int y) {
  const int first = items_.find_node(node);
  ChartItem item;
  item.node = node;
  item.flags = ChartItem::kRepeat;
  item.occurrence = items_[first].occurrence >= 0 ? items_[first].occurrence : first;
  item.x = x;
  item.y = y;
  const int box = items_.append(item);
  items_[first].occurrence = box;
  items_[first].flags |= ChartItem::kHasRepeats;
  return box;
}

int PersonTreeLayout::add_family_box(int person_box, int node, bool partner, int y, int father, int mother) {
  const int x = items_[person_box].x;
  int box;
  if (items_.find_node(node) >= 0) {
    box = repeat_box(node, x, y);
  } else {
    ChartItem item;
    item.node = node;
    item.flags = partner ? ChartItem::kPartner : 0;
    item.x = x;
    item.y = y;
    box = items_.append(item);
  }
  // Taken only after the append, which may move the items. A brother or sister gets a line only to
  // a parent shared with the person, so a half-sibling has one; a partner gets none.
  ChartItem& b = items_[box];
  if (!partner) {
    const ChartNode& s = graph_.nodes[node];
    if (s.father == father) b.father_box = items_[person_box].father_box;
    if (resolve_alias(graph_, s.mother) == mother) b.mother_box = items_[person_box].mother_box;
  }
  // Puts the new box right behind the person's in the family chain, which shift_ancestor_boxes
  // follows to move the family together.
  b.family_link = items_[person_box].family_link;
  items_[person_box].family_link = box;
  return box;
}

// Moves the box, its family chain and all boxes of its ancestors by d. Parents are followed from
// the person's own box only: siblings in the chain name the same parent boxes, which would
// otherwise move twice. The mother's line is walked directly while fathers wait on the stack; a
// box of -1 ends a line.
void PersonTreeLayout::shift_ancestor_boxes(int box, int d) {
  if (d == 0) return;
  std::vector<int32_t> pending{box};
  while (!pending.empty()) {
    int i = pending.back();
    pending.pop_back();
    while (i >= 0 && i < items_.count()) {
      for (int k = i; k >= 0; k = items_[k].family_link) items_[k].y += d;
      if (items_[i].flags & ChartItem::kRepeat) break;
      pending.push_back(items_[i].father_box);
      i = items_[i].mother_box;
    }
  }
}

void PersonTreeLayout::shift_descendant_boxes(int box, int d) {
  if (d == 0 || box < 0) return;
  std::vector<int32_t> pending{box};
  while (!pending.empty()) {
    const int i = pending.back();
    pending.pop_back();
    items_[i].y += d;
    if (items_[i].flags & ChartItem::kRepeat) continue;
    // The child lists grow only when a child is linked, so a box past their end has no children.
    for (int c = static_cast<size_t>(i) < first_child_box_.size() ? first_child_box_[i] : -1; c >= 0;
         c = next_child_box_[c])
      pending.push_back(c);
  }
}

int PersonTreeLayout::ancestors_chart(int node, int limit, bool families) {
  limit_ = limit;
  families_ = families;
  reached_ = 0;
  // The walks read the mark as being on the current path, so one left over would make them drop
  // that person.
  for (ChartNode& n : graph_.nodes) n.flags &= ~ChartNode::kVisited;
  if (node < 0 || node >= graph_.node_count()) return -1;
  const int main = resolve_alias(graph_, node);
  graph_.nodes[main].flags |= ChartNode::kVisited;
  // Needed before the layout, because fit_subtree compares contours only up to this generation.
  // Boxes already in items_ are kept, and their persons count as met.
  generation_count_ = count_ancestor_generations(node);
  // The person is on the path too: a loop back to him is cut like any other.
  Contours contours;
  const int box = layout_ancestors(node, contours);
  graph_.nodes[main].flags &= ~ChartNode::kVisited;
  return box;
}

int PersonTreeLayout::descendants_chart(int node, int limit) {
  limit_ = limit;
  families_ = false;
  reached_ = 0;
  for (ChartNode& n : graph_.nodes) n.flags &= ~ChartNode::kVisited;
  if (node < 0 || node >= graph_.node_count()) return -1;
  graph_.nodes[node].flags |= ChartNode::kVisited;
  generation_count_ = count_descendant_generations(node);
  // Both lists are indexed by box number, so links of an earlier chart would tie unrelated boxes
  // together.
  first_child_box_.clear();
  next_child_box_.clear();
  Contours contours;
  const int box = layout_descendants(node, contours);
  graph_.nodes[node].flags &= ~ChartNode::kVisited;
  return box;
}

// Moves a subtree just placed clear of the boxes placed before it (its
// bottom at least a row step plus the gap above their top in every shared
// generation), then takes its boxes into the contours.
void PersonTreeLayout::fit_subtree(Contours& ar, Subtree& sub, int g, const Contour& nt,
                                   void (PersonTreeLayout::*shift_boxes)(int, int), int box) {
  if (!sub.has) {
    // Nothing placed yet: the new subtree's contour serves as it is.
    sub.t = nt;
    sub.has = true;
    return;
  }
  // y is the middle of a box and grows upwards. With row step 60 and gap 2, a new bottom box at y
  // 30 over a standing top box at y 30 gives shift = 60 - 30 + 30 + 2 = 62. The largest shift
  // wanted by a shared generation wins, and a subtree is never moved down.
  const int h = metrics_.row_step / 2, gap = this->gap();
  int shift = 0;
  for (int k = g; k <= generation_count_; ++k) {
    const int t = ar.top(sub.t, k), nb = ar.bottom(nt, k);
    // Generations follow each other without holes from g on, so the first one missing on either
    // side ends the shared part.
    if (t < 0 || nb < 0) break;
    if (items_[nb].y - h + shift < items_[t].y + h + gap) shift = 2 * h - items_[nb].y + items_[t].y + gap;
  }
  (this->*shift_boxes)(box, shift);
  // The new contour lies above this one on the arena, and widening in place would cut it off. So
  // the wider contour is built on top of both, and the last relocate brings it down to base once
  // the merge has read everything.
  if (nt.lo < sub.t.lo || nt.hi > sub.t.hi) {
    ar.relocate(sub.t, ar.size(), std::min(sub.t.lo, nt.lo), std::max(sub.t.hi, nt.hi));
  }
  for (int k = nt.lo; k <= nt.hi; ++k) {
    const int top = ar.top(nt, k), bottom = ar.bottom(nt, k);
    const int t = ar.top(sub.t, k), b = ar.bottom(sub.t, k);
    if (top >= 0 && (t < 0 || items_[t].y < items_[top].y)) ar.set_top(sub.t, k, top);
    if (bottom >= 0 && (b < 0 || items_[b].y > items_[bottom].y)) ar.set_bottom(sub.t, k, bottom);
  }
  ar.relocate(sub.t, sub.base, sub.t.lo, sub.t.hi);
}

// A person met again: a repeat box alone in its generation.
PersonTreeLayout::Contour PersonTreeLayout::repeat_subtree(Contours& ar, int node, int g, int x, int* box) {
  *box = repeat_box(node, x, metrics_.row_step / 2);
  Contour c = ar.make(g, g);
  ar.set_top(c, g, *box);
  ar.set_bottom(c, g, *box);
  return c;
}

// Takes the person's own box in as the lowest generation of the subtree. Without relatives placed
// before, it starts a contour of one generation.
void PersonTreeLayout::add_own_box(Contours& ar, Subtree& sub, int g, int box) {
  if (sub.has) {
    ar.extend_down(sub.t, g);
  } else {
    sub.t = ar.make(g, g);
    sub.has = true;
  }
  ar.set_top(sub.t, g, box);
  ar.set_bottom(sub.t, g, box);
  ar.relocate(sub.t, sub.base, sub.t.lo, sub.t.hi);
}

int PersonTreeLayout::layout_ancestors(int root, Contours& ar) {
  const int rs = metrics_.row_step, cs = metrics_.column_step, h = rs / 2;
  struct Frame {
    int32_t node;
    int32_t g;
    int32_t stage;  // 0 the mother, 1 the father, 2 the person
    int64_t sum;
    int32_t count;
    int32_t boxes[2];  // mother, father
    int32_t pending;   // the parent being placed, -1 none
    bool walked;       // the pending parent's ancestors were walked
    Subtree sub;
  };
  std::vector<Frame> stack;
  const auto start = [&](int node, int g) {
    // Counts generations with the root as 1, and only those in which a person was really walked.
    reached_ = std::max(reached_, g + 1);
    stack.push_back({node, g, 0, 0, 0, {-1, -1}, -1, false, Subtree{false, {}, ar.size()}});
  };
  Contour ret;
  int ret_box = -1;
  start(root, 0);
  while (true) {
    Frame& f = stack.back();
    if (f.pending >= 0) {
      // The parent's subtree is placed: fit it clear of what stands already.
      if (f.walked) graph_.nodes[f.pending].flags &= ~ChartNode::kVisited;
      f.boxes[f.stage] = ret_box;
      // Comes before the sum, which needs the y after the shift. The mother goes first and so lies
      // below: with row step 60 and gap 2 she ends at 30, the father at 92, and the person between
      // them at 61.
      fit_subtree(ar, f.sub, f.g + 1, ret, &PersonTreeLayout::shift_ancestor_boxes, ret_box);
      f.sum += items_[ret_box].y;
      ++f.count;
      f.pending = -1;
      ++f.stage;
    }
    if (f.stage < 2) {
      const ChartNode& pn = graph_.nodes[f.node];
      const int parent = f.stage == 0 ? resolve_alias(graph_, pn.mother) : pn.father;
      if (!allows(f.g + 1) || parent < 0 || (graph_.nodes[parent].flags & ChartNode::kVisited)) {
        ++f.stage;
        continue;
      }
      f.pending = parent;
      // A parent who already has a box gets a repeat box and is not walked again. No path mark is
      // set for him, hence walked = false, so that none is cleared later.
      if (items_.find_node(parent) >= 0) {
        f.walked = false;
        ret = repeat_subtree(ar, parent, f.g + 1, -(f.g + 1) * cs, &ret_box);
        continue;
      }
      f.walked = true;
      graph_.nodes[parent].flags |= ChartNode::kVisited;
      start(parent, f.g + 1);
      continue;
    }
    // The person, centred between the parents placed.
    ChartItem item;
    item.node = f.node;
    item.mother_box = f.boxes[0];
    item.father_box = f.boxes[1];
    item.x = -f.g * cs;
    item.y = f.count ? static_cast<int>(f.sum / f.count) : h;
    const int box = items_.append(item);
    add_own_box(ar, f.sub, f.g, box);
    if (families_ && allows(f.g + 1)) {
      // Brothers, sisters and (for the root) partners beside the person: the
      // elder below, the younger above, in every couple the man above.
      const ChartNode& p = graph_.nodes[f.node];
      const int pm = resolve_alias(graph_, p.mother), pf = p.father;
      const NodeList& siblings = p.siblings;
      // s parts the siblings at the first one with a higher node index that shares a parent. For
      // node 7 with siblings 3, 5 and 9, all sharing one, s is 2: 5 and then 3 go below, 9 goes
      // above.
      size_t s = siblings.size();
      for (size_t k = 0; k < siblings.size(); ++k) {
        const ChartNode& sn = graph_.nodes[siblings[k]];
        if ((sn.mother == pm || sn.father == pf) && siblings[k] > f.node) {
          s = k;
          break;
        }
      }
      // An unknown parent does not count as shared, so two persons without a known father are not
      // siblings by that.
      const auto shares_parent = [&](int sib) {
        const ChartNode& sn = graph_.nodes[sib];
        return (pf >= 0 && sn.father == pf) || (pm >= 0 && resolve_alias(graph_, sn.mother) == pm);
      };
      int y = item.y - rs, below = -1;
      const auto place_below = [&](int node, bool partner) {
        below = add_family_box(box, node, partner, y, pf, pm);
        y -= rs;
      };
      const auto partners_reversed = [&](int of, auto&& place) {
        const NodeList& list = graph_.nodes[of].partners;
        for (auto it = list.rbegin(); it != list.rend(); ++it) place(*it, true);
      };
      if (f.g == 0 && is_male(p)) partners_reversed(f.node, place_below);
      for (size_t k = s; k-- > 0;) {
        y -= 2;
        const int sib = siblings[k];
        if (!shares_parent(sib)) continue;
        const ChartNode& sn = graph_.nodes[sib];
        // Boxes are set downwards here, so a man comes before his partners and a woman after hers.
        // The loop for the upper side turns this round, as it sets boxes upwards.
        if (is_male(sn)) {
          place_below(sib, false);
          partners_reversed(sib, place_below);
        } else {
          if (is_female(sn)) partners_reversed(sib, place_below);
          place_below(sib, false);
        }
      }
      y = item.y + rs;
      int above = -1;
      const auto place_above = [&](int node, bool partner) {
        above = add_family_box(box, node, partner, y, pf, pm);
        y += rs;
      };
      const auto partners_in_order = [&](int of) {
        const NodeList& list = graph_.nodes[of].partners;
        for (int32_t q : list) place_above(q, true);
      };
      if (f.g == 0 && is_female(p)) partners_in_order(f.node);
      for (size_t k = s; k < siblings.size(); ++k) {
        y += 2;
        const int sib = siblings[k];
        if (!shares_parent(sib)) continue;
        const ChartNode& sn = graph_.nodes[sib];
        if (!is_male(sn)) {
          place_above(sib, false);
          if (is_female(sn)) partners_in_order(sib);
        } else {
          partners_in_order(sib);
          place_above(sib, false);
        }
      }
      // The last box placed on each side is the outermost one, so it becomes the contour's edge in
      // this generation.
      if (below >= 0) ar.set_bottom(f.sub.t, f.g, below);
      if (above >= 0) ar.set_top(f.sub.t, f.g, above);
      // Moves the parents, not the person, to the middle of the family. With the person at 61 and
      // one elder sibling at -1 the middle is 30, so d = -31 and both parents' trees go down by
      // 31.
      const int d = (items_[ar.top(f.sub.t, f.g)].y + items_[ar.bottom(f.sub.t, f.g)].y) / 2 - items_[box].y;
      shift_ancestor_boxes(items_[box].father_box, d);
      shift_ancestor_boxes(items_[box].mother_box, d);
    }
    ret = f.sub.t;
    ret_box = box;
    stack.pop_back();
    if (stack.empty()) return box;
  }
}

int PersonTreeLayout::layout_descendants(int root, Contours& ar) {
  const int cs = metrics_.column_step, h = metrics_.row_step / 2;
  struct Frame {
    int32_t node;
    int32_t g;
    int32_t box;
    int32_t cursor[2];  // of next_child
    int64_t sum;
    int32_t count;
    int32_t pending;
    bool walked;
    Subtree sub;
  };
  std::vector<Frame> stack;
  // New children go to the front of the list; their order does not matter, as the list only serves
  // to shift a whole subtree.
  const auto link_child = [&](int parent_box, int child_box) {
    if (first_child_box_.size() < static_cast<size_t>(items_.count()))
      first_child_box_.resize(static_cast<size_t>(items_.count()), -1);
    if (next_child_box_.size() < static_cast<size_t>(items_.count()))
      next_child_box_.resize(static_cast<size_t>(items_.count()), -1);
    next_child_box_[child_box] = first_child_box_[parent_box];
    first_child_box_[parent_box] = child_box;
  };
  // The box is made before the children are walked, as they are linked to its number; its y is set
  // once they are placed.
  const auto start = [&](int node, int g) {
    reached_ = std::max(reached_, g + 1);
    ChartItem item;
    item.node = node;
    item.x = g * cs;
    const int box = items_.append(item);
    stack.push_back({node, g, box, {-1, 0}, 0, 0, -1, false, Subtree{false, {}, ar.size()}});
  };
  Contour ret;
  int ret_box = -1;
  start(root, 0);
  while (true) {
    Frame& f = stack.back();
    if (f.pending >= 0) {
      if (f.walked) graph_.nodes[f.pending].flags &= ~ChartNode::kVisited;
      // The link goes to the side of the parent's sex; a parent not marked male counts as the
      // mother box.
      if (is_male(graph_.nodes[f.node])) {
        items_[ret_box].father_box = f.box;
      } else {
        items_[ret_box].mother_box = f.box;
      }
      link_child(f.box, ret_box);
      fit_subtree(ar, f.sub, f.g + 1, ret, &PersonTreeLayout::shift_descendant_boxes, ret_box);
      f.sum += items_[ret_box].y;
      ++f.count;
      f.pending = -1;
    }
    int child = -1;
    if (allows(f.g + 1)) {
      // Passes over children on the current path. The cursor stays in the frame, so the walk
      // resumes at the next child when this one's subtree is done.
      do {
        child = next_child(f.node, f.cursor);
      } while (child >= 0 && (graph_.nodes[child].flags & ChartNode::kVisited));
    }
    if (child >= 0) {
      f.pending = child;
      if (items_.find_node(child) >= 0) {
        f.walked = false;
        ret = repeat_subtree(ar, child, f.g + 1, (f.g + 1) * cs, &ret_box);
        continue;
      }
      f.walked = true;
      graph_.nodes[child].flags |= ChartNode::kVisited;
      start(child, f.g + 1);
      continue;
    }
    // Repeat boxes count in the middle like any other child; a person without children placed
    // starts at half a row step.
    items_[f.box].y = f.count ? static_cast<int>(f.sum / f.count) : h;
    add_own_box(ar, f.sub, f.g, f.box);
    ret = f.sub.t;
    ret_box = f.box;
    stack.pop_back();
    if (stack.empty()) return ret_box;
  }
}

}  // namespace chart
