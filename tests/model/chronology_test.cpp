/*
 * Checks how a person's chronology is put together: which events it takes in, how its sections are
 * ordered and which key each entry ends up with. The first tests run the key passes on lists made
 * by hand, where a key of 0 stands for an undated event. The others write a family with the
 * builder and call chronology_of(), which fills the derived data and the person index before it
 * builds the list. Expected keys are a day's key plus a small offset, because undated entries and
 * ties count on from an entry near them.
 */
#include "model/chronology.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "model/accessories.h"
#include "model/chart_graph.h"
#include "model/date_value.h"
#include "model/doc_read.h"
#include "model/family.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"

namespace {

using testing::ElementsAre;

// printf into a string of any length (the path formatter cuts).
template <typename... Args>
std::string format(const char* pattern, Args... args) {
  // The first call only measures. Its count leaves out the terminator, hence one more, and the
  // buffer then holds the whole text whatever its length.
  std::vector<char> buffer(std::snprintf(nullptr, 0, pattern, args...) + 1);
  std::snprintf(buffer.data(), buffer.size(), pattern, args...);
  return buffer.data();
}

// The factor spreads neighbouring days apart, so an undated event or a tie can take the day's key
// plus a little and still sort before the next day.
int day_key(const char16_t* date) { return date::to_jdn(date) * chronology::kDayFactor; }

ChronologyList with_date_keys(const std::vector<int>& keys) {
  ChronologyList list;
  int id = 1;
  for (int key : keys) {
    ChronologyEntry e;
    e.event_id = id++;
    e.date_key = key;
    e.sort_key = key;
    list.entries.push_back(e);
  }
  return list;
}

std::vector<int> date_keys(const ChronologyList& list) {
  std::vector<int> keys;
  for (const ChronologyEntry& e : list.entries) keys.push_back(e.date_key);
  return keys;
}

std::vector<int> sort_keys(const ChronologyList& list) {
  std::vector<int> keys;
  for (const ChronologyEntry& e : list.entries) keys.push_back(e.sort_key);
  return keys;
}

std::vector<int> event_ids(const ChronologyList& list) {
  std::vector<int> ids;
  for (const ChronologyEntry& e : list.entries) ids.push_back(e.event_id);
  return ids;
}

// The pointer leads into the list, so the list must outlive it and stay unchanged. It is null when
// the event is not listed.
const ChronologyEntry* entry_of(const ChronologyList& list, int event) {
  for (const ChronologyEntry& e : list.entries) {
    if (e.event_id == event) return &e;
  }
  return nullptr;
}

int key_of(const ChronologyList& list, int event) {
  const ChronologyEntry* e = entry_of(list, event);
  EXPECT_NE(e, nullptr) << "event " << event;
  return e ? e->date_key : 0;
}

// --- The key passes -----------------------------------------------------------------

TEST(ChronologyKeys, FillKeysUniqueDatesUndatedEntriesAndSeparatesTies) {
  const int a = 1000;
  const int b = 2000;
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::vector<int> expected;
  };
  // A tie pushes the later dated entries along: {a, a, b} becomes a, a + 1, b + 1, and a second
  // tie adds to the first, so {a, a, b, b} ends at b + 2. An undated entry takes the key before it
  // plus 1 without moving the dates after it, so b stays as it is in {a, 0, 0, b, 0}.
  const Case cases[] = {
      {"undated after dated", {a, 0}, {a, a + 1}},
      {"two on one day shift the later entries", {a, a, b}, {a, a + 1, b + 1}},
      {"three on one day", {a, a, a}, {a, a + 1, a + 2}},
      {"three on one day, then another day", {a, a, a, b}, {a, a + 1, a + 2, b + 2}},
      {"two ties in a row", {a, a, b, b}, {a, a + 1, b + 1, b + 2}},
      {"tie followed by an undated entry", {a, a, 0}, {a, a + 1, a + 2}},
      {"undated before the first dated count down", {0, 0, a}, {a - 2, a - 1, a}},
      {"undated runs count up from the entry before", {a, 0, 0, b, 0}, {a, a + 1, a + 2, b, b + 1}},
      {"nothing dated", {0, 0, 0}, {1, 2, 3}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    ChronologyList list = with_date_keys(c.keys);
    list.fill_keys_unique();
    EXPECT_EQ(date_keys(list), c.expected) << c.what;
  }
}

TEST(ChronologyKeys, FillKeysWritesSortKeysOfUndatedEntriesOnly) {
  const int a = 1000;
  const int b = 2000;
  ChronologyList list = with_date_keys({0, 0, a, 0, b, 0, 0});
  list.entries[2].sort_key = 5;  // a group place stays
  list.entries[4].sort_key = 6;
  list.fill_keys();
  // The undated entries count from the date keys of their neighbours, not from the group places:
  // the fourth becomes a + 1, not 5 + 1. The date keys themselves stay 0, which sets fill_keys()
  // apart from fill_keys_unique().
  EXPECT_EQ(sort_keys(list), (std::vector<int>{a - 2, a - 1, 5, a + 1, 6, b + 1, b + 2}));
  EXPECT_EQ(date_keys(list), (std::vector<int>{0, 0, a, 0, b, 0, 0}));

  ChronologyList undated = with_date_keys({0, 0, 0});
  undated.fill_keys();
  EXPECT_EQ(sort_keys(undated), (std::vector<int>{1, 2, 3}));
}

// Ids are 1 to 5 in list order, so the two entries with key 3 must stay as 2, 5 and those with key
// 5 as 1, 3. Removing index 1 takes out event 2; -1 and count() lie just outside the list and
// change nothing.
TEST(ChronologyKeys, SortIsStableAndRemoveClosesTheGap) {
  ChronologyList list = with_date_keys({5, 3, 5, 1, 3});
  list.sort_by_key();
  EXPECT_THAT(event_ids(list), ElementsAre(4, 2, 5, 1, 3));
  list.remove_at(1);
  list.remove_at(-1);
  list.remove_at(list.count());
  EXPECT_THAT(event_ids(list), ElementsAre(4, 5, 1, 3));
}

// --- Building from a Family document --------------------------------------------

class ChronologyTest : public testing::Test {
 protected:
  void TearDown() override {
    family::current().graph.clear();
    family::reset_state(family::current());
  }

  // Derived data and the person index, as after opening, then the
  // chronology with Family/events as the events document.
  ChronologyList chronology_of(int person) {
    // The ASSERT macros of gtest return without a value, so they cannot be used in a function that
    // returns a list; must() checks the results here.
    must(person::recompute_all_accessories(family::current().doc));
    must(event::compute_display_attributes(family::current().doc));
    must(family::current().graph.build(family::current().doc));
    ScopedCursor p(family::current().doc);
    EXPECT_EQ(p.open(0, b.person_path(person).c_str()), 0);
    // A family without couples has no Family/couples: the build gets the cursor closed.
    ScopedCursor c(family::current().doc, model::open_or_none(family::current().doc, "Family/couples"));
    ScopedCursor e(family::current().doc, model::open_or_none(family::current().doc, "Family/events"));
    ChronologyList list;
    list.entries.push_back({});  // replaced, not appended to
    must(chronology::build(&list, family::current().doc, p.handle(), family::current().doc, c.handle(),
                           family::current().doc, e.handle(), &family::current().graph));
    return list;
  }

  FamilyBuilder b;
};

TEST_F(ChronologyTest, BirthSectionKeepsItsOrderAndDatesFollowTheEventBefore) {
  struct Event {
    const char* type;
    const char16_t* date;
  };
  struct Expected {
    const char16_t* day;  // of the key's base
    int offset;
  };
  struct Case {
    const char* what;
    std::vector<Event> events;  // in document order
    std::vector<Expected> keys;  // in list order
  };
  // In the third case three events share a day and take offsets 0, 1 and 2, which moves the
  // residence of 1920 by 2 as well. In the fourth, the undated birth and baptism come before the
  // confirmation and count down from it, -2 and -1, although the confirmation is written first.
  const Case cases[] = {
      {"undated baptism after a dated birth", {{"BAPM", nullptr}, {"BIRT", u"1900-05-01"}},
       {{u"1900-05-01", 0}, {u"1900-05-01", 1}}},
      {"two on one day, then a residence",
       {{"RESI", u"1920-01-01"}, {"BAPM", u"1900-05-01"}, {"BIRT", u"1900-05-01"}},
       {{u"1900-05-01", 0}, {u"1900-05-01", 1}, {u"1920-01-01", 1}}},
      {"three on one day, then a residence",
       {{"CHR", u"1900-05-01"}, {"BAPM", u"1900-05-01"}, {"BIRT", u"1900-05-01"}, {"RESI", u"1920-01-01"}},
       {{u"1900-05-01", 0}, {u"1900-05-01", 1}, {u"1900-05-01", 2}, {u"1920-01-01", 2}}},
      {"undated before the first dated count down",
       {{"CONF", u"1912-06-01"}, {"BIRT", nullptr}, {"BAPM", nullptr}},
       {{u"1912-06-01", -2}, {u"1912-06-01", -1}, {u"1912-06-01", 0}}},
      {"an overlong year is no date", {{"BIRT", u"123456789012345"}, {"BAPM", u"1900-05-01"}},
       {{u"1900-05-01", -1}, {u"1900-05-01", 0}}},
  };
  for (const Case& c : cases) {
    // chronology_of() gets only the id and reads the family now current, so the events have to be
    // written into that document, and those of the case before must be gone.
    FamilyBuilder fresh;  // a new document for each case
    const int p = fresh.person("Anna Kovacs", "female");
    for (const Event& e : c.events) fresh.event(p, e.type, e.date);
    const ChronologyList list = chronology_of(p);
    std::vector<int> expected;
    for (const Expected& k : c.keys) expected.push_back(day_key(k.day) + k.offset);
    EXPECT_EQ(date_keys(list), expected) << c.what;
    for (const ChronologyEntry& e : list.entries) {
      EXPECT_TRUE(e.own) << c.what;
      EXPECT_EQ(e.person, p) << c.what;
    }
  }
}

TEST_F(ChronologyTest, UndatedDeathFollowsTheLatestDatedLifeEvent) {
  const int p = b.person("Bela Nagy", "male");
  const int w = b.person("Vera Nagy", "female");
  // Listed out of life order on purpose.
  const int death = b.death(p);
  const int burial = b.event(p, "BURI");
  const int census = b.event(p, "CENS", u"1930-04-01");
  const int birth = b.birth(p, u"1900-01-01");
  const int couple = b.couple(p, w);
  const int marriage = b.couple_event(couple, "MARR", u"1925-06-01");
  const int residence = b.event(p, "RESI", u"1950-03-01");

  const ChronologyList list = chronology_of(p);
  EXPECT_THAT(event_ids(list), ElementsAre(birth, residence, marriage, census, death, burial));
  // The census of 1930 comes right before the death, yet the death counts from the residence of
  // 1950, the latest date among the entries above it. The burial then follows the death.
  EXPECT_EQ(key_of(list, death), day_key(u"1950-03-01") + 1);
  EXPECT_EQ(key_of(list, burial), day_key(u"1950-03-01") + 2);
  EXPECT_TRUE(entry_of(list, marriage)->own);
}

TEST_F(ChronologyTest, DatedDeathKeepsItsOwnDay) {
  const int p = b.person("Bela Nagy", "male");
  b.birth(p, u"1900-01-01");
  b.event(p, "RESI", u"1970-03-01");  // later than the death: a damaged record
  const int death = b.death(p, u"1960-02-02");
  const int burial = b.event(p, "BURI");

  const ChronologyList list = chronology_of(p);
  EXPECT_EQ(key_of(list, death), day_key(u"1960-02-02"));
  // The burial counts from the recorded death and not from the residence of 1970, although that is
  // the latest date in the list.
  EXPECT_EQ(key_of(list, burial), day_key(u"1960-02-02") + 1);
}

TEST_F(ChronologyTest, UndatedLastEntryOfASectionDoesNotHideItsDates) {
  const int p = b.person("Bela Nagy", "male");
  const int w = b.person("Vera Nagy", "female");
  b.birth(p, u"1900-01-01");
  const int couple = b.couple(p, w);
  b.couple_event(couple, "MARR", u"1925-06-01");
  b.couple_event(couple, "DIV");       // undated, the couple section's last entry
  b.event(p, "CENS", u"1910-04-01");  // other events come after the couples
  const int death = b.death(p);

  const ChronologyList list = chronology_of(p);
  // The census right before the death is of 1910, and the divorce that closes the couple section
  // has no date. The search for the latest date must look past both to the marriage inside that
  // section.
  EXPECT_EQ(key_of(list, death), day_key(u"1925-06-01") + 1);
}

TEST_F(ChronologyTest, ChildOfTheCouplesPartnersLandsInsideThatCouplesSection) {
  const int p = b.person("Bela Nagy", "male");
  const int w = b.person("Vera Nagy", "female");
  const int v = b.person("Ilona Szabo", "female");
  const int witness = b.person("Odon Kis", "male");
  const int k1 = b.person("Kata Nagy", "female");
  const int k2 = b.person("Laci Nagy", "male");
  const int k3 = b.person("Mari Nagy", "female");
  b.parent(k1, p);
  b.parent(k1, w);
  b.parent(k2, p);  // the other parent is not recorded
  b.parent(k3, p);
  b.parent(k3, v);

  const int p_birth = b.birth(p, u"1870-01-01");
  const int first = b.couple(p, w);
  const int second = b.couple(v, p);  // partners in the other order
  const int divorce = b.couple_event(first, "DIV", u"1920-01-01");
  const int annulment = b.couple_event(first, "ANUL");
  const int k3_birth = b.birth(k3, u"1926-03-03");
  const int k2_birth = b.birth(k2, u"1910-01-01");
  const int k1_birth = b.birth(k1, u"1905-01-01");
  const int contract = b.couple_event(first, "MARC");
  const int marriage = b.couple_event(first, "MARR", u"1899-06-01");
  const int engagement = b.couple_event(first, "ENGA", u"1898-01-01");
  const int second_marriage = b.couple_event(second, "MARR", u"1925-06-01");
  const int w_birth = b.birth(w, u"1875-01-01");  // not the person's own
  const int witnessed = b.event(witness, "CENS", u"1930-01-01");
  // The census belongs to the witness; the link alone brings it into this person's list.
  b.link(witnessed, p);

  const ChronologyList list = chronology_of(p);
  // In the first couple's section the undated contract follows the marriage and the undated
  // annulment the divorce, with the child between them. k1 and k3 are placed by their two parents.
  // k2 has one recorded parent, matches neither couple and comes after both sections, even though
  // 1910 falls within the first marriage. The partner's birth and the witnessed census close the
  // list.
  EXPECT_THAT(event_ids(list),
              ElementsAre(p_birth, engagement, marriage, contract, k1_birth, divorce, annulment, second_marriage,
                          k3_birth, k2_birth, w_birth, witnessed));
  const ChronologyEntry* kid = entry_of(list, k1_birth);
  ASSERT_NE(kid, nullptr);
  EXPECT_THAT((std::vector<int>{kid->partner1, kid->partner2}), ElementsAre(p, w));
  EXPECT_FALSE(kid->own);
  const ChronologyEntry* lone = entry_of(list, k2_birth);
  ASSERT_NE(lone, nullptr);
  EXPECT_THAT((std::vector<int>{lone->partner1, lone->partner2}), ElementsAre(p, 0));
  EXPECT_FALSE(entry_of(list, w_birth)->own);
  EXPECT_FALSE(entry_of(list, witnessed)->own);
  EXPECT_EQ(key_of(list, contract), day_key(u"1899-06-01") + 1);
  EXPECT_EQ(key_of(list, annulment), day_key(u"1920-01-01") + 1);

  // Every key is distinct, so the Events page sorts without ties.
  std::vector<int> keys = date_keys(list);
  // adjacent_find compares neighbours only, so equal keys must first be brought together.
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
}

TEST_F(ChronologyTest, ListedSectionsComeInLifeStoryOrder) {
  const int p = b.person("Bela Nagy", "male");
  const int occupation = b.event(p, "OCCU", u"1925-01-01");
  const int illness = b.event(p, "ILLN", u"1960-01-01");
  const int school = b.event(p, "EDUC", u"1910-01-01");
  const int degree = b.event(p, "DEGR", u"1918-01-01");
  const int engagement = b.event(p, "ENGA", u"1922-01-01");  // a person's own engagement
  const int later_residence = b.event(p, "RESI", u"1940-01-01");
  const int residence = b.event(p, "RESI", u"1930-01-01");
  const int undated_residence = b.event(p, "RESI");
  const int birth = b.birth(p, u"1900-01-01");

  const ChronologyList list = chronology_of(p);
  // The kind of event comes before the date: the degree of 1918 stands ahead of the school of
  // 1910, and the occupation of 1925 after the residence of 1940. Among the residences the dates
  // decide, whatever the order of writing.
  EXPECT_THAT(event_ids(list), ElementsAre(birth, degree, school, engagement, undated_residence, residence,
                                           later_residence, occupation, illness));
  // Sorted first within its section, the undated residence then follows
  // the entry before it in the list.
  EXPECT_EQ(key_of(list, undated_residence), day_key(u"1922-01-01") + 1);
}

TEST_F(ChronologyTest, WorkingCopyDocumentsOfThePersonWindow) {
  const int p = b.person("Bela Nagy", "male");
  const int w = b.person("Vera Nagy", "female");
  const int k = b.person("Kata Nagy", "female");
  b.parent(k, p);
  b.parent(k, w);
  const int couple = b.couple(p, w);
  // The family document gets no events in this test, so those in the list can only come from the
  // texts parsed below.
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  ASSERT_OK(event::compute_display_attributes(family::current().doc));
  ASSERT_OK(family::current().graph.build(family::current().doc));

  // The window's documents: the person with copies of his events, and his
  // couples.
  const std::string person_text = format(
      "<person id=\"%d\"><children><child>%d</child></children><couples><couple>%d</couple></couples>"
      "<events><event id=\"901\" type=\"BIRT\" pid=\"%d\"><date>1905</date></event>"
      "<event id=\"902\" type=\"MARR\" cid=\"%d\" p1=\"%d\" p2=\"%d\"><date>1899</date></event>"
      "<event id=\"903\" type=\"BIRT\" pid=\"%d\"><date>1870</date></event></events></person>",
      p, k, couple, k, couple, p, w, p);
  const std::string couples_text =
      format("<couples><couple id=\"%d\"><p1>%d</p1><p2>%d</p2></couple></couples>", couple, p, w);
  xml person_doc, couples_doc;
  XmlCursorHandle pc = xml::kNoCursor, cc = xml::kNoCursor;
  ASSERT_EQ(person_doc.parse(&pc, person_text.c_str()), 0);
  ASSERT_EQ(couples_doc.parse(&cc, couples_text.c_str()), 0);
  ScopedCursor events(person_doc);
  // The events lie inside the person's own document, so build() gets that document twice, with one
  // cursor on the person and one on the events.
  ASSERT_EQ(events.open(pc, "person/events"), 0);

  ChronologyList list;
  ASSERT_OK(
      chronology::build(&list, person_doc, pc, couples_doc, cc, person_doc, events.handle(), &family::current().graph));
  // The text has them the other way round: the child's birth, the marriage, then the person's own
  // birth, which has to come first.
  EXPECT_THAT(event_ids(list), ElementsAre(903, 902, 901));
  EXPECT_THAT(date_keys(list), ElementsAre(day_key(u"1870"), day_key(u"1899"), day_key(u"1905")));
}

TEST_F(ChronologyTest, MissingSectionsAndClosedCursorsGiveAnEmptyList) {
  ChronologyList list;
  // This entry must go although there is nothing to read. Closed cursors are no failure either:
  // build() still reports success.
  list.entries.push_back({});
  ASSERT_OK(chronology::build(&list, family::current().doc, xml::kNoCursor, family::current().doc, xml::kNoCursor,
                              family::current().doc, xml::kNoCursor, &family::current().graph));
  EXPECT_EQ(list.count(), 0);

  const int p = b.person("Anna Kovacs", "female");
  EXPECT_EQ(chronology_of(p).count(), 0);
}

}  // namespace
