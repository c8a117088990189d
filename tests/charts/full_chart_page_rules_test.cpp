// The full chart page's rules across rebuilds: the view and the selection
// kept, the extents with the overview's room, the saved scroll position, and
// person changes refreshing nodes without a new layout.
#include "charts/full_chart_page_rules.h"

#include <gtest/gtest.h>

#include "charts/full_chart_layout.h"
#include "model/accessories.h"
#include "tests/model/family_builder.h"

namespace {

const ChartMetrics kSmall = ChartOptions::metrics_for(ChartOptions::kSmall);
const chart::ClientRect kClient{0, 0, 800, 600};

// A woman with two husbands, a child of each marriage: her second marriage
// makes a repeat of one of the partners.
struct Family {
  xml doc;
  FamilyBuilder b{doc};
  ChartGraph graph;
  chart::ChartSpatialIndex index;
  int wife = 0, first = 0, second = 0, kid1 = 0, kid2 = 0;
  Family() {
    wife = b.person("Anna Kun", "female");
    first = b.person("Bela Lux", "male");
    second = b.person("Ede Moor", "male");
    kid1 = b.person("Cili Lux", "female");
    kid2 = b.person("Dani Moor", "male");
    b.couple(first, wife);
    b.couple(second, wife);
    b.parent(kid1, first);
    b.parent(kid1, wife);
    b.parent(kid2, second);
    b.parent(kid2, wife);
    rebuild();
  }
  void rebuild() {
    ASSERT_EQ(person::recompute_all_accessories(doc), 0);
    ASSERT_EQ(graph.build(doc), 0);
    chart::lay_out_and_index(graph, kSmall, index);
  }
  int node(int id) const { return graph.id_map.find(id); }
  // The repeats of a person, main node first.
  std::vector<int> boxes(int id) const {
    std::vector<int> out{node(id)};
    for (int a : graph.nodes[node(id)].aliases) out.push_back(a);
    return out;
  }
};

TEST(FullChartPage, RebuildKeepsCentreAndSelectionAndTheRepeatBesideItsPartner) {
  Family f;
  // Some person with a repeat.
  int repeated = 0;
  for (int id : {f.wife, f.first, f.second}) {
    if (f.boxes(id).size() > 1) repeated = id;
  }
  ASSERT_NE(repeated, 0) << "the second marriage makes a repeat";
  const int alias = f.boxes(repeated)[1];
  const int partner = f.graph.nodes[f.graph.nodes[alias].partners.front()].person_id;
  const ChartNode& centre = f.graph.nodes[f.node(f.kid2)];
  const chart::PageExtents e = chart::page_extents(f.graph, kClient, kSmall);
  const chart::ScrollPosition pos = chart::centre_on(centre.x, centre.y, kClient, e.view, kSmall);
  const chart::ViewMemory memory = chart::remember_view(f.graph, kClient, pos, alias);
  ASSERT_TRUE(memory.remembered);
  EXPECT_EQ(memory.selected, repeated);
  EXPECT_EQ(memory.selected_partner, partner);

  f.rebuild();
  const chart::ViewRestore r = chart::restore_view(f.graph, memory);
  std::vector<int32_t> all;
  f.index.boxes_in({INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, all);
  EXPECT_EQ(static_cast<int>(all.size()), f.graph.node_count());  // the index follows the new layout
  EXPECT_EQ(f.graph.nodes[r.centre].person_id, memory.nearest);
  ASSERT_GE(r.select, 0);
  EXPECT_EQ(f.graph.nodes[r.select].person_id, repeated);
  EXPECT_TRUE(f.graph.nodes[r.select].flags & ChartNode::kAlias);
  EXPECT_EQ(f.graph.nodes[f.graph.nodes[r.select].partners.front()].person_id, partner);

  // A main node stays selected as itself.
  const chart::ViewMemory plain = chart::remember_view(f.graph, kClient, pos, f.node(f.kid1));
  EXPECT_EQ(chart::restore_view(f.graph, plain).select, f.node(f.kid1));
  // Nothing selected: the nearest person is.
  const chart::ViewMemory none = chart::remember_view(f.graph, kClient, pos, -1);
  EXPECT_EQ(chart::restore_view(f.graph, none).select, chart::restore_view(f.graph, none).centre);
  // The first build after opening remembers nothing.
  EXPECT_FALSE(chart::remember_view(f.graph, kClient, chart::kNoScrollPosition, 0).remembered);
}

TEST(FullChartPage, SelectedPersonGoneCentresOnThePreviousCandidate) {
  Family f;
  chart::ViewMemory m;
  m.remembered = true;
  m.nearest = m.selected = 999;  // deleted since
  m.previous = f.kid1;
  const chart::ViewRestore r = chart::restore_view(f.graph, m);
  EXPECT_EQ(r.centre, f.node(f.kid1));
  EXPECT_EQ(r.select, f.node(f.kid1));
}

TEST(FullChartPage, ExtentsWithOverviewRoomAndEmptyCharts) {
  Family f;
  const chart::ChartExtents boxes = chart::node_extents(f.graph);
  const chart::PageExtents e = chart::page_extents(f.graph, kClient, kSmall);
  // Fits the window: no overview, the least y raised by 75, centred.
  EXPECT_EQ(e.chart.least_y, boxes.least_y + 75);
  EXPECT_EQ(e.chart.greatest_x, boxes.greatest_x);
  EXPECT_LE(kClient.width() - chart::full_width(e.view, kSmall), 1);  // widened to the window
  EXPECT_LE(kClient.height() - chart::full_height(e.view, kSmall), 1);
  ChartGraph empty;
  const chart::PageExtents none = chart::page_extents(empty, kClient, kSmall);
  EXPECT_TRUE(none.chart.empty());
  EXPECT_TRUE(none.view.empty());
}

TEST(FullChartPage, ScrollPositionSavedInTheDocument) {
  Family f;
  const chart::PageExtents e = chart::page_extents(f.graph, kClient, kSmall);
  // None saved: centred on node 0.
  const chart::ScrollPosition first = chart::initial_scroll(f.doc, f.graph, kClient, e.view, kSmall);
  const chart::ChartExtents big{-10000, -10000, 10000, 10000};
  const chart::ScrollPosition centred = chart::initial_scroll(f.doc, f.graph, kClient, big, kSmall);
  EXPECT_EQ(chart::screen_centre(f.graph.nodes[0].x, f.graph.nodes[0].y, kClient, centred), (chart::Point{400, 299}));
  EXPECT_EQ(first, chart::clamp_scroll(centred, kClient, e.view, kSmall));
  ASSERT_EQ(chart::save_scroll(f.doc, {-1234, 567}), 0);
  int dx = 0;
  ASSERT_EQ(f.doc.get_int(0, "Family/settings/dx", &dx), 0);
  EXPECT_EQ(dx, -1234);
  EXPECT_EQ(chart::initial_scroll(f.doc, f.graph, kClient, big, kSmall), (chart::ScrollPosition{-1234, 567}));
  // The same position again leaves the document untouched.
  const uint64_t edits = f.doc.edits();
  ASSERT_EQ(chart::save_scroll(f.doc, {-1234, 567}), 0);
  EXPECT_EQ(f.doc.edits(), edits);
}

TEST(FullChartPage, NameChangeRefreshesEveryRepeatWithoutRelayout) {
  Family f;
  int repeated = 0;
  for (int id : {f.wife, f.first, f.second}) {
    if (f.boxes(id).size() > 1) repeated = id;
  }
  ASSERT_NE(repeated, 0);
  ASSERT_EQ(f.doc.set_text(0, (f.b.person_path(repeated) + "/names/name").c_str(), "Renamed Person"), 0);
  const int y = f.graph.nodes[f.node(repeated)].y;
  PersonChangeList relations;
  relations.ids = {repeated};
  relations.flags = PersonChangeList::kRelationsChanged | PersonChangeList::kDisplayChanged;
  EXPECT_TRUE(chart::refresh_changed_persons(f.graph, f.doc, relations));
  EXPECT_NE(f.graph.nodes[f.node(repeated)].name, u"Renamed Person");  // left to the full rebuild
  PersonChangeList display;
  display.ids = {repeated, 4242};  // an id without a node is skipped
  display.flags = PersonChangeList::kDisplayChanged;
  EXPECT_FALSE(chart::refresh_changed_persons(f.graph, f.doc, display));
  for (int n : f.boxes(repeated)) EXPECT_EQ(f.graph.nodes[n].name, u"Renamed Person") << n;
  EXPECT_EQ(f.graph.nodes[f.node(repeated)].y, y);
}

TEST(FullChartPage, StoredChartWordAppliedGroupByGroup) {
  struct Case {
    uint32_t stored, expect;
  };
  const Case cases[] = {
      {176, 176},                                    // large with photo, dark, anti-aliased
      {0x1 | 0x4 | 0x10 | 0x80, 0x1 | 0x10 | 0x80},  // two sizes: the size stays, the rest applies
      {0x2 | 0x18 | 0xC0, 0x2 | 0x8 | 0x40},         // both brightnesses, both line kinds: kept
      {0, ChartOptions::kInitial},                   // nothing stored in any group
  };
  for (const Case& c : cases) {
    ChartOptions live;  // 73: small, light, fast lines
    chart::apply_stored_chart_word(c.stored, live);
    EXPECT_EQ(live.value(), c.expect) << c.stored;
  }
  ChartOptions live;
  chart::apply_stored_chart_word(0x20, live);
  EXPECT_EQ(live.value(), 0x20u | 0x8u | 0x40u);
}

}  // namespace
