// The Names and Families pages as rows: what refill shows, what store
// writes, and the commit that follows.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/family.h"
#include "tests/editing/person_windows.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"

namespace {

using ::testing::ElementsAre;

using PersonPageModels = PersonWindowTest;

// Rows are edited directly, as the window's controls would leave them, and apply_changes() carries
// them into the database document and fills the rows again. The checks through n0 and n1 read that
// document, while w.names.names shows the refilled page. The second cycle then proves that values
// can be taken away as well as set.
TEST_F(PersonPageModels, NameRowsAreWrittenPartByPart) {
  const int p = b.person("Anna Kovacs", "female");
  FakePersonWindow& w = windows.open(p);
  ASSERT_EQ(w.names.names.size(), 1u);
  // This refers into the row list, so all writes through it come before the push_back calls, which
  // may move the rows.
  editing::NameRow& first = w.names.names[0];
  EXPECT_EQ(first.name.given, u"Anna");
  EXPECT_EQ(first.name.surname, u"Kovacs");
  // Filled by position: full text, title, given name, surname, suffix, surname_first. The empty
  // surname takes away the "Kovacs" the row was opened with.
  first.name = {u"Dr Anna Kovacs Jr", u"Dr", u"Anna", u"", u"Jr", true};
  editing::NameRow second;
  second.name.full = u"Panni";
  second.note = u"at home";
  w.names.names.push_back(second);
  editing::NameRow empty;  // neither text nor note: no name at all
  w.names.names.push_back(empty);
  w.session.apply_changes();
  const std::string n0 = person(p) + "/names/name[0]", n1 = person(p) + "/names/name[1]";
  EXPECT_EQ(text(n0), "Dr Anna Kovacs Jr");
  EXPECT_EQ(text(n0 + "/titl"), "Dr");
  EXPECT_EQ(text(n0 + "/givn"), "Anna");
  // An empty part is stored as no attribute at all, not as an empty one; the second name, which
  // has only its full text and a note, follows the same rule.
  EXPECT_FALSE(has(n0 + "/surn"));
  EXPECT_EQ(text(n0 + "/suff"), "Jr");
  EXPECT_EQ(text(n0 + "/sg"), "yes");
  EXPECT_EQ(text(n1), "Panni");
  EXPECT_EQ(text(n1 + "/note"), "at home");
  EXPECT_FALSE(has(n1 + "/givn"));
  EXPECT_FALSE(has(n1 + "/sg"));
  EXPECT_FALSE(has(person(p) + "/names/name[2]"));
  // Three rows went in and two come back: the refill reads the stored names, so the empty row is
  // gone from the page too.
  ASSERT_EQ(w.names.names.size(), 2u);
  // The flag and a part taken away again.
  w.names.names[0].name.surname_first = false;
  w.names.names[0].name.title.clear();
  w.session.apply_changes();
  // Only the value "yes" is ruled out here, so the attribute may be absent or hold something else;
  // the title must be absent.
  EXPECT_NE(text(n0 + "/sg"), "yes");
  EXPECT_FALSE(has(n0 + "/titl"));
  sound();
}

// A dagger is put in as the death when a birth lies more than a hundred years back, no birth date
// was known before and no death is given. With 2026 as the current year, 1850 is 176 years back
// and gets the sign, while 1926 is exactly 100 and stays empty.
TEST_F(PersonPageModels, DeceasedRule) {
  struct Case {
    const char* what;
    // Null makes no birth event, while u"" makes one without a date; both count as an unknown
    // birth. Only a real earlier date such as 1851 keeps the rule from applying.
    const char16_t* old_birth;  // null: no birth event
    const char16_t* birth;
    const char16_t* death;
    const char16_t* expected_death;
  };
  const Case cases[] = {
      {"old birth", nullptr, u"1850", u"", u"\u2020"},
      {"a hundred years", nullptr, u"1926", u"", u""},
      {"a hundred and one", nullptr, u"1924", u"", u"\u2020"},
      {"before a year", nullptr, u"..1850", u"", u"\u2020"},
      {"known birth changed", u"1851", u"1850", u"", u""},
      {"birth event without a date", u"", u"1850", u"", u"\u2020"},
      {"death given", nullptr, u"1850", u"1920", u"1920"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new person for each case, so that no birth or death stored by an earlier case is already
    // known.
    const int p = b.person("Anna Kovacs", "female");
    if (c.old_birth) b.birth(p, c.old_birth, {.city = u"Pecs"});
    FakePersonWindow& w = windows.open(p);
    // The year is pinned before the store runs, so the hundred-year limit does not move with the
    // clock.
    w.names.current_year = 2026;
    w.names.birth.date.date = c.birth;
    w.names.death.date.date = c.death;
    w.session.apply_changes();
    EXPECT_EQ(w.names.death.date.date, c.expected_death);
    sound();
  }
}

// The parents are edited in two steps: store_page() puts the rows into the working copy, and
// move_parent() to the top carries them on to the database document. The checks read the two
// places in that order.
TEST_F(PersonPageModels, ParentTypesAndOrder) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int step = b.person("Geza Toth", "male");
  b.parent(kid, dad);
  b.parent(kid, step, "step");
  FakePersonWindow& w = windows.open(kid);
  ASSERT_EQ(w.names.fathers.size(), 2u);
  // A type of -1 means that the relation has none stored, as for dad, who was linked without one.
  EXPECT_EQ(w.names.fathers[0].type, -1);
  EXPECT_EQ(w.names.fathers[1].type, txt::kStepparent);
  // One typed row is enough to set the flag for its list; the mothers' list is empty, so its flag
  // stays false.
  EXPECT_TRUE(w.names.fathers_type_used);
  EXPECT_FALSE(w.names.mothers_type_used);
  EXPECT_EQ(w.names.fathers[0].sex_icon, editing::kMaleIcon);
  // Natural is stored as no type; the empty item takes a type away.
  w.names.fathers[0].type = txt::kNaturalParent;
  w.names.fathers[1].type = -1;
  ASSERT_EQ(w.names.store_page(), 0);
  EXPECT_FALSE(w.session.working().exists(0, "person/fathers/father[1]/type"));
  // A move to the top applies at once and marks the order.
  ASSERT_TRUE(w.names.move_parent(true, 1, true));
  EXPECT_THAT(list_ids(db().doc, person(kid) + "/fathers/father"), ElementsAre(step, dad));
  // The type edits reach the database document along with the move, since the test makes no
  // separate call to apply them.
  EXPECT_FALSE(has(person(kid) + "/fathers/father[0]/type"));
  EXPECT_FALSE(has(person(kid) + "/fathers/father[1]/type"));
  // Row 0 is already at the top, so the move is refused with false.
  EXPECT_FALSE(w.names.move_parent(true, 0, true));
  sound();
}

// A move to the top and a change of sex commit at once; a move further down the list only reorders
// the rows. After the first move the rows are Panni, Anna Kovacs; Nusi is added and moved up to
// row 1, and the sex change then commits her there as name[1].
TEST_F(PersonPageModels, ImmediateApplyOfNamesAndSex) {
  const int p = b.person("Anna Kovacs", "female");
  b.add_name(p, "Panni");
  FakePersonWindow& w = windows.open(p);
  EXPECT_TRUE(w.names.copy_enabled());
  ASSERT_TRUE(w.names.move_name(1, true));
  EXPECT_EQ(text(person(p) + "/names/name[0]"), "Panni");
  EXPECT_EQ(w.broadcasts, 1);
  // Other moves wait for the next cycle.
  editing::NameRow third;
  third.name.full = u"Nusi";
  w.names.names.push_back(third);
  ASSERT_TRUE(w.names.move_name(2, true));
  // The count still stands at 1, which shows that moving row 2 to row 1 committed nothing.
  EXPECT_EQ(w.broadcasts, 1);
  w.names.on_sex_changed("unknown");
  EXPECT_EQ(text(person(p) + "/sex"), "unknown");
  EXPECT_EQ(text(person(p) + "/names/name[1]"), "Nusi");
  sound();

  FakePersonWindow& fresh = windows.open(0);
  EXPECT_FALSE(fresh.names.copy_enabled());
}

// partner_of() finds the other person whichever side the window's person is on, and answers 0
// where there is nobody to name: an empty side, an unknown couple id, or a couple made without a
// partner. Couples that resolve to 0 get no row.
TEST_F(PersonPageModels, PartnerResolution) {
  const int p = b.person("Bela Kovacs", "male");
  const int wife = b.person("Anna Kovacs", "female");
  const int unknown = b.couple(0, p);
  const int normal = b.couple(p, wife);
  const int gone = b.person("Geza Toth", "male");
  const int with_gone = b.couple(gone, p);
  FakePersonWindow& w = windows.open(p);
  EXPECT_EQ(w.families.partner_of(unknown), 0);
  EXPECT_EQ(w.families.partner_of(normal), wife);
  EXPECT_EQ(w.families.partner_of(with_gone), gone);
  EXPECT_EQ(w.families.partner_of(99999), 0);
  const int self = w.families.new_couple(0);
  EXPECT_EQ(w.families.partner_of(self), 0);
  // The suffix names the other side, so a man's page gets the wife's text.
  EXPECT_EQ(w.families.spouse_suffix(), txt::kPageWife);
  // Only normal and with_gone have a partner to show. The couple with the empty side was built
  // first but takes no row, so normal is row 0.
  ASSERT_EQ(w.families.spouses.size(), 2u);
  EXPECT_EQ(w.families.spouses[0].couple, normal);
}

TEST_F(PersonPageModels, CouplesThePageCannotShowAreKept) {
  const int p = b.person("Bela Kovacs", "male");
  const int wife = b.person("Anna Kovacs", "female");
  const int unknown = b.couple(0, p);
  // The event hangs on the couple the page does not show; if the store dropped that couple's data,
  // this would go with it.
  const int marr = b.couple_event(unknown, "MARR", u"1900");
  const int normal = b.couple(p, wife);
  FakePersonWindow& w = windows.open(p);
  w.session.show_page(1);
  ASSERT_EQ(w.families.spouses.size(), 1u);
  w.families.spouses[0].note = u"happy";
  w.session.apply_changes();
  // The couples were built as unknown, normal. The store puts the shown rows first and lets the
  // hidden couple follow them.
  EXPECT_THAT(list_ids(db().doc, person(p) + "/couples/couple"), ElementsAre(normal, unknown));
  EXPECT_TRUE(has(xml::format_path("Family/events/event[id=%d]", marr)));
  EXPECT_EQ(text(xml::format_path("Family/couples/couple[id=%d]/note", normal)), "happy");
  // Removing the shown couple removes only it.
  w.families.spouses.clear();
  w.session.apply_changes();
  EXPECT_THAT(list_ids(db().doc, person(p) + "/couples/couple"), ElementsAre(unknown));
  sound();
}

// add_spouse() writes its couple to the database document at once, so the new id can be looked up
// before apply_changes(). The dates, places and notes typed into the rows wait for that call.
TEST_F(PersonPageModels, NewAndExistingCouples) {
  const int p = b.person("Bela Kovacs", "male");
  const int wife = b.person("Anna Kovacs", "female");
  const int second = b.person("Cili Toth", "female");
  const int normal = b.couple(p, wife);
  b.couple_event(normal, "MARR", u"1900", {.city = u"Pecs"});
  FakePersonWindow& w = windows.open(p);
  w.session.show_page(1);
  ASSERT_EQ(w.families.spouses.size(), 1u);
  EXPECT_EQ(w.families.spouses[0].wedding_date.date, u"1900");
  // The flags tell whether some row uses the column: false while no couple has a divorce or a
  // note, true after the second row gets both.
  EXPECT_FALSE(w.families.divorce_date_used);
  EXPECT_FALSE(w.families.note_used);
  EXPECT_FALSE(w.families.marriage_has_attachments(normal));

  EXPECT_FALSE(w.families.add_spouse(p));  // not his own spouse
  ASSERT_TRUE(w.families.add_spouse(second));
  ASSERT_EQ(w.families.spouses.size(), 2u);
  const int fresh = w.families.spouses[1].couple;
  EXPECT_EQ(text(xml::format_path("Family/couples/couple[id=%d]/p1", fresh)), std::to_string(second));
  EXPECT_EQ(text(xml::format_path("Family/couples/couple[id=%d]/p2", fresh)), std::to_string(p));

  w.families.spouses[1].divorce_date.date = u"1930";
  w.families.spouses[1].note = u"second";
  // Only the place is emptied. The row still has a date, so the wedding event stays and is
  // updated.
  w.families.spouses[0].wedding_place = {};
  w.families.spouses[0].wedding_date.date = u"1901";
  w.session.apply_changes();
  EXPECT_TRUE(w.families.divorce_date_used);
  EXPECT_TRUE(w.families.note_used);
  // The couple holds only the event's id, so the test reads that id first and then finds the event
  // by it.
  const std::string div = text(xml::format_path("Family/couples/couple[id=%d]/divorce", fresh));
  EXPECT_EQ(text("Family/events/event[id=" + div + "]/type"), "DIV");
  EXPECT_EQ(text("Family/events/event[id=" + div + "]/date"), "1930");
  const std::string marr = text(xml::format_path("Family/couples/couple[id=%d]/wedding", normal));
  EXPECT_EQ(text("Family/events/event[id=" + marr + "]/date"), "1901");
  EXPECT_EQ(text("Family/events/event[id=" + marr + "]/place/city"), "");
  sound();
}

// The type belongs to the relation, which both people store. Clearing it on the father's page must
// therefore also clear it under the child's fathers.
TEST_F(PersonPageModels, ChildTypes) {
  const int p = b.person("Bela Kovacs", "male");
  const int kid = b.person("Cili Kovacs", "female");
  const int other = b.person("Dora Kovacs", "female");
  b.parent(kid, p, "adopted");
  FakePersonWindow& w = windows.open(p);
  w.session.show_page(1);
  ASSERT_EQ(w.families.children.size(), 1u);
  // The stored word "adopted" is shown from the parent's side here, with a text for the child.
  EXPECT_EQ(w.families.children[0].type, txt::kAdoptedChild);
  EXPECT_TRUE(w.families.child_type_used);
  w.families.children[0].type = -1;
  w.families.children.push_back(editing::relative_row(db(), other));
  ASSERT_EQ(w.families.store_page(), 0);
  // A type taken away is marked as changed, with no empty attribute left
  // for the file; a new child gets none.
  EXPECT_FALSE(w.session.working().exists(0, "person/children/child[0]/type"));
  // The marker stands at a path that no longer exists, which tells a type taken away from one that
  // was never set.
  EXPECT_TRUE(w.session.working().is_marked_different(0, "person/children/child[0]/type"));
  EXPECT_FALSE(w.session.working().exists(0, "person/children/child[1]/type"));
  w.session.apply_changes();
  EXPECT_THAT(list_ids(db().doc, person(p) + "/children/child"), ElementsAre(kid, other));
  // Both sides of the relation lose the type.
  EXPECT_FALSE(db().doc.exists(0, (person(p) + "/children/child[0]/type").c_str()));
  EXPECT_FALSE(db().doc.exists(0, (person(kid) + "/fathers/father[0]/type").c_str()));
  sound();
}

}  // namespace
