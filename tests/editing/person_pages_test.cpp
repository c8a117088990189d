// The pages' shared store rules on a person's working copies: the row
// order, the list store with its markers, the relation store and the quick
// events of the one-row grids.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editing/person_pages.h"
#include "editing/working_copy.h"
#include "model/accessories.h"
#include "model/date_value.h"
#include "model/family.h"
#include "publishing/person_html.h"
#include "store/strutil.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"
#include "tests/model/test_documents.h"
#include "tests/support/fake_host.h"

namespace {

using editing::DateText;
using editing::EntryWrite;
using editing::PlaceText;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A date with an empty note, for the cases where only the date matters.
DateText on(const char16_t* date) { return {date, u""}; }

// Slot 2 of the parts is the one the store writes as place/city; the other slots stay empty.
PlaceText city(const char16_t* name) {
  PlaceText p;
  p.parts[2] = name;
  return p;
}

// The tests build people in the process-wide current database, open working copies of one person
// and call the store functions on these directly, without a window. Most of the checks compare the
// working copy with the original taken beside it.
class PersonPages : public ::testing::Test {
 protected:
  // The database outlives each test, so it is emptied here; otherwise people and ids from one test
  // would be met in the next.
  void TearDown() override { family::reset_state(family::current()); }
  family::Database& db() { return family::current(); }
  // The document is a parameter because the tests read from several: the person's working copy,
  // the couples' copy and the original.
  std::string text(xml& doc, const std::string& path) { return read_text(doc, path); }
  bool marked(xml& doc, const std::string& path) { return doc.is_marked_different(0, path.c_str()); }

  FamilyBuilder b;
  model::FakeHost host;
};

// walk_rows() returns entry positions ordered by ascending @sort, leaving out negative ones. For
// sorts {2, 0, 1} entry 1 comes first, then entry 2, then entry 0, which gives {1, 2, 0}.
TEST_F(PersonPages, RowWalkShowsEveryKeptEntryBySort) {
  struct Case {
    std::vector<int> sorts;  // -100: no @sort
    // Positions of entries in the document, in the order the page shows them; not the @sort
    // values.
    std::vector<int> rows;
  };
  const Case cases[] = {
      {{0, 1, 3}, {0, 1, 2}},    // a gap hides nothing
      {{2, 0, 1}, {1, 2, 0}},    // by @sort
      {{1, 0, 1}, {1, 0, 2}},    // equal values keep document order
      {{0, -1, 1, -9}, {0, 2}},  // removed entries are not rows
      {{-100, -100}, {0, 1}},    // a missing @sort reads as 0
  };
  for (const Case& c : cases) {
    xml doc;
    ASSERT_EQ(doc.create(nullptr, "person"), 0);
    for (size_t i = 0; i < c.sorts.size(); ++i) {
      // The path is right only after the append below, which makes the entry at position i.
      const std::string e = editing::entry_path("person/names/name", static_cast<int>(i));
      ASSERT_EQ(doc.append(0, "person/names/name"), 0);
      // The value -100 is never written. Written out it would be negative and the entry would
      // count as removed, which is a different case from a missing @sort.
      if (c.sorts[i] != -100) {
        ASSERT_EQ(doc.set_attr_int(0, (e + "/sort").c_str(), c.sorts[i]), 0);
      }
    }
    EXPECT_EQ(editing::walk_rows(doc, "person/names/name"), c.rows) << ::testing::PrintToString(c.sorts);
  }
}

// One person with three names; rows name them by position.
TEST_F(PersonPages, ListStoreWritesMarksAndKeepsWhatItDidNotShow) {
  // The names become entries 0, 1 and 2 of the list, the positions that the cases use as keys.
  const int p = b.person("Anna Kovacs", "female");
  b.add_name(p, "Anna Szabo");
  b.add_name(p, "Panni");
  const std::string list = "person/names/name";
  // An entry in shown but not in keys was removed by the user and gets @sort -1. An entry in
  // neither was never on the page, so it is kept and sorted after the rows. In "not shown", rows 2
  // and 0 get 0 and 1, and the hidden entry 1 gets 2, hence {1, 2, 0}.
  struct Case {
    const char* what;
    std::vector<int> shown;
    // The entry each row stands for, in row order; -1 is a row that has no entry yet.
    std::vector<int> keys;
    std::vector<std::string> texts;  // what each row writes
    std::vector<int> sorts;          // @sort of entries 0.. afterwards
    std::vector<EntryWrite> how;     // how each row was written
    // Whether the list element itself is marked. Reordering or removing entries marks it; a new
    // row added at the end does not, as the entries before it keep their places.
    bool order_marked;
  };
  const Case cases[] = {
      {"unchanged",
       {0, 1, 2},
       {0, 1, 2},
       {"Anna Kovacs", "Anna Szabo", "Panni"},
       {0, 1, 2},
       {EntryWrite::kExisting, EntryWrite::kExisting, EntryWrite::kExisting},
       false},
      {"swap",
       {0, 1, 2},
       {1, 0, 2},
       {"Anna Szabo", "Anna Kovacs", "Panni"},
       {1, 0, 2},
       {EntryWrite::kExisting, EntryWrite::kExisting, EntryWrite::kExisting},
       true},
      {"removed row",
       {0, 1, 2},
       {0, 2},
       {"Anna Kovacs", "Panni"},
       {0, -1, 1},
       {EntryWrite::kExisting, EntryWrite::kExisting},
       true},
      {"new row",
       {0, 1, 2},
       {0, 1, 2, -1},
       {"Anna Kovacs", "Anna Szabo", "Panni", "Nusi"},
       {0, 1, 2, 3},
       {EntryWrite::kExisting, EntryWrite::kExisting, EntryWrite::kExisting, EntryWrite::kNew},
       false},
      {"not shown",
       {0, 2},
       {2, 0},
       {"Panni", "Anna Kovacs"},
       {1, 2, 0},
       {EntryWrite::kExisting, EntryWrite::kExisting},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WorkingCopy w(db(), p);
    // A copy, because store_list() replaces the -1 of a new row with the position of the entry it
    // made.
    std::vector<int> keys = c.keys;
    std::vector<EntryWrite> how;
    ASSERT_EQ(editing::store_list(w.person(), w.original(), list, c.shown, keys,
                                  [&](size_t i, const std::string& e, EntryWrite h) {
                                    how.push_back(h);
                                    const std::u16string t = strutil::utf8_to_wide(c.texts[i]);
                                    // An existing entry is compared with the same path in the
                                    // original, so a marker remains only where the text differs. A
                                    // new entry has nothing to be compared with and is marked as a
                                    // whole.
                                    return h == EntryWrite::kExisting ? w.person().set_text_w_mark_diff(
                                                                            0, e.c_str(), w.original(), 0, t.c_str())
                                                                      : w.person().set_text_w(0, e.c_str(), t.c_str());
                                  }),
              0);
    EXPECT_EQ(how, c.how);
    std::vector<int> sorts;
    // The count includes removed entries, so their -1 can be checked as well.
    for (int k = 0; k < editing::entry_count(w.person(), list); ++k)
      sorts.push_back(editing::sort_of(w.person(), editing::entry_path(list, k)));
    EXPECT_EQ(sorts, c.sorts);
    EXPECT_EQ(marked(w.person(), "person/names"), c.order_marked);
    // Rows write into the entries their keys name: no text moved between entries.
    for (size_t i = 0; i < keys.size(); ++i)
      EXPECT_EQ(text(w.person(), editing::entry_path(list, keys[i])), c.texts[i]);
    // Only the "new row" case has four keys. Its entry is appended after 0, 1 and 2, so the key
    // comes back as 3.
    if (c.keys.size() == 4) {
      EXPECT_EQ(keys[3], 3);
      EXPECT_TRUE(marked(w.person(), editing::entry_path(list, 3)));
    }
    // The same texts as the unchanged copy leave no marker.
    if (std::string(c.what) == "unchanged") {
      // Every row was written again, yet writing equal values must not make the person look
      // changed.
      EXPECT_FALSE(w.person().root_has_diff_marks(0));
    }
  }
}

// An entry made by an earlier store is in the working copy but not in the original. The second
// store must recognise it by its key and report kAdded: it is neither appended once more nor
// compared with an original that lacks it.
TEST_F(PersonPages, EntryAddedSinceTheCommitIsWrittenPlainly) {
  const int p = b.person("Anna Kovacs", "female");
  WorkingCopy w(db(), p);
  std::vector<int> keys{0, -1};
  const auto write = [&](size_t, const std::string& e, EntryWrite h) {
    // The existing name is left alone; only the row with key -1 writes its text.
    return h == EntryWrite::kExisting ? 0 : w.person().set_text(0, e.c_str(), "Nusi");
  };
  ASSERT_EQ(editing::store_list(w.person(), w.original(), "person/names/name", {0}, keys, write), 0);
  ASSERT_EQ(keys[1], 1);
  std::vector<EntryWrite> how;
  // A copy, so that the end of the test can show that the second store changed no key.
  std::vector<int> again = keys;
  ASSERT_EQ(editing::store_list(w.person(), w.original(), "person/names/name", keys, again,
                                [&](size_t, const std::string&, EntryWrite h) {
                                  how.push_back(h);
                                  return 0;
                                }),
            0);
  EXPECT_THAT(how, ElementsAre(EntryWrite::kExisting, EntryWrite::kAdded));
  EXPECT_EQ(again, keys);
}

// Markers follow the comparison with the original, not the number of writes: 1850 to 1851 sets
// them, and 1851 back to 1850 takes them away again.
TEST_F(PersonPages, ValueChangedAndChangedBackIsTheFinalValueWithoutMarker) {
  const int p = b.person("Anna Kovacs", "female");
  b.birth(p, u"1850", {.city = u"Pecs"});
  WorkingCopy w(db(), p);
  // One cursor in each document, both opened on the same event, so that every write has the old
  // value beside it.
  ScopedCursor cw(w.person()), cu(w.original());
  ASSERT_EQ(cw.open(0, "person/events/event[0]"), 0);
  ASSERT_EQ(cu.open(0, "person/events/event[0]"), 0);
  xml& doc = w.person();
  // The path is relative to the cursor and starts with the element the cursor stands on, hence
  // "event/date".
  ASSERT_EQ(editing::write_date_marked(doc, cw.handle(), w.original(), cu.handle(), "event/date", {u"1851", u"n"}), 0);
  ASSERT_EQ(editing::write_place_marked(doc, cw.handle(), w.original(), cu.handle(), "event/place", city(u"Buda")), 0);
  EXPECT_EQ(text(doc, "person/events/event[0]/date"), "1851");
  EXPECT_TRUE(doc.has_diff_marks(0, "person/events/event[0]"));
  ASSERT_EQ(editing::write_date_marked(doc, cw.handle(), w.original(), cu.handle(), "event/date", {u"1850", u""}), 0);
  ASSERT_EQ(editing::write_place_marked(doc, cw.handle(), w.original(), cu.handle(), "event/place", city(u"Pecs")), 0);
  EXPECT_EQ(text(doc, "person/events/event[0]/date"), "1850");
  // The note "n" from the first write must go as well, or the event would still differ from the
  // original.
  EXPECT_EQ(text(doc, "person/events/event[0]/date/note"), "");
  EXPECT_EQ(text(doc, "person/events/event[0]/place/city"), "Pecs");
  EXPECT_FALSE(doc.has_diff_marks(0, "person/events/event[0]"));
}

// Relations are matched by person id instead of position. The same rule holds as for lists: a
// relation the page did not show, here step, is neither removed nor lost.
TEST_F(PersonPages, RelationStoreByIdKeepsWhatItDidNotShow) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int step = b.person("Geza Toth", "male");
  const int added = b.person("Jeno Kis", "male");
  b.parent(kid, dad);
  b.parent(kid, step, "step");
  WorkingCopy w(db(), kid);
  const std::string list = "person/fathers/father";
  std::vector<std::string> unchanged_entries;
  // The page showed only dad; the rows are now the new father, then dad.
  ASSERT_EQ(editing::store_relations(w.person(), w.original(), list, {dad}, {added, dad},
                                     [&](size_t, const std::string&, const std::string& ue) {
                                       unchanged_entries.push_back(ue);
                                       return 0;
                                     }),
            0);
  // The last argument is the path of the relation's entry in the original; it is empty for the new
  // father, who has none there.
  EXPECT_THAT(unchanged_entries, ElementsAre("", editing::entry_path(list, 0)));
  // The entries are dad at 0, step at 1 and the new father at 2. The rows put the new father
  // before dad, and the hidden step follows them: 2, 0, 1.
  EXPECT_THAT(editing::walk_rows(w.person(), list), ElementsAre(2, 0, 1));
  EXPECT_EQ(text(w.person(), editing::entry_path(list, 2)), std::to_string(added));
  EXPECT_TRUE(marked(w.person(), editing::entry_path(list, 2)));
  EXPECT_TRUE(marked(w.person(), "person/fathers"));
  // Removing dad's row: only he goes.
  ASSERT_EQ(editing::store_relations(w.person(), w.original(), list, {added, dad}, {added},
                                     [](size_t, const std::string&, const std::string&) { return 0; }),
            0);
  // Dad's entry 0 is no longer a row, while step is still there although neither call showed him.
  EXPECT_THAT(editing::walk_rows(w.person(), list), ElementsAre(2, 1));
}

// write_quick_event() puts the event into the person's copy and its id into the place named by the
// target, which may be in another document. The calls follow one another on the same copies, so
// each step starts from what the earlier ones left.
TEST_F(PersonPages, QuickEvents) {
  const int kid = b.person("Cili Kovacs", "female");
  const int dad = b.person("Bela Kovacs", "male");
  const int mum = b.person("Anna Kovacs", "female");
  const int foster = b.person("Geza Toth", "male");
  const int gone = b.person("Jeno Kis", "male");
  b.parent(kid, dad);
  b.parent(kid, mum);
  b.parent(kid, foster, "foster");
  // The fathers are now dad, foster and gone in this order, so gone is father[2], the index used
  // below to mark him as removed.
  b.parent(kid, gone);
  const int spouse = b.person("Imre Nagy", "male");
  const int couple = b.couple(spouse, kid);
  // Made before the working copy is opened, so the original has it and later writes to it are
  // compared.
  const int death = b.death(kid, u"1950");
  WorkingCopy w(db(), kid);
  xml& doc = w.person();
  // gone's relation was removed in this window and not yet committed
  ASSERT_EQ(doc.set_attr_int(0, "person/fathers/father[2]/sort", -1), 0);

  // Both empty: nothing at all.
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&doc, "person/born", "BIRT", kid}, {}, {}), 0);
  EXPECT_FALSE(doc.root_has_diff_marks(0));

  // A new birth: the person and the active biological parents are linked.
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&doc, "person/born", "BIRT", kid}, on(u"1900"),
                                       city(u"Pecs")),
            0);
  // The reference is the event's id as text; atoi gives 0 if nothing was written, which the next
  // check catches.
  const int birth = std::atoi(text(doc, "person/born").c_str());
  ASSERT_GT(birth, 0);
  EXPECT_TRUE(marked(doc, "person/born"));
  // The position among the person's event copies; a negative result means that the event is not
  // there.
  const int k = editing::find_event_copy(doc, birth);
  ASSERT_GE(k, 0);
  const std::string e = editing::entry_path("person/events/event", k);
  EXPECT_EQ(text(doc, e + "/type"), "BIRT");
  EXPECT_EQ(text(doc, e + "/pid"), std::to_string(kid));
  EXPECT_EQ(text(doc, e + "/date"), "1900");
  EXPECT_EQ(text(doc, e + "/place/city"), "Pecs");
  // Foster is left out because his relation has a type, and gone because his @sort is -1. The
  // order of the links does not matter here.
  EXPECT_THAT(list_ids(doc, e + "/plinks/plink"), UnorderedElementsAre(kid, dad, mum));
  // Written again before the commit: still new as a whole, written plainly.
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&doc, "person/born", "BIRT", kid}, on(u"1901"), {}),
            0);
  EXPECT_EQ(text(doc, e + "/date"), "1901");
  // With a date but no place, the event stays and its place element is removed.
  EXPECT_FALSE(doc.exists(0, (e + "/place").c_str()));
  EXPECT_TRUE(marked(doc, e));

  // A known death: through the markers; clearing both leaves it alone.
  const std::string d = editing::entry_path("person/events/event", editing::find_event_copy(doc, death));
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&doc, "person/dead", "DEAT", kid}, on(u"1950"), {}),
            0);
  // The date written is the one already stored, 1950, so nothing is marked.
  EXPECT_FALSE(doc.has_diff_marks(0, d.c_str()));
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&doc, "person/dead", "DEAT", kid}, on(u"1951"), {}),
            0);
  EXPECT_TRUE(doc.is_marked_different(0, (d + "/date").c_str()));
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&doc, "person/dead", "DEAT", kid}, {}, {}), 0);
  EXPECT_EQ(text(doc, d + "/date"), "1951");

  // A wedding: the couple names it, both partners linked with their sides.
  xml& c = w.couples();
  // The target lies in the couples' copy, while the event itself still goes into the person's
  // copy.
  ASSERT_EQ(editing::write_quick_event(db(), doc, w.original(), {&c, "couples/couple[0]/wedding", "MARR", couple},
                                       on(u"1920"), {}),
            0);
  const int wedding = std::atoi(text(c, "couples/couple[0]/wedding").c_str());
  const std::string m = editing::entry_path("person/events/event", editing::find_event_copy(doc, wedding));
  EXPECT_TRUE(marked(c, "couples/couple[0]/wedding"));
  EXPECT_EQ(text(doc, m + "/cid"), std::to_string(couple));
  EXPECT_EQ(text(doc, m + "/p1"), std::to_string(spouse));
  EXPECT_EQ(text(doc, m + "/p2"), std::to_string(kid));
  // The links come in the couple's own order, p1 and then p2, so this check is an ordered one.
  EXPECT_THAT(list_ids(doc, m + "/plinks/plink"), ElementsAre(spouse, kid));

  PersonChangeList changes;
  ASSERT_EQ(w.commit(&changes), 0);
  // The committed document must hold together as a whole, with the events, links and couples
  // agreeing with one another.
  EXPECT_THAT(check_family_invariants(db().doc), IsEmpty());
}

// Events made in the one-row grids name whose they are at once, as the
// opening would: a father's sheet lists his son's birth with the son's
// name, and a couple's wedding with both partners'.
TEST_F(PersonPages, QuickEventsNameWhoseTheyAre) {
  // Dad has no part in the wedding and wife none in the birth, so each sheet tests a different way
  // for an event to reach a person.
  const int dad = b.person("Adam Berg", "male");
  const int son = b.person("Carl Berg", "male");
  const int wife = b.person("Dora Lind", "female");
  b.birth(dad, u"1750-01-01");
  b.parent(son, dad);
  const int couple = b.couple(son, wife);
  ASSERT_EQ(event::compute_display_attributes(db().doc), 0);  // as opened
  testfs::EnglishTexts english;
  // The date format is a global option. The destructor puts it back even when a failed ASSERT
  // leaves the test early, so later tests do not inherit the raw format.
  struct Dates {
    OptionWord before = g_date_format_options;
    ~Dates() { g_date_format_options = before; }
  } dates;
  g_date_format_options = date::kShowRaw;
  WorkingCopy w(db(), son);
  ASSERT_EQ(editing::write_quick_event(db(), w.person(), w.original(), {&w.person(), "person/born", "BIRT", son},
                                       on(u"1780-03-02"), {}),
            0);
  ASSERT_EQ(editing::write_quick_event(db(), w.person(), w.original(),
                                       {&w.couples(), "couples/couple[0]/wedding", "MARR", couple}, on(u"1805"), {}),
            0);
  PersonChangeList changes;
  ASSERT_EQ(w.commit(&changes), 0);
  // The commit has changed the document, so the graph is built anew from it before the sheets are
  // made.
  ASSERT_EQ(db().graph.build(db().doc), 0);

  // Cuts out the part from the Events heading up to the end of its list, so that a name elsewhere
  // on the sheet cannot satisfy a check. A sheet without the heading gives an empty string.
  const auto events = [&](int id) {
    const html::HtmlResult r = html::build_person_html(db().doc, id, html::kPersonSheet);
    EXPECT_TRUE(r.ok());
    const std::string page = strutil::wide_to_utf8(r.page);
    const size_t from = page.find("<DT>Events");
    return from == std::string::npos ? std::string() : page.substr(from, page.find("</DL>", from) - from);
  };
  // Kept as they were before the display attributes are computed again, for the comparison at the
  // end.
  const std::string dad_events = events(dad), son_events = events(son), wife_events = events(wife);
  EXPECT_NE(dad_events.find("1780-03-02: <I>Birth \u2014 Carl Berg</I>"), std::string::npos) << dad_events;
  EXPECT_NE(son_events.find("1780-03-02: <I>Birth \u2014 Carl Berg</I>"), std::string::npos) << son_events;
  EXPECT_NE(wife_events.find("1805: <I>Marriage \u2014 Carl Berg, Dora Lind</I>"), std::string::npos) << wife_events;
  // What the opening derives changes none of them.
  ASSERT_EQ(event::compute_display_attributes(db().doc), 0);
  EXPECT_EQ(events(dad), dad_events);
  EXPECT_EQ(events(son), son_events);
  EXPECT_EQ(events(wife), wife_events);
}

// link_pasted_event() returns true only when it added a link. An unknown id and an event already
// linked both return false with failed cleared, so a caller must look at failed to tell "nothing
// to do" from an error.
TEST_F(PersonPages, PastedEventLinksThePersonOnce) {
  const int p = b.person("Anna Kovacs", "female");
  const int kid = b.person("Cili Kovacs", "female");
  const int baptism = b.event(kid, "BAPM", u"1901");
  WorkingCopy w(db(), p);
  // Starts as true, so the first check proves that the call itself cleared it.
  bool failed = true;
  EXPECT_FALSE(editing::link_pasted_event(db(), w.person(), w.original(), 9999, &failed));
  EXPECT_FALSE(failed);
  ASSERT_TRUE(editing::link_pasted_event(db(), w.person(), w.original(), baptism, &failed));
  // The pasted event is put into the original too, which gives later writes something to be
  // compared with.
  EXPECT_GE(editing::find_event_copy(w.original(), baptism), 0);
  EXPECT_FALSE(editing::link_pasted_event(db(), w.person(), w.original(), baptism, &failed));
  EXPECT_FALSE(failed);
  PersonChangeList changes;
  ASSERT_EQ(w.commit(&changes), 0);
  // The new link is added after the kid's, and the second paste left no double.
  EXPECT_THAT(list_ids(db().doc, xml::format_path("Family/events/event[id=%d]/plinks/plink", baptism)),
              ElementsAre(kid, p));
  EXPECT_THAT(check_family_invariants(db().doc), IsEmpty());
  // Linked already: nothing.
  EXPECT_FALSE(editing::link_pasted_event(db(), w.person(), w.original(), baptism, &failed));
  // The commit cleared the markers, and a refused paste must not set new ones.
  EXPECT_FALSE(w.person().root_has_diff_marks(0));
}

}  // namespace
