#include "charts/genera_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/database.h"
#include "model/family.h"
#include "tests/model/temp_folder.h"
#include "tests/support/fake_host.h"

namespace {

using chart::GeneraQuery;
using chart::QueryItem;
constexpr int kGenus = chart::kGenusKind;
constexpr int kAncestors = chart::kAncestorsGeneraKind;

std::string queries_xml(xml& doc) {
  std::string out;
  if (!doc.exists(0, "Family/queries")) return out;
  EXPECT_EQ(doc.save_to_string(0, "Family/queries", &out, xml::kWritePretty), 0);
  // Without the declaration and the line breaks with their indents.
  std::string flat;
  for (size_t i = out.find("?>") + 2; i < out.size(); ++i) {
    if (out[i] == '\r' || out[i] == '\n') {
      while (i + 1 < out.size() && (out[i + 1] == ' ' || out[i + 1] == '\n')) ++i;
      continue;
    }
    flat += out[i];
  }
  return flat;
}

class GeneraQueries : public testing::Test {
 protected:
  void SetUp() override {
    XmlCursorHandle c = 0;
    ASSERT_EQ(doc.parse(&c, "<Family><persons/></Family>"), 0);
  }
  xml doc;
};

TEST_F(GeneraQueries, StoredFormFindOrAppendAndDelete) {
  const std::vector<QueryItem> two{{12, kGenus}, {30, kAncestors}};
  ASSERT_EQ(chart::store_query(doc, u"Kovács", two), 0);
  EXPECT_EQ(queries_xml(doc),
            "<queries><query><title>Kovács</title><item pid=\"12\" type=\"20228\"></item>"
            "<item pid=\"30\" type=\"20245\"></item></query></queries>");
  ASSERT_EQ(chart::store_query(doc, u"Nagy", std::vector<QueryItem>{{5, kGenus}}), 0);
  // Saved again under the same title: its items are replaced, in place.
  ASSERT_EQ(chart::store_query(doc, u"Kovács", std::vector<QueryItem>{{7, kAncestors}}), 0);
  EXPECT_EQ(queries_xml(doc),
            "<queries><query><title>Kovács</title><item pid=\"7\" type=\"20245\"></item></query>"
            "<query><title>Nagy</title><item pid=\"5\" type=\"20228\"></item></query></queries>");
  EXPECT_EQ(chart::stored_query_titles(doc), (std::vector<std::u16string>{u"Kovács", u"Nagy"}));

  std::vector<QueryItem> read;
  ASSERT_TRUE(chart::read_stored_query(doc, u"Nagy", &read));
  EXPECT_EQ(read, (std::vector<QueryItem>{{5, kGenus}}));
  EXPECT_FALSE(chart::read_stored_query(doc, u"Szabó", &read));

  // Saving with no items deletes the query, and queries with the last one.
  ASSERT_EQ(chart::store_query(doc, u"Kovács", {}), 0);
  EXPECT_EQ(chart::stored_query_titles(doc), (std::vector<std::u16string>{u"Nagy"}));
  ASSERT_EQ(chart::store_query(doc, u"Szabó", {}), 0);  // none of that title: nothing
  ASSERT_EQ(chart::store_query(doc, u"Nagy", {}), 0);
  EXPECT_FALSE(doc.exists(0, "Family/queries"));
  EXPECT_TRUE(doc.exists(0, "Family/persons"));
}

TEST_F(GeneraQueries, HostileStoredQueries) {
  // Twenty items (only twelve are read), a second query of the same title
  // from a merge (not reached), items without a person or with a strange
  // kind, a title with blanks around it.
  std::string text = "<Family><queries><query><title>Many</title>";
  for (int i = 1; i <= 20; ++i) text += "<item pid=\"" + std::to_string(i) + "\" type=\"20245\"></item>";
  text +=
      "</query><query><title>Many</title><item pid=\"99\" type=\"20228\"></item></query>"
      "<query><title> Odd </title><item type=\"20228\"></item><item pid=\"4\" type=\"777\"/><item pid=\"0\"/></query>"
      "<query/></queries></Family>";
  xml d;
  XmlCursorHandle c = 0;
  ASSERT_EQ(d.parse(&c, text.c_str()), 0);
  std::vector<QueryItem> items;
  ASSERT_TRUE(chart::read_stored_query(d, u"Many", &items));
  ASSERT_EQ(items.size(), 12u);
  EXPECT_EQ(items.front(), (QueryItem{1, kAncestors}));
  EXPECT_EQ(items.back(), (QueryItem{12, kAncestors}));
  ASSERT_TRUE(chart::read_stored_query(d, u" Odd ", &items));
  EXPECT_EQ(items, (std::vector<QueryItem>{{4, kGenus}}));
  EXPECT_EQ(chart::stored_query_titles(d), (std::vector<std::u16string>{u"Many", u"Many", u"Odd", u""}));
  // Saving under the title replaces the first query's items only.
  ASSERT_EQ(chart::store_query(d, u"Many", items), 0);
  ASSERT_TRUE(chart::read_stored_query(d, u"Many", &items));
  EXPECT_EQ(items, (std::vector<QueryItem>{{4, kGenus}}));
  EXPECT_EQ(chart::stored_query_titles(d).size(), 4u);
}

TEST(GeneraQueryModel, AddEditRemove) {
  GeneraQuery q;
  q.start(u"Family");
  q.remembered = {1, 2, 3};
  EXPECT_TRUE(q.add_item(10, kAncestors));
  EXPECT_TRUE(q.modified());
  EXPECT_EQ(q.remembered, chart::RememberedPersons{});
  // The person again with the wider kind: nothing changes.
  q.mark_saved(u"Family");
  EXPECT_FALSE(q.add_item(10, kAncestors));
  EXPECT_FALSE(q.modified());
  // With the genus kind his item narrows, and that is a change to offer.
  q.remembered = {1, 2, 3};
  EXPECT_TRUE(q.add_item(10, kGenus));
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{10, kGenus}}));
  EXPECT_TRUE(q.modified());
  EXPECT_TRUE(q.save_enabled());
  EXPECT_EQ(q.remembered, chart::RememberedPersons{});

  for (int p = 11; p <= 30; ++p) q.add_item(p, kGenus);
  EXPECT_EQ(q.items().size(), 12u);
  EXPECT_FALSE(q.can_add());
  EXPECT_FALSE(q.add_item(99, kGenus));  // a 13th does nothing
  EXPECT_FALSE(q.add_item(0, kGenus));

  // Editing a row to a person of another row removes the edited row; the
  // genus kind carries over to the other row.
  q.clear();
  q.add_item(1, kAncestors);
  q.add_item(2, kAncestors);
  q.add_item(3, kGenus);
  EXPECT_TRUE(q.edit_item(2, 1, kGenus));
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{1, kGenus}, {2, kAncestors}}));
  EXPECT_TRUE(q.edit_item(1, 1, kAncestors));  // the wider kind does not carry over
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{1, kGenus}}));
  q.add_item(2, kGenus);
  EXPECT_TRUE(q.edit_item(0, 5, kAncestors));
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{5, kAncestors}, {2, kGenus}}));
  EXPECT_FALSE(q.edit_item(7, 5, kGenus));
  EXPECT_TRUE(q.remove_item(0));
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{2, kGenus}}));
  EXPECT_FALSE(q.remove_item(1));

  // A single item from the main window keeps the title and the flag; an
  // unknown kind is a genus.
  q.start(u"T");
  q.set_single_item(8, 12345);
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{8, kGenus}}));
  EXPECT_FALSE(q.modified());
  EXPECT_EQ(q.title(), u"T");
  EXPECT_FALSE(q.save_enabled());
}

TEST(GeneraQueryModel, TitlesAreCutWholeCharacters) {
  std::u16string title(59, u'a');
  title += u"\U0001F333";  // a surrogate pair across the 60th unit
  GeneraQuery q;
  q.start(title);
  EXPECT_EQ(q.title(), std::u16string(59, u'a'));
  EXPECT_EQ(chart::cut_at_code_point(u"ab\U0001F333", 4), u"ab\U0001F333");
  EXPECT_EQ(chart::cut_at_code_point(u"ab\U0001F333", 3), u"ab");
  EXPECT_EQ(chart::cut_at_code_point(u"abc", 2), u"ab");
  EXPECT_EQ(chart::trim_blanks(u" \t x y \r\n"), u"x y");
}

class GeneraQuerySaving : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    family::reset_state(family::current());
    XmlCursorHandle c = 0;
    ASSERT_EQ(db().doc.parse(&c, "<Family version=\"2.5.0\"><persons/></Family>"), 0);
    db().path = dir_.p("family.qvn");
  }
  void TearDown() override {
    EXPECT_EQ(family::wait_for_save(), 0);
    family::reset_state(family::current());
  }
  family::Database& db() { return family::current(); }
  std::string file() {
    EXPECT_EQ(family::wait_for_save(), 0);
    return testfs::read_file(dir_.n("family.qvn"));
  }
  testfs::TempFolder dir_;
  model::FakeHost host_;
};

TEST_F(GeneraQuerySaving, SaveWritesTheFileAndLoadReadsIt) {
  GeneraQuery q;
  q.start(u"");
  q.add_item(4, kGenus);
  EXPECT_FALSE(q.save_enabled());  // untitled
  ASSERT_EQ(chart::save_query(db(), q, u"Kovács"), 0);
  EXPECT_FALSE(q.modified());
  EXPECT_EQ(q.title(), u"Kovács");
  EXPECT_NE(file().find("<title>Kovács</title>"), std::string::npos);

  // Loading: a found title replaces the items; an unknown one keeps them.
  q.start(u"Other");
  q.add_item(9, kAncestors);
  q.mark_saved(u"Other");
  EXPECT_TRUE(chart::load_query(db(), q, u"Kovács"));
  EXPECT_EQ(q.items(), (std::vector<QueryItem>{{4, kGenus}}));
  q.add_item(5, kGenus);
  int asked = 0;
  EXPECT_FALSE(chart::load_query(db(), q, u"Nobody", [&] { return ++asked, false; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(q.items().size(), 2u);
  EXPECT_FALSE(q.modified());
  EXPECT_EQ(q.title(), u"Kovács");
}

TEST_F(GeneraQuerySaving, OfferToSave) {
  ASSERT_EQ(chart::store_query(db().doc, u"Old", std::vector<QueryItem>{{1, kGenus}}), 0);
  GeneraQuery q;
  ASSERT_TRUE(chart::load_query(db(), q, u"Old"));
  // All items removed: the stored query goes without a question.
  q.remove_item(0);
  int asked = 0;
  const auto no = [&] { return ++asked, false; };
  chart::new_query(db(), q, u"New", no);
  EXPECT_EQ(asked, 0);
  EXPECT_FALSE(db().doc.exists(0, "Family/queries"));
  EXPECT_EQ(q.title(), u"New");
  EXPECT_TRUE(q.items().empty());

  // A changed query with items: asked; No keeps the document as it is.
  q.add_item(3, kGenus);
  chart::new_query(db(), q, u"Third", no);
  EXPECT_EQ(asked, 1);
  EXPECT_FALSE(db().doc.exists(0, "Family/queries"));
  // Yes saves it under its title.
  q.add_item(6, kAncestors);
  chart::new_query(db(), q, u"", [] { return true; });
  EXPECT_EQ(chart::stored_query_titles(db().doc), (std::vector<std::u16string>{u"Third"}));
  EXPECT_EQ(q.title(), u"");
  // Untitled: never offered.
  q.add_item(7, kGenus);
  chart::new_query(db(), q, u"", no);
  EXPECT_EQ(asked, 1);
  // Without a question function the host is asked; headless it says no.
  q.start(u"Fourth");
  q.add_item(8, kGenus);
  chart::offer_to_save(db(), q);
  EXPECT_EQ(host_.messages.size(), 1u);
  EXPECT_EQ(chart::stored_query_titles(db().doc), (std::vector<std::u16string>{u"Third"}));
}

TEST(GeneraQueryPanel, TitleFieldAndPlacement) {
  const std::vector<std::u16string> titles{u"Kovács", u"Nagy"};
  struct Case {
    const char16_t* text;
    const char16_t* remembered;
    chart::TitleAction action;
  };
  const GeneraQuery empty;
  for (const Case& k :
       {Case{u"", u"Nagy", chart::TitleAction::kNothing}, Case{u"  ", u"", chart::TitleAction::kNothing},
        Case{u" Nagy ", u"Nagy", chart::TitleAction::kNothing}, Case{u"Nagy ", u"Kovács", chart::TitleAction::kLoad},
        Case{u"nagy", u"Kovács", chart::TitleAction::kNew}, Case{u"Szabó", u"", chart::TitleAction::kNew}}) {
    EXPECT_EQ(chart::title_field_action(k.text, k.remembered, titles, empty), k.action) << static_cast<int>(k.action);
  }
  // The persons picked before a title was typed stay: the untitled query
  // takes the new title, and Save is offered for it while it is typed. A
  // titled query gives way to a new one; a saved title still loads.
  GeneraQuery picked;
  picked.add_item(4, kGenus);
  EXPECT_FALSE(picked.save_enabled(u""));
  EXPECT_TRUE(picked.save_enabled(u" Szabó "));
  EXPECT_EQ(chart::title_field_action(u"Szabó", u"", titles, picked), chart::TitleAction::kName);
  EXPECT_EQ(chart::title_field_action(u"Nagy", u"", titles, picked), chart::TitleAction::kLoad);
  picked.name(u"Szabó");
  EXPECT_EQ(picked.items().size(), 1u);
  EXPECT_TRUE(picked.save_enabled());
  EXPECT_EQ(chart::title_field_action(u"Kiss", u"Szabó", titles, picked), chart::TitleAction::kNew);
  EXPECT_FALSE(empty.save_enabled(u"Szabó"));
  // The panel snaps to the chart's nearer corner and keeps its size.
  const chart::PanelRect chart_area{100, 50, 900, 650};
  struct Snap {
    chart::PanelRect panel;
    chart::PanelRect to;
  };
  for (const Snap& k : {Snap{{120, 500, 320, 700}, {100, 450, 300, 650}},  // lower left
                        Snap{{700, 60, 950, 160}, {650, 50, 900, 150}},    // upper right, beyond the edge
                        Snap{{0, 0, 200, 100}, {100, 50, 300, 150}}}) {    // outside, above left
    EXPECT_EQ(chart::keep_panel_inside(k.panel, chart_area), k.to);
  }
}

}  // namespace
