// The rows of the roots-of-families window from a laid-out Family document.
#include "charts/roots_of_families.h"

#include <gtest/gtest.h>

#include "charts/full_chart_layout.h"
#include "model/accessories.h"
#include "store/strutil.h"
#include "tests/model/family_builder.h"

namespace {

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

// The builder writes persons into doc, and lay_out turns that document into the graph. doc is
// declared before b because b is initialised from it.
struct Laid {
  xml doc;
  FamilyBuilder b{doc};
  ChartGraph graph;
  // Call this after the last person and link are added, since the graph is built from the document
  // as it stands now. A failed ASSERT leaves only this function, and the test body goes on.
  void lay_out() {
    ASSERT_EQ(person::recompute_all_accessories(doc), 0);
    ASSERT_EQ(graph.build(doc), 0);
    chart::layout_full_chart(graph, ChartOptions::metrics_for(ChartOptions::kSmall));
  }
};

TEST(RootsOfFamilies, OneRowPerFamilySortedByName) {
  Laid l;
  const int bela = l.b.person("Bela Zeke", "male");
  const int anna = l.b.person("Anna Zeke", "female");
  const int kid = l.b.person("Cili Zeke", "female");
  l.b.parent(kid, bela);
  l.b.parent(kid, anna);
  l.b.couple(bela, anna);
  const int zoltan = l.b.person("Zoltan Abel", "male");
  const int vera = l.b.person("Vera Moor", "female");
  ASSERT_EQ(l.doc.set_attr(0, (l.b.person_path(vera) + "/names/name/sg").c_str(), "yes"), 0);
  ASSERT_EQ(l.doc.set_attr(0, (l.b.person_path(vera) + "/names/name/suff").c_str(), "Jr."), 0);
  ASSERT_EQ(l.doc.set_attr(0, (l.b.person_path(vera) + "/names/name/titl").c_str(), "Dr."), 0);
  l.lay_out();
  // Five persons give three roots: the Zeke couple and their child share one, while Zoltan and
  // Vera, linked to nobody, are one each.
  ASSERT_EQ(l.graph.roots_count, 3);
  std::vector<chart::RootRow> rows = chart::root_rows(l.graph, l.doc, ChartOptions::kInitial);
  chart::sort_root_rows(rows);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(u8(rows[0].name), "Abel, Zoltan");
  EXPECT_EQ(rows[0].person_id, zoltan);
  EXPECT_EQ(u8(rows[1].name), "Moor Vera Jr. Dr.");  // sg: a blank, not a comma
  // The family's root is a parent without parents who does not stand
  // attached beside the other.
  EXPECT_TRUE(rows[2].person_id == bela || rows[2].person_id == anna);
  EXPECT_NE(rows[2].person_id, kid);
  // Searching backwards from position 0 can only match at the start, so this is a prefix check
  // that holds for either parent.
  EXPECT_EQ(u8(rows[2].name).rfind("Zeke, ", 0), 0u);
}

TEST(RootsOfFamilies, MissingElementLivedAndPlaces) {
  Laid l;
  const int a = l.b.person("Ida Kun", "female");
  const int b = l.b.person("Ede Lux", "male");
  l.lay_out();
  // Set after lay_out, so the row can get these places only from the document at the time of the
  // call, not from the graph built earlier.
  ASSERT_EQ(l.doc.set_text(0, (l.b.person_path(a) + "/accessories/cities_names").c_str(), "Pecs, Eger"), 0);
  const int na = l.graph.id_map.find(a), nb = l.graph.id_map.find(b);
  l.graph.nodes[na].life_span = "1850 - +";
  l.graph.nodes[na].set_details({"+1850", "", "1901", "", ""});
  // The person element of b is gone since the build.
  ASSERT_EQ(l.doc.remove(0, l.b.person_path(b).c_str()), 0);
  std::vector<chart::RootRow> rows = chart::root_rows(l.graph, l.doc, ChartOptions::kSmall);
  chart::sort_root_rows(rows);
  ASSERT_EQ(rows.size(), 2u);
  // Rows are picked by person id, so the test does not depend on which of the two sorts first.
  const chart::RootRow& ida = rows[0].person_id == a ? rows[0] : rows[1];
  const chart::RootRow& ede = rows[0].person_id == b ? rows[0] : rows[1];
  EXPECT_EQ(u8(ida.lived), "1850 - \u2020");
  EXPECT_EQ(u8(ida.places), "Pecs, Eger");
  // With the element gone, the name falls back to the one kept in the graph node, and the places
  // stay empty.
  EXPECT_EQ(ede.name, l.graph.nodes[nb].name);
  EXPECT_TRUE(ede.places.empty());
  rows = chart::root_rows(l.graph, l.doc, ChartOptions::kLarge);
  const chart::RootRow& large = rows[0].person_id == a ? rows[0] : rows[1];
  EXPECT_EQ(u8(large.lived), "\u20201850 - 1901");  // large boxes: the dates
}

TEST(RootsOfFamilies, FocusedRootKeptAcrossARefill) {
  const auto row = [](int id, const char16_t* name) { return chart::RootRow{id, name, u"", u""}; };
  std::vector<chart::RootRow> rows;
  for (int i = 0; i < 20; ++i) rows.push_back(row(100 + i, (u"N" + std::u16string(1, char16_t(u'a' + i))).c_str()));
  chart::RootsList list;
  list.fill(rows);
  list.set_focused_row(3);  // "Nd", person 103
  // The target lies eight rows past the focus, 3 + 8 = 11, and is capped at the last row: further
  // down, 18 + 8 = 26 becomes 20.
  EXPECT_EQ(list.scroll_target(), 11);
  // Forgetting empties the rows but keeps the focused person's id, which the next fill looks up.
  list.forget_rows();
  EXPECT_TRUE(list.rows().empty());
  EXPECT_EQ(list.remembered_person(), 103);
  // A rebuild brings a new root that sorts first: the focus follows 103.
  rows.push_back(row(99, u"A"));
  list.fill(rows);
  EXPECT_EQ(list.rows()[0].person_id, 99);
  ASSERT_EQ(list.focused_row(), 4);
  EXPECT_EQ(list.rows()[4].person_id, 103);
  list.set_focused_row(18);
  EXPECT_EQ(list.scroll_target(), 20);  // the last row
  // Gone after the rebuild: nothing focused.
  list.forget_rows();
  // The local vector is still in push order, with person 99 at its end, so index 17 is person 117.
  // In the sorted list that person stood at row 18, the focused one.
  rows.erase(rows.begin() + 17);
  list.fill(rows);
  EXPECT_EQ(list.focused_row(), -1);
}

}  // namespace
