// The person window's cycle without the window: loading, the marks of
// removed entries, the commit after an edit, the close rules, the new
// person's question and another window's commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "model/family.h"
#include "store/strutil.h"
#include "tests/editing/person_windows.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs the person window's session behind fake windows, so the whole editing cycle can be followed
// without a screen. The session keeps a working copy of one person; the pages store their rows
// into it, differences are marked, and a commit carries the marked changes into the database,
// after which the pages show the committed state. Closing runs through the same cycle but can be
// refused. Tests compare page rows, working copy and database, and count the broadcasts and the
// showings of the error list.
class PersonEditSession : public ::testing::Test {
 protected:
  // The database is the current one shared by the whole test program, so its state is reset before
  // the next test.
  void TearDown() override { family::reset_state(family::current()); }
  family::Database& db() { return family::current(); }
  std::string text(const std::string& path) { return read_text(db().doc, path); }
  std::string person(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
  std::u16string said(int text_id) { return uitext::format_text(text_id, nullptr, nullptr); }

  // Members are built from here downwards and destroyed in reverse, so the windows go first, while
  // the host, the texts and the database helpers still exist.
  FamilyBuilder b;
  SavedDatabase file{db()};
  testfs::EnglishTexts texts;
  model::FakeHost host;
  PersonWindows windows{db()};
};

TEST(PersonWindowPlace, CentredInTheWorkAreaAndCascaded) {
  using editing::WindowPlace;
  // Centred, the place is (1920 - 800) / 2 = 560 and (1040 - 600) / 2 = 220. The last argument
  // moves it by 20 in both directions per step, so 3 gives 620 and 280.
  EXPECT_EQ(editing::person_window_place(0, 0, 1920, 1040, 800, 600, 0), (WindowPlace{560, 220}));
  EXPECT_EQ(editing::person_window_place(0, 0, 1920, 1040, 800, 600, 3), (WindowPlace{620, 280}));
  // A work area beside a panel or on a second screen.
  EXPECT_EQ(editing::person_window_place(1920, 40, 1280, 984, 801, 601, 1), (WindowPlace{2179, 251}));
}

TEST_F(PersonEditSession, NewPersonHasOnlyAnId) {
  // Read before the window opens, because the new person is expected to get exactly this next free
  // id.
  const int next = db().peek_id();
  FakePersonWindow& w = windows.open(0);
  EXPECT_TRUE(w.session.is_new_person());
  EXPECT_EQ(w.session.person_id(), next);
  std::string saved;
  ASSERT_EQ(w.session.working().save_to_string(0, nullptr, &saved, 0), 0);
  EXPECT_THAT(saved, ::testing::HasSubstr(std::to_string(next)));
  EXPECT_FALSE(w.session.working().exists(0, "person/names"));
  EXPECT_EQ(w.session.caption(), said(txt::kPersonalData));
  EXPECT_FALSE(w.session.working_couples().exists(0, "couples/couple"));
  // Nothing edited: the window closes without a word and leaves nothing.
  EXPECT_TRUE(w.session.close(true));
  EXPECT_THAT(host.messages, IsEmpty());
  EXPECT_FALSE(db().doc.exists(0, person(next).c_str()));
}

TEST_F(PersonEditSession, RemovedResidenceUnlinksItsEventAtTheMark) {
  const int p = b.person("Anna Kovacs", "female");
  const int home = b.event(p, "RESI", u"1900");
  FakePersonWindow& w = windows.open(p);
  xml& doc = w.session.working();
  // A sort of -1 marks the residence as dropped. mark_dropped_entries then marks the entry as
  // different and carries the -1 over to the person's copy of the event, so the commit removes the
  // event and not just the residence.
  ASSERT_EQ(doc.set_attr_int(0, "person/residences/residence[0]/sort", -1), 0);
  ASSERT_EQ(w.session.mark_dropped_entries(), 0);
  EXPECT_TRUE(doc.is_marked_different(0, "person/residences/residence[0]"));
  EXPECT_EQ(read_text(doc, xml::format_path("person/events/event[id=%d]/sort", home)), "-1");
  w.session.apply_changes();
  EXPECT_FALSE(db().doc.exists(0, xml::format_path("Family/events/event[id=%d]", home).c_str()));
  EXPECT_THAT(check_family_invariants(db().doc), IsEmpty());
}

TEST_F(PersonEditSession, CycleCommitsOnlyWhatChanged) {
  const int p = b.person("Anna Kovacs", "female");
  FakePersonWindow& w = windows.open(p);
  EXPECT_EQ(w.session.caption(), u"Anna Kovacs");
  w.session.apply_changes();
  EXPECT_EQ(w.broadcasts, 0);  // no markers, no commit
  w.names.names[0].note = u"from Pecs";
  w.session.apply_changes();
  EXPECT_EQ(w.broadcasts, 1);
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "from Pecs");
  // Reloaded: no markers, the rows show the committed state.
  EXPECT_FALSE(w.session.working().root_has_diff_marks(0));
  ASSERT_EQ(w.names.names.size(), 1u);
  EXPECT_EQ(w.names.names[0].note, u"from Pecs");
}

TEST_F(PersonEditSession, ProblemsAreCommittedWhileEditingButBlockTheClose) {
  const int p = b.person("Anna Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  FakePersonWindow& w = windows.open(p);
  // A mother who is male: a problem of the check.
  w.names.add_parent(false, dad);
  // add_parent runs a cycle of its own, so the error list is already up before the test applies
  // anything. The false puts him among the mothers.
  EXPECT_EQ(w.problems_shown, 1);
  EXPECT_GT(w.last_problems, 0u);
  // Problems do not hold back a commit while the window stays open: the wrong mother is already in
  // the database.
  EXPECT_THAT(list_ids(db().doc, person(p) + "/mothers/mother"), ElementsAre(dad));

  w.names.names[0].note = u"pending";
  // The refused close must commit nothing. The note stays out of the database, the list is shown a
  // second time, and the window can go on being edited.
  EXPECT_FALSE(w.session.close(true));
  EXPECT_EQ(w.problems_shown, 2);
  EXPECT_FALSE(w.session.is_destroyed());
  EXPECT_TRUE(w.session.check_flag());
  EXPECT_FALSE(w.session.is_closing());
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "");

  // Without the check the close commits and goes.
  EXPECT_TRUE(w.session.close(false));
  EXPECT_EQ(w.destroyed, 1);
  EXPECT_EQ(w.problems_closed, 1);
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "pending");
}

// The error list follows the checks: refreshed while problems remain,
// taken away by the first check that finds none.
TEST_F(PersonEditSession, MendedProblemTakesTheErrorListAway) {
  const int p = b.person("Anna Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  FakePersonWindow& w = windows.open(p);
  w.names.add_parent(false, dad);
  ASSERT_EQ(w.problems_shown, 1);
  // An unrelated change that starts another cycle. The mother is still wrong, so the list is shown
  // again and not closed.
  w.names.names[0].note = u"still wrong";
  w.session.apply_changes();
  EXPECT_EQ(w.problems_shown, 2);
  EXPECT_EQ(w.problems_closed, 0);
  // The male mother removed: the check finds nothing.
  w.names.mothers.clear();
  // Clearing the rows is enough: the cycle stores the empty list, which removes the mother, and
  // the check that follows finds nothing and closes the list.
  w.session.apply_changes();
  EXPECT_EQ(w.problems_shown, 2);
  EXPECT_EQ(w.problems_closed, 1);
  EXPECT_THAT(list_ids(db().doc, person(p) + "/mothers/mother"), IsEmpty());
}

TEST_F(PersonEditSession, CheckFlagComesBackAfterARefusedClose) {
  const int p = b.person("Anna Kovacs", "");  // no sex: a problem
  FakePersonWindow& w = windows.open(p);
  w.names.names[0].note = u"x";
  EXPECT_FALSE(w.session.close(true));
  // The window lives on after the refusal, so the flag has to be true again for the checks that
  // come later.
  EXPECT_TRUE(w.session.check_flag());
  // The closing flag guards against a second close inside the first.
  EXPECT_FALSE(w.session.is_closing());
  EXPECT_TRUE(w.session.close(false));
}

TEST_F(PersonEditSession, UnnamedNewPersonIsAskedForAtCloseWhateverTheMarkers) {
  for (const model::Answer answer : {model::Answer::No, model::Answer::Yes}) {
    SCOPED_TRACE(answer == model::Answer::Yes ? "yes" : "no");
    // Both rounds share one host, so the messages of the first are dropped to let each round count
    // its own question.
    host.messages.clear();
    host.answers.push_back(answer);
    FakePersonWindow& w = windows.open(0);
    w.names.sex = "male";
    w.names.birth.date.date = u"1900";
    w.session.apply_changes();  // committed at once, nameless
    ASSERT_TRUE(db().doc.exists(0, person(w.session.person_id()).c_str()));
    // With the person committed no marks are left. The question at the close can therefore come
    // only from the missing name, not from pending changes.
    ASSERT_FALSE(w.session.working().root_has_diff_marks(0));
    const bool closed = w.session.close(true);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], said(txt::kNoNameRemovePerson));
    // No keeps both window and person, and Yes closes the window and passes the person's id on for
    // deletion.
    if (answer == model::Answer::No) {
      EXPECT_FALSE(closed);
      EXPECT_TRUE(w.session.check_flag());
      EXPECT_THAT(w.deleted, IsEmpty());
      // Named now: the next close asks nothing.
      host.messages.clear();
      editing::NameRow named;
      named.name.full = u"Geza Toth";
      w.names.names.push_back(named);
      // No apply_changes comes before this: the close itself stores the new name row and commits
      // it.
      EXPECT_TRUE(w.session.close(true));
      EXPECT_THAT(host.messages, IsEmpty());
      EXPECT_EQ(text(person(w.session.person_id()) + "/names/name[0]"), "Geza Toth");
    } else {
      EXPECT_TRUE(closed);
      EXPECT_THAT(w.deleted, ElementsAre(w.session.person_id()));
    }
  }
}

TEST_F(PersonEditSession, FailingCommitIsToldAndKeepsTheEdits) {
  const int p = b.person("Anna Kovacs", "female");
  FakePersonWindow& w = windows.open(p);
  w.names.names[0].note = u"kept";
  {
    // Held only for this block, so the commit fails but the cursors are free again when the
    // database is read below.
    AllCursorsTaken taken(db().doc);
    w.session.apply_changes();
  }
  ASSERT_EQ(host.messages.size(), 1u);
  EXPECT_FALSE(host.messages[0].empty());
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "");
  // The marks survive the failure, so the next cycle can commit the note without it being entered
  // again.
  EXPECT_TRUE(w.session.working().root_has_diff_marks(0));
  w.session.apply_changes();
  EXPECT_EQ(text(person(p) + "/names/name[0]/note"), "kept");
  EXPECT_THAT(check_family_invariants(db().doc), IsEmpty());
}

TEST_F(PersonEditSession, NoCloseWhileACellIsEdited) {
  // A page that stores without fail and reports an open cell until the test clears the flag.
  struct EditingPage : editing::PersonPage {
    int store_page() override { return 0; }
    void refill_page() override {}
    bool is_editing_cell() const override { return editing; }
    bool editing = true;
  } page;
  const int p = b.person("Anna Kovacs", "female");
  FakePersonWindow& w = windows.open(p);
  w.session.add_page(&page);
  ASSERT_TRUE(w.session.show_page(2));
  // Closing with false skips the refusal over problems, so it is the open cell alone that holds
  // the window here.
  EXPECT_FALSE(w.session.close(false));
  EXPECT_TRUE(w.session.check_flag());
  page.editing = false;
  EXPECT_TRUE(w.session.close(false));
  EXPECT_EQ(w.destroyed, 1);
}

TEST_F(PersonEditSession, PageThatCannotBeStoredIsNotCommitted) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  b.parent(kid, dad);
  FakePersonWindow& w = windows.open(kid);
  w.names.fathers[0].type = txt::kFosterParent;
  w.names.names[0].note = u"half";
  {
    // These are the cursors of the working copy, not of the database: storing the pages already
    // fails, before a commit can be tried.
    AllCursorsTaken taken(w.session.working());
    w.session.apply_changes();
    EXPECT_FALSE(w.session.close(true));
  }
  // The failed apply and the refused close together give two messages, and the missing broadcast
  // shows that no commit took place.
  EXPECT_EQ(host.messages.size(), 2u);
  EXPECT_EQ(w.broadcasts, 0);
  EXPECT_EQ(text(person(kid) + "/names/name[0]/note"), "");
  EXPECT_FALSE(w.session.is_destroyed());
  // The rows still hold both edits, so one more cycle with free cursors stores and commits the
  // note and the father's type together.
  w.session.apply_changes();
  EXPECT_EQ(text(person(kid) + "/names/name[0]/note"), "half");
  EXPECT_EQ(text(person(kid) + "/fathers/father[0]/type"), "foster");
  EXPECT_THAT(check_family_invariants(db().doc), IsEmpty());
}

TEST_F(PersonEditSession, AnotherWindowsCommitKeepsPendingEdits) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int mum = b.person("Anna Kovacs", "female");
  FakePersonWindow& a = windows.open(kid);
  FakePersonWindow& d = windows.open(dad);
  // Pending in a: a note of her name and a new mother row, not applied.
  a.names.names[0].note = u"pending";
  a.names.mothers.push_back(editing::relative_row(db(), mum));
  // d adds her as his child on his Families page and commits.
  d.session.show_page(1);
  d.families.add_child(kid);
  ASSERT_THAT(list_ids(db().doc, person(kid) + "/fathers/father"), ElementsAre(dad));
  // a took in the new father and kept its own rows.
  ASSERT_EQ(a.names.fathers.size(), 1u);
  EXPECT_EQ(a.names.fathers[0].id, dad);
  ASSERT_EQ(a.names.mothers.size(), 1u);
  EXPECT_EQ(a.names.mothers[0].id, mum);
  EXPECT_EQ(a.names.names[0].note, u"pending");
  // The commit from a has to add its own edits to what d has written, not put back the older
  // state, so the father is checked along with the mother.
  a.session.apply_changes();
  EXPECT_EQ(text(person(kid) + "/names/name[0]/note"), "pending");
  EXPECT_THAT(list_ids(db().doc, person(kid) + "/mothers/mother"), ElementsAre(mum));
  EXPECT_THAT(list_ids(db().doc, person(kid) + "/fathers/father"), ElementsAre(dad));
  EXPECT_THAT(check_family_invariants(db().doc), IsEmpty());
}

}  // namespace
