// Two person windows on related persons: after one commits, the other
// rebuilds its working copies from Family and keeps its own pending edits, so
// that its next commit neither undoes the other's work nor loses its own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "model/family.h"
#include "model/host.h"
#include "tests/model/must.h"
#include "tests/support/fake_host.h"
#include "model/person_commit.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"
#include "tests/model/test_documents.h"

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// The entry of a working list for an id: its @sort and whether it is marked.
struct Entry {
  bool found = false;
  int sort = 0;
  bool marked = false;
};
Entry entry(xml& doc, const std::string& list, int id) {
  Entry e;
  int n = 0;
  if (doc.count(0, list.c_str(), &n)) return e;  // no such list
  for (int i = 0; i < n; ++i) {
    const std::string path = xml::format_path("%s[%d]", list.c_str(), i);
    if (std::atoi(read_text(doc, path).c_str()) != id) continue;
    e.found = true;
    e.sort = std::atoi(read_text(doc, path + "/sort").c_str());
    e.marked = doc.is_marked_different(0, path.c_str());
  }
  return e;
}

std::string text_of(xml& doc) {
  std::string s;
  must(doc.save_to_string(0, nullptr, &s, xml::kWriteCompact));
  return s;
}

std::string stored(int person, const char* list) {
  return xml::format_path("Family/persons/person[id=%d]/%s", person, list);
}

class PersonRefresh : public ::testing::Test {
 protected:
  void TearDown() override { family::reset_state(family::current()); }

  // Window a takes in what window other just committed.
  int refresh(WorkingCopy& a, WorkingCopy& other) {
    return person::refresh_edit_documents(family::current(), a.original(), a.original_couples(), a.person(),
                                          a.couples(), &other.person(), &other.couples());
  }
  void commit(WorkingCopy& w, bool reload = true) {
    PersonChangeList changes;
    ASSERT_EQ(w.commit(&changes, reload), 0);
    EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
  }

  FamilyBuilder b;
  model::FakeHost host;
};

TEST_F(PersonRefresh, PendingMotherSurvivesAnotherWindowsNewChild) {
  const int p = b.person("Cili Kovacs", "female");
  const int m1 = b.person("Anna Nagy", "female");
  const int m2 = b.person("Dora Toth", "female");
  const int kid = b.person("Ede Kovacs", "male");
  const int f_old = b.person("Bela Kovacs", "male");
  const int f_new = b.person("Geza Szabo", "male");
  b.parent(p, m1);
  b.parent(p, f_old);

  WorkingCopy a(family::current(), p);
  a.add_relation("mothers", m2, "adopted");  // pending in a
  WorkingCopy other(family::current(), p);
  other.add_relation("children", kid);
  other.add_relation("fathers", f_new);
  commit(other, false);

  ASSERT_EQ(refresh(a, other), 0);
  xml& w = a.person();
  EXPECT_THAT(list_ids(w, "person/children/child"), ElementsAre(kid));
  const Entry pending = entry(w, "person/mothers/mother", m2);
  EXPECT_TRUE(pending.found);
  EXPECT_TRUE(pending.marked);
  EXPECT_EQ(pending.sort, 1);  // after the stored mother
  EXPECT_EQ(entry(w, "person/mothers/mother", m1).sort, 0);
  // The father the other window added comes after a's own fathers.
  EXPECT_EQ(entry(w, "person/fathers/father", f_old).sort, 0);
  EXPECT_EQ(entry(w, "person/fathers/father", f_new).sort, 1);
  EXPECT_FALSE(entry(w, "person/fathers/father", f_new).marked);
  // The unchanged copy is the stored person; both couples copies are fresh.
  EXPECT_THAT(list_ids(a.original(), "person/children/child"), ElementsAre(kid));

  commit(a);
  EXPECT_THAT(list_ids(family::current().doc, stored(p, "mothers/mother")), ElementsAre(m1, m2));
  EXPECT_EQ(read_text(family::current().doc, stored(p, "mothers/mother[1]/type")), "adopted");
  EXPECT_THAT(list_ids(family::current().doc, stored(p, "children/child")), ElementsAre(kid));
  EXPECT_THAT(list_ids(family::current().doc, stored(p, "fathers/father")), ElementsAre(f_old, f_new));
}

// A pending addition survives unless the committing window removed that
// very relation.
TEST_F(PersonRefresh, PendingFatherAgainstAnotherWindowsRemoval) {
  for (const bool other_removes : {true, false}) {
    SCOPED_TRACE(other_removes ? "removed by the other window" : "not touched by the other window");
    FamilyBuilder fresh;
    const int p = fresh.person("Cili Kovacs", "female");
    const int f = fresh.person("Bela Kovacs", "male");

    WorkingCopy a(family::current(), p);
    a.add_relation("fathers", f);  // pending in a
    WorkingCopy other(family::current(), p);
    if (other_removes) {
      other.add_relation("fathers", f);
      commit(other);
      other.remove_relation("fathers", f);
    } else {
      other.set_note("seen");
    }
    commit(other, false);
    ASSERT_EQ(refresh(a, other), 0);
    const Entry e = entry(a.person(), "person/fathers/father", f);
    EXPECT_EQ(e.found, !other_removes);
    commit(a);
    EXPECT_EQ(list_ids(family::current().doc, stored(p, "fathers/father")).size(), other_removes ? 0u : 1u);
    EXPECT_EQ(read_text(family::current().doc, stored(p, "note")), other_removes ? "" : "seen");
  }
}

TEST_F(PersonRefresh, PendingRemovalAndRetypeAreCarried) {
  const int p = b.person("Cili Kovacs", "female");
  const int f1 = b.person("Bela Kovacs", "male"), f2 = b.person("Geza Szabo", "male");
  const int kid = b.person("Ede Kovacs", "male");
  const int birth = b.birth(p, u"1900");
  b.parent(p, f1);
  b.parent(p, f2);
  WorkingCopy a(family::current(), p);
  a.remove_relation("fathers", f1);
  a.set_relation_type("fathers", f2, "foster");
  WorkingCopy other(family::current(), p);
  other.add_relation("children", kid);
  commit(other, false);
  ASSERT_EQ(refresh(a, other), 0);
  EXPECT_TRUE(entry(a.person(), "person/fathers/father", f1).marked);
  EXPECT_LT(entry(a.person(), "person/fathers/father", f1).sort, 0);
  EXPECT_EQ(entry(a.person(), "person/fathers/father", f2).sort, 0);
  commit(a);
  EXPECT_THAT(list_ids(family::current().doc, stored(p, "fathers/father")), ElementsAre(f2));
  EXPECT_EQ(read_text(family::current().doc, stored(p, "fathers/father/type")), "foster");
  EXPECT_THAT(list_ids(family::current().doc, stored(p, "children/child")), ElementsAre(kid));
  EXPECT_THAT(list_ids(family::current().doc, xml::format_path("Family/events/event[id=%d]/plinks/plink", birth)),
              ElementsAre(p));
}

// A partner's window adds a wedding while this window has a pending note on
// the same couple and a pending new spouse: both survive, and the wedding
// stays.
TEST_F(PersonRefresh, PendingCoupleEdits) {
  const int anna = b.person("Anna Nagy", "female");
  const int bela = b.person("Bela Kovacs", "male");
  const int geza = b.person("Geza Szabo", "male");
  const int q = b.couple(bela, anna);

  WorkingCopy a(family::current(), anna);
  const std::string note = xml::format_path("couples/couple[id=%d]/note", q);
  ASSERT_OK(a.couples().set_text_mark_diff(0, note.c_str(), a.original_couples(), 0, "met in Pecs"));
  const int fresh = a.add_spouse(geza);  // not in Family yet
  WorkingCopy other(family::current(), bela);
  const int marr = other.add_couple_event(q, "MARR");
  commit(other, false);

  ASSERT_EQ(refresh(a, other), 0);
  xml& c = a.couples();
  EXPECT_EQ(read_text(c, xml::format_path("couples/couple[id=%d]/wedding", q)), std::to_string(marr));
  EXPECT_EQ(read_text(c, xml::format_path("couples/couple[id=%d]/note", q)), "met in Pecs");
  EXPECT_TRUE(c.has_diff_marks(0, xml::format_path("couples/couple[id=%d]", q).c_str()));
  EXPECT_TRUE(c.exists(0, xml::format_path("couples/couple[id=%d]", fresh).c_str()));
  EXPECT_TRUE(c.is_marked_different(0, xml::format_path("couples/couple[id=%d]", fresh).c_str()));
  EXPECT_TRUE(entry(a.person(), "person/couples/couple", fresh).marked);
  // The wedding's copy is among a's fresh event copies.
  EXPECT_TRUE(a.person().exists(0, xml::format_path("person/events/event[id=%d]", marr).c_str()));

  commit(a);
  const std::string couple = xml::format_path("Family/couples/couple[id=%d]", q);
  EXPECT_EQ(read_text(family::current().doc, couple + "/wedding"), std::to_string(marr));
  EXPECT_EQ(read_text(family::current().doc, couple + "/note"), "met in Pecs");
  EXPECT_THAT(list_ids(family::current().doc, stored(anna, "couples/couple")), ElementsAre(q, fresh));
  EXPECT_THAT(list_ids(family::current().doc, stored(geza, "couples/couple")), ElementsAre(fresh));
}

// The father's window adds this person as a child: the refreshed event copy
// of her birth carries his new link, and her next commit keeps it.
TEST_F(PersonRefresh, FreshEventCopiesKeepTheOtherWindowsLinks) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int birth = b.birth(kid, u"1900");
  WorkingCopy a(family::current(), kid);
  a.set_name("Cecilia Kovacs");
  WorkingCopy other(family::current(), dad);
  other.add_relation("children", kid);
  commit(other, false);
  ASSERT_EQ(refresh(a, other), 0);
  EXPECT_THAT(list_ids(a.person(), xml::format_path("person/events/event[id=%d]/plinks/plink", birth)),
              UnorderedElementsAre(kid, dad));
  EXPECT_EQ(read_text(a.person(), "person/accessories/father_name"), "Bela Kovacs");
  commit(a);
  EXPECT_THAT(list_ids(family::current().doc, xml::format_path("Family/events/event[id=%d]/plinks/plink", birth)),
              UnorderedElementsAre(kid, dad));
  EXPECT_EQ(read_text(family::current().doc, stored(kid, "names/name")), "Cecilia Kovacs");
}

TEST_F(PersonRefresh, OwnCommitAndDeletedPerson) {
  const int p = b.person("Cili Kovacs", "female");
  const int q = b.person("Bela Kovacs", "male");
  WorkingCopy a(family::current(), p);
  a.set_note("pending");
  const std::string before = text_of(a.person()) + text_of(a.couples()) + text_of(a.original());

  // The window's own documents: nothing to do.
  EXPECT_EQ(refresh(a, a), 0);
  EXPECT_EQ(text_of(a.person()) + text_of(a.couples()) + text_of(a.original()), before);

  // The person was deleted meanwhile: 10104, documents kept.
  WorkingCopy other(family::current(), q);
  ASSERT_EQ(delete_person(family::current(), p, nullptr), 0);
  g_last_error = 0;
  EXPECT_EQ(refresh(a, other), 1);
  EXPECT_EQ(g_last_error, 10104);
  EXPECT_EQ(text_of(a.person()) + text_of(a.couples()) + text_of(a.original()), before);
}

TEST_F(PersonRefresh, MergeRelationListNumbering) {
  xml old_w, new_w;
  ASSERT_OK(old_w.create(nullptr, "person"));
  ASSERT_OK(new_w.create(nullptr, "person"));
  // Old: A kept at 0, B removed, C added at 2 (pending).
  struct Old {
    int id;
    int sort;
    bool marked;
  } olds[] = {{1, 0, false}, {2, -1, true}, {3, 2, true}};
  for (const Old& o : olds) {
    ASSERT_OK(old_w.append(0, "person/fathers/father"));
    ASSERT_OK(old_w.set_int(0, "person/fathers/father", o.id));
    ASSERT_OK(old_w.set_attr_int(0, "person/fathers/father/sort", o.sort));
    if (o.marked) {
      ASSERT_OK(old_w.mark_different(0, "person/fathers/father"));
    }
  }
  // New, from Family: A, B and D (added elsewhere), without @sort.
  for (int id : {1, 2, 4}) {
    ASSERT_OK(new_w.append(0, "person/fathers/father"));
    ASSERT_OK(new_w.set_int(0, "person/fathers/father", id));
  }
  ASSERT_EQ(person::merge_relation_list(old_w, "person/fathers/father", new_w, nullptr), 0);
  EXPECT_THAT(list_ids(new_w, "person/fathers/father"), ElementsAre(1, 2, 4, 3));
  EXPECT_EQ(entry(new_w, "person/fathers/father", 1).sort, 0);
  EXPECT_EQ(entry(new_w, "person/fathers/father", 2).sort, -1);
  EXPECT_TRUE(entry(new_w, "person/fathers/father", 2).marked);
  EXPECT_EQ(entry(new_w, "person/fathers/father", 3).sort, 1);
  EXPECT_TRUE(entry(new_w, "person/fathers/father", 3).marked);
  EXPECT_EQ(entry(new_w, "person/fathers/father", 4).sort, 2);
}

}  // namespace
