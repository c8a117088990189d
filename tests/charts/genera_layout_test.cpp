#include "charts/genera_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "charts/full_chart_layout.h"
#include "tests/charts/graph_builder.h"
#include "tests/model/temp_folder.h"

namespace {

using chart::QueryItem;
using S = GraphBuilder::Sex;
const ChartMetrics kSmall = ChartOptions::metrics_for(ChartOptions::kSmall);
constexpr int kGenus = chart::kGenusKind;
constexpr int kAncestors = chart::kAncestorsGeneraKind;

// A graph whose layout fields are written by hand: every node its genus,
// column and position as the full chart would have left them.
struct Placed {
  int component;
  int generation;
  int x;
  int y;
  uint32_t flags = 0;
};

void place(ChartGraph& g, const std::vector<Placed>& nodes) {
  g.clear();
  g.nodes.resize(nodes.size());
  int columns = 0;
  for (size_t i = 0; i < nodes.size(); ++i) {
    ChartNode& n = g.nodes[i];
    n.person_id = static_cast<int>(i) + 1;
    n.component = nodes[i].component;
    n.generation = nodes[i].generation;
    n.x = nodes[i].x;
    n.y = nodes[i].y;
    n.flags = nodes[i].flags | ChartNode::kPlaced;
    n.name = u"P" + std::u16string(1, static_cast<char16_t>(u'0' + i));
    columns = std::max(columns, nodes[i].generation + 1);
  }
  g.generation_count = columns;
  g.id_map.fill(g.nodes);
}

std::vector<std::pair<int, int>> positions(const chart::GeneraChart& c) {
  std::vector<std::pair<int, int>> out;
  for (const ChartItem& b : c.boxes.items()) out.emplace_back(b.x, b.y);
  return out;
}

TEST(GeneraLayout, StacksNormalisesAndOutlinesThreeGenera) {
  ChartGraph g;
  place(g, {
               {0, 0, 0, 100},     // 0
               {0, 1, 200, 100},   // 1
               {0, 1, 200, 60},    // 2
               {1, 0, 0, 0},       // 3
               {1, 1, 200, -10},   // 4
               {1, 0, 0, -40},     // 5
               {2, 2, 400, -300},  // 6: shares no column with the others
               {3, 0, 0, -500},    // 7: not asked for
           });
  chart::GeneraChart c;
  const std::vector<QueryItem> q{{1, kGenus}, {4, kGenus}, {7, kGenus}};
  chart::layout_genera(g, q, kSmall, c);
  // Genus 0 hangs at the top (its top 100 goes to -52 = 0 - row step - 20);
  // genus 1 below it, exactly row step + 20 below in column 1 (-92 - 52 =
  // -144) and more in column 0; genus 2 rises level with the first (-52).
  // Then everything moves up by 52.
  EXPECT_EQ(positions(c), (std::vector<std::pair<int, int>>{
                              {0, 0}, {200, 0}, {200, -40}, {0, -82}, {200, -92}, {0, -122}, {400, 0}}));
  EXPECT_EQ(c.genera, (std::vector<int32_t>{2, 1, 0}));
  const std::vector<int32_t> outline{
      8,  339, 21,  461, 21,  461, -21, 339, -21,                                             // genus 2
      16, -61, -61, 61,  -61, 139, -71, 261, -71, 261, -113, 139, -113, 61, -143, -61, -143,  // genus 1
      16, -61, 21,  61,  21,  139, 21,  261, 21,  261, -61,  139, -61,  61, -21,  -61, -21,   // genus 0
  };
  EXPECT_EQ(c.outline, outline);
  for (const ChartItem& b : c.boxes.items()) EXPECT_EQ(b.family_link, -1);

  // The layout marks exactly the nodes shown; a layout of nothing clears them.
  for (int v = 0; v < g.node_count(); ++v) EXPECT_EQ((g.nodes[v].flags & ChartNode::kSelectedGenera) != 0, v != 7) << v;
  chart::layout_genera(g, std::vector<QueryItem>{{99, kGenus}}, kSmall, c);
  EXPECT_EQ(chart::first_marked_node(g), -1);
}

TEST(GeneraLayout, ColumnWithoutABoxInsideAGenusIsSkipped) {
  ChartGraph g;
  place(g, {
               {0, 0, 0, 0}, {1, 0, 0, 100}, {1, 2, 400, 300},  // no box of genus 1 in column 1
           });
  chart::GeneraChart c;
  const std::vector<QueryItem> q{{1, kGenus}, {2, kGenus}};
  chart::layout_genera(g, q, kSmall, c);
  // Genus 1 is placed first (its least y 100 is the greater): its tops 100
  // and 300 hang from frontier 0, w = 300 + 52, so its column-0 box goes to
  // -252. Genus 0 then hangs 52 below that in column 0 (-304); all move up
  // by 52 at the end.
  EXPECT_EQ(positions(c), (std::vector<std::pair<int, int>>{{0, -252}, {0, -200}, {400, 0}}));
  // The outline of genus 1 covers its first unbroken run, column 0 alone.
  EXPECT_EQ(c.outline, (std::vector<int32_t>{8, -61, -231, 61, -231, 61, -273, -61, -273,  // genus 0
                                             8, -61, -179, 61, -179, 61, -221, -61, -221}));
}

TEST(GeneraLayout, RepeatsPartnersAndParentBoxes) {
  ChartGraph g;
  place(g, {
               {0, 0, 0, 50, ChartNode::kMale},                           // 0 M, his alias is node 3
               {0, 0, 0, 10, ChartNode::kFemale | ChartNode::kAttached},  // 1 partner beside M
               {0, 1, 200, 30, ChartNode::kMale},                         // 2 their child
               {1, 0, 0, 500, ChartNode::kMale | ChartNode::kAlias},      // 3 M beside his second wife
               {0, 1, 200, -40, ChartNode::kFemale | ChartNode::kAlias},  // 4 alias of 5
               {2, 0, 0, 900, ChartNode::kFemale},                        // 5
               {1, 0, 0, 700, ChartNode::kMale},                          // 6 in the second wife's genus
           });
  g.nodes[0].aliases = {3};
  g.nodes[3].aliases = {0};
  g.nodes[4].aliases = {5};
  g.nodes[5].aliases = {4};
  g.nodes[2].father = 0;
  g.nodes[2].mother = 1;

  chart::GeneraChart c;
  const std::vector<QueryItem> one{{1, kGenus}};
  chart::layout_genera(g, one, kSmall, c);
  ASSERT_EQ(c.boxes.count(), 4);  // nodes 0, 1, 2, 4
  const ChartItemArray& b = c.boxes;
  EXPECT_EQ(b[0].occurrence, -1);  // his alias is not shown
  EXPECT_FALSE(b[0].flags & ChartItem::kHasRepeats);
  EXPECT_TRUE(b[1].flags & ChartItem::kPartner);
  EXPECT_EQ(b[2].father_box, 0);
  EXPECT_EQ(b[2].mother_box, 1);
  // An alias whose person's own genus is not shown is a partner, not a repeat.
  EXPECT_EQ(b[3].node, 4);
  EXPECT_FALSE(b[3].flags & ChartItem::kRepeat);
  EXPECT_TRUE(b[3].flags & ChartItem::kPartner);

  const std::vector<QueryItem> both{{1, kGenus}, {7, kGenus}};
  chart::layout_genera(g, both, kSmall, c);
  const int main = c.boxes.find_node(0), alias = c.boxes.find_node(3);
  ASSERT_GE(alias, 0);
  EXPECT_EQ(c.boxes[alias].occurrence, main);
  EXPECT_TRUE(c.boxes[alias].flags & ChartItem::kRepeat);
  EXPECT_EQ(c.boxes[main].occurrence, alias);
  EXPECT_TRUE(c.boxes[main].flags & ChartItem::kHasRepeats);

  // Neither the partner-drawn alias nor the attached partner is remembered
  // as the box nearest the centre.
  chart::layout_genera(g, one, kSmall, c);
  const chart::ClientRect client{0, 0, 400, 300};
  for (int target : {1, 3}) {
    const chart::ScrollPosition pos =
        chart::centre_on(c.boxes[target].x, c.boxes[target].y, client, {-1000, -1000, 1000, 1000}, kSmall);
    chart::RememberedPersons r;
    chart::remember_genera_view(g, c.boxes, client, pos, target, r);
    EXPECT_NE(r.centre, g.nodes[c.boxes[target].node].person_id);
    EXPECT_EQ(r.selected, 0);
  }
}

TEST(GeneraLayout, AncestorsOfAPersonBringTheirGenera) {
  // The mother comes from another family: her parents' genus and the
  // father's are both shown, and her box beside the father is a repeat of
  // her own.
  GraphBuilder b;
  const int gf = b.person(S::kMale, 1800), gm = b.person(S::kFemale, 1802);
  const int ff = b.person(S::kMale, 1801), fm = b.person(S::kFemale, 1803);
  const int f = b.person(S::kMale, 1830), m = b.person(S::kFemale, 1832), p = b.person(S::kMale, 1860);
  const int other = b.person(S::kMale, 1700);
  b.couple(gf, gm);
  b.couple(ff, fm);
  b.couple(f, m);
  b.parents(m, gf, gm);
  b.parents(f, ff, fm);
  b.parents(p, f, m);
  ChartGraph g;
  b.build(g);
  chart::layout_full_chart(g, kSmall);
  const int node_p = b.node_of(p), node_m = b.node_of(m);
  ASSERT_NE(g.nodes[b.node_of(gf)].component, g.nodes[b.node_of(ff)].component);

  chart::GeneraChart c;
  const std::vector<QueryItem> genus{{g.nodes[node_p].person_id, kGenus}};
  chart::layout_genera(g, genus, kSmall, c);
  const size_t own = static_cast<size_t>(c.boxes.count());
  EXPECT_EQ(c.genera.size(), 1u);

  const std::vector<QueryItem> with_ancestors{{g.nodes[node_p].person_id, kAncestors}};
  chart::layout_genera(g, with_ancestors, kSmall, c);
  EXPECT_EQ(c.genera.size(), 2u);
  EXPECT_GT(static_cast<size_t>(c.boxes.count()), own);
  EXPECT_LT(c.boxes.find_node(b.node_of(other)), 0);
  const int main_box = c.boxes.find_node(node_m);
  ASSERT_GE(main_box, 0);
  EXPECT_FALSE(g.nodes[node_m].flags & ChartNode::kAlias);
  int repeats = 0;
  for (int32_t alias : g.nodes[node_m].aliases) {
    const int ab = c.boxes.find_node(alias);
    if (ab < 0) continue;
    ++repeats;
    EXPECT_EQ(c.boxes[ab].occurrence, main_box);
    EXPECT_TRUE(c.boxes[ab].flags & ChartItem::kRepeat);
  }
  EXPECT_EQ(repeats, 1);
  // Normalised: the top-most centre at y = 0, the left-most at x = 0.
  int top = INT32_MIN, left = INT32_MAX;
  for (const ChartItem& box : c.boxes.items()) {
    top = std::max(top, box.y);
    left = std::min(left, box.x);
  }
  EXPECT_EQ(top, 0);
  EXPECT_EQ(left, 0);
}

TEST(GeneraLayout, AncestorsReachedInTheOrderOfTheirBoxes) {
  GraphBuilder b;
  const int gf = b.person(S::kMale, 1800), gm = b.person(S::kFemale, 1801), f = b.person(S::kMale, 1830);
  const int mf = b.person(S::kMale, 1802), m = b.person(S::kFemale, 1831), p = b.person(S::kMale, 1860);
  b.parents(f, gf, gm);
  b.parents(m, mf, -1);
  b.parents(p, f, m);
  ChartGraph g;
  b.build(g);
  // Mother's side first, every node after its parents, the person last.
  const std::vector<int32_t> expected{b.node_of(mf), b.node_of(m), b.node_of(gm),
                                      b.node_of(gf), b.node_of(f), b.node_of(p)};
  EXPECT_EQ(chart::ancestors_reached(g, b.node_of(p)), expected);
  // A parent loop of damaged data ends, each node once.
  g.nodes[b.node_of(gf)].father = b.node_of(p);
  EXPECT_EQ(chart::ancestors_reached(g, b.node_of(p)).size(), 6u);
}

TEST(GeneraLayout, MissingPersonsAndTheEmptyChart) {
  ChartGraph g;
  place(g, {{0, 0, 0, 0}, {1, 0, 0, 100}});
  chart::GeneraChart c;
  const std::vector<QueryItem> gone{{99, kGenus}, {98, kAncestors}};
  chart::layout_genera(g, gone, kSmall, c);
  EXPECT_EQ(c.boxes.count(), 0);
  EXPECT_TRUE(c.outline.empty());
  chart::mark_genera_nodes(g, c.boxes);
  EXPECT_EQ(chart::first_marked_node(g), -1);
  EXPECT_EQ(chart::next_marked_node(g, -1), -1);
  EXPECT_TRUE(chart::genera_extents(c.boxes, {0, 0, 300, 200}, kSmall).view.empty());
  // A deleted person among others is skipped, the rest is shown.
  const std::vector<QueryItem> some{{99, kGenus}, {2, kGenus}};
  chart::layout_genera(g, some, kSmall, c);
  ASSERT_EQ(c.boxes.count(), 1);
  EXPECT_EQ(c.boxes[0].node, 1);
}

TEST(GeneraLayout, MarkedNodesStepWithWrapAround) {
  ChartGraph g;
  place(g, {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}});
  g.nodes[2].flags |= ChartNode::kSelectedGenera;
  g.nodes[5].flags |= ChartNode::kSelectedGenera;
  struct Case {
    int from;
    int next;
    int prev;
  };
  for (const Case& k : {Case{-1, 2, 5}, Case{0, 2, 5}, Case{2, 5, 5}, Case{3, 5, 2}, Case{5, 2, 2}, Case{99, 2, 5}}) {
    EXPECT_EQ(chart::next_marked_node(g, k.from), k.next) << k.from;
    EXPECT_EQ(chart::prev_marked_node(g, k.from), k.prev) << k.from;
  }
  EXPECT_EQ(chart::first_marked_node(g), 2);
  EXPECT_EQ(chart::last_marked_node(g), 5);
  g.nodes[5].flags &= ~ChartNode::kSelectedGenera;
  EXPECT_EQ(chart::next_marked_node(g, 2), 2);  // the only one finds itself
  EXPECT_EQ(chart::prev_marked_node(g, 2), 2);
}

TEST(GeneraLayout, ViewIsRememberedAndRestored) {
  ChartGraph g;
  place(g, {{0, 0, 0, 0}, {0, 1, 200, 0}, {0, 2, 400, 0}, {0, 3, 600, 0}});
  chart::GeneraChart c;
  const std::vector<QueryItem> q{{1, kGenus}};
  chart::layout_genera(g, q, kSmall, c);
  chart::RememberedPersons r;
  // Nothing remembered: the first item's person is centred and selected.
  chart::GeneraView v = chart::restore_genera_view(g, c.boxes, q, r);
  EXPECT_EQ(v.centre, 0);
  EXPECT_EQ(v.select, 0);

  const chart::ClientRect client{0, 0, 300, 200};
  const chart::ScrollPosition pos = chart::centre_on(600, 0, client, {-1000, -1000, 2000, 1000}, kSmall);
  chart::remember_genera_view(g, c.boxes, client, pos, 1, r);
  EXPECT_EQ(r, (chart::RememberedPersons{4, 3, 2}));  // nearest 4, before him 3; selected 2
  v = chart::restore_genera_view(g, c.boxes, q, r);
  EXPECT_EQ(v.centre, 3);
  EXPECT_EQ(v.select, 1);

  // The centre person was deleted meanwhile: the second takes his place.
  g.nodes[3].person_id = 40;
  g.id_map.fill(g.nodes);
  v = chart::restore_genera_view(g, c.boxes, q, r);
  EXPECT_EQ(v.centre, 2);
  EXPECT_EQ(r.centre, 3);

  // An empty chart forgets them.
  chart::remember_genera_view(g, ChartItemArray{}, client, pos, -1, r);
  EXPECT_EQ(r, chart::RememberedPersons{});

  // Selecting a person: his box, or box 0 with no selection.
  EXPECT_EQ(chart::select_person_view(g, c.boxes, 2).centre, 2);
  EXPECT_EQ(chart::select_person_view(g, c.boxes, 2).select, 2);
  const chart::GeneraView none = chart::select_person_view(g, c.boxes, -1);
  EXPECT_EQ(none.centre, 0);
  EXPECT_EQ(none.select, -1);
}

class GeneraTitles : public testing::Test {
 protected:
  testfs::EnglishTexts texts_;
};

TEST_F(GeneraTitles, PrintTitles) {
  ChartGraph g;
  place(g, {{0, 0, 0, 0}, {0, 0, 0, 40}});
  g.nodes[0].name = u"Anna Kovács";
  const std::vector<QueryItem> one{{1, kAncestors}}, two{{1, kGenus}, {2, kGenus}}, gone{{9, kGenus}};
  struct Case {
    const char16_t* panel;
    std::span<const QueryItem> items;
    std::u16string title;
  };
  const Case cases[] = {
      {u"Kovács", one, u"Kovács :: Chart of selected genera"},
      {u"  ", one, u"Anna Kovács :: Ancestors and their genera"},
      {u"", two, u"Chart of selected genera"},
      {u"", gone, u"Chart of selected genera"},
      {u"Kovács", {}, u""},
  };
  for (const Case& k : cases) EXPECT_EQ(chart::genera_print_title(g, k.panel, k.items), k.title);
  // Cut at 255 without splitting a character.
  std::u16string long_title(254, u'x');
  long_title += u"\U0001F333";
  EXPECT_EQ(chart::genera_print_title(g, long_title, one).size(), 254u);
}

}  // namespace
