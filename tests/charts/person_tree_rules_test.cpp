/*
 * Drives whole person tree charts the way a window does: made from a kind and person ids, built
 * against a graph, then asked for captions, messages, scroll positions and the targets of marker
 * clicks. A chart keeps ids, and nodes are looked up from them before the captions are read and
 * again at each build, so it outlives a rebuilt index. The last tests check the size of the hit
 * list and run the tree, full and genera layouts over one very long line of descent.
 */
#include "charts/person_tree_rules.h"

#include <gtest/gtest.h>

#include "charts/full_chart_layout.h"
#include "charts/genera_layout.h"
#include "tests/charts/graph_builder.h"
#include "tests/model/temp_folder.h"

namespace {

using S = GraphBuilder::Sex;
const ChartMetrics kSmall = ChartOptions::metrics_for(ChartOptions::kSmall);

// Charts are addressed by person id here, not by node, and the captions are compared as English
// text, which is why the texts are held for the length of each test.
class TreeRules : public testing::Test {
 protected:
  testfs::EnglishTexts texts_;
  // Writes into the built graph, so it must follow b.build(g).
  void name(int handle, const char16_t* text) { g.nodes[b.node_of(handle)].name = text; }
  // The first id is 1, so the 0 passed as a second person belongs to nobody.
  int id(int handle) const { return handle + 1; }  // GraphBuilder's ids

  ChartGraph g;
  GraphBuilder b;
};

TEST_F(TreeRules, AncestorsOfAPersonWithoutParents) {
  const int p = b.person(S::kFemale, 1900);
  b.build(g);
  name(p, u"Anna Kovács");
  chart::PersonTreeChart c(chart::kAncestorsKind, id(p), 0);
  // Captions and titles need the nodes but no layout: they are read here before build has run.
  ASSERT_TRUE(c.find_nodes(g));
  EXPECT_EQ(c.caption(g), u"Anna Kovács - Ancestors");
  EXPECT_EQ(c.print_title(g), u"Anna Kovács :: Ancestors");
  const int box = c.build(g, kSmall, 0, 0);
  ASSERT_EQ(c.boxes().count(), 1);
  EXPECT_EQ(box, 0);
  EXPECT_EQ(c.empty_message(), 0);
  // Centred: the box's centre at the client's centre, the view widened
  // around it.
  const chart::ClientRect client{0, 0, 600, 400};
  const chart::ChartExtents view = chart::widen_for_centring(c.chart_extents(), client, kSmall);
  const chart::ScrollPosition pos = c.centre_on_box(box, {}, client, view, kSmall);
  const chart::Point centre = chart::screen_centre(c.boxes()[0].x, c.boxes()[0].y, client, pos);
  // Across, 600 / 2 = 300; upwards, 399 - 200 = 199.
  EXPECT_EQ(centre.x, 300);
  EXPECT_EQ(centre.y, 199);                                       // rows count from the bottom one, 399
  EXPECT_EQ(c.centre_on_box(77, {}, client, view, kSmall), pos);  // out of range: box 0
  // With no box to hold on to, a resize centres on box 0.
  EXPECT_EQ(c.resize_centre(-1), 0);
}

TEST_F(TreeRules, RelationshipTitlesAndUnconnectedPersons) {
  const int f = b.person(S::kMale, 1850), m = b.person(S::kFemale, 1852);
  const int x = b.person(S::kMale, 1880), y = b.person(S::kFemale, 1882), stranger = b.person(S::kMale, 1700);
  b.couple(f, m);
  b.parents(x, f, m);
  b.parents(y, f, m);
  b.build(g);
  name(x, u"Béla");
  name(y, u"Cili");
  name(stranger, u"Dezső");
  chart::PersonTreeChart c(chart::kRelationshipKind, id(x), id(y));
  const int box = c.build(g, kSmall, 0, 0);
  EXPECT_EQ(c.caption(g), u"Béla, Cili - Relationship");
  EXPECT_EQ(c.print_title(g), u"Béla, Cili :: Relationship");
  EXPECT_EQ(box, c.first_box_of_a());
  EXPECT_EQ(c.boxes()[box].node, b.node_of(x));
  // Two paths (through the father and through the mother) and a separator:
  // the extents reach the separator too.
  int separators = 0, least_y = 0;
  // A separator is an item without a node. It stands below the first path, so leaving it out of
  // the extents could cut the chart short.
  for (const ChartItem& item : c.boxes().items()) {
    separators += item.node < 0;
    least_y = std::min(least_y, item.y);
  }
  EXPECT_EQ(separators, 1);
  EXPECT_EQ(c.chart_extents().least_y, least_y);

  chart::PersonTreeChart none(chart::kRelationshipKind, id(x), id(stranger));
  // Both persons exist but no path joins them: build gives -1 for no box, and this is the case
  // that has a message to show. The caption still names both.
  EXPECT_EQ(none.build(g, kSmall, 0, 0), -1);
  EXPECT_EQ(none.boxes().count(), 0);
  EXPECT_EQ(none.empty_message(), txt::kNoRelationshipFound);
  EXPECT_EQ(none.caption(g), u"Béla, Dezső - Relationship");
  EXPECT_TRUE(none.chart_extents().empty());
  // An empty chart has nothing to centre on, so the scroll position passed in comes back
  // unchanged.
  EXPECT_EQ(none.centre_on_box(0, {5, 6}, {0, 0, 300, 200}, {}, kSmall), (chart::ScrollPosition{5, 6}));

  // A person gone from the index: empty and untitled, no message.
  chart::PersonTreeChart gone(chart::kRelationshipKind, id(x), 999);
  EXPECT_EQ(gone.build(g, kSmall, 0, 0), -1);
  EXPECT_EQ(gone.caption(g), u"");
  EXPECT_EQ(gone.print_title(g), u"");
  EXPECT_EQ(gone.empty_message(), 0);
  // The second person counts only for a relationship chart.
  chart::PersonTreeChart descendants(chart::kDescendantsKind, id(f), 999);
  EXPECT_EQ(descendants.build(g, kSmall, 0, 0), 0);
  EXPECT_EQ(descendants.boxes().count(), 3);
  // The root was given no name, so only the 11 letters of the kind at the end are compared.
  EXPECT_EQ(descendants.caption(g).substr(descendants.caption(g).size() - 11), u"Descendants");
  // Kinds without a layout here show an empty chart under their caption.
  chart::PersonTreeChart genus(chart::kGenusKind, id(x), 0);
  EXPECT_EQ(genus.build(g, kSmall, 0, 0), -1);
  EXPECT_EQ(genus.caption(g), u"Béla - Genus");
  EXPECT_EQ(genus.empty_message(), 0);
}

TEST_F(TreeRules, NodesFoundAgainAfterTheIndexIsRebuilt) {
  const int f = b.person(S::kMale, 1850), m = b.person(S::kFemale, 1852), p = b.person(S::kMale, 1880);
  b.parents(p, f, m);
  b.build(g);
  chart::PersonTreeChart c(chart::kAncestorsFamiliesKind, id(p), 0);
  c.build(g, kSmall, 0, 0);
  // Kept to prove below that the node really moved; otherwise a stale index would pass unnoticed.
  const int before = c.node_a();
  // Persons born earlier come first in the rebuilt index: every node moves.
  b.person(S::kMale, 1700);
  b.person(S::kMale, 1701);
  b.build(g);
  // The ids are looked up again in this build, so the chart still shows the same person and his
  // two parents.
  const int box = c.build(g, kSmall, 0, 0);
  EXPECT_NE(c.node_a(), before);
  EXPECT_EQ(c.node_a(), b.node_of(p));
  EXPECT_EQ(c.person_of_box(g, box), id(p));
  EXPECT_EQ(c.boxes().count(), 3);
}

TEST_F(TreeRules, MarkerDoubleClickFollowsTheOccurrence) {
  // The parents are half-siblings through their father: he appears twice.
  const int g0 = b.person(S::kMale, 1800), w1 = b.person(S::kFemale, 1801), w2 = b.person(S::kFemale, 1802);
  const int f = b.person(S::kMale, 1830), m = b.person(S::kFemale, 1831), p = b.person(S::kMale, 1860);
  b.parents(f, g0, w1);
  b.parents(m, g0, w2);
  b.parents(p, f, m);
  b.build(g);
  chart::PersonTreeChart c(chart::kAncestorsKind, id(p), 0);
  c.build(g, kSmall, 0, 0);
  int first = -1, repeat = -1;
  for (int i = 0; i < c.boxes().count(); ++i) {
    if (c.boxes()[i].node == b.node_of(g0)) (c.boxes()[i].flags & ChartItem::kRepeat ? repeat : first) = i;
  }
  ASSERT_GE(repeat, 0);
  // The marker leads from the first box to the repeat and back. The root appears once, so it has
  // no target, and neither has an index of -1.
  EXPECT_EQ(c.marker_target(repeat), first);
  EXPECT_EQ(c.marker_target(first), repeat);
  EXPECT_EQ(c.marker_target(c.first_box_of_a()), -1);
  EXPECT_EQ(c.marker_target(-1), -1);
  EXPECT_EQ(c.resize_centre(repeat), repeat);
}

TEST(TreeHitList, RoomForTheScreenAtTheMetrics) {
  // Worked out: (9 + 2) × (33 + 2) + 1 = 386. The division drops a partly filled column or row,
  // and the 2 more cover those cut by the two edges of the screen. The large boxes give (6 + 2) ×
  // (16 + 2) + 1 = 145.
  EXPECT_EQ(chart::tree_hit_capacity(1920, 1080, kSmall), (1920 / 200 + 2) * (1080 / 32 + 2) + 1);
  const ChartMetrics large = ChartOptions::metrics_for(ChartOptions::kLarge);
  EXPECT_EQ(chart::tree_hit_capacity(1920, 1080, large), (1920 / 300 + 2) * (1080 / 64 + 2) + 1);
  EXPECT_EQ(chart::tree_hit_capacity(0, 0, kSmall), 5);
}

// A line of 40,000 generations, father to son: no walk may take a stack
// frame per generation.
TEST(TreeDepth, FortyThousandGenerations) {
  constexpr int kGenerations = 40000;
  GraphBuilder b;
  std::vector<int> line;
  for (int i = 0; i < kGenerations; ++i) {
    line.push_back(b.person(S::kMale, 1));
    if (i > 0) b.parents(line[i], line[i - 1], -1);
  }
  ChartGraph g;
  b.build(g);
  // Ids are handles plus one, as in the fixture above.
  const int first = line.front() + 1, last = line.back() + 1;

  chart::PersonTreeChart ancestors(chart::kAncestorsKind, last, 0);
  ancestors.build(g, kSmall, 0, 0);
  EXPECT_EQ(ancestors.boxes().count(), kGenerations);
  // The extents run from the first box's x to the last one's without a box width, so 40,000 boxes
  // span 39,999 steps of 200, which is 7,999,800.
  EXPECT_EQ(ancestors.chart_extents().width(), int64_t{kGenerations - 1} * kSmall.column_step);

  chart::PersonTreeChart descendants(chart::kDescendantsKind, first, 0);
  descendants.build(g, kSmall, 0, 0);
  EXPECT_EQ(descendants.boxes().count(), kGenerations);

  // From the first father to the last son there is a single path, with one box for each generation
  // and no separator.
  chart::PersonTreeChart relation(chart::kRelationshipKind, first, last);
  relation.build(g, kSmall, 0, 0);
  EXPECT_EQ(relation.boxes().count(), kGenerations);

  // The genera are laid out on a graph that has been through the full chart layout.
  chart::layout_full_chart(g, kSmall);
  chart::GeneraChart genera;
  const std::vector<chart::QueryItem> q{{last, chart::kAncestorsGeneraKind}};
  chart::layout_genera(g, q, kSmall, genera);
  EXPECT_EQ(genera.boxes.count(), kGenerations);
  // The person asked about counts as reached, so the size is the whole line and not one less.
  EXPECT_EQ(chart::ancestors_reached(g, g.id_map.find(last)).size(), static_cast<size_t>(kGenerations));
}

}  // namespace
