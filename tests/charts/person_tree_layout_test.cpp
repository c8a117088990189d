/*
 * Builds small families by hand and checks the exact positions, links and counts of the boxes laid
 * out for ancestor, descendant and relationship charts. A test enters persons and their ties in a
 * GraphBuilder, builds the graph, and only then turns handles into node indices and runs a layout,
 * which puts its boxes into the item array. x falls by one column for an ancestor generation and
 * rises for a descendant one, while y grows upwards. The last test drives the same walks through
 * very deep lines, pedigree collapse and a parent loop.
 */
#include "charts/person_tree_layout.h"

#include <gtest/gtest.h>

#include "charts/full_chart_layout.h"
#include "tests/charts/graph_builder.h"

namespace {

using S = GraphBuilder::Sex;
// The positions below rest on these metrics: columns are 200 apart and rows 32, with 2 more
// between siblings and between the two parents.
const ChartMetrics kSmall = ChartOptions::metrics_for(ChartOptions::kSmall);

// The layout is bound to the graph and the item array while both are still empty, so they are
// declared before it. A test fills the graph through b and reads the result from items.
class PersonTree : public testing::Test {
 protected:
  ChartGraph g;
  GraphBuilder b;
  ChartItemArray items;
  chart::PersonTreeLayout layout{g, items, kSmall};

  int n(int handle) const { return b.node_of(handle); }
  // Only for persons who have a box: find_node gives a negative index for the others, which must
  // not be used as a subscript.
  const ChartItem& box_of(int handle) { return items[items.find_node(n(handle))]; }
  std::pair<int, int> at(int handle) { return {box_of(handle).x, box_of(handle).y}; }
};

TEST_F(PersonTree, AncestorsTwoParents) {
  const int f = b.person(S::kMale, 1850), m = b.person(S::kFemale, 1852), p = b.person(S::kMale, 1880);
  b.couple(f, m);
  b.parents(p, f, m);
  b.build(g);
  // The 0 sets no limit on the generations. The parents stand 32 + 2 = 34 apart, at 16 and 50, and
  // the child is centred between them at (16 + 50) / 2 = 33.
  const int root = layout.ancestors_chart(n(p), 0, false);
  EXPECT_EQ(at(m), std::make_pair(-200, 16));
  EXPECT_EQ(at(f), std::make_pair(-200, 50));
  EXPECT_EQ(at(p), std::make_pair(0, 33));
  EXPECT_EQ(items[root].node, n(p));
  EXPECT_EQ(items[root].mother_box, items.find_node(n(m)));
  EXPECT_EQ(items[root].father_box, items.find_node(n(f)));
  EXPECT_EQ(layout.generations_reached(), 2);
}

TEST_F(PersonTree, AncestorReachedTwiceGetsOneRepeat) {
  // The parents are half-siblings through their father g.
  const int g0 = b.person(S::kMale, 1800), w1 = b.person(S::kFemale, 1801), w2 = b.person(S::kFemale, 1802);
  const int f = b.person(S::kMale, 1830), m = b.person(S::kFemale, 1831), p = b.person(S::kMale, 1860);
  b.parents(f, g0, w1);
  b.parents(m, g0, w2);
  b.parents(p, f, m);
  b.build(g);
  layout.ancestors_chart(n(p), 0, false);
  int full = -1, repeat = -1;
  for (int i = 0; i < items.count(); ++i) {
    if (items[i].node != n(g0)) continue;
    (items[i].flags & ChartItem::kRepeat ? repeat : full) = i;
  }
  ASSERT_GE(full, 0);
  ASSERT_GE(repeat, 0);
  // The two boxes of one person point at each other, so either can be reached from the other.
  EXPECT_EQ(items[repeat].occurrence, full);
  EXPECT_EQ(items[full].occurrence, repeat);
  EXPECT_TRUE(items[full].flags & ChartItem::kHasRepeats);
  EXPECT_EQ(items.count(), 7);  // p, m, w2, g0, f, w1 and the repeat of g0
  EXPECT_EQ(items[repeat].father_box, -1);
}

TEST_F(PersonTree, LimitAndFamilies) {
  const int gf = b.person(S::kMale, 1800), gm = b.person(S::kFemale, 1801);
  const int f = b.person(S::kMale, 1830), m = b.person(S::kFemale, 1831), aunt = b.person(S::kFemale, 1832);
  const int elder = b.person(S::kMale, 1858), p = b.person(S::kMale, 1860), younger = b.person(S::kFemale, 1862);
  const int w1 = b.person(S::kFemale, 1861), w2 = b.person(S::kFemale, 1863);
  b.parents(f, gf, gm);
  b.parents(aunt, gf, gm);
  for (int c : {elder, p, younger}) b.parents(c, f, m);
  b.couple(p, w1);
  b.couple(p, w2);
  b.build(g);
  // The limit counts the root's own generation, so 2 leaves p and his parents.
  layout.ancestors_chart(n(p), 2, false);
  EXPECT_EQ(items.count(), 3);

  // Cleared so that the next count is of the second chart alone.
  items.clear();
  layout.ancestors_chart(n(p), 2, true);
  // The four more are the two partners and the two siblings of the root. The aunt is a sibling
  // too, but of the father, and gets no box.
  EXPECT_EQ(items.count(), 3 + 4);  // no aunt, no grandparents
  EXPECT_LT(items.find_node(n(aunt)), 0);
  // A man's partners stand below him, the last of his list nearest.
  const int py = box_of(p).y;
  EXPECT_EQ(box_of(w2).y, py - 32);
  EXPECT_EQ(box_of(w1).y, py - 64);
  EXPECT_EQ(box_of(w1).flags, ChartItem::kPartner);
  // Then the elder brother below, the younger sister above, each 2 further.
  EXPECT_EQ(box_of(elder).y, py - 96 - 2);
  EXPECT_EQ(box_of(younger).y, py + 32 + 2);
  EXPECT_EQ(box_of(elder).father_box, box_of(p).father_box);
  EXPECT_EQ(box_of(younger).mother_box, box_of(p).mother_box);
  // The parents are centred over the whole group.
  EXPECT_EQ((box_of(f).y + box_of(m).y) / 2 - ((box_of(younger).y + box_of(elder).y) / 2), 0);
}

TEST_F(PersonTree, FemaleRootHasHerPartnersAbove) {
  const int p = b.person(S::kFemale, 1860), h1 = b.person(S::kMale, 1858), h2 = b.person(S::kMale, 1859);
  b.couple(p, h1);
  b.couple(p, h2);
  b.build(g);
  layout.ancestors_chart(n(p), 0, true);
  const int py = box_of(p).y;
  // Read upwards, the partners keep the order of the list for both sexes: here the root, h1, h2,
  // and for a man w1, w2, the root.
  EXPECT_EQ(box_of(h1).y, py + 32);
  EXPECT_EQ(box_of(h2).y, py + 64);
}

TEST_F(PersonTree, DescendantsThroughAliases) {
  const int f = b.person(S::kMale, 1850), m = b.person(S::kFemale, 1851), w = b.person(S::kFemale, 1880);
  const int h1 = b.person(S::kMale, 1879), h2 = b.person(S::kMale, 1878);
  const int c1 = b.person(S::kMale, 1905), c2 = b.person(S::kFemale, 1906), c3 = b.person(S::kMale, 1915);
  b.couple(f, m);
  b.parents(w, f, m);
  b.couple(w, h1);
  b.couple(w, h2);
  b.parents(c1, h1, w);
  b.parents(c2, h1, w);
  b.parents(c3, h2, w);
  b.build(g);
  // The full chart is laid out first so that w has aliases when the descendants are collected. Her
  // children by both husbands must still be found, each once.
  chart::layout_full_chart(g, kSmall);
  ASSERT_EQ(g.nodes[n(w)].aliases.size(), 2u);
  const int root = layout.descendants_chart(n(w), 0);
  // The root and her three children; the husbands get no box. The root's row is the middle of the
  // children's, (16 + 84) / 2 = 50.
  ASSERT_EQ(items.count(), 4);
  // One column, in partnership order, 2 apart.
  EXPECT_EQ(at(c1), std::make_pair(200, 16));
  EXPECT_EQ(at(c2), std::make_pair(200, 50));
  EXPECT_EQ(at(c3), std::make_pair(200, 84));
  for (int c : {c1, c2, c3}) EXPECT_EQ(box_of(c).mother_box, root);
  EXPECT_EQ(at(w), std::make_pair(0, 50));
}

TEST_F(PersonTree, DescendantGapDoesNotDependOnAnEarlierChart) {
  const int p = b.person(S::kMale, 1850), a = b.person(S::kMale, 1880), c = b.person(S::kMale, 1881);
  const int w = b.person(S::kFemale, 1851);
  b.couple(p, w);
  b.parents(a, p, w);
  b.parents(c, p, w);
  b.build(g);
  // The same layout object first draws a chart with families, so a spacing left over from it would
  // show in the second chart. The gap must be the plain 32 + 2.
  layout.ancestors_chart(n(a), 0, true);
  items.clear();
  layout.descendants_chart(n(p), 0);
  EXPECT_EQ(box_of(c).y - box_of(a).y, 34);
}

TEST_F(PersonTree, RelationPaths) {
  const int gf = b.person(S::kMale, 1800), f = b.person(S::kMale, 1830), m = b.person(S::kFemale, 1831);
  const int p = b.person(S::kMale, 1860), brother = b.person(S::kMale, 1862), stranger = b.person(S::kMale, 1870);
  // A handle of -1 stands for a parent who is not known.
  b.parents(f, gf, -1);
  b.parents(p, f, m);
  b.parents(brother, f, m);
  b.build(g);
  struct Case {
    int from, to;
    std::vector<std::vector<int>> paths;  // handles
  };
  // A path holds both its ends, so a person's path to himself has one step. The path through the
  // father comes before the one through the mother, and unconnected persons give an empty list.
  const Case cases[] = {
      {p, gf, {{p, f, gf}}},
      {p, p, {{p}}},
      {p, brother, {{p, f, brother}, {p, m, brother}}},
      {p, stranger, {}},
  };
  for (const Case& k : cases) {
    chart::RelationPathList list;
    chart::find_relation_paths(g, n(k.from), n(k.to), list);
    // An assertion that ends the test, as the loop below uses the same index in both lists.
    ASSERT_EQ(list.size(), k.paths.size()) << k.from << " to " << k.to;
    for (size_t i = 0; i < list.size(); ++i) {
      ASSERT_EQ(list[i].size(), k.paths[i].size());
      for (size_t s = 0; s < list[i].size(); ++s) EXPECT_EQ(list[i][s].node, n(k.paths[i][s]));
    }
  }
  // Rows: the grandfather one row at x 0, -200, -400.
  chart::RelationPathList list;
  chart::find_relation_paths(g, n(p), n(gf), list);
  chart::layout_relation_paths(g, list, items, kSmall);
  ASSERT_EQ(items.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(std::make_pair(items[i].x, items[i].y), std::make_pair(-200 * i, 0));
  EXPECT_EQ(items[0].father_box, 1);
  EXPECT_EQ(items[1].father_box, 2);
  // Brothers: the parent one row step down, the brother a column to the
  // right of it; a separator before the second path.
  items.clear();
  list.clear();
  chart::find_relation_paths(g, n(p), n(brother), list);
  chart::layout_relation_paths(g, list, items, kSmall);
  // The second path repeats the shape of the first, 166 lower: 0, -32, -64 become -166, -198,
  // -230. The separator at -115 is 51 from the box on either side of it.
  const std::vector<std::pair<int, int>> expected = {{0, 0},      {-200, -32},  {0, -64},   {0, -115},
                                                     {0, -166}, {-200, -198}, {0, -230}};
  ASSERT_EQ(items.count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(std::make_pair(items[i].x, items[i].y), expected[i]) << i;
  EXPECT_EQ(items[3].node, -1);
  EXPECT_EQ(items[2].father_box, 1);
  EXPECT_EQ(items[6].mother_box, 5);
}

TEST(PersonTreePathological, DeepChainsLoopsAndPedigreeCollapse) {
  GraphBuilder b;
  // 10,000 generations in one line.
  int prev = b.person(S::kMale, 1);
  const int first = prev;
  for (int k = 1; k < 10000; ++k) {
    const int c = b.person(S::kMale, 1);
    b.parents(c, prev, -1);
    prev = c;
  }
  const int last = prev;
  // 60 generations of two persons, each the child of both of the previous
  // two: without memoising, counting them takes 2^60 steps.
  int a = b.person(S::kMale, 2), w = b.person(S::kFemale, 2);
  for (int k = 0; k < 60; ++k) {
    // Both children are made before a and w move on, as each needs both persons of the previous
    // generation.
    const int a2 = b.person(S::kMale, 3), w2 = b.person(S::kFemale, 3);
    b.parents(a2, a, w);
    b.parents(w2, a, w);
    a = a2;
    w = w2;
  }
  // A loop: x is the father of y and y the father of x.
  const int x = b.person(S::kMale, 4), y = b.person(S::kMale, 4);
  b.parents(x, y, -1);
  b.parents(y, x, -1);
  ChartGraph g;
  b.build(g);
  ChartItemArray items;
  chart::PersonTreeLayout layout(g, items, kSmall);
  EXPECT_EQ(layout.count_ancestor_generations(b.node_of(last)), 10000);
  EXPECT_EQ(layout.count_descendant_generations(b.node_of(first)), 10000);
  // The first pair and the 60 generations made in the loop.
  EXPECT_EQ(layout.count_ancestor_generations(b.node_of(a)), 61);
  layout.ancestors_chart(b.node_of(last), 0, true);
  EXPECT_EQ(items.count(), 10000);
  // The root is in column 0, so the 10,000th generation is 9,999 columns to the left.
  EXPECT_EQ(items[items.find_node(b.node_of(first))].x, -9999 * 200);
  items.clear();
  layout.descendants_chart(b.node_of(first), 0);
  EXPECT_EQ(items.count(), 10000);
  items.clear();
  layout.ancestors_chart(b.node_of(a), 0, false);
  // A person met again gets a repeat box and is not expanded again; expanding everyone in full
  // would take 2^61 - 1 boxes.
  EXPECT_EQ(layout.generations_reached(), 61);
  items.clear();
  layout.ancestors_chart(b.node_of(x), 0, false);
  EXPECT_EQ(items.count(), 2);  // x and y; the loop back to x is cut
  // The marks of the walks live in the graph, which all layouts share, so one left set would
  // mislead the next walk.
  for (const ChartNode& node : g.nodes) EXPECT_FALSE(node.flags & ChartNode::kVisited);
}

}  // namespace
