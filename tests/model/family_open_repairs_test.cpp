// The repairs of an opening over a database of thousands of persons, many of
// them damaged: relation entries that name nobody go, every partner lists
// his couples again, and the id counter passes every id, wherever it is kept.
#include <gtest/gtest.h>

#include <string>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/family.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "texts/uitext.h"

namespace {

class OpeningRepairs : public testfs::DatabaseFileTest {};

// ASSERT_EQ returns only from this helper: a failed step is recorded as fatal, but the caller goes
// on with its next line.
void must(int result) { ASSERT_EQ(result, 0); }

// The damage is done in memory, saved as text and read back by the opening, so the repairs work on
// records parsed from a file.
TEST_F(OpeningRepairs, ManyDamagedPersonsComeOutSound) {
  xml doc;
  bench::SyntheticCounts counts;
  ASSERT_EQ(bench::build_synthetic_family(doc, {.persons = 3000, .seed = 5}, &counts), 0);
  int persons = 0, couples = 0;
  ASSERT_EQ(doc.count(0, "Family/persons/person", &persons), 0);
  ASSERT_EQ(doc.count(0, "Family/couples/couple", &couples), 0);
  // Entries that name nobody in every third person, among sound ones.
  for (int i = 0; i < persons; i += 3) {
    // A bare number in brackets is a position counted from 0, while [id=%d] selects by the id
    // attribute. The step of 3 damages positions 0, 3, 6 and so on.
    const std::string person = xml::format_path("Family/persons/person[%d]", i);
    for (const char* list : {"children/child", "fathers/father", "couples/couple"}) {
      const std::string container = person + "/" + std::string(list).substr(0, std::string(list).find('/'));
      // Each of the three lists gets a zero, an empty and a non-numeric entry, so a damaged person
      // carries nine entries that name nobody.
      for (const char* text : {"0", "", "none"}) {
        if (!doc.exists(0, container.c_str())) must(doc.append(0, container.c_str()));
        must(doc.append(0, (person + "/" + list).c_str()));
        must(doc.set_text(0, (person + "/" + list).c_str(), text));
      }
    }
  }
  // Partners that no longer list their couple: the entry gone, or the whole
  // list of the second partner.
  int unlisted = 0;
  for (int i = 0; i < couples; i += 4) {
    int p1 = 0, p2 = 0, id = 0;
    const std::string couple = xml::format_path("Family/couples/couple[%d]", i);
    must(doc.get_attr_int(0, (couple + "/id").c_str(), &id));
    must(doc.get_int(0, (couple + "/p1").c_str(), &p1));
    must(doc.get_int(0, (couple + "/p2").c_str(), &p2));
    const std::string first = xml::format_path("Family/persons/person[id=%d]/couples/couple", p1);
    const std::string second = xml::format_path("Family/persons/person[id=%d]/couples", p2);
    // After a removal the search starts again at the first entry, so it never steps on from an
    // entry that is gone. It ends when the list has no entry left or a whole pass finds none with
    // this id, so a couple listed twice would lose both entries.
    for (XmlCursorHandle c = 0; doc.select(c, first.c_str()) == 0;) {
      int listed = 0;
      bool removed = false;
      do {
        if (doc.get_int(c, first.c_str(), &listed) == 0 && listed == id) {
          must(doc.remove(c, first.c_str()));
          removed = true;
          break;
        }
      } while (doc.next(c, first.c_str()) == 0);
      if (!removed) break;
    }
    // A p2 of 0 means there is no second partner to damage. Removing the whole container also
    // drops this person's entries for other couples, so more links are lost than the couples
    // counted here.
    if (p2 && doc.exists(0, second.c_str())) must(doc.remove(0, second.c_str()));
    ++unlisted;
  }
  ASSERT_GT(unlisted, 100);
  must(doc.set_text(0, "Family/next_inner_id", "0"));
  // The checker has to see the damage first; otherwise its silence after the opening would prove
  // nothing.
  ASSERT_GT(check_family_invariants(doc).size(), 1000u);
  std::string text;
  ASSERT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWriteLeafGroups), 0);
  testfs::write_file(db_, text);

  ASSERT_EQ(open(), 0);
  xml& opened = family::current().doc;
  for (const std::string& problem : check_family_invariants(opened)) ADD_FAILURE() << problem;
  // The file held 0 as its counter, so the right value has to come from the opening and not from
  // what was stored.
  EXPECT_EQ(family::current().peek_id(), counts.next_inner_id);
  EXPECT_TRUE(opened.exists(0, "Family/persons/person[2]/accessories"));
  // The derived data the opening made from the records it read for its
  // repairs are those a pass over the repaired document makes: it changes
  // nothing.
  std::string derived;
  ASSERT_EQ(opened.save_to_string(0, nullptr, &derived, xml::kWriteLeafGroups), 0);
  const uint64_t edits = opened.edits();
  ASSERT_EQ(person::recompute_all_derived(opened), 0);
  EXPECT_EQ(opened.edits(), edits);
  std::string again;
  ASSERT_EQ(opened.save_to_string(0, nullptr, &again, xml::kWriteLeafGroups), 0);
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both documents, thousands of persons
  // long, on a failure.
  EXPECT_TRUE(again == derived) << "the derived data differ from a pass over the opened document";
}

// --- Links that contradict each other ------------------------------------------

// A small family: father F, mother M, their couple with a wedding, their son
// K with a birth, and X with a birth of his own.
struct Family {
  // All of these are ids as the builder returned them, not positions; the last two are the ids of
  // birth events.
  int f, m, k, x, couple, k_birth, x_birth;
};

Family build(xml& doc) {
  FamilyBuilder b(doc);
  Family a{};
  a.f = b.person("Ferenc Kis", "male");
  a.m = b.person("Maria Kis", "female");
  a.k = b.person("Karoly Kis", "male");
  a.x = b.person("Xaver Nagy", "male");
  a.k_birth = b.birth(a.k, u"1900");
  a.x_birth = b.birth(a.x, u"1901");
  b.parent(a.k, a.f);
  b.parent(a.k, a.m);
  a.couple = b.couple(a.f, a.m);
  b.couple_event(a.couple, "MARR", u"1899");
  return a;
}

// For example, person_at(7, "/born") gives Family/persons/person[id=7]/born.
std::string person_at(int id, const char* rest = "") {
  return xml::format_path("Family/persons/person[id=%d]", id) + rest;
}

// Removes the entries of a list that hold the value.
void remove_entries(xml& doc, const std::string& list, int value) {
  int n = 0;
  if (doc.count(0, list.c_str(), &n)) return;
  // Backwards, so that a removal does not shift the positions still to be visited: with 5, 8, 8
  // and the value 8, position 2 goes first, then 1, and 0 stays. The container itself remains even
  // when it ends up empty.
  for (int i = n - 1; i >= 0; --i) {
    const std::string entry = xml::format_path("%s[%d]", list.c_str(), i);
    int v = 0;
    if (doc.get_int(0, entry.c_str(), &v) == 0 && v == value) must(doc.remove(0, entry.c_str()));
  }
}

// The container is the parent path of the list's entries and is made first when the person has
// none yet.
void append_entry(xml& doc, const std::string& container, const std::string& list, int value) {
  if (!doc.exists(0, container.c_str())) must(doc.append(0, container.c_str()));
  must(doc.append(0, list.c_str()));
  must(doc.set_int(0, list.c_str(), value));
}

// A failed read gives "", so a missing element and an empty one look alike to the cases, and
// neither equals an id.
std::string text_of(xml& doc, const std::string& path) {
  char buffer[64] = {};
  if (doc.get_text(0, path.c_str(), buffer, sizeof buffer)) return "";
  return buffer;
}

std::string attr_of(xml& doc, const std::string& path) {
  char buffer[64] = {};
  if (doc.get_attr(0, path.c_str(), buffer, sizeof buffer)) return "";
  return buffer;
}

// The functions are plain pointers, so their lambdas capture nothing; the ids reach them through
// the Family built anew for each case. One runs before the file is written, the other on the
// document after the opening.
struct BrokenLink {
  const char* name;
  void (*breaks)(xml& doc, const Family& a);
  int text;            // the one message: all mended, or some left
  const char* traced;  // the word of its trace entry
  // What the opened document shows (the mend made, or the fault kept).
  bool (*shows)(xml& doc, const Family& a);
};

// Each case has to amount to a single fault, since the test expects one message that counts 1. The
// text number and the traced word go together: 28738 with "mended:", 28739 with "left as it is:".
const BrokenLink kBrokenLinks[] = {
    {"an event named by a person who does not own it",
     [](xml& doc, const Family& a) { must(doc.set_int(0, person_at(a.x, "/born").c_str(), a.k_birth)); }, 28738,
     "mended:", [](xml& doc, const Family& a) { return !doc.exists(0, person_at(a.x, "/born").c_str()); }},
    {"an occupation of another person in a person's list",
     [](xml& doc, const Family& a) {
       // The event is made for F and only its id is put into X's list, so the entry names an event
       // that exists but belongs to someone else.
       FamilyBuilder b(doc);
       const int job = b.event(a.f, "OCCU");
       append_entry(doc, person_at(a.x, "/occupations"), person_at(a.x, "/occupations/occupation"), job);
     },
     28738, "mended:", [](xml& doc, const Family& a) { return !doc.exists(0, person_at(a.x, "/occupations/occupation").c_str()); }},
    {"a child the parent does not list",
     [](xml& doc, const Family& a) { remove_entries(doc, person_at(a.f, "/children/child"), a.k); }, 28738, "mended:",
     [](xml& doc, const Family& a) { return text_of(doc, person_at(a.f, "/children/child")) == std::to_string(a.k); }},
    {"a father the child does not list, nor his birth",
     [](xml& doc, const Family& a) {
       // With both of these gone, the tie to K is still told by F's own list of children.
       remove_entries(doc, person_at(a.k, "/fathers/father"), a.f);
       remove_entries(doc, xml::format_path("Family/events/event[id=%d]/plinks/plink", a.k_birth), a.f);
     },
     28738, "mended:",
     [](xml& doc, const Family& a) { return text_of(doc, person_at(a.k, "/fathers/father")) == std::to_string(a.f); }},
    {"a couple a partner does not list",
     [](xml& doc, const Family& a) { remove_entries(doc, person_at(a.m, "/couples/couple"), a.couple); }, 28738,
     "mended:",
     [](xml& doc, const Family& a) { return text_of(doc, person_at(a.m, "/couples/couple")) == std::to_string(a.couple); }},
    {"a couple listed by a person it does not name",
     [](xml& doc, const Family& a) {
       append_entry(doc, person_at(a.x, "/couples"), person_at(a.x, "/couples/couple"), a.couple);
     },
     28738, "mended:", [](xml& doc, const Family& a) { return !doc.exists(0, person_at(a.x, "/couples").c_str()) ||
                                                              !doc.exists(0, person_at(a.x, "/couples/couple").c_str()); }},
    // Which side is right cannot be told: both stay as they are.
    {"a relation with two types",
     [](xml& doc, const Family& a) { must(doc.set_attr(0, person_at(a.k, "/fathers/father/type").c_str(), "adopted")); },
     28739, "left as it is:",
     [](xml& doc, const Family& a) {
       // The child's side keeps its type and the parent's side still has none: neither was copied
       // over the other.
       return attr_of(doc, person_at(a.k, "/fathers/father/type")) == "adopted" &&
              !doc.exists(0, person_at(a.f, "/children/child/type").c_str());
     }},
    {"a birth that does not exist",
     [](xml& doc, const Family& a) { must(doc.set_int(0, person_at(a.x, "/born").c_str(), 9999)); }, 28739,
     "left as it is:", [](xml& doc, const Family& a) { return text_of(doc, person_at(a.x, "/born")) == "9999"; }},
};

TEST_F(OpeningRepairs, ContradictingLinksAreMendedOrReported) {
  const std::string log = dir_.n("trace.log");
  for (const BrokenLink& c : kBrokenLinks) {
    SCOPED_TRACE(c.name);
    family::reset_state(family::current());
    // The fixture serves all cases, so messages of the round before would spoil the count of one
    // below.
    host_.messages.clear();
    xml doc;
    const Family a = build(doc);
    // Sound before the break and unsound after it: the fault the opening reports is the one the
    // case made.
    ASSERT_TRUE(check_family_invariants(doc).empty());
    c.breaks(doc, a);
    ASSERT_FALSE(check_family_invariants(doc).empty()) << "the case breaks nothing";
    std::string text;
    ASSERT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWriteLeafGroups), 0);
    testfs::write_file(db_, text);

    // The trace goes to a file of this test during the opening only, and is closed before that
    // file is read.
    trace::open(strutil::utf8_to_wide(log).c_str());
    ASSERT_EQ(open(), 0);
    trace::close();
    ASSERT_EQ(host_.messages.size(), 1u);
    EXPECT_EQ(host_.messages[0], uitext::format_text(c.text, path_.c_str(), u"1"));
    const std::string traced = testfs::read_file(log);
    EXPECT_NE(traced.find(c.traced), std::string::npos) << traced;
    EXPECT_TRUE(c.shows(family::current().doc, a));
    // Only mended cases must come out without problems; the others keep their fault on purpose.
    if (c.text == 28738) {
      for (const std::string& problem : check_family_invariants(family::current().doc)) ADD_FAILURE() << problem;
    }
  }
  // Back to the log the test program shares, opened for appending so that entries already there
  // are kept; the tests of the close search it for their message.
  trace::open(strutil::utf8_to_wide(::testing::TempDir() + "qv_model_tests_trace.log").c_str(), "a");
}

}  // namespace
