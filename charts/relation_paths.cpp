// The relationship search and the rows of its paths.
#include <algorithm>

#include "charts/person_tree_layout.h"

namespace chart {

namespace {

// One hop kind per step: reach() clears all four bits before it sets one.
constexpr uint32_t kHopBits = kReachedAsFather | kReachedAsMother | kReachedAsChild | kReachedAsPartner;
// The states are negative so that a mark of zero or more is a node index; the walk back and the
// reset test only the sign.
constexpr int32_t kUnreached = -2;
constexpr int32_t kStart = -1;
constexpr int32_t kBlocked = -3;

uint32_t hop_of(const ChartItem& step) { return static_cast<uint32_t>(step.flags) & kHopBits; }

}  // namespace

// Breadth-first search from a, so each pass finds a shortest path to b among the nodes not
// blocked. After each path the node just before b is blocked and the search starts again from a.
// Every pass blocks one more node, so the search ends. The hop bits are written into the graph's
// own nodes and stay there afterwards.
void find_relation_paths(ChartGraph& graph, int a, int b, RelationPathList& list) {
  const int n = graph.node_count();
  if (n == 0 || a < 0 || b < 0 || a >= n || b >= n) return;
  // The mark of a node: unreached, the start, blocked, or the node it was
  // reached from. Only the nodes a pass touched are reset for the next one.
  std::vector<int32_t> mark(static_cast<size_t>(n), kUnreached);
  std::vector<int32_t> queue;
  queue.reserve(static_cast<size_t>(n) + 256);
  mark[a] = kStart;
  queue.push_back(a);
  const auto reach = [&](int from, int u, uint32_t kind) {
    // A negative index is a relative who does not exist. The first hop to reach a node wins, so
    // father, mother, child and partner are tried in that order.
    if (u < 0 || mark[u] != kUnreached) return;
    mark[u] = from;
    graph.nodes[u].flags = (graph.nodes[u].flags & ~kHopBits) | kind;
    queue.push_back(u);
  };
  for (size_t head = 0; head < queue.size(); ++head) {
    const int v = queue[head];
    if (v == b) {
      RelationPath path;
      for (int w = b;; w = mark[w]) {
        ChartItem step;
        step.node = w;
        // Copied now, because the next pass overwrites the hop bits in the nodes.
        step.flags = static_cast<int32_t>(graph.nodes[w].flags);
        step.occurrence = step.family_link = step.father_box = step.mother_box = step.x = step.y = -1;
        path.push_back(step);
        if (mark[w] < 0) break;
      }
      if (path.back().node != a) continue;
      std::reverse(path.begin(), path.end());
      // Nothing reaches a, so its node may still hold the hop of an earlier search.
      path.front().flags = static_cast<int32_t>(static_cast<uint32_t>(path.front().flags) & ~kHopBits);
      list.push_back(std::move(path));
      const int w = mark[b];
      if (w < 0) return;  // b is a itself
      // The next pass avoids the last hop before b of every path so far.
      for (int32_t u : queue) {
        if (mark[u] >= 0) mark[u] = kUnreached;
      }
      // If a and b are directly linked, w is a itself: the next pass then stops at its first node
      // and the list is complete.
      mark[w] = kBlocked;
      queue.assign(1, a);
      // The loop's ++head wraps this round to 0.
      head = static_cast<size_t>(-1);
      continue;
    }
    if (mark[v] == kBlocked) continue;
    const ChartNode& vn = graph.nodes[v];
    reach(v, vn.father, kReachedAsFather);
    reach(v, resolve_alias(graph, vn.mother), kReachedAsMother);
    for (int32_t c : vn.children) reach(v, c, kReachedAsChild);
    for (int32_t p : vn.partners) reach(v, resolve_alias(graph, p), kReachedAsPartner);
    // The relatives of an alias are reached from v itself, so the path shows v and not the alias.
    for (int32_t al : vn.aliases) {
      for (int32_t c : graph.nodes[al].children) reach(v, c, kReachedAsChild);
      for (int32_t p : graph.nodes[al].partners) reach(v, resolve_alias(graph, p), kReachedAsPartner);
    }
  }
}

// Ancestors run to the left and descendants to the right on one row; the row drops where the path
// turns or passes to a partner. With a row step of 100, a sibling path puts the first person at y
// 0, the father at -100 one column left, and the sibling at -200 back in column 0.
void layout_relation_paths(const ChartGraph& graph, const RelationPathList& list, ChartItemArray& items,
                           const ChartMetrics& metrics) {
  const int rs = metrics.row_step, cs = metrics.column_step;
  const auto up = [](uint32_t kind) { return kind == kReachedAsFather || kind == kReachedAsMother; };
  int y_row = 0;
  for (size_t p = 0; p < list.size(); ++p) {
    const RelationPath& path = list[p];
    int x = 0;
    for (size_t i = 0; i < path.size(); ++i) {
      ChartItem item;
      item.node = path[i].node;
      item.x = x;
      item.y = y_row;
      const int box = items.append(item);
      const uint32_t kind = i > 0 ? hop_of(path[i]) : 0;
      const uint32_t before = i > 1 ? hop_of(path[i - 1]) : 0;
      if (i > 0) {
        // A path's boxes are appended one after another, so the previous step is always the box
        // before.
        const int prev = box - 1;
        if (kind == kReachedAsFather) items[prev].father_box = box;
        if (kind == kReachedAsMother) items[prev].mother_box = box;
        if (kind == kReachedAsChild) {
          if (graph.nodes[path[i - 1].node].flags & ChartNode::kMale) {
            items[box].father_box = prev;
          } else {
            items[box].mother_box = prev;
          }
        }
      }
      if (i + 1 >= path.size()) break;
      const uint32_t next = hop_of(path[i + 1]);
      // Puts the turning box halfway between the old and the new row. For a couple both boxes
      // move: with a step of 100, a father at 0 and his partner at -100 become -50 and -150, and
      // the child follows at -200.
      const auto step_down = [&](bool half_with_previous) {
        if (half_with_previous) {
          items[box - 1].y -= rs / 2;
          items[box].y -= rs / 2;
          y_row -= rs;
        } else {
          items[box].y -= rs;
          y_row -= 2 * rs;
        }
      };
      if (up(next)) {
        // The path goes up to a parent, one column to the left.
        if (kind == kReachedAsChild) step_down(false);
        else if (kind == kReachedAsPartner && before == kReachedAsChild) step_down(true);
        x -= cs;
      } else if (next == kReachedAsChild) {
        // Down to a child, one column to the right.
        if (up(kind)) step_down(false);
        else if (kind == kReachedAsPartner && up(before)) step_down(true);
        x += cs;
      } else if (next == kReachedAsPartner) {
        y_row -= rs;
      }
    }
    // y_row is still the row of the path's last box. With a row step of 100 the separator lies 85
    // below it and the next path 85 below that.
    y_row -= 35 + rs / 2;
    if (p + 1 < list.size()) {
      ChartItem separator;
      separator.y = y_row;
      items.append(separator);
      y_row -= 35 + rs / 2;
    }
  }
}

}  // namespace chart
