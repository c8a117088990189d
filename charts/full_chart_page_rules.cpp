/*
 * Carries the chart page's view across rebuilds, window sizes and sessions. Before a rebuild,
 * remember_view notes person ids, since node indexes need not outlast it; after lay_out_and_index
 * has run on the new graph, restore_view turns those ids back into nodes. page_extents measures
 * the boxes once and fit_page_extents derives the window-dependent extents from them, of which the
 * view extents bound initial_scroll. Edits that leave relations alone go through
 * refresh_changed_persons, which keeps the layout.
 */
#include "charts/full_chart_page_rules.h"

#include <bit>

#include "charts/full_chart_layout.h"
#include "charts/int_math.h"
#include "store/last_error.h"

namespace chart {

void apply_stored_chart_word(uint32_t stored, ChartOptions& live) {
  for (uint32_t mask : {ChartOptions::kBoxSizeMask, ChartOptions::kBrightnessMask, ChartOptions::kLinesMask}) {
    const uint32_t bits = stored & mask;
    // With no bit or several bits of a group set, the live choice stays, and the other groups are
    // still applied.
    if (std::popcount(bits) == 1) live.set(bits, mask);
  }
}

void lay_out_and_index(ChartGraph& graph, const ChartMetrics& m, ChartSpatialIndex& index) {
  layout_full_chart(graph, m);
  index.build(graph, m);
  give_back_scratch();
}

ViewMemory remember_view(const ChartGraph& g, const ClientRect& client, ScrollPosition pos, int selected_node) {
  ViewMemory memory;
  if (pos == kNoScrollPosition || g.node_count() == 0) return memory;
  memory.remembered = true;
  const int64_t cx = (int64_t{client.left} + client.right) / 2, cy = (int64_t{client.top} + client.bottom) / 2;
  int64_t best = INT64_MAX;
  for (const ChartNode& n : g.nodes) {
    if (n.flags & ChartNode::kAlias) continue;
    const Point p = screen_centre(n.x, n.y, client, pos);
    const int64_t dx = p.x - cx, dy = p.y - cy;
    const int64_t d = dx * dx + dy * dy;
    // The previous candidate is the one displaced last, not the second nearest: distances 9, 4, 6
    // in node order remember the person at 4 and, before him, the one at 9.
    if (d < best) {  // the first of equal distances stays
      memory.previous = memory.nearest;
      memory.nearest = n.person_id;
      best = d;
    }
  }
  if (selected_node >= 0 && selected_node < g.node_count()) {
    const ChartNode& s = g.nodes[selected_node];
    memory.selected = s.person_id;
    if (s.flags & ChartNode::kAlias && !s.partners.empty()) {
      const int partner = s.partners.front();
      if (partner >= 0 && partner < g.node_count()) memory.selected_partner = g.nodes[partner].person_id;
    }
  }
  return memory;
}

ViewRestore restore_view(const ChartGraph& g, const ViewMemory& memory) {
  ViewRestore r;
  if (!memory.remembered) return r;
  const int selected = memory.selected ? g.id_map.find(memory.selected) : -1;
  // The nearest person stays in the centre; when he was the selected person
  // and is gone, the candidate before him does.
  const bool nearest_gone = selected < 0 && memory.selected != 0 && memory.nearest == memory.selected;
  const int centre = g.id_map.find(nearest_gone ? memory.previous : memory.nearest);
  if (g.generation_count > 0) r.centre = centre;
  // A selected person who is gone hands the selection to the centre person; -1 remains when
  // neither is found.
  int target = selected >= 0 ? selected : centre;
  // A selected repeat stays the repeat beside the same partner.
  if (memory.selected_partner != 0 && target >= 0 && target < g.node_count()) {
    // Matched by the partner's person id; when no alias stands beside that partner any more, the
    // main node stays selected.
    for (int a : g.nodes[target].aliases) {
      if (a < 0 || a >= g.node_count() || g.nodes[a].partners.empty()) continue;
      const int partner = g.nodes[a].partners.front();
      if (partner >= 0 && partner < g.node_count() && g.nodes[partner].person_id == memory.selected_partner) {
        target = a;
        break;
      }
    }
  }
  r.select = target;
  return r;
}

PageExtents page_extents(const ChartGraph& g, const ClientRect& client, const ChartMetrics& m) {
  PageExtents e;
  e.boxes = node_extents(g);
  fit_page_extents(e, client, m);
  return e;
}

void fit_page_extents(PageExtents& e, const ClientRect& client, const ChartMetrics& m) {
  if (e.boxes.empty()) {
    e = {};
    return;
  }
  // The boxes' extents are only read here, so repeated resizes start from the same values and the
  // overview's room never adds up.
  e.chart = with_overview_room(e.boxes, overview_size(client, e.boxes, m));
  e.view = widen_for_centring(e.chart, client, m);
}

ScrollPosition initial_scroll(xml& doc, const ChartGraph& g, const ClientRect& client, const ChartExtents& view,
                              const ChartMetrics& m) {
  KeepLastError keep;
  ScrollPosition pos;
  // One missing value discards both, so a half-read position is never used.
  if (doc.get_int(0, "Family/settings/dx", &pos.dx) || doc.get_int(0, "Family/settings/dy", &pos.dy)) {
    if (g.node_count() == 0) return {};
    const int64_t cx = (int64_t{client.left} + client.right) / 2, cy = (int64_t{client.top} + client.bottom) / 2;
    // The two axes have opposite signs: a window centre of (500, 400) and node 0 at (120, 1000)
    // give dx 380 and dy 600.
    pos = {clamp_to_int(cx - g.nodes[0].x), clamp_to_int(g.nodes[0].y - cy)};
  }
  return view.empty() ? pos : clamp_scroll(pos, client, view, m);
}

int save_scroll(xml& doc, ScrollPosition pos) {
  {
    // A position stored already is not written again: a database closed
    // without a change stays unchanged.
    KeepLastError keep;
    ScrollPosition stored;
    // A failed read counts as a difference, so both values are then written.
    if (doc.get_int(0, "Family/settings/dx", &stored.dx) == 0 &&
        doc.get_int(0, "Family/settings/dy", &stored.dy) == 0 && stored == pos)
      return 0;
  }
  return doc.set_int(0, "Family/settings/dx", pos.dx) || doc.set_int(0, "Family/settings/dy", pos.dy) ? 1 : 0;
}

bool refresh_changed_persons(ChartGraph& g, xml& doc, const PersonChangeList& changes) {
  // Checked before any node is touched, so the caller rebuilds from an unmixed graph.
  if (changes.flags & PersonChangeList::kRelationsChanged) return true;
  KeepLastError keep;
  for (int32_t id : changes.ids) {
    const int node = g.id_map.find(id);
    if (node < 0) continue;
    XmlCursorHandle c = xml::kNoCursor;
    // A person whose element is gone is left as he is.
    if (doc.open_cursor(&c, 0, xml::format_path("Family/persons/person[id=%d]", id).c_str())) continue;
    g.rebuild_node(node, doc, c);
    // The repeats are refreshed from the same cursor as their main node, so it is released only
    // after them.
    for (int a : g.nodes[node].aliases) g.rebuild_node(a, doc, c);
    doc.release_cursor(c);
  }
  return false;
}

}  // namespace chart
