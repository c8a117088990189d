/*
 * Turns queried persons into a set of component numbers, copies the nodes of those components into
 * boxes, and stacks the components one below another; the graph's own coordinates stay as they
 * were. The layout reads each node's component, generation, x and y, so these must be set before
 * it runs. It also leaves kSelectedGenera on the nodes it has boxed, and the walks over marked
 * nodes go by that flag alone. The view functions translate between box indexes, which a new
 * layout may renumber, and person ids, by which a view is found again.
 */
#include "charts/genera_layout.h"

#include <algorithm>
#include <climits>

#include "charts/int_math.h"
#include "charts/person_tree_rules.h"
#include "texts/uitext.h"

namespace chart {

// --- IntSet -----------------------------------------------------------------

bool IntSet::contains(int32_t value) {
  // The first sorted_ items are in order and the rest are a tail in order of arrival. A lookup
  // that finds 26 or more in the tail sorts the whole array, so even a lookup can change the order
  // of items(), and indexes into it hold only until the next call.
  if (items_.size() - sorted_ > 25) {
    std::sort(items_.begin(), items_.end());
    sorted_ = items_.size();
  }
  if (std::binary_search(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(sorted_), value)) return true;
  return std::find(items_.begin() + static_cast<std::ptrdiff_t>(sorted_), items_.end(), value) != items_.end();
}

bool IntSet::add(int32_t value) {
  if (contains(value)) return false;
  items_.push_back(value);
  return true;
}

// --- Ancestors --------------------------------------------------------------

std::vector<int32_t> ancestors_reached(ChartGraph& g, int node) {
  // The order is mother's line, father's line, then the node itself: node 5 with parentless mother
  // 3 and father 2 gives 3, 2, 5. A node outside the graph gives an empty list.
  std::vector<int32_t> order;
  const int n = g.node_count();
  if (node < 0 || node >= n) return order;
  // 1: entered (on the path or done). A parent met again is a repeat and is
  // not walked again; one on the path closes a loop of damaged data.
  std::vector<uint8_t> entered(static_cast<size_t>(n), 0);
  struct Frame {
    int32_t node;
    int32_t stage;  // 0 the mother, 1 the father, 2 done
  };
  std::vector<Frame> stack{{node, 0}};
  entered[node] = 1;
  while (!stack.empty()) {
    Frame& f = stack.back();
    if (f.stage < 2) {
      const ChartNode& v = g.nodes[f.node];
      // The stage advances before the parent is pushed, so this frame goes on with the next parent
      // when it is on top again. Only the mother goes through resolve_alias; the father is taken
      // as stored.
      const int parent = f.stage++ == 0 ? resolve_alias(g, v.mother) : v.father;
      if (parent < 0 || parent >= n || entered[parent]) continue;
      entered[parent] = 1;
      // This may move the frames in memory, so f must not be used after it.
      stack.push_back({parent, 0});
      continue;
    }
    order.push_back(f.node);
    stack.pop_back();
  }
  return order;
}

// --- The layout -------------------------------------------------------------

namespace {

// One component of the chart: its boxes as indexes into chart.boxes, and the range of their
// centres' y, which grows upwards.
struct GenusRecord {
  int32_t genus = 0;
  int32_t least_y = 0;
  int32_t greatest_y = 0;
  std::vector<int32_t> boxes;
};

}  // namespace

void layout_genera(ChartGraph& g, std::span<const QueryItem> items, const ChartMetrics& m, GeneraChart& chart) {
  chart.boxes.clear();
  chart.outline.clear();
  chart.genera.clear();
  const int n = g.node_count();
  IntSet set;
  for (const QueryItem& item : items) {
    const int node = g.id_map.find(item.person_id);
    if (node < 0 || node >= n) continue;
    set.add(g.nodes[node].component);
    // The list ends with the node itself, whose component is in the set already; add drops such
    // duplicates.
    if (item.kind != kAncestorsGeneraKind) continue;
    for (int32_t v : ancestors_reached(g, node)) set.add(g.nodes[v].component);
  }
  if (set.items().empty()) {
    // With no boxes this only clears the marks, so none stay from an earlier layout.
    mark_genera_nodes(g, chart.boxes);
    return;
  }

  // The records in the set's order, and each genus's record.
  std::vector<GenusRecord> records(set.items().size());
  int32_t most = -1;
  for (int32_t genus : set.items()) most = std::max(most, genus);
  // Indexed by component number, -1 for those not chosen: genera 7 and 2 give eight entries, with
  // record 0 at 7 and record 1 at 2. If the greatest number is -1, one entry remains.
  std::vector<int32_t> record_of(static_cast<size_t>(std::max(most, 0)) + 1, -1);
  for (size_t r = 0; r < records.size(); ++r) {
    records[r].genus = set.items()[r];
    if (set.items()[r] >= 0) record_of[static_cast<size_t>(set.items()[r])] = static_cast<int32_t>(r);
  }

  ChartItemArray& boxes = chart.boxes;
  int columns = std::max(g.generation_count, 1);
  // One pass over the index: the boxes, and the mark on exactly their nodes.
  for (int i = 0; i < n; ++i) {
    ChartNode& v = g.nodes[i];
    if (v.component < 0 || v.component > most || record_of[v.component] < 0) {
      v.flags &= ~ChartNode::kSelectedGenera;
      continue;
    }
    v.flags |= ChartNode::kSelectedGenera;
    ChartItem box;
    box.node = i;
    // kPartner is dropped here because the alias pass below decides it anew for each box.
    box.flags = static_cast<int32_t>(v.flags & ~uint32_t{ChartItem::kPartner | ChartNode::kSelectedGenera});
    // Holds the record's index only while the layout runs; the final shift resets it to -1.
    box.family_link = record_of[v.component];
    box.x = v.x;
    box.y = v.y;
    const int b = boxes.append(box);
    records[box.family_link].boxes.push_back(b);
    columns = std::max(columns, v.generation + 1);
  }

  const int count = boxes.count();
  // A parent may have a higher node index than the child, so parents are looked up only once every
  // box is in.
  for (int b = 0; b < count; ++b) {
    const ChartNode& v = g.nodes[boxes[b].node];
    boxes[b].father_box = boxes.find_node(v.father);
    boxes[b].mother_box = boxes.find_node(v.mother);
  }
  for (int b = 0; b < count; ++b) {
    ChartItem& box = boxes[b];
    const ChartNode& v = g.nodes[box.node];
    if (box.flags & ChartNode::kAlias) {
      const int main = v.aliases.empty() ? -1 : boxes.find_node(v.aliases[0]);
      if (main >= 0) {
        box.occurrence = main;
      } else {
        // Its own family is not shown: drawn as a partner.
        box.flags = (box.flags & ~ChartItem::kRepeat) | ChartItem::kPartner;
      }
    } else if (!v.aliases.empty()) {
      // The last alias that has a box wins: with boxes 4 and 9 in that order, occurrence ends as
      // 9.
      for (int32_t alias : v.aliases) {
        const int ab = boxes.find_node(alias);
        if (ab < 0) continue;
        box.occurrence = ab;
        box.flags |= ChartItem::kHasRepeats;
      }
    } else if (box.flags & ChartNode::kAttached) {
      // Reached only by nodes without aliases, so an attached main node that has aliases does not
      // become a partner here.
      box.flags |= ChartItem::kPartner;
    }
  }

  // Top (greatest y) and bottom (least y) box of each genus in each column.
  const size_t rc = records.size(), cols = static_cast<size_t>(columns);
  // Box indexes, one row of cols entries per record, -1 where the genus has no box: with 3
  // columns, record 1 in column 2 is entry 5.
  std::vector<int32_t> top(rc * cols, -1), bottom(rc * cols, -1);
  for (size_t r = 0; r < rc; ++r) {
    GenusRecord& rec = records[r];
    rec.least_y = INT_MAX;
    rec.greatest_y = INT_MIN;
    for (int32_t b : rec.boxes) {
      // Negative generations share column 0; the upper end fits because columns was raised to
      // cover every boxed node.
      const int gen = std::max(g.nodes[boxes[b].node].generation, 0);
      int32_t& t = top[r * cols + gen];
      int32_t& bo = bottom[r * cols + gen];
      if (t < 0 || boxes[b].y > boxes[t].y) t = b;
      if (bo < 0 || boxes[b].y < boxes[bo].y) bo = b;
      rec.least_y = std::min(rec.least_y, boxes[b].y);
      rec.greatest_y = std::max(rec.greatest_y, boxes[b].y);
    }
  }

  // By least y, with the exchange sort whose order of equals the charts
  // have always shown.
  std::vector<size_t> order(rc);
  for (size_t r = 0; r < rc; ++r) order[r] = r;
  // A stable sort would give another order: records 0, 1, 2 with least y 5, 5, 1 come out as 2, 1,
  // 0, since the first swap carries record 0 past its equal.
  for (size_t k = 1; k < rc; ++k) {
    for (size_t q = k; q < rc; ++q) {
      if (records[order[q]].least_y < records[order[k - 1]].least_y) std::swap(order[q], order[k - 1]);
    }
  }

  // Stacking: each genus hangs, from the last to the first, as high as it
  // can below what is placed already in the columns they share. Columns
  // without a box of the genus between its first and last do not count.
  const int64_t gap = int64_t{m.row_step} + 20;
  // The lowest centre placed so far in each column.
  std::vector<int64_t> frontier(cols, 0);
  for (size_t k = rc; k-- > 0;) {
    const size_t r = order[k];
    GenusRecord& rec = records[r];
    // The column needing the largest drop decides for the whole genus. With a gap of 80, tops at
    // 100 and 40 over frontiers 0 and -200 need 100 and 240, so w becomes 320 and the tops land at
    // -220 and -280, the second exactly 80 below its frontier.
    int64_t w = INT64_MIN;
    for (size_t gen = 0; gen < cols; ++gen) {
      const int32_t t = top[r * cols + gen];
      if (t >= 0) w = std::max(w, int64_t{boxes[t].y} - frontier[gen]);
    }
    // Only a genus with a negative number has no boxes; going on would subtract a value near
    // INT64_MIN, which can overflow.
    if (w == INT64_MIN) continue;
    w += gap;
    for (int32_t b : rec.boxes) boxes[b].y = clamp_to_int(boxes[b].y - w);
    rec.least_y = clamp_to_int(rec.least_y - w);
    rec.greatest_y = clamp_to_int(rec.greatest_y - w);
    for (size_t gen = 0; gen < cols; ++gen) {
      const int32_t bo = bottom[r * cols + gen];
      if (bo >= 0) frontier[gen] = std::min<int64_t>(frontier[gen], boxes[bo].y);
    }
  }

  // The top-most centre at y = 0, the left-most at x = 0.
  int32_t least_x = INT_MAX, greatest_y = INT_MIN;
  for (int b = 0; b < count; ++b) {
    least_x = std::min(least_x, boxes[b].x);
    greatest_y = std::max(greatest_y, boxes[b].y);
  }
  // Without boxes neither loop runs, so the INT_MAX and INT_MIN start values are never subtracted.
  for (int b = 0; b < count; ++b) {
    boxes[b].x = clamp_to_int(int64_t{boxes[b].x} - least_x);
    boxes[b].y = clamp_to_int(int64_t{boxes[b].y} - greatest_y);
    boxes[b].family_link = -1;
  }

  // Outlines, 6 pixels outside the boxes: over the tops of the first
  // unbroken run of columns from left to right, back under their bottoms.
  const int w2 = m.box_width / 2 + 6, h2 = m.box_height / 2 + 6;
  for (size_t k = 0; k < rc; ++k) {
    const size_t r = order[k];
    // Listed from the lowest-placed genus to the highest. One without boxes is listed too but gets
    // no outline, so the two lists need not match by position.
    chart.genera.push_back(records[r].genus);
    size_t g0 = 0;
    while (g0 < cols && top[r * cols + g0] < 0) ++g0;
    if (g0 == cols) continue;
    size_t g1 = g0;
    while (g1 + 1 < cols && top[r * cols + g1 + 1] >= 0) ++g1;
    // The count of numbers that follow, so a reader can skip to the next outline. Each column
    // gives two corners above and two below, 8 numbers; three columns give 24.
    chart.outline.push_back(static_cast<int32_t>(8 * (g1 - g0 + 1)));
    for (size_t gen = g0; gen <= g1; ++gen) {
      const ChartItem& t = boxes[top[r * cols + gen]];
      chart.outline.insert(chart.outline.end(), {t.x - w2, t.y + h2, t.x + w2, t.y + h2});
    }
    // Counts down from g1 to g0 inclusive, and stops correctly at g0 = 0 although gen is unsigned.
    for (size_t gen = g1 + 1; gen-- > g0;) {
      const ChartItem& b = boxes[bottom[r * cols + gen]];
      chart.outline.insert(chart.outline.end(), {b.x + w2, b.y - h2, b.x - w2, b.y - h2});
    }
  }
}

// --- Marks ------------------------------------------------------------------

void mark_genera_nodes(ChartGraph& g, const ChartItemArray& boxes) {
  // Clearing every node first makes the marks match the given boxes exactly.
  for (ChartNode& v : g.nodes) v.flags &= ~ChartNode::kSelectedGenera;
  for (const ChartItem& box : boxes.items()) {
    if (box.node >= 0 && box.node < g.node_count()) g.nodes[box.node].flags |= ChartNode::kSelectedGenera;
  }
}

namespace {

bool marked(const ChartGraph& g, int v) { return (g.nodes[v].flags & ChartNode::kSelectedGenera) != 0; }

int step_marked(const ChartGraph& g, int from, int step) {
  const int n = g.node_count();
  if (n == 0) return -1;
  // From outside the array the walk starts at the end it would wrap from.
  int v = from < 0 || from >= n ? (step > 0 ? n - 1 : 0) : from;
  // The start itself is tested last, so a lone marked node is its own neighbour. With 5 nodes and
  // from = -1, step 1 tests node 0 first and step -1 tests node 4. Adding n keeps the remainder
  // from going negative.
  for (int k = 0; k < n; ++k) {
    v = (v + step + n) % n;
    if (marked(g, v)) return v;
  }
  return -1;
}

}  // namespace

int first_marked_node(const ChartGraph& g) {
  for (int v = 0; v < g.node_count(); ++v) {
    if (marked(g, v)) return v;
  }
  return -1;
}

int last_marked_node(const ChartGraph& g) {
  for (int v = g.node_count(); v-- > 0;) {
    if (marked(g, v)) return v;
  }
  return -1;
}

int next_marked_node(const ChartGraph& g, int from) { return step_marked(g, from, 1); }
int prev_marked_node(const ChartGraph& g, int from) { return step_marked(g, from, -1); }

// --- The view -----------------------------------------------------------------

int box_of_person(const ChartGraph& g, const ChartItemArray& boxes, int person_id) {
  // Id 0 stands for no person in RememberedPersons, so it is never looked up.
  if (person_id == 0) return -1;
  return boxes.find_node(g.id_map.find(person_id));
}

GeneraExtents genera_extents(const ChartItemArray& boxes, const ClientRect& client, const ChartMetrics& m) {
  GeneraExtents e;
  if (boxes.count() == 0) return e;
  const ChartExtents c = box_extents(boxes);
  e.chart = with_overview_room(c, overview_size(client, c, m));
  // Widens the extents that already include the overview's room, so this must come second.
  e.view = widen_for_centring(e.chart, client, m);
  return e;
}

void remember_genera_view(const ChartGraph& g, const ChartItemArray& boxes, const ClientRect& client,
                          ScrollPosition pos, int selected_box, RememberedPersons& r) {
  if (boxes.count() == 0 || g.node_count() == 0) {
    r = {};
    return;
  }
  const auto person = [&](int b) {
    const int v = boxes[b].node;
    return v >= 0 && v < g.node_count() ? g.nodes[v].person_id : 0;
  };
  const auto shown_alone = [&](int b) { return (boxes[b].flags & (ChartItem::kRepeat | ChartItem::kPartner)) == 0; };
  const int64_t cx = (int64_t{client.left} + client.right) / 2, cy = (int64_t{client.top} + client.bottom) / 2;
  // Box 0 is the fallback for the centre, even if it is a repeat or partner. The starting distance
  // is a square, so boxes 32768 or more pixels from the middle are not considered.
  int best = 0, second = -1;
  int64_t best_d = int64_t{1} << 30;
  for (int b = 0; b < boxes.count(); ++b) {
    if (!shown_alone(b)) continue;
    const Point p = screen_centre(boxes[b].x, boxes[b].y, client, pos);
    const int64_t dx = p.x - cx, dy = p.y - cy, d = dx * dx + dy * dy;
    if (d < best_d) {
      // This is the previous best, not the second nearest: squared distances 50, 20, 30 for boxes
      // 0, 1, 2 give best 1 and second 0.
      second = best;
      best = b;
      best_d = d;
    }
  }
  r.centre = person(best);
  r.second = person(second >= 0 ? second : 0);
  // Otherwise the person selected earlier stays remembered.
  if (selected_box >= 0 && selected_box < boxes.count() && shown_alone(selected_box)) r.selected = person(selected_box);
}

GeneraView restore_genera_view(const ChartGraph& g, const ChartItemArray& boxes, std::span<const QueryItem> items,
                               RememberedPersons& r) {
  GeneraView view;
  const int first = items.empty() ? -1 : box_of_person(g, boxes, items.front().person_id);
  view.centre = view.select = first;
  if (r.centre != 0) {
    int node = g.id_map.find(r.centre);
    // Only a centre person missing from the graph gives way to the second, and r is changed to
    // match. One who is in the graph but has no box leaves the view on the first item.
    if (node < 0) {
      node = r.second ? g.id_map.find(r.second) : -1;
      r.centre = r.second;
    }
    const int box = boxes.find_node(node);
    if (box >= 0) view.centre = box;
  }
  if (r.selected != 0) {
    const int box = box_of_person(g, boxes, r.selected);
    if (box >= 0) view.select = box;
  }
  return view;
}

GeneraView select_person_view(const ChartGraph& g, const ChartItemArray& boxes, int node) {
  GeneraView view;
  if (g.generation_count <= 0) return view;
  const int box = node >= 0 ? boxes.find_node(node) : -1;
  // A node without a box centres the view on box 0 but selects nothing.
  view.centre = box >= 0 ? box : 0;
  view.select = box;
  return view;
}

std::u16string genera_print_title(const ChartGraph& g, std::u16string_view panel_title,
                                  std::span<const QueryItem> items) {
  constexpr size_t kMaxTitle = 255;
  if (items.empty()) return {};
  std::u16string title;
  const std::u16string typed = trim_blanks(panel_title);
  // A title of blanks only counts as none. Then a single person found in the graph gives name and
  // kind, and any other query the general title.
  if (!typed.empty()) {
    title = typed + u" :: " + uitext::get_text(txt::kChartOfSelectedGenera);
  } else if (const int node = items.size() == 1 ? g.id_map.find(items.front().person_id) : -1; node >= 0) {
    title = g.nodes[node].name + u" :: " + uitext::get_plain_text(items.front().kind);
  } else {
    title = uitext::get_text(txt::kChartOfSelectedGenera);
  }
  // A plain cut at 255 UTF-16 units could split a surrogate pair.
  return cut_at_code_point(title, kMaxTitle);
}

}  // namespace chart
