// The person commit through working copies made as the person window makes
// them: relations made symmetric, births linked to biological parents,
// couples and their events, unlinked and deleted events, the change list and
// the save. The invariant checker runs after every commit.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "model/family.h"
#include "model/host.h"
#include "model/person_commit.h"
#include "shell/saver.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Reads from the database and not from a working copy, so an expectation sees what the commit has
// written.
std::string text(const std::string& path) { return read_text(family::current().doc, path); }

bool exists(const std::string& path) { return family::current().doc.exists(0, path.c_str()); }

// The name is shared with the namespace person. That works because a name before :: is looked up
// among namespaces and types only, so person::commit still finds the namespace.
std::string person(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string event(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
std::string couple(int id) { return xml::format_path("Family/couples/couple[id=%d]", id); }

std::vector<int> ids(const std::string& list) { return list_ids(family::current().doc, list); }

// Taken before and after a call to show that it wrote nothing: the two texts have to be equal
// character for character.
std::string whole_document() {
  std::string s;
  must(family::current().doc.save_to_string(0, nullptr, &s, xml::kWritePretty));
  return s;
}

// The tests build the starting family with b directly in the current database, change it through
// working copies and read the result back from the database. That database outlives a single test,
// so TearDown empties it for the next one.
class PersonCommit : public ::testing::Test {
 protected:
  void TearDown() override { family::reset_state(family::current()); }

  // Commits and checks every invariant of the document.
  void commit(WorkingCopy& w, PersonChangeList* changes = nullptr) {
    PersonChangeList local;
    ASSERT_EQ(w.commit(changes ? changes : &local), 0);
    EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
  }

  FamilyBuilder b;
  model::FakeHost host;
};

// One working copy goes through four commits without being loaded again. The links of the child's
// birth follow the type of the relation: child and father, then the child alone while he is
// adoptive, both again, and the child alone once he is removed.
TEST_F(PersonCommit, BiologicalFatherThenAdoptedThenRemoved) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int birth = b.birth(kid, u"1900");

  WorkingCopy w(family::current(), kid);
  w.add_relation("fathers", dad);
  PersonChangeList changes;
  commit(w, &changes);
  EXPECT_THAT(ids(person(dad) + "/children/child"), ElementsAre(kid));
  // A biological relation is stored without a type, on the child's side as well as on the
  // father's.
  EXPECT_FALSE(exists(person(dad) + "/children/child/type"));
  EXPECT_FALSE(exists(person(kid) + "/fathers/father/type"));
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), UnorderedElementsAre(kid, dad));
  EXPECT_EQ(text(person(dad) + "/accessories/children_names"), "Cili Kovacs");
  EXPECT_EQ(text(person(kid) + "/accessories/father_name"), "Bela Kovacs");
  // The father is listed although only the child's window was edited, because his children list
  // has changed with it.
  EXPECT_THAT(changes.ids, UnorderedElementsAre(kid, dad));
  EXPECT_TRUE(changes.flags & PersonChangeList::kRelationsChanged);

  w.set_relation_type("fathers", dad, "adopted");
  commit(w, &changes);
  EXPECT_EQ(text(person(dad) + "/children/child/type"), "adopted");
  EXPECT_EQ(text(person(kid) + "/fathers/father/type"), "adopted");
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), ElementsAre(kid));

  // Naming the type "biological" takes the stored "adopted" away; the word itself is not written.
  w.set_relation_type("fathers", dad, "biological");
  commit(w);
  EXPECT_FALSE(exists(person(dad) + "/children/child/type"));
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), UnorderedElementsAre(kid, dad));

  w.remove_relation("fathers", dad);
  commit(w, &changes);
  // The list goes with its last entry, so the test asks for the list and not for an entry in it.
  EXPECT_FALSE(exists(person(dad) + "/children"));
  EXPECT_FALSE(exists(person(kid) + "/fathers"));
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), ElementsAre(kid));
  EXPECT_THAT(changes.ids, UnorderedElementsAre(kid, dad));
}

// From the parent's side the child's birth is not among the parent's event
// copies: the stored event is linked directly.
TEST_F(PersonCommit, ChildrenFromTheParentsSide) {
  const int mum = b.person("Anna Nagy", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int odd = b.person("Kim Lee", "");
  const int kid = b.person("Cili Kovacs", "female");
  const int birth = b.birth(kid, u"1900");

  struct Case {
    int parent;
    const char* list;  // where the child lists him
  } cases[] = {{mum, "mothers/mother"}, {dad, "fathers/father"}, {odd, "mothers/mother"}};
  // Each parent has a window of his own, and the same birth gains one link per round. Contains is
  // used because the parents of earlier rounds stay: after the third round the birth names the
  // child and all three.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    WorkingCopy w(family::current(), c.parent);
    w.add_relation("children", kid);
    commit(w);
    EXPECT_THAT(ids(person(kid) + "/" + c.list), ::testing::Contains(c.parent));
    EXPECT_THAT(ids(event(birth) + "/plinks/plink"), ::testing::Contains(c.parent));
  }

  WorkingCopy w(family::current(), dad);
  // As a step-parent the father stays in the child's list, but he loses his link to the birth.
  // With the mother removed below, only the child and the third parent are left there.
  w.set_relation_type("children", kid, "step");
  commit(w);
  EXPECT_EQ(text(person(kid) + "/fathers/father/type"), "step");
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), ::testing::Not(::testing::Contains(dad)));

  WorkingCopy m(family::current(), mum);
  m.remove_relation("children", kid);
  commit(m);
  EXPECT_THAT(ids(person(kid) + "/mothers/mother"), ElementsAre(odd));
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), UnorderedElementsAre(kid, odd));
}

// Relation entries keep the user's order; a relation to a person who is not
// in Family stays on this side only.
TEST_F(PersonCommit, OrderAndMissingRelatives) {
  const int dad = b.person("Bela Kovacs", "male");
  const int a = b.person("A Kovacs", "male"), c = b.person("C Kovacs", "male");
  WorkingCopy w(family::current(), dad);
  // The later-made c is added before a, so an order by id would show up in the expectation below.
  w.add_relation("children", c);
  w.add_relation("children", 9999);
  w.add_relation("children", a);
  commit(w);
  // The entry for 9999 is kept in its place although there is no such person to write the other
  // side to.
  EXPECT_THAT(ids(person(dad) + "/children/child"), ElementsAre(c, 9999, a));
  EXPECT_THAT(ids(person(a) + "/fathers/father"), ElementsAre(dad));
  // The sort value belongs to the working copy and must not be written to the database.
  EXPECT_FALSE(exists(person(dad) + "/children/child/sort"));
}

TEST_F(PersonCommit, SpouseCoupleEventsAndRemoval) {
  const int anna = b.person("Anna Nagy", "female");
  const int bela = b.person("Bela Kovacs", "male");
  WorkingCopy w(family::current(), anna);
  // The couple has its id before the commit, so the same number finds the stored record
  // afterwards.
  const int q = w.add_spouse(bela);
  PersonChangeList changes;
  commit(w, &changes);
  // The sides do not depend on whose window made the couple: it was added from Anna's, yet Bela is
  // p1 and she is p2.
  EXPECT_EQ(text(couple(q) + "/p1"), std::to_string(bela));
  EXPECT_EQ(text(couple(q) + "/p2"), std::to_string(anna));
  EXPECT_THAT(ids(person(bela) + "/couples/couple"), ElementsAre(q));
  EXPECT_EQ(text(person(bela) + "/accessories/couples_names"), "Anna Nagy");
  EXPECT_THAT(changes.ids, UnorderedElementsAre(anna, bela));

  const int marr = w.add_couple_event(q, "MARR");
  const int div = w.add_couple_event(q, "DIV");
  commit(w);
  // The couple record names these two events itself, apart from the couple link they carry, so
  // both references have to be checked.
  EXPECT_EQ(text(couple(q) + "/wedding"), std::to_string(marr));
  EXPECT_EQ(text(couple(q) + "/divorce"), std::to_string(div));
  EXPECT_THAT(ids(event(marr) + "/plinks/plink"), UnorderedElementsAre(anna, bela));

  // The spouse goes: the partner lets go of the couple, the record and its
  // events disappear.
  WorkingCopy v(family::current(), bela);
  // Removed from the other partner's side than the one that made it. The copy is made after the
  // commits above, so it already holds the couple and its two events.
  v.remove_couple(q);
  commit(v, &changes);
  EXPECT_FALSE(exists(couple(q)));
  EXPECT_FALSE(exists(person(anna) + "/couples"));
  EXPECT_FALSE(exists(person(bela) + "/couples"));
  EXPECT_FALSE(exists(event(marr)));
  EXPECT_FALSE(exists(event(div)));
  EXPECT_THAT(changes.ids, UnorderedElementsAre(bela, anna));
}

// A couple whose other partner is unknown is written and removed like any
// other, so that no reference dangles and no record is orphaned.
TEST_F(PersonCommit, CoupleWithUnknownPartner) {
  const int anna = b.person("Anna Nagy", "female");
  const int q = b.couple(anna, 0);
  const int marr = b.couple_event(q, "MARR", u"1899");
  const int enga = b.couple_event(q, "ENGA", u"1898");  // a family tag found through @cid alone

  WorkingCopy w(family::current(), anna);
  // Partner 0 means unknown. Anna still takes the side p2, and p1 is left for the partner.
  const int fresh = w.add_spouse(0);
  commit(w);
  EXPECT_TRUE(exists(couple(fresh)));
  EXPECT_EQ(text(couple(fresh) + "/p2"), std::to_string(anna));
  EXPECT_THAT(ids(person(anna) + "/couples/couple"), ElementsAre(q, fresh));

  // A couple that was there before and one that this same copy created are removed in a single
  // commit.
  w.remove_couple(q);
  w.remove_couple(fresh);
  commit(w);
  EXPECT_FALSE(exists(couple(q)));
  EXPECT_FALSE(exists(couple(fresh)));
  EXPECT_FALSE(exists(event(marr)));
  EXPECT_FALSE(exists(event(enga)));
  EXPECT_FALSE(exists(person(anna) + "/couples"));

  // A partner who is not in Family is written as unknown.
  const int ghost = w.add_spouse(4242);
  commit(w);
  // Unlike a child who is not stored, whose id is kept in the list, a missing partner's id is
  // replaced by 0.
  EXPECT_EQ(text(couple(ghost) + "/p1"), "0");
  EXPECT_THAT(ids(person(anna) + "/couples/couple"), ElementsAre(ghost));
}

// What unlinking does depends on the event: her own is deleted, one where she is a witness loses
// just her link, and a couple event is deleted although the partner is still linked to it.
// Deleting an event removes it for the others as well.
TEST_F(PersonCommit, UnlinkingAndDeletingEvents) {
  const int anna = b.person("Anna Nagy", "female");
  const int bela = b.person("Bela Kovacs", "male");
  const int own = b.event(anna, "OCCU");
  const int other = b.event(bela, "RESI");
  b.link(other, anna);  // anna is a witness
  const int q = b.couple(anna, bela);
  const int marr = b.couple_event(q, "MARR");
  ASSERT_OK(family::current().doc.set_attr_int(0, (event(marr) + "/p1").c_str(), anna));  // derived partner copies
  ASSERT_OK(family::current().doc.set_attr_int(0, (event(marr) + "/p2").c_str(), bela));

  WorkingCopy w(family::current(), anna);
  w.unlink_event(own);
  w.unlink_event(other);
  commit(w);
  EXPECT_FALSE(exists(event(own)));                 // her own: deleted
  EXPECT_FALSE(exists(person(anna) + "/occupations"));  // and not named any more
  EXPECT_THAT(ids(event(other) + "/plinks/plink"), ElementsAre(bela));
  EXPECT_THAT(ids(person(bela) + "/residences/residence"), ElementsAre(other));

  // A couple event of hers goes although her partner is still linked.
  w.unlink_event(marr);
  commit(w);
  EXPECT_FALSE(exists(event(marr)));
  // The couple itself stays, but its reference to the wedding has to go, or it would name an event
  // that no longer exists.
  EXPECT_FALSE(exists(couple(q) + "/wedding"));

  // Deleting another person's event takes it out of his lists as well.
  b.link(other, anna);
  // The link was written straight into the database, behind the copy's back. Without loading again
  // the copy would not hold the event it is about to delete.
  ASSERT_EQ(w.load(), 0);
  PersonChangeList changes;
  w.delete_event(other);
  commit(w, &changes);
  EXPECT_FALSE(exists(event(other)));
  // That residence was his only one, so the whole list is gone, although the deletion came from
  // Anna's window.
  EXPECT_FALSE(exists(person(bela) + "/residences"));
  EXPECT_TRUE(changes.contains(bela));
}

TEST_F(PersonCommit, RemovedListEntriesDeleteTheirEvents) {
  const int anna = b.person("Anna Nagy", "female");
  const int school = b.event(anna, "EDUC");
  const int keep = b.event(anna, "EDUC");
  WorkingCopy w(family::current(), anna);
  // Only the list entry is removed here; that the event behind it is deleted too is the commit's
  // work. The second school shows that its neighbour is left alone.
  w.remove_list_entry("schools", school);
  commit(w);
  EXPECT_FALSE(exists(event(school)));
  EXPECT_THAT(ids(person(anna) + "/schools/school"), ElementsAre(keep));
}

// More than 200 removed entries in one list: every entry after them stays.
TEST_F(PersonCommit, LongListWithManyRemovedEntries) {
  const int anna = b.person("Anna Nagy", "female");
  std::vector<int> residences;
  for (int i = 0; i < 215; ++i) residences.push_back(b.event(anna, "RESI"));
  WorkingCopy w(family::current(), anna);
  // Takes out the entries 0 to 204 of 215, which leaves the ten from 205 to 214 in their old
  // order. The first and the last removed event are looked up below, to catch a stop part of the
  // way.
  for (int i = 0; i < 205; ++i) w.remove_list_entry("residences", residences[i]);
  commit(w);
  EXPECT_THAT(ids(person(anna) + "/residences/residence"),
              ElementsAre(residences[205], residences[206], residences[207], residences[208], residences[209],
                          residences[210], residences[211], residences[212], residences[213], residences[214]));
  EXPECT_FALSE(exists(event(residences[0])));
  EXPECT_FALSE(exists(event(residences[204])));
}

// Dropped documents and sources, and every file of a deleted event, give
// back one reference each; a name outside the store is not the store's.
TEST_F(PersonCommit, FilesOfDroppedEntriesAndDeletedEvents) {
  // The counts start at 3 for a.jpg and 2 for b.jpg. Dropping the document takes b.jpg to 1, and
  // deleting the event then takes a.jpg to 2. b.jpg stays at 1, because its entry is already gone
  // and the remaining document lies outside the store.
  const int anna = b.person("Anna Nagy", "female");
  const int e = b.event(anna, "EVEN");
  for (const auto& [rname, ref] : {std::pair{"a\\aa\\aaa\\a.jpg", 3}, std::pair{"b\\bb\\bbb\\b.jpg", 2}}) {
    // append comes first in each round: the steps below use the plain path, which then has to mean
    // the new entry and not the one from the round before.
    ASSERT_OK(family::current().doc.append(0, "Family/mmfiles/file"));
    ASSERT_OK(family::current().doc.set_attr_int(0, "Family/mmfiles/file/id", family::current().new_id()));
    ASSERT_OK(family::current().doc.set_text(0, "Family/mmfiles/file/rname", rname));
    ASSERT_OK(family::current().doc.set_int(0, "Family/mmfiles/file/ref", ref));
  }
  const std::string ev = event(e);
  ASSERT_OK(family::current().doc.set_text(0, (ev + "/sources/source/title").c_str(), "Register"));
  ASSERT_OK(family::current().doc.set_text(0, (ev + "/sources/source/rname").c_str(), "a\\aa\\aaa\\a.jpg"));
  ASSERT_OK(family::current().doc.set_text(0, (ev + "/docs/doc/rname").c_str(), "b\\bb\\bbb\\b.jpg"));
  ASSERT_OK(family::current().doc.append(0, (ev + "/docs/doc").c_str()));
  ASSERT_OK(family::current().doc.set_text(0, (ev + "/docs/doc/rname").c_str(), "C:\\photos\\b.jpg"));
  ASSERT_OK(family::current().doc.set_attr(0, (ev + "/docs/doc/rname/virtual").c_str(), "yes"));
  auto ref = [](const char* rname) {
    return text(xml::format_path("Family/mmfiles/file[rname=%s]/ref", rname));
  };

  WorkingCopy w(family::current(), anna);
  const std::string copy = xml::format_path("person/events/event[id=%d]", e);
  // A sort of -1 marks the entry for dropping; doc[0] is the first document, the one kept in the
  // store.
  ASSERT_OK(w.person().set_attr_int(0, (copy + "/docs/doc[0]/sort").c_str(), -1));
  // The commit takes over marked parts only, so an edit made directly in the document has to be
  // marked by hand.
  ASSERT_OK(w.person().mark_different(0, copy.c_str()));
  commit(w);
  EXPECT_EQ(ref("b\\bb\\bbb\\b.jpg"), "1");
  EXPECT_EQ(ref("a\\aa\\aaa\\a.jpg"), "3");
  EXPECT_EQ(text(ev + "/docs/doc/rname"), "C:\\photos\\b.jpg");
  EXPECT_FALSE(exists(ev + "/docs/doc/sort"));

  w.delete_event(e);
  commit(w);
  EXPECT_FALSE(exists(ev));
  EXPECT_EQ(ref("a\\aa\\aaa\\a.jpg"), "2");
  EXPECT_EQ(ref("b\\bb\\bbb\\b.jpg"), "1");
}

// Deleting an event clears the clipboard only when the payload holds that event's id in full. The
// two short cases carry the id of the deleted event, so that nothing but the length can explain
// why they are left alone.
TEST_F(PersonCommit, ClipboardOfADeletedEvent) {
  const int anna = b.person("Anna Nagy", "female");
  struct Case {
    const char* what;
    bool same_event;
    size_t payload_bytes;
    bool cleared;
  } cases[] = {
      {"this event", true, 6, true},
      {"another event", false, 6, false},
      {"a payload too short for an id", true, 3, false},
      {"an empty payload", true, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int e = b.event(anna, "EVEN");
    host.clipboard = event_clipboard_payload(c.same_event ? e : e + 1000);
    // Resized after the id has been written, so the payload of 3 bytes still begins like that of
    // the deleted event.
    host.clipboard.resize(c.payload_bytes);
    // The host serves all rounds, so the count starts again in each one.
    host.clipboard_cleared = 0;
    WorkingCopy w(family::current(), anna);
    w.delete_event(e);
    commit(w);
    EXPECT_FALSE(exists(event(e)));
    EXPECT_EQ(host.clipboard_cleared, c.cleared ? 1 : 0);
  }
}

TEST_F(PersonCommit, BornSetToNothingDeletesTheBirth) {
  const int anna = b.person("Anna Nagy", "female");
  const int birth = b.birth(anna, u"1900");
  const int death = b.death(anna, u"1980");
  WorkingCopy w(family::current(), anna);
  // Clearing the field deletes the event it named. The death is there to show that the other life
  // event and its reference are not touched.
  w.clear_life_event("born");
  PersonChangeList changes;
  commit(w, &changes);
  EXPECT_FALSE(exists(person(anna) + "/born"));
  EXPECT_FALSE(exists(event(birth)));
  EXPECT_TRUE(exists(event(death)));
  EXPECT_EQ(text(person(anna) + "/dead"), std::to_string(death));
  EXPECT_TRUE(changes.flags & PersonChangeList::kDisplayChanged);
}

// A new birth links the biological parents only, whoever made the copy.
TEST_F(PersonCommit, NewBirthLinksTheBiologicalParents) {
  // The father is biological and the mother adoptive. The commit sets the links of a new birth by
  // these types, whatever links the copy brings along.
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int mum = b.person("Anna Nagy", "female");
  b.parent(kid, dad);
  b.parent(kid, mum, "adopted");
  WorkingCopy w(family::current(), kid);
  const int birth = w.add_event("BIRT", "1900");
  // A copy made as the names page makes it links every parent.
  ASSERT_OK(w.person().append(0, (xml::format_path("person/events/event[id=%d]", birth) + "/plinks/plink").c_str()));
  // The link that has to disappear: the mother is put on the birth by hand, and the expectation
  // below names only the child and the father.
  ASSERT_OK(w.person().set_int(0, "person/events/event/plinks/plink", mum));
  commit(w);
  EXPECT_EQ(text(person(kid) + "/born"), std::to_string(birth));
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), UnorderedElementsAre(kid, dad));
}

// A person's name is also kept in other records: the parent's list of children's names, the
// argument of his own event and that of a couple event. None of these is edited here, so the
// commit has to find them from the person.
TEST_F(PersonCommit, NameChangeReachesRelativesAndEventArguments) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  b.parent(kid, dad);
  const int occu = b.event(kid, "OCCU");
  const int q = b.couple(dad, kid);  // odd, but it shows the couple-event argument
  const int marr = b.couple_event(q, "MARR");
  WorkingCopy w(family::current(), kid);
  w.set_name("Cecilia Kovacs");
  PersonChangeList changes;
  commit(w, &changes);
  EXPECT_EQ(text(person(kid) + "/names/name"), "Cecilia Kovacs");
  EXPECT_EQ(text(person(dad) + "/accessories/children_names"), "Cecilia Kovacs");
  EXPECT_EQ(text(event(occu) + "/arg"), "Cecilia Kovacs");
  // The couple's argument names both partners, p1 first, so the whole text is compared and not
  // just the new name.
  EXPECT_EQ(text(event(marr) + "/arg"), "Bela Kovacs, Cecilia Kovacs");
  EXPECT_TRUE(changes.flags & PersonChangeList::kDisplayChanged);
  // His record has changed too, as it repeats the child's name.
  EXPECT_TRUE(changes.contains(dad));
}

TEST_F(PersonCommit, CommitWithoutMarkersChangesAndSavesNothing) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  b.parent(kid, dad);
  b.birth(kid, u"1900");
  // A save still running from the setup has to end first, so that the count taken next stands
  // still.
  family::wait_for_save();
  const int saves = host.busy_begun;  // each started save shows the busy indication
  const std::string before = whole_document();
  // A saver has to be following the database here; without one the unchanged count would prove
  // nothing about the commit.
  frame::Saver saver(family::current());
  WorkingCopy w(family::current(), kid);
  PersonChangeList changes;
  // Values left from earlier use, which the commit has to replace: 77 goes and the flags fall to
  // 0. The edited person is listed even though nothing has changed.
  changes.flags = 3;
  changes.ids = {77};
  // Called directly on the two documents, without the commit of the working copy in between.
  ASSERT_EQ(person::commit(family::current(), w.person(), w.couples(), &changes), 0);
  EXPECT_EQ(whole_document(), before);
  EXPECT_EQ(host.busy_begun, saves);
  EXPECT_THAT(changes.ids, ElementsAre(kid));
  EXPECT_EQ(changes.flags, 0);
  EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());

  // One marked edit does save, and stamps the person.
  w.set_note("a note");
  ASSERT_EQ(person::commit(family::current(), w.person(), w.couples(), &changes), 0);
  EXPECT_EQ(host.busy_begun, saves + 1);
  EXPECT_NE(text(person(kid) + "/lastmod"), "2026-01-01T00:00:00Z");
  EXPECT_EQ(text(person(kid) + "/note"), "a note");
}

// The model commits and announces; only a saver following the database
// starts its save.
TEST_F(PersonCommit, TheSaveIsTheSaversDecision) {
  const int kid = b.person("Cili Kovacs", "female");
  family::wait_for_save();
  const int saves = host.busy_begun;
  WorkingCopy w(family::current(), kid);
  w.set_note("unsaved");
  // The change list may be left out. The note is in the database at once, while no save has begun,
  // as no saver exists yet.
  ASSERT_EQ(w.commit(nullptr), 0);
  EXPECT_EQ(host.busy_begun, saves);
  EXPECT_EQ(text(person(kid) + "/note"), "unsaved");

  family::Database other;
  // Follows another database, so commits to the current one do not concern it.
  frame::Saver elsewhere(other);
  w.set_note("still unsaved");
  ASSERT_EQ(w.commit(nullptr), 0);
  EXPECT_EQ(host.busy_begun, saves);

  frame::Saver saver(family::current());
  w.set_note("saved");
  ASSERT_EQ(w.commit(nullptr), 0);
  EXPECT_EQ(host.busy_begun, saves + 1);
  // Lets the save started above end before the fixture resets the family.
  family::wait_for_save();
}

TEST_F(PersonCommit, NewPersons) {
  const int dad = b.person("Bela Kovacs", "male");
  // Without an id nothing is written.
  xml bare, couples;
  ASSERT_OK(bare.create(nullptr, "person"));
  ASSERT_OK(bare.set_text(0, "person/names/name", "Nobody"));
  // Marked, so that the refusal comes from the missing id and not from a document without edits.
  ASSERT_OK(bare.mark_different(0, "person/names/name"));
  ASSERT_OK(couples.create(nullptr, "couples"));
  const std::string before = whole_document();
  PersonChangeList changes;
  EXPECT_EQ(person::commit(family::current(), bare, couples, &changes), 1);
  EXPECT_EQ(whole_document(), before);

  // A new person from the window.
  WorkingCopy w(family::current(), 0);
  w.set_name("Cili Kovacs");
  w.set_sex("female");
  w.add_relation("fathers", dad);
  // The id is given when the copy is made, so it can be read before the commit.
  const int kid = w.id();
  commit(w, &changes);
  EXPECT_EQ(text(person(kid) + "/sex"), "female");
  EXPECT_EQ(text(person(kid) + "/names/name"), "Cili Kovacs");
  EXPECT_THAT(ids(person(dad) + "/children/child"), ElementsAre(kid));
  EXPECT_TRUE(changes.flags & PersonChangeList::kRelationsChanged);
  EXPECT_FALSE(text(person(kid) + "/lastmod").empty());

  // A new person from the main frame: a son, through commit_new.
  xml son;
  ASSERT_OK(son.create(nullptr, "person"));
  const int son_id = family::current().new_id();
  // Here the caller fetches the id and puts it in himself; the document above was refused for
  // lacking one.
  ASSERT_OK(son.set_attr_int(0, "person/id", son_id));
  ASSERT_OK(son.set_text(0, "person/names/name", "Dani Kovacs"));
  ASSERT_OK(son.set_attr(0, "person/sex", "male"));
  ASSERT_OK(son.set_int(0, "person/fathers/father", dad));
  // The father alone is marked, yet the name and the sex are expected in the database as well:
  // commit_new takes over the whole new person.
  ASSERT_OK(son.mark_different(0, "person/fathers/father"));
  ASSERT_EQ(person::commit_new(family::current(), son, nullptr), 0);
  EXPECT_EQ(text(person(son_id) + "/names/name"), "Dani Kovacs");
  EXPECT_EQ(text(person(son_id) + "/sex"), "male");
  // The son comes after the child stored before him, so the order is checked too.
  EXPECT_THAT(ids(person(dad) + "/children/child"), ElementsAre(kid, son_id));
  EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
}

// Anna is given each kind of tie: a parent, a child, a partner, a birth of her own, and Bela's
// event where she is a witness. Her own birth and the couple with its wedding go with her; the
// child's birth and Bela's event stay and lose just the link to her.
TEST_F(PersonCommit, DeletingAPerson) {
  const int anna = b.person("Anna Nagy", "female");
  const int bela = b.person("Bela Kovacs", "male");
  const int kid = b.person("Cili Kovacs", "female");
  const int gran = b.person("Gizi Nagy", "female");
  b.parent(anna, gran);
  const int kid_birth = b.birth(kid, u"1900");
  b.parent(kid, anna);
  b.parent(kid, bela);
  const int q = b.couple(bela, anna);
  const int marr = b.couple_event(q, "MARR");
  const int own = b.birth(anna, u"1870");
  const int witness = b.event(bela, "EVEN");
  b.link(witness, anna);
  PersonChangeList changes;
  ASSERT_EQ(delete_person(family::current(), anna, &changes), 0);
  EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
  EXPECT_FALSE(exists(person(anna)));
  EXPECT_FALSE(exists(couple(q)));
  EXPECT_FALSE(exists(event(marr)));
  EXPECT_FALSE(exists(event(own)));
  EXPECT_THAT(ids(event(witness) + "/plinks/plink"), ElementsAre(bela));
  EXPECT_THAT(ids(event(kid_birth) + "/plinks/plink"), UnorderedElementsAre(kid, bela));
  // Anna was the only child here, as she was the only mother below, so the lists themselves
  // disappear.
  EXPECT_FALSE(exists(person(gran) + "/children"));
  EXPECT_FALSE(exists(person(kid) + "/mothers"));
  // The deleted person is listed too. A superset is asked for, so further ids in the list do not
  // fail the test.
  EXPECT_THAT(changes.ids, ::testing::IsSupersetOf({anna, bela, kid, gran}));
}

// A working copy that could not be loaded or could not take an edit is half
// made: its commit reports the failure and leaves the database as it was;
// loaded again, it commits as usual.
TEST_F(PersonCommit, HalfMadeWorkingCopyNeverReachesTheDatabase) {
  struct Case {
    const char* name;
    // A plain function pointer, which a lambda without captures converts to; the second person is
    // therefore handed in as a parameter.
    void (*spoil)(WorkingCopy& w, int other);
  };
  const Case cases[] = {
      {"person document emptied under the copy",
       [](WorkingCopy& w, int) {
         w.person().clear();
         w.set_sex("male");
       }},
      {"couples document emptied under the copy",
       [](WorkingCopy& w, int other) {
         w.couples().clear();
         // add_spouse returns the id of the couple, so 0 here is the failure and not the engine's
         // usual sign of success.
         EXPECT_EQ(w.add_spouse(other), 0);
       }},
      {"database out of cursors while loading",
       [](WorkingCopy& w, int other) {
         {
           // The cursors are given back at the end of this block. The edit that follows can then
           // fail only because the load did, and not for want of a cursor.
           AllCursorsTaken taken(family::current().doc);
           EXPECT_EQ(w.load(), 1);
         }
         w.add_relation("fathers", other);
       }},
  };
  const int anna = b.person("Anna Nagy", "female");
  const int bela = b.person("Bela Kovacs", "male");
  b.birth(anna, u"1870");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WorkingCopy w(family::current(), anna);
    c.spoil(w, bela);
    ASSERT_NE(w.error(), 0);
    // An edit after the failure must not make the copy whole again: the commit below still has to
    // report the first error.
    w.set_note("not taken");
    const std::string before = whole_document();
    PersonChangeList changes;
    // Cleared so that the code found after the commit is one the commit has set, the same that the
    // copy kept from its failure.
    g_last_error = 0;
    EXPECT_EQ(w.commit(&changes), 1);
    EXPECT_EQ(g_last_error, w.error());
    EXPECT_EQ(whole_document(), before);
    EXPECT_THAT(changes.ids, IsEmpty());

    // Loading again clears the kept error and starts from the stored person, which makes the copy
    // usable without a new one.
    ASSERT_EQ(w.load(), 0);
    EXPECT_EQ(w.error(), 0);
    w.set_note("taken");
    commit(w);
    EXPECT_EQ(text(person(anna) + "/note"), "taken");
  }
  // Cleared for the same reason as in the loop; an unknown id has to give its own error and leave
  // the document unchanged.
  g_last_error = 0;
  const std::string before = whole_document();
  EXPECT_EQ(delete_person(family::current(), 9999, nullptr), 1);
  EXPECT_EQ(g_last_error, err::not_exist);
  EXPECT_EQ(whole_document(), before);
}

// A commit that cannot reach the database reports it, and the database
// stays as it was and sound; the same commit goes through afterwards.
TEST_F(PersonCommit, ACommitThatCannotReachTheDatabaseReportsIt) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  b.birth(kid, u"1900");
  WorkingCopy w(family::current(), kid);
  w.add_relation("fathers", dad);
  w.set_note("with a father");
  // The copy is complete and its edits are in before the cursors are taken, so the failure below
  // comes from the database and not from a half-made copy.
  ASSERT_EQ(w.error(), 0);
  const std::string before = whole_document();
  {
    // Holds the cursors for this block only; the checks and the second commit run after they have
    // been given back.
    AllCursorsTaken taken(family::current().doc);
    PersonChangeList changes;
    g_last_error = 0;
    EXPECT_EQ(w.commit(&changes, false), 1);
    EXPECT_NE(g_last_error, 0);
  }
  EXPECT_EQ(whole_document(), before);
  EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
  // The same copy, neither loaded nor edited again: its pending edits have to outlast the failed
  // commit.
  commit(w);
  EXPECT_THAT(ids(person(dad) + "/children/child"), ElementsAre(kid));
}

TEST(PersonChangeListTest, IdsOnceAndClear) {
  PersonChangeList l;
  // 0 and -3 are no ids and are passed over, and the second 5 and 7 are already there. What
  // remains is 5, 7, 9, in the order they were first added.
  for (int id : {5, 0, 7, 5, -3, 7, 9}) l.add(id);
  EXPECT_THAT(l.ids, ElementsAre(5, 7, 9));
  l.flags = 3;
  l.clear();
  EXPECT_THAT(l.ids, IsEmpty());
  EXPECT_EQ(l.flags, 0);
}

}  // namespace
