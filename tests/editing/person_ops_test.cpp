// The main frame's person operations on small families: the documents the
// new relatives get, the deletion of a person and the merge of two records
// of one person. The invariant checker and the store's reference counts are
// checked after every operation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "editing/person_ops.h"
#include "model/changes.h"
#include "model/database.h"
#include "model/family.h"
#include "tests/editing/person_ops_checks.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"

namespace {

using personops::Result;
using personops::Status;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

std::string text(const std::string& path) { return read_text(family::current().doc, path); }
bool exists(const std::string& path) { return family::current().doc.exists(0, path.c_str()); }
std::vector<int> ids(const std::string& list) { return list_ids(family::current().doc, list); }
int number(const std::string& path) { return std::atoi(text(path).c_str()); }

std::string person(int id) { return xml::format_path("Family/persons/person[id=%d]", id); }
std::string event(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
std::string couple(int id) { return xml::format_path("Family/couples/couple[id=%d]", id); }

std::string whole_document() {
  std::string s;
  EXPECT_EQ(family::current().doc.save_to_string(0, nullptr, &s, xml::kWritePretty), 0);
  return s;
}

class PersonOps : public ::testing::Test {
 protected:
  // The operations work on the one current database that the tests share; resetting it keeps the
  // ids and records of one test from reaching the next. gtest runs TearDown before it destroys the
  // fixture, so the builder and the host are still there during the reset.
  void TearDown() override { family::reset_state(family::current()); }

  family::Database& db() { return family::current(); }

  // The operation's result, with the database checked afterwards.
  void sound() {
    // EXPECT lets both checkers report. Tests with a larger set-up also call this before the
    // operation, so that a flaw in the set-up is not blamed on the operation.
    EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
    EXPECT_THAT(check_file_references(family::current().doc), IsEmpty());
  }

  FamilyBuilder b;
  model::FakeHost host;
};

// --- New relatives -------------------------------------------------------------------------

TEST_F(PersonOps, NewParentsMakeOneCoupleWithTheChild) {
  const int kid = b.person("Cili Kovacs", "female");
  const int birth = b.birth(kid, u"1900");
  // peek_id shows the next id without taking it, so the ids the operation will hand out can be
  // foretold: with 10 here the couple is 10, the father 11 and the mother 12. A change in the
  // order of creation breaks this test.
  const int first = db().peek_id();
  const Result r = personops::new_parents(db(), kid);
  ASSERT_EQ(r.status, Status::Done);
  sound();
  // ids in the order couple, father, mother
  const int q = first, dad = first + 1, mum = first + 2;
  EXPECT_THAT(r.new_persons, ElementsAre(dad, mum));
  EXPECT_EQ(text(person(dad) + "/sex"), "male");
  EXPECT_EQ(text(person(mum) + "/sex"), "female");
  EXPECT_THAT(ids(person(kid) + "/fathers/father"), ElementsAre(dad));
  EXPECT_THAT(ids(person(kid) + "/mothers/mother"), ElementsAre(mum));
  EXPECT_THAT(ids(person(dad) + "/children/child"), ElementsAre(kid));
  EXPECT_THAT(ids(person(mum) + "/children/child"), ElementsAre(kid));
  EXPECT_EQ(number(couple(q) + "/p1"), dad);
  EXPECT_EQ(number(couple(q) + "/p2"), mum);
  EXPECT_THAT(ids(person(dad) + "/couples/couple"), ElementsAre(q));
  EXPECT_THAT(ids(person(mum) + "/couples/couple"), ElementsAre(q));
  // The new parents are linked to the child's birth too, beside the child who was there already.
  EXPECT_THAT(ids(event(birth) + "/plinks/plink"), UnorderedElementsAre(kid, dad, mum));
  EXPECT_THAT(r.changes.ids, ::testing::IsSupersetOf({kid, dad, mum}));
  EXPECT_TRUE(r.changes.flags & PersonChangeList::kRelationsChanged);
}

// A parent the person index would show refuses the command that would add a
// second one; foster and step parents are not shown there.
TEST_F(PersonOps, NewParentCommandsFollowTheParentsThePersonHas) {
  struct Case {
    const char* name;
    const char* parent_sex;
    const char* type;
    int parents, father, mother;  // expected text ids, 0 = done
  };
  // Each number column is one command. The refusal text tells which parent is in the way, 28718
  // for a father and 28717 for a mother, and the command for both parents is refused as soon as
  // one of them is there. Adopted and hypothetical parents count like biological ones.
  const Case cases[] = {
      {"biological father", "male", "", 28718, 28718, 0},
      {"adopted mother", "female", "adopted", 28717, 0, 28717},
      {"hypothetical father", "male", "hypothetical", 28718, 28718, 0},
      {"foster father only", "male", "foster", 0, 0, 0},
      {"step mother only", "female", "step", 0, 0, 0},
  };
  using Op = Result (*)(family::Database&, int);
  // The member pointer ties each command to its column of the table, so that c.*expected below is
  // the text id expected from that command.
  const std::pair<Op, int Case::*> ops[] = {
      {personops::new_parents, &Case::parents}, {personops::new_father, &Case::father},
      {personops::new_mother, &Case::mother}};
  for (const Case& c : cases) {
    for (const auto& [op, expected] : ops) {
      SCOPED_TRACE(c.name);
      // Every pairing gets its own child, because a command that succeeds adds a parent and so
      // changes the answer to the next one.
      FamilyBuilder fresh;
      const int kid = fresh.person("Cili Kovacs", "female");
      const int parent = fresh.person("Somebody", c.parent_sex);
      fresh.parent(kid, parent, c.type);
      const std::string before = whole_document();
      const Result r = op(db(), kid);
      if (c.*expected) {
        EXPECT_EQ(r.status, Status::Refused);
        EXPECT_EQ(r.text_id, c.*expected);
        EXPECT_EQ(whole_document(), before);
        EXPECT_THAT(r.new_persons, IsEmpty());
      } else {
        EXPECT_EQ(r.status, Status::Done);
        EXPECT_FALSE(r.new_persons.empty());
      }
      sound();
    }
  }
}

// The sex of a new spouse or child, and which parent the person becomes.
TEST_F(PersonOps, NewSpouseAndChildrenFollowThePersonsSex) {
  struct Case {
    const char* sex;
    const char* spouse_sex;
    const char* parent_list;  // of the child
  };
  // Only a female person becomes the mother and gets a husband; unknown and empty are treated as
  // male. The last row shows that leading blanks and upper case do not matter in the comparison.
  const Case cases[] = {
      {"female", "male", "mothers/mother"},
      {"male", "female", "fathers/father"},
      {"unknown", "female", "fathers/father"},
      {"", "female", "fathers/father"},
      {"  Female", "male", "mothers/mother"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("sex '") + c.sex + "'");
    FamilyBuilder fresh;
    const int p = fresh.person("Anna Nagy", c.sex);

    const int first = db().peek_id();
    const Result spouse = personops::new_spouse(db(), p);
    ASSERT_EQ(spouse.status, Status::Done);
    const int q = first, s = first + 1;  // couple, then spouse
    EXPECT_THAT(spouse.new_persons, ElementsAre(s));
    EXPECT_EQ(text(person(s) + "/sex"), c.spouse_sex);
    // The new spouse takes the first place and the person the second, whichever of them is the
    // husband.
    EXPECT_EQ(number(couple(q) + "/p1"), s);
    EXPECT_EQ(number(couple(q) + "/p2"), p);
    EXPECT_THAT(ids(person(s) + "/couples/couple"), ElementsAre(q));
    EXPECT_THAT(ids(person(p) + "/couples/couple"), ElementsAre(q));
    sound();

    const Result daughter = personops::new_daughter(db(), p);
    const Result son = personops::new_son(db(), p);
    ASSERT_EQ(daughter.status, Status::Done);
    ASSERT_EQ(son.status, Status::Done);
    ASSERT_EQ(daughter.new_persons.size(), 1u);
    ASSERT_EQ(son.new_persons.size(), 1u);
    const int d = daughter.new_persons[0], k = son.new_persons[0];
    EXPECT_EQ(text(person(d) + "/sex"), "female");
    EXPECT_EQ(text(person(k) + "/sex"), "male");
    EXPECT_THAT(ids(person(d) + "/" + c.parent_list), ElementsAre(p));
    EXPECT_THAT(ids(person(k) + "/" + c.parent_list), ElementsAre(p));
    // The order counts here: the daughter was made first, so a new child goes to the end of the
    // list.
    EXPECT_THAT(ids(person(p) + "/children/child"), ElementsAre(d, k));
    sound();
  }
}

TEST_F(PersonOps, UnknownPersonsAreRefusedAndNothingChanges) {
  const int anna = b.person("Anna Nagy", "female");
  using Op = Result (*)(family::Database&, int);
  const Op ops[] = {personops::new_parents, personops::new_father,   personops::new_mother,
                    personops::new_spouse,  personops::new_daughter, personops::new_son,
                    personops::delete_person};
  const std::string before = whole_document();
  const int next = db().peek_id();
  // Nobody, a negative number and an id not handed out: all three get the same text.
  for (int id : {0, -3, 9999}) {
    for (Op op : ops) {
      const Result r = op(db(), id);
      EXPECT_EQ(r.status, Status::Refused);
      EXPECT_EQ(r.text_id, 10301);
      EXPECT_THAT(r.new_persons, IsEmpty());
      EXPECT_THAT(r.removed_persons, IsEmpty());
    }
    EXPECT_EQ(personops::merge_persons(db(), anna, id).text_id, 10301);
    EXPECT_EQ(personops::merge_persons(db(), id, anna).text_id, 10301);
  }
  // Anna exists, so merging her with herself is not the case of an unknown person and has a text
  // of its own.
  const Result self = personops::merge_persons(db(), anna, anna);
  EXPECT_EQ(self.status, Status::Refused);
  EXPECT_EQ(self.text_id, 28743);
  EXPECT_EQ(whole_document(), before);
  // A refusal must not use up an id, which is asked separately from the document's text.
  EXPECT_EQ(db().peek_id(), next);
}

// --- Delete ---------------------------------------------------------------------------------

TEST_F(PersonOps, DeleteRemovesEverythingOfThePersonAndReleasesHisFiles) {
  StoreFiles store(family::current().doc);
  const int gran = b.person("Gizi Nagy", "female");
  const int anna = b.person("Anna Nagy", "female");
  const int kid = b.person("Cili Kovacs", "female");
  const int bela = b.person("Bela Kovacs", "male");
  const int kid_birth = b.birth(kid, u"1900");
  const int q = b.couple(anna, bela);
  b.parent(kid, bela);
  b.parent(kid, anna);
  b.parent(anna, gran);
  const int marr = b.couple_event(q, "MARR");
  const int enga = b.couple_event(q, "ENGA");
  const int lone = b.couple(anna, 0);  // a partner nobody knows
  const int lone_marr = b.couple_event(lone, "MARR");
  const int own = b.birth(anna, u"1870");
  const int job = b.event(anna, "OCCU");
  // This event is Bela's and only links to Anna, so it must outlive her and lose just the link.
  const int witness = b.event(bela, "EVEN");
  b.link(witness, anna);
  store.person_file(anna, "a\\an\\ann\\letter.pdf");
  store.person_file(anna, "s\\sh\\sha\\shared.jpg");
  // The same path under two persons gives the file two references; her deletion may take only one
  // of them.
  store.person_file(bela, "s\\sh\\sha\\shared.jpg");
  store.picture(anna, "a\\an\\ann\\anna.jpg");
  store.virtual_file(anna, "https://example.org/anna");
  store.source(own, "c\\ch\\chu\\church_book.jpg");
  store.doc(own, "c\\ce\\cer\\certificate.jpg");
  store.source(kid_birth, "k\\ki\\kid\\kid_birth.jpg");
  sound();

  const Result r = personops::delete_person(db(), anna);
  ASSERT_EQ(r.status, Status::Done);
  sound();
  EXPECT_THAT(r.removed_persons, ElementsAre(anna));
  EXPECT_FALSE(exists(person(anna)));
  for (int gone : {marr, enga, lone_marr, own, job}) EXPECT_FALSE(exists(event(gone))) << gone;
  EXPECT_FALSE(exists(couple(q)));
  EXPECT_FALSE(exists(couple(lone)));
  // The emptied list has to go as a whole, not only its last entry: q was Bela's only couple, Anna
  // was Gizi's only child and the kid's only mother, so the lists checked below vanish as well.
  EXPECT_FALSE(exists(person(bela) + "/couples"));
  EXPECT_THAT(ids(event(witness) + "/plinks/plink"), ElementsAre(bela));
  EXPECT_THAT(ids(event(kid_birth) + "/plinks/plink"), UnorderedElementsAre(kid, bela));
  EXPECT_FALSE(exists(person(gran) + "/children"));
  EXPECT_FALSE(exists(person(kid) + "/mothers"));
  EXPECT_THAT(r.changes.ids, ::testing::IsSupersetOf({anna, bela, kid, gran}));
  EXPECT_TRUE(r.changes.flags & PersonChangeList::kRelationsChanged);
  // Her own files went from the store; the one Bela names too stays, with
  // his reference only; the kid's birth keeps its source.
  EXPECT_THAT(store.names(), UnorderedElementsAre("s\\sh\\sha\\shared.jpg", "k\\ki\\kid\\kid_birth.jpg"));
  // Six paths were stored; the four that only she or her birth named are gone: the letter, her
  // portrait, the church book and the certificate. This one had two references and keeps one.
  EXPECT_EQ(store.refs("s\\sh\\sha\\shared.jpg"), 1);

  // The views heard of it after the record was gone.
  ASSERT_FALSE(store.announced.empty());
  // The announcement names Anna among the changed persons, yet she is missing from what was stored
  // at that moment, so a view reading in its handler no longer finds her.
  EXPECT_TRUE(store.announced.back().persons.contains(anna));
  EXPECT_FALSE(store.announced.back().stored.count(anna));
}

// --- One notice per operation -----------------------------------------------------------------

// Every change notice, with the persons of each.
class Notices : public family::ChangeObserver {
 public:
  Notices() { family::add_observer(this); }
  ~Notices() override { family::remove_observer(this); }
  // The registration belongs to this object's address. A copy would never have been added, yet its
  // destructor would still ask for its removal.
  Notices(const Notices&) = delete;
  Notices& operator=(const Notices&) = delete;
  void database_changed(family::Database&, const family::Change& change) override {
    kinds.push_back(change.kind);
    // persons can be null, so it is tested before use; the kind is recorded in either case, and
    // notices without persons are counted too.
    if (change.persons) persons.insert(persons.end(), change.persons->ids.begin(), change.persons->ids.end());
  }
  std::vector<family::ChangeKind> kinds;
  std::vector<int> persons;
};

// However many commits an operation makes, the views hear of it once, of
// every person it changed, created or removed; a deletion that releases a
// stored file also tells the store's views, once.
TEST_F(PersonOps, EachOperationIsOneNotice) {
  StoreFiles store(family::current().doc);
  const int anna = b.person("Anna Nagy", "female");
  const int bela = b.person("Bela Kovacs", "male");
  const int kid = b.person("Cili Kovacs", "female");
  b.parent(kid, anna);
  b.parent(kid, bela);
  b.couple_event(b.couple(anna, bela), "MARR");
  const int kept = b.person("Janos Kiss", "male");
  const int merged = b.person("Janos Kiss", "male");
  b.birth(kept, u"1850");
  b.birth(merged, u"1850");
  const int lone = b.person("Dora Lakatos", "female");
  store.person_file(lone, "d\\do\\dor\\dora.jpg");
  using K = family::ChangeKind;
  struct Case {
    const char* name;
    std::function<Result()> run;
    std::vector<K> kinds;
  };
  // The cases run in this order on one family and build on each other's results: Bela gets a
  // father and then a mother by separate commands, and the child is deleted only after her new
  // spouse was made. A case moved or added must leave the parents free that later ones need.
  const Case cases[] = {
      {"new parents", [&] { return personops::new_parents(db(), anna); }, {K::Persons}},
      {"new father", [&] { return personops::new_father(db(), bela); }, {K::Persons}},
      {"new mother", [&] { return personops::new_mother(db(), bela); }, {K::Persons}},
      {"new spouse", [&] { return personops::new_spouse(db(), kid); }, {K::Persons}},
      {"new daughter", [&] { return personops::new_daughter(db(), anna); }, {K::Persons}},
      {"new son", [&] { return personops::new_son(db(), bela); }, {K::Persons}},
      {"merge", [&] { return personops::merge_persons(db(), kept, merged); }, {K::Persons}},
      {"delete", [&] { return personops::delete_person(db(), kid); }, {K::Persons}},
      {"delete with a stored file", [&] { return personops::delete_person(db(), lone); }, {K::Persons, K::Files}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Made anew in each round, so that only the notices of this one operation are counted, not
    // those of the set-up or the earlier cases.
    Notices notices;
    const Result r = c.run();
    ASSERT_EQ(r.status, Status::Done);
    sound();
    // The vectors are compared in order: for the last case the notice about persons has to come
    // before the one about files.
    EXPECT_EQ(notices.kinds, c.kinds);
    // A set, because a person can stand in the changes and among the new or removed ones at once.
    // The matcher then demands every id exactly once over all the notices, so a person told twice
    // fails the test.
    std::set<int> told(r.changes.ids.begin(), r.changes.ids.end());
    told.insert(r.new_persons.begin(), r.new_persons.end());
    told.insert(r.removed_persons.begin(), r.removed_persons.end());
    EXPECT_THAT(notices.persons, ::testing::UnorderedElementsAreArray(told));
  }
}

// --- Merge ----------------------------------------------------------------------------------

// Two records of one person. B's birth comes first in the document, and
// both births carry a note, a source and a document.
void set_text(const std::string& path, const std::string& value) {
  EXPECT_EQ(family::current().doc.set_text(0, path.c_str(), value.c_str()), 0) << path;
}
void set_attr(const std::string& path, const std::string& value) {
  EXPECT_EQ(family::current().doc.set_attr(0, path.c_str(), value.c_str()), 0) << path;
}

struct MergeFixture {
  explicit MergeFixture(FamilyBuilder& b, StoreFiles& store) {
    p = b.person("Peter Kiss", "male");
    x = b.person("Xenia Toth", "female");
    y = b.person("Yvonne Szabo", "female");
    k = b.person("Karoly Kiss", "male");
    // The two records to be merged are created one directly after the other, which makes bb equal
    // to a + 1; the test without cursors relies on it.
    a = b.person("Janos Kiss", "male");
    bb = b.person("Janos Kiss", "unknown");
    // Position 0 is the name the person was made with. A ends with Jean at 1, J. Kiss at 2 and
    // Kiss J. at 3; B with Jean at 1, Hans at 2, the empty name at 3, J. Kiss at 4 and Kiss J. at
    // 5. The note paths use these positions, so a name inserted in between shifts them.
    b.add_name(a, "Jean Kiss");
    b.add_name(bb, "Jean Kiss");
    b.add_name(bb, "Hans Kiss");
    EXPECT_EQ(b.doc().append(0, (person(bb) + "/names/name").c_str()), 0);  // an empty name with a note
    set_attr(person(a) + "/names/name[1]/note", "from the French records");
        set_attr(person(bb) + "/names/name[1]/note", "FROM THE FRENCH RECORDS");
    set_attr(person(bb) + "/names/name[3]/note", "name unreadable");
    b.add_name(a, "J. Kiss");
    b.add_name(bb, "J. Kiss");
    set_attr(person(a) + "/names/name[2]/note", "initials");
    set_attr(person(bb) + "/names/name[4]/note", "signature");
    b.add_name(a, "Kiss J.");
    b.add_name(bb, "Kiss J.");
    set_attr(person(bb) + "/names/name[5]/note", "reversed");

    // With B's birth first in the document, a merge that simply kept the first birth it met would
    // keep the wrong one.
    b_birth = b.birth(bb, u"1850");
    a_birth = b.birth(a, u"1850-03-04");
    set_text(event(a_birth) + "/note", "Baptised the same day.");
    set_text(event(b_birth) + "/note", "Midwife: Rozsa Nemeth.");
    store.source(a_birth, "a\\ab\\abc\\register_a.jpg");
    store.doc(a_birth, "a\\ab\\abc\\certificate_a.jpg");
    store.source(b_birth, "b\\bc\\bcd\\register_b.jpg");
    store.doc(b_birth, "b\\bc\\bcd\\certificate_b.jpg");
    b_death = b.death(bb, u"1920");
    b_job = b.event(bb, "OCCU");

    qa = b.couple(a, x);
    qa_marr = b.couple_event(qa, "MARR", u"1875");
    // B is the second partner here, so the merge has to replace his id in p2 and not just look at
    // p1.
    qb = b.couple(y, bb);
    qb_marr = b.couple_event(qb, "MARR", u"1880");
    b.parent(bb, p);
    b.parent(k, bb);

    set_attr(person(bb) + "/titl", "dr");
    set_attr(person(a) + "/titl", "Dr");
    set_attr(person(bb) + "/afn", "AFN-7");
    set_text(person(bb) + "/refn", "R-12");
    set_attr(person(bb) + "/refn/type", "parish");
    set_text(person(a) + "/note", "Farmer.");
    set_text(person(bb) + "/note", "Moved to Pest.");
    store.picture(bb, "b\\bb\\bbb\\portrait.jpg");
    store.picture(a, "a\\aa\\aaa\\portrait.jpg");
    store.person_file(bb, "b\\bb\\bbb\\letter.pdf");
    set_text(person(a) + "/attrs/attr", "Hungarian");
    set_attr(person(a) + "/attrs/attr/type", "NATI");
    EXPECT_EQ(b.doc().append(0, (person(bb) + "/attrs/attr").c_str()), 0);
    // Paths without an id or a position mean the element just appended, not the first person in
    // the document. The append therefore has to stand directly before the calls that fill its
    // element.
    set_text("Family/persons/person/attrs/attr", "Hungarian");
    set_attr("Family/persons/person/attrs/attr/type", "NATI");
    EXPECT_EQ(b.doc().append(0, (person(bb) + "/attrs/attr").c_str()), 0);
    set_text("Family/persons/person/attrs/attr", "Hungarian");
    set_attr("Family/persons/person/attrs/attr/type", "RELI");
    set_text(person(a) + "/physds/physd", "blue");
    set_attr(person(a) + "/physds/physd/title", "Eyes");
    // "Eyes" repeats A's entry in full, while "Hair" has the same text under another title; only
    // the second may be added.
    for (const char* title : {"Eyes", "Hair"}) {
      EXPECT_EQ(b.doc().append(0, (person(bb) + "/physds/physd").c_str()), 0);
      set_text("Family/persons/person/physds/physd", "blue");
      set_attr("Family/persons/person/physds/physd/title", title);
    }
  }
  int p, x, y, k, a, bb, a_birth, b_birth, b_death, b_job, qa, qa_marr, qb, qb_marr;
};

TEST_F(PersonOps, MergeCarriesTheMergedPersonsDataIntoTheKeptOne) {
  StoreFiles store(family::current().doc);
  MergeFixture m(b, store);
  sound();
  const Result r = personops::merge_persons(db(), m.a, m.bb);
  ASSERT_EQ(r.status, Status::Done) << r.text_id;
  sound();
  const std::string a = person(m.a);
  EXPECT_THAT(r.removed_persons, ElementsAre(m.bb));
  EXPECT_FALSE(exists(person(m.bb)));

  // One birth: the one A's record named, with both notes, sources and
  // documents; B's later one is gone.
  EXPECT_EQ(number(a + "/born"), m.a_birth);
  EXPECT_FALSE(exists(event(m.b_birth)));
  // Event notes are joined with two line feeds, whereas the person's note further down is joined
  // with two pairs of carriage return and line feed.
  EXPECT_EQ(text(event(m.a_birth) + "/note"), "Baptised the same day.\n\nMidwife: Rozsa Nemeth.");
  EXPECT_EQ(text(event(m.a_birth) + "/sources/source[0]/rname"), "a\\ab\\abc\\register_a.jpg");
  EXPECT_EQ(text(event(m.a_birth) + "/sources/source[1]/rname"), "b\\bc\\bcd\\register_b.jpg");
  EXPECT_EQ(text(event(m.a_birth) + "/docs/doc[1]/rname"), "b\\bc\\bcd\\certificate_b.jpg");
  // B's death and occupation are A's now.
  EXPECT_EQ(number(a + "/dead"), m.b_death);
  EXPECT_EQ(number(event(m.b_death) + "/pid"), m.a);
  EXPECT_THAT(ids(a + "/occupations/occupation"), ElementsAre(m.b_job));
  EXPECT_THAT(ids(event(m.b_job) + "/plinks/plink"), ElementsAre(m.a));

  // Names: the same name with the same note (in another case) adds nothing,
  // with a note where A has none gives A's the note, with another note is
  // added; a new name is added, an empty one only with a note.
  std::vector<std::string> names;
  for (int i = 0; exists(xml::format_path("%s/names/name[%d]", a.c_str(), i)); ++i) {
    names.push_back(text(xml::format_path("%s/names/name[%d]", a.c_str(), i)) + "|" +
                    text(xml::format_path("%s/names/name[%d]/note", a.c_str(), i)));
  }
  // A's four names keep their places and only Kiss J. gains a note. B's then follow in his own
  // order: Hans from position 2, the nameless one from 3 and the second J. Kiss from 4. Jean is
  // dropped, as the notes differ only in case.
  EXPECT_THAT(names, ElementsAre("Janos Kiss|", "Jean Kiss|from the French records", "J. Kiss|initials",
                                 "Kiss J.|reversed", "Hans Kiss|", "|name unreadable", "J. Kiss|signature"));

  // Titles joined without repeating, the numbers taken, notes joined.
  EXPECT_EQ(text(a + "/titl"), "Dr");
  EXPECT_EQ(text(a + "/afn"), "AFN-7");
  EXPECT_EQ(text(a + "/refn"), "R-12");
  EXPECT_EQ(text(a + "/refn/type"), "parish");
  EXPECT_EQ(text(a + "/note"), "Farmer.\r\n\r\nMoved to Pest.");
  EXPECT_EQ(text(a + "/sex"), "male");

  // Relations and couples: B's parent, child and wife are A's.
  EXPECT_THAT(ids(a + "/fathers/father"), ElementsAre(m.p));
  EXPECT_THAT(ids(person(m.p) + "/children/child"), ElementsAre(m.a));
  EXPECT_THAT(ids(a + "/children/child"), ElementsAre(m.k));
  EXPECT_THAT(ids(person(m.k) + "/fathers/father"), ElementsAre(m.a));
  EXPECT_THAT(ids(a + "/couples/couple"), ElementsAre(m.qa, m.qb));
  EXPECT_EQ(number(couple(m.qb) + "/p2"), m.a);
  EXPECT_THAT(ids(person(m.y) + "/couples/couple"), ElementsAre(m.qb));
  EXPECT_THAT(ids(event(m.qb_marr) + "/plinks/plink"), UnorderedElementsAre(m.y, m.a));
  // B's father is now A's, so he is linked to the birth that was kept, although that birth was
  // A's.
  EXPECT_THAT(ids(event(m.a_birth) + "/plinks/plink"), UnorderedElementsAre(m.a, m.p));

  // Attributes: the same value under the same tag or label once, under
  // another tag or label kept.
  EXPECT_EQ(text(a + "/attrs/attr[0]/type"), "NATI");
  EXPECT_EQ(text(a + "/attrs/attr[1]/type"), "RELI");
  EXPECT_FALSE(exists(a + "/attrs/attr[2]"));
  EXPECT_EQ(text(a + "/physds/physd[0]/title"), "Eyes");
  EXPECT_EQ(text(a + "/physds/physd[1]/title"), "Hair");
  EXPECT_FALSE(exists(a + "/physds/physd[2]"));

  // Pictures and files: A keeps his portrait, B's joins his files with B's
  // letter; nothing was released.
  EXPECT_EQ(text(a + "/defpic/rname"), "a\\aa\\aaa\\portrait.jpg");
  EXPECT_EQ(text(a + "/files/file[0]/rname"), "b\\bb\\bbb\\portrait.jpg");
  EXPECT_EQ(text(a + "/files/file[1]/rname"), "b\\bb\\bbb\\letter.pdf");
  // Four files of the two births, two portraits and one letter.
  EXPECT_EQ(store.names().size(), 7u);
  EXPECT_THAT(r.changes.ids, ::testing::IsSupersetOf({m.a, m.bb, m.p, m.k, m.y}));
}

// Variants of the birth merge: the kept birth is the one A's record names,
// wherever it stands; a person without one takes B's; long notes stay whole.
TEST_F(PersonOps, MergeKeepsTheBirthTheKeptPersonNames) {
  StoreFiles store(family::current().doc);
  {
    SCOPED_TRACE("A without a birth takes B's");
    const int a = b.person("Janos Kiss", "male");
    const int bb = b.person("Janos Kiss", "male");
    const int birth = b.birth(bb, u"1850");
    ASSERT_TRUE(personops::merge_persons(db(), a, bb).done());
    sound();
    EXPECT_EQ(number(person(a) + "/born"), birth);
    EXPECT_EQ(number(event(birth) + "/pid"), a);
  }
  {
    SCOPED_TRACE("A's record names his second birth");
    const int a = b.person("Anna Nagy", "female");
    const int bb = b.person("Anna Nagy", "female");
    const int first = b.birth(a, u"1850");
    const int second = b.birth(a, u"1851");  // now named by born
    const int of_b = b.birth(bb, u"1852");
    // With the separator the joined note has 10000 + 2 + 9000 = 19002 characters, so a smaller
    // buffer of fixed size on the way would cut it.
    const std::string long_note(10000, 'x');
    set_text(event(first) + "/note", long_note);
    set_text(event(of_b) + "/note", std::string(9000, 'y'));
    ASSERT_EQ(number(person(a) + "/born"), second);
    ASSERT_TRUE(personops::merge_persons(db(), a, bb).done());
    sound();
    EXPECT_EQ(number(person(a) + "/born"), second);
    // A's own earlier birth is folded in as well, so one birth is left of three. The kept one had
    // no note, hence no separator before the first text.
    EXPECT_FALSE(exists(event(first)));
    EXPECT_FALSE(exists(event(of_b)));
    EXPECT_EQ(text(event(second) + "/note"), long_note + "\n\n" + std::string(9000, 'y'));
  }
}

// Records that point at each other: a couple of the two, a child of both.
TEST_F(PersonOps, MergeOfRecordsThatNameEachOther) {
  const int a = b.person("Janos Kiss", "male");
  const int bb = b.person("Janos Kiss", "male");
  const int kid = b.person("Karoly Kiss", "male");
  // After the merge this couple would join a person to himself, so it must go together with its
  // marriage.
  const int q = b.couple(a, bb);
  const int marr = b.couple_event(q, "MARR");
  b.parent(kid, a);
  b.parent(kid, bb);
  const Result r = personops::merge_persons(db(), a, bb);
  ASSERT_TRUE(r.done());
  sound();
  EXPECT_FALSE(exists(couple(q)));
  EXPECT_FALSE(exists(event(marr)));
  EXPECT_FALSE(exists(person(a) + "/couples"));
  EXPECT_FALSE(exists(person(a) + "/fathers"));
  // The child named both as father; after the merge he would name A twice, so one of the links
  // must go on each side.
  EXPECT_THAT(ids(person(a) + "/children/child"), ElementsAre(kid));
  EXPECT_THAT(ids(person(kid) + "/fathers/father"), ElementsAre(a));
}

// One's own ancestor or descendant through any parent link would become his
// own parent: refused, with the database untouched. Relatives of one
// generation and strangers merge. The damaged tree links in a circle above
// both, which the walk must leave.
TEST_F(PersonOps, MergeWithOwnAncestorOrDescendantIsRefused) {
  const int gran = b.person("Gizi Nagy", "female");
  const int dad = b.person("Pal Kiss", "male");
  const int janos = b.person("Janos Kiss", "male");
  const int sister = b.person("Anna Kiss", "female");
  const int son = b.person("Karoly Kiss", "male");
  const int fostered = b.person("Bela Kiss", "male");
  const int stranger = b.person("Imre Toth", "male");
  const int loop1 = b.person("Lajos Nagy", "male");
  const int loop2 = b.person("Lajos Nagy", "male");
  // Janos reaches Gizi through Pal, and through her the circle: loop1, loop2 and back to loop1. A
  // walk that does not remember whom it has met would never end.
  b.parent(dad, gran);
  b.parent(janos, dad);
  b.parent(sister, dad);
  b.parent(son, janos);
  b.parent(fostered, son, "foster");
  b.parent(gran, loop1);
  b.parent(loop1, loop2);
  b.parent(loop2, loop1);  // damaged: each the other's father
  struct Case {
    const char* what;
    int kept, merged;
    bool refused;
  };
  // The refused cases come first and leave the tree as it is. The last two really merge and remove
  // a person, so a case added after them meets a changed family.
  const Case cases[] = {
      {"grandmother merged into him", janos, gran, true},
      {"he merged into his grandmother", gran, janos, true},
      {"his son", janos, son, true},
      {"a foster grandchild", janos, fostered, true},
      {"an ancestor above the circle", janos, loop2, true},
      {"his sister", janos, sister, false},
      {"a stranger", janos, stranger, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string before = whole_document();
    // merge_refusal gives the answer without trying the merge, 0 meaning allowed, and has to agree
    // with what merge_persons then does.
    EXPECT_EQ(personops::merge_refusal(db(), c.kept, c.merged), c.refused ? 28744 : 0);
    const Result r = personops::merge_persons(db(), c.kept, c.merged);
    if (c.refused) {
      EXPECT_EQ(r.status, Status::Refused);
      EXPECT_EQ(r.text_id, 28744);
      EXPECT_EQ(whole_document(), before);
    } else {
      EXPECT_TRUE(r.done());
      EXPECT_THAT(r.removed_persons, ElementsAre(c.merged));
      sound();
    }
  }
}

// An operation that cannot reach the database (here: no cursor left) says
// so and leaves it as it was; afterwards the same operation goes through.
TEST_F(PersonOps, AnOperationThatCannotReachTheDatabaseChangesNothing) {
  StoreFiles store(family::current().doc);
  MergeFixture m(b, store);
  using Op = Result (*)(family::Database&, int);
  const Op ops[] = {personops::new_parents, personops::new_father,   personops::new_mother,
                    personops::new_spouse,  personops::new_daughter, personops::new_son,
                    personops::delete_person};
  // Gives the merge the same one-id form as the other operations; the second record is taken to be
  // the next id.
  const auto merge = [](family::Database& db, int a) { return personops::merge_persons(db, a, a + 1); };
  const std::string before = whole_document();
  {
    // The cursors are held only within this block, since the operations repeated below need them
    // again.
    AllCursorsTaken taken(family::current().doc);
    for (Op op : ops) {
      const Result r = op(db(), m.x);
      // Failed is kept apart from Refused: the request was valid but could not be carried out. The
      // text id must not be zero, so there is something to tell the user.
      EXPECT_EQ(r.status, Status::Failed);
      EXPECT_NE(r.text_id, 0);
      EXPECT_THAT(r.new_persons, IsEmpty());
      EXPECT_THAT(r.removed_persons, IsEmpty());
    }
    EXPECT_EQ(merge(db(), m.a).status, Status::Failed);
  }
  EXPECT_EQ(whole_document(), before);
  ASSERT_EQ(m.bb, m.a + 1);
  EXPECT_TRUE(merge(db(), m.a).done());
  // Karoly was B's child and became A's by the merge just done, so this also deletes a person
  // whose links were rewritten.
  EXPECT_TRUE(personops::delete_person(db(), m.k).done());
  sound();
}

// --- Clipboard payload -----------------------------------------------------------------

TEST(PersonPayload, OnlyFourBytesNameAPerson) {
  // The low byte goes first, whatever the byte order of the machine.
  EXPECT_THAT(personops::encode_person_payload(0x01020304), ElementsAre(4, 3, 2, 1));
  const auto p = personops::encode_person_payload(77);
  EXPECT_EQ(personops::decode_person_payload(p.data(), p.size()), 77);
  struct Case {
    std::vector<uint8_t> bytes;
    int id;
  };
  // The size has to be exactly four and the value above 0: the bytes ff ff ff ff read as -1 and
  // give nobody, while ff ff ff 7f is the largest int and passes.
  const Case cases[] = {
      {{}, 0},
      {{77}, 0},
      {{77, 0, 0}, 0},
      {{77, 0, 0, 0}, 77},
      {{77, 0, 0, 0, 0}, 0},              // another program's format of the same name
      {{0, 0, 0, 0}, 0},                  // nobody
      {{0xff, 0xff, 0xff, 0xff}, 0},      // -1
      {{0xff, 0xff, 0xff, 0x7f}, 0x7fffffff},
  };
  for (const Case& c : cases) EXPECT_EQ(personops::decode_person_payload(c.bytes), c.id) << c.bytes.size();
  // A null pointer has to be caught before the length is believed, as four bytes are claimed here.
  EXPECT_EQ(personops::decode_person_payload(nullptr, 4), 0);
}

}  // namespace
