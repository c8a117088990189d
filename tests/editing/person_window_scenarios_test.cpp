// Two person windows at work on the same database: one edits, the other
// commits, the first edits again and commits. After every step the database
// keeps its invariants; after every scenario the saved file holds nothing of
// the working copies.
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
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Each scenario runs edit sessions that share one database: PersonWindows hands a commit to the
// open windows whose person is in the change list, and their models are then checked for the news
// and for their own pending input. The models are plain fields, so a test types by assigning to
// them, and commits by apply_changes or by an action that commits by itself, such as add_parent.
// The fixture ends every scenario with a check of the saved file.
class PersonWindowScenarios : public PersonWindowTest {
 protected:
  void TearDown() override {
    // Saved, and read back: nothing of the editing survives.
    family::save_database(family::current());
    // The file is read only after wait_for_save reports success, and into a document of its own,
    // so the search below sees what reached the disk and not the database in memory.
    ASSERT_EQ(family::wait_for_save(), 0);
    xml saved;
    XmlCursorHandle c = 0;
    ASSERT_EQ(saved.load(&c, db().path.c_str()), 0);
    std::string written;
    ASSERT_EQ(saved.save_to_string(0, nullptr, &written, xml::kWritePretty), 0);
    // Without this an empty document would pass the searches below, which only ask for text to be
    // absent.
    EXPECT_THAT(written, HasSubstr("<persons>"));
    // The last entry finds any attribute written with an empty value, whatever its name.
    for (const char* working_only : {" sort=", "__different__", "allfiles", "=\"\""}) {
      EXPECT_THAT(written, Not(HasSubstr(working_only))) << working_only;
    }
    PersonWindowTest::TearDown();
  }
};

TEST_F(PersonWindowScenarios, SamePersonInTwoWindows) {
  const int p = b.person("Anna Kovacs", "female");
  b.birth(p, u"1850");
  const int dad = b.person("Bela Kovacs", "male");
  FakePersonWindow& a = windows.open(p);
  FakePersonWindow& other = windows.open(p);

  a.names.names[0].note = u"from a";  // pending in a
  other.names.birth.date.date = u"1851";
  other.names.birth.place.parts[2] = u"Pecs";
  // The commit comes back to both windows. The first has not touched the birth, so it takes 1851,
  // while its note, still uncommitted, must outlive the refresh.
  other.session.apply_changes();
  sound("other commits the birth");
  EXPECT_EQ(a.names.birth.date.date, u"1851");
  EXPECT_EQ(a.names.names[0].note, u"from a");

  // add_parent commits without apply_changes and takes the pending note along, which is why the
  // note is already in the database below.
  a.names.add_parent(true, dad);
  sound("a adds a father");
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "from a");
  const std::string birth = text(person(p) + "/born");
  EXPECT_EQ(text(event(birth) + "/date"), "1851");
  EXPECT_EQ(text(event(birth) + "/place/city"), "Pecs");
  // A father by birth is linked to the birth event beside the child. Once he is made adoptive
  // further down, only the child's link may be left.
  EXPECT_THAT(list_ids(db().doc, event(birth) + "/plinks/plink"), ElementsAre(p, dad));

  // The other window took in the father and a's note.
  ASSERT_EQ(other.names.fathers.size(), 1u);
  EXPECT_EQ(other.names.names[0].note, u"from a");
  other.names.fathers[0].type = txt::kAdoptiveParent;
  other.names.on_sex_changed("female");
  other.session.apply_changes();
  sound("other makes him adoptive");
  EXPECT_EQ(text(person(p) + "/fathers/father[0]/type"), "adopted");
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "from a");
  EXPECT_THAT(list_ids(db().doc, event(birth) + "/plinks/plink"), ElementsAre(p));
  EXPECT_TRUE(a.session.close(true));
  EXPECT_TRUE(other.session.close(true));
}

TEST_F(PersonWindowScenarios, ChildAndFatherInTwoWindows) {
  const int kid = b.person("Cili Kovacs", "female");
  b.birth(kid, u"1900");
  const int dad = b.person("Bela Kovacs", "male");
  const int mum = b.person("Anna Kovacs", "female");
  FakePersonWindow& k = windows.open(kid);
  FakePersonWindow& d = windows.open(dad);
  // Page 1 is Families, as each window adds its Names page first.
  d.session.show_page(1);

  k.names.mothers.push_back(editing::relative_row(db(), mum));  // pending
  // add_child commits at once and changes the child's record too. Her window must end with one
  // father, from this commit, and one mother, still pending there.
  d.families.add_child(kid);
  sound("father adds the child");
  ASSERT_EQ(k.names.fathers.size(), 1u);
  ASSERT_EQ(k.names.mothers.size(), 1u);

  // The type has to agree on both records: set among the child's fathers, it must come out as
  // foster among the father's children, and as kFosterChild in his window.
  k.names.fathers[0].type = txt::kFosterParent;
  k.session.apply_changes();
  sound("the child makes him foster father, adds her mother");
  EXPECT_EQ(text(person(dad) + "/children/child[0]/type"), "foster");
  EXPECT_THAT(list_ids(db().doc, person(kid) + "/mothers/mother"), ElementsAre(mum));
  ASSERT_EQ(d.families.children.size(), 1u);
  EXPECT_EQ(d.families.children[0].type, txt::kFosterChild);

  // Removal on the father's side must also take him from the child's record and from her open
  // window, but leave the mother, whom her own window committed.
  d.families.children.clear();
  d.session.apply_changes();
  sound("father removes the child");
  EXPECT_THAT(list_ids(db().doc, person(kid) + "/fathers/father"), IsEmpty());
  EXPECT_TRUE(k.names.fathers.empty());
  EXPECT_EQ(k.names.mothers.size(), 1u);
}

TEST_F(PersonWindowScenarios, ReorderedNamesSurviveAnotherWindowsCommit) {
  const int p = b.person("Anna Kovacs", "female");
  b.add_name(p, "Panni");
  const int husband = b.person("Imre Nagy", "male");
  FakePersonWindow& a = windows.open(p);
  FakePersonWindow& h = windows.open(husband);
  h.session.show_page(1);

  // a swaps the names (stored when the page is left, not yet committed)...
  std::swap(a.names.names[0], a.names.names[1]);
  a.session.show_page(1);
  a.session.show_page(0);
  // ... then the husband's window marries them.
  h.families.add_spouse(p);
  sound("husband adds the couple");
  ASSERT_EQ(a.names.names.size(), 2u);
  // The husband's commit changed this same person by adding a couple, yet the uncommitted order
  // stays: Panni is still first.
  EXPECT_EQ(a.names.names[0].name.full, u"Panni");
  // The note typed on the first row lands on the name that row shows.
  a.names.names[0].note = u"nickname";
  a.session.apply_changes();
  sound("a commits the note");
  // Both names are read, as a note matched by the position before the swap would land on Anna
  // Kovacs.
  EXPECT_EQ(text(person(p) + "/names/name[0]"), "Panni");
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "nickname");
  EXPECT_EQ(text(person(p) + "/names/name[1]"), "Anna Kovacs");
  EXPECT_EQ(text(person(p) + "/names/name[1]/note"), "");
  // Committing the names must not drop the couple that the other window added in the meantime.
  EXPECT_THAT(list_ids(db().doc, person(p) + "/couples/couple"), ElementsAre(h.families.spouses[0].couple));
}

TEST_F(PersonWindowScenarios, SpousesEditTheirWeddingInTurn) {
  const int man = b.person("Bela Kovacs", "male");
  const int wife = b.person("Anna Kovacs", "female");
  const int couple = b.couple(man, wife);
  FakePersonWindow& m = windows.open(man);
  FakePersonWindow& w = windows.open(wife);
  m.session.show_page(1);
  w.session.show_page(1);

  // Both windows edit one couple. The note waits here while the man commits the date, so this row
  // must hold both afterwards.
  w.families.spouses[0].note = u"pending note";
  m.families.spouses[0].wedding_date.date = u"1920";
  m.session.apply_changes();
  sound("the man gives the wedding date");
  EXPECT_EQ(w.families.spouses[0].wedding_date.date, u"1920");
  EXPECT_EQ(w.families.spouses[0].note, u"pending note");

  w.families.spouses[0].wedding_place.parts[2] = u"Pecs";
  w.session.apply_changes();
  sound("the wife gives the place");
  // The couple's wedding element holds the id of its event. Date and place came from different
  // windows and must meet in that one event.
  const std::string marr = text(xml::format_path("Family/couples/couple[id=%d]/wedding", couple));
  EXPECT_EQ(text(event(marr) + "/date"), "1920");
  EXPECT_EQ(text(event(marr) + "/place/city"), "Pecs");
  EXPECT_EQ(text(xml::format_path("Family/couples/couple[id=%d]/note", couple)), "pending note");
  EXPECT_EQ(m.families.spouses[0].wedding_place.parts[2], u"Pecs");

  // A new partner in one window, the wedding of the first in the other.
  const int second = b.person("Dora Toth", "female");
  m.families.add_spouse(second);
  sound("the man marries again");
  // Row 0 is the first couple in both windows. The man's new couple is his row 1, so the divorce
  // must show in his row 0.
  w.families.spouses[0].divorce_date.date = u"1930";
  w.session.apply_changes();
  sound("the wife's divorce");
  EXPECT_THAT(list_ids(db().doc, person(man) + "/couples/couple"), ElementsAre(couple, m.families.spouses[1].couple));
  ASSERT_EQ(m.families.spouses.size(), 2u);
  EXPECT_EQ(m.families.spouses[0].divorce_date.date, u"1930");

  // A place part cleared goes from the file, not left as an empty attribute.
  m.families.spouses[0].wedding_place.parts[2].clear();
  m.session.apply_changes();
  sound("the man clears the place");
  // Comparing the text with an empty string would also pass for an empty attribute, so the test
  // asks whether it exists.
  EXPECT_FALSE(db().doc.exists(0, (event(marr) + "/place/city").c_str()));
}

}  // namespace
