// The family group sheet: a golden of a husband with two wives, the sheet
// of a person without couples, labels by sex, and taking the partner out of
// the spouses.
#include "publishing/family_group_sheet.h"

#include <gtest/gtest.h>

#include "model/family.h"
#include "publishing/group_sheet_person.h"
#include "store/strutil.h"
#include "tests/publishing/page_fixture.h"

namespace {

using GroupSheet = PageTest;

// Counts matches that do not overlap. The part must not be empty: the search would then find the
// same position forever.
size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Each wife has one child with Georg, so a child on the wrong sheet would show. The weddings
// differ too: one has a date, a place and a later divorce, the other only a place. Dora's own
// partner and son add a further generation.
TEST_F(GroupSheet, HusbandWithTwoWives) {
  const int georg = b->person("Georg Bauer", "male");
  const int anna = b->person("Anna Lang", "female");
  const int berta = b->person("Berta Roth", "female");
  const int carl = b->person("Carl Bauer", "male");
  const int dora = b->person("Dora Bauer", "female");
  const int emil = b->person("Emil Fink", "male");
  const int fritz = b->person("Fritz Fink", "male");
  set_text(b->person_path(georg) + "/defpic/rname", u"g\\ge\\geo\\georg.jpg");
  b->birth(georg, u"1890-04-01", {.city = u"Wien"});
  b->death(georg, u"1960", {});
  b->event(georg, "OCCU", u"1915");
  // The inner call returns the new event's id, which the path needs. The occupation before it
  // keeps no text, so both forms are in the golden.
  set_text(b->event_path(b->event(georg, "OCCU", u"1920")) + "/occupation", u"baker");
  const int first = b->couple(georg, anna);
  b->couple_event(first, "MARR", u"1920-05-05", {.city = u"Wien"});
  b->couple_event(first, "DIV", u"1925", {});
  const int second = b->couple(georg, berta);
  b->couple_event(second, "MARR", nullptr, {.city = u"Linz"});
  b->parent(carl, georg);
  b->parent(carl, anna);
  b->parent(dora, georg);
  b->parent(dora, berta);
  b->couple(dora, emil);
  b->parent(fritz, dora);
  b->parent(fritz, emil);
  finish();
  const std::string page = group_sheet(georg);
  expect_golden("group_sheet_two_couples", page);
  // Two couples make two sheets, with the break only between them. These counts state the rules by
  // themselves and still hold if the golden is made anew.
  EXPECT_EQ(count_of(page, "<P style=\"page-break-before: always\">"), 1u);
  EXPECT_EQ(count_of(page, "Carl Bauer</B>"), 1u);
  EXPECT_EQ(count_of(page, "Dora Bauer</B>"), 1u);
}

TEST_F(GroupSheet, PersonWithoutCouplesHasOneSheetWithoutLabelOrChildren) {
  const int id = b->person("Hans Solo", "male");
  const int kid = b->person("Kid Solo", "male");
  // The child has only this one parent and no couple leads to it, so the sheet must not list it.
  b->parent(kid, id);
  finish();
  const std::string page = group_sheet(id);
  EXPECT_EQ(count_of(page, "Family Group Sheet"), 1u);
  EXPECT_EQ(count_of(page, "<TD width=\"135\" align=\"right\">:</TD>"), 1u);
  EXPECT_EQ(page.find("Kid Solo</B>"), std::string::npos);
}

TEST_F(GroupSheet, UnknownSexLeavesTheLabelsEmptyAndAPartnerlessCoupleListsEveryChild) {
  const int id = b->person("Sam Doe", "unknown");
  const int partner = b->person("Alex Doe", "unknown");
  const int shared = b->person("Shared Doe", "female");
  const int own = b->person("Own Doe", "male");
  b->couple(id, partner);
  // A partner id of 0 makes a couple with nobody on the other side.
  b->couple(id, 0);
  b->parent(shared, id);
  b->parent(shared, partner);
  b->parent(own, id);
  finish();
  const std::string page = group_sheet(id);
  const std::string first = between(page, "<DIV>", "page-break-before");
  // If there were no page break, substr() would throw on the missing position and the test would
  // fail here rather than check the wrong text.
  const std::string second = page.substr(page.find("page-break-before"));
  EXPECT_EQ(count_of(first, "<TD width=\"135\" align=\"right\">:</TD>"), 2u);
  EXPECT_NE(first.find("Shared Doe</B>"), std::string::npos);
  EXPECT_EQ(first.find("Own Doe</B>"), std::string::npos);
  // With no partner to compare, the second sheet takes every child of the person. The shared child
  // therefore appears on both sheets, the other one only here.
  EXPECT_NE(second.find("Shared Doe</B>"), std::string::npos);
  EXPECT_NE(second.find("Own Doe</B>"), std::string::npos);
}

TEST_F(GroupSheet, UnknownPersonGivesNoPage) {
  // The document is finished without any person, so the id asked for below cannot exist. The
  // caller gets a status and an empty page, not half a page.
  finish();
  const html::HtmlResult r =
      html::build_family_group_sheet(family::current().doc, 999, html::kPersonSheet, inputs.paths);
  EXPECT_EQ(r.status, html::HtmlResult::kPersonNotFound);
  EXPECT_TRUE(r.page.empty());
}

TEST(GroupSheetSpouses, PartnerTakenOutOfTheList) {
  // Every copy of the partner's name goes, along with its separator, so no stray comma remains at
  // either end. A match must be a whole name: "Anna Lang" leaves "Anna Langer" alone. Names may
  // contain a comma themselves, so cutting the list at each comma would not work: "Lang, Anna" has
  // to be found as one piece. An empty partner changes nothing.
  const struct {
    std::u16string names;
    std::u16string partner;
    const char* left;
  } cases[] = {
      {u"Anna Lang, Berta Roth", u"Anna Lang", "Berta Roth"},
      {u"Anna Lang, Berta Roth", u"Berta Roth", "Anna Lang"},
      {u"Anna Lang, Berta Roth, Cora Zell", u"Berta Roth", "Anna Lang, Cora Zell"},
      {u"Anna Lang, Anna Lang, Berta Roth", u"Anna Lang", "Berta Roth"},
      {u"Anna Lang", u"Anna Lang", ""},
      {u"Anna Langer, Anna Lang", u"Anna Lang", "Anna Langer"},
      {u"Lang, Anna, Roth, Berta", u"Lang, Anna", "Roth, Berta"},
      {u"Anna Lang, Berta Roth", u"", "Anna Lang, Berta Roth"},
      {u"", u"Anna Lang", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(strutil::wide_to_utf8(html::without_name(c.names, c.partner)), c.left)
        << strutil::wide_to_utf8(c.names) << " without " << strutil::wide_to_utf8(c.partner);
  }
}

}  // namespace
