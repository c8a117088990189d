/*
 * Checks the derived data kept with persons and events: joined names, cities, occupations, copies
 * of birth and death, and display texts. Most tests build a small database in
 * family::current().doc through the builder, run a recompute and read the resulting elements back
 * as text. Others serialize whole results and require different routes to agree: family against
 * working document, one thread against many, display texts alone against the full recompute. The
 * option words, the slice limit and the batch size are global, so whatever is changed has to be
 * put back before the next test.
 */
#include "model/accessories.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "model/family.h"
#include "model/options.h"
#include "model/place_value.h"
#include "store/last_error.h"
#include "store/slices.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"
#include "tests/support/sanitized.h"

namespace {

// Every test starts from an empty database and leaves the option words as
// it found them.
class Accessories : public testing::Test {
 protected:
  // Only the place options are forced to their default; the chart options are just saved, so a
  // test that depends on large boxes sets the box size itself.
  void SetUp() override {
    saved_chart_ = g_chart_options.value();
    saved_place_ = g_place_options;
    g_place_options = place::kDefaultOptions;
  }
  // The full mask replaces every bit of the chart options, not only the box size. Resetting the
  // shared state is what empties the document for the next test.
  void TearDown() override {
    g_chart_options.set(saved_chart_, 0xFFFFFFFF);
    g_place_options = saved_place_;
    family::reset_state(family::current());
  }

  // The text of an accessories element of a person of family::current().doc; "<none>"
  // when the element is missing.
  std::string acc(int person, const char* element) {
    // Must be larger than person::kMaxJoinedChars, or the test of the limits could not read a
    // joined text of full length.
    char buffer[9000];
    const std::string path = b.person_path(person) + "/accessories/" + element;
    if (family::current().doc.get_text(0, path.c_str(), buffer, sizeof buffer)) return "<none>";
    return buffer;
  }

  // Adds an OCCU event and puts the text in its occupation element. An empty text still makes an
  // event, which lets a test check that such events are skipped.
  int occupation(int person, const char* text) {
    const int id = b.event(person, "OCCU");
    must(family::current().doc.set_text(0, (b.event_path(id) + "/occupation").c_str(), text));
    return id;
  }

  FamilyBuilder b;
  uint32_t saved_chart_ = 0;
  uint32_t saved_place_ = 0;
};

// The first man and the first woman in the child's parent list give the two names, and the kind of
// link plays no part: Adam, adoptive but listed first, wins over Bela. Bela still lists Dora among
// his children, and having no parents himself he gets no father_name element at all.
TEST_F(Accessories, ParentNamesFollowListOrderEvenWhenTheFirstIsAdoptive) {
  const int adoptive = b.person("Adam Smith", "male");
  const int father = b.person("Bela Nagy", "male");
  const int mother = b.person("Cecilia Nagy", "female");
  const int kid = b.person("Dora Nagy", "female");
  b.parent(kid, adoptive, "adopted");
  b.parent(kid, father);
  b.parent(kid, mother);
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(acc(kid, "father_name"), "Adam Smith");
  EXPECT_EQ(acc(kid, "mother_name"), "Cecilia Nagy");
  EXPECT_EQ(acc(father, "children_names"), "Dora Nagy");
  EXPECT_EQ(acc(father, "father_name"), "<none>");
}

// A city is dropped when it matches the last one kept, where "Paris" and "Paris 11e" match in
// either order and the earlier one stays. In the first case the second Paris is dropped, Lyon is
// added, and the last Paris is compared with Lyon and so is added again. Empty cities leave no
// separator behind.
TEST_F(Accessories, ResidenceCitiesCompareOnlyWithTheLastAdded) {
  struct Case {
    std::vector<const char16_t*> cities;
    const char* expected;
  };
  const Case cases[] = {
      {{u"Paris", u"Paris", u"Lyon", u"Paris"}, "Paris, Lyon, Paris"},
      {{u"Paris", u"Paris 11e"}, "Paris"},
      {{u"Paris 11e", u"Paris"}, "Paris 11e"},
      {{u"", u"Lyon"}, "Lyon"},
  };
  // Each case gets a person of its own in the same database. All his residences carry the same
  // date, so the expected order is the order of adding.
  for (const Case& c : cases) {
    const int p = b.person("Eva Kiss", "female");
    for (const char16_t* city : c.cities) b.event(p, "RESI", u"1900", {.street = u"Rue 1", .city = city});
    ASSERT_OK(person::recompute_all_accessories(family::current().doc));
    EXPECT_EQ(acc(p, "cities_names"), c.expected) << c.expected;
  }
}

// With no RESI event, the city text falls back to the birth place only if the death place is the
// same. The unset region leaves its comma between city and country, as in "Pecs,,Hungary", while
// unset parts at the end leave none.
TEST_F(Accessories, WithoutResidencesTheCityIsTheBirthPlaceWhenItIsAlsoTheDeathPlace) {
  const int same = b.person("Feri Toth", "male");
  b.birth(same, u"1850", {.city = u"Pecs", .country = u"Hungary"});
  b.death(same, u"1900", {.city = u"Pecs", .country = u"Hungary"});
  const int other = b.person("Gizi Toth", "female");
  b.birth(other, u"1850", {.city = u"Pecs"});
  b.death(other, u"1900", {.city = u"Szeged"});
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(acc(same, "born_place"), "Pecs,,Hungary");
  EXPECT_EQ(acc(same, "cities_names"), "Pecs,,Hungary");
  EXPECT_EQ(acc(other, "born_place"), "Pecs");
  EXPECT_EQ(acc(other, "dead_place"), "Szeged");
  EXPECT_EQ(acc(other, "cities_names"), "<none>");
}

// The check is for a substring of the text joined so far, so the order matters. "head teacher" is
// not contained in "teacher" and is added; the other way round "teacher" is already inside "head
// teacher" and is skipped, as is the empty text.
TEST_F(Accessories, OccupationsSkipTextsAlreadyInTheJoinedText) {
  const int a = b.person("Hugo Varga", "male");
  occupation(a, "teacher");
  occupation(a, "head teacher");
  const int c = b.person("Ida Varga", "female");
  occupation(c, "head teacher");
  occupation(c, "teacher");
  occupation(c, "");
  occupation(c, "farmer");
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(acc(a, "occupations"), "teacher, head teacher");
  EXPECT_EQ(acc(c, "occupations"), "head teacher, farmer");
}

TEST_F(Accessories, BirthAndDeathCopiesAndDisplayTexts) {
  const int p = b.person("Jozsef Kovacs", "male");
  const int born = b.birth(p, u"1850-03-04", {.city = u"Pecs", .region = u"Baranya"});
  // The note is an attribute of the date element; it shows that the copy under accessories takes
  // the attributes along with the date text.
  ASSERT_OK(family::current().doc.set_attr(0, (b.event_path(born) + "/date/note").c_str(), "parish book"));
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(acc(p, "born/date"), "1850-03-04");
  char note[64] = "";
  ASSERT_OK(
      family::current().doc.get_attr(0, (b.person_path(p) + "/accessories/born/date/note").c_str(), note, sizeof note));
  EXPECT_STREQ(note, "parish book");
  EXPECT_EQ(acc(p, "born_place"), "Pecs,Baranya");
  EXPECT_EQ(acc(p, "dead"), "<none>");
  EXPECT_EQ(acc(p, "dead_place"), "<none>");
  EXPECT_EQ(acc(p, "born_date"), "<none>");  // small boxes

  // Only the bits under the box size mask change. The same person now gets a born_date text, which
  // the small boxes did without.
  g_chart_options.set(0x04, ChartOptions::kBoxSizeMask);
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_NE(acc(p, "born_date"), "<none>");
  EXPECT_NE(acc(p, "born_date"), "");
  EXPECT_EQ(acc(p, "dead_date"), "<none>");  // removed when empty

  // The birth event goes: so does the copy.
  ASSERT_OK(family::current().doc.remove(0, (b.person_path(p) + "/born").c_str()));
  // Large boxes are still set, so the recompute has to clear the old copy and place but leave
  // born_date as an empty element. A reader must therefore expect both a missing and an empty
  // born_date.
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(acc(p, "born"), "<none>");
  EXPECT_EQ(acc(p, "born_place"), "<none>");
  EXPECT_EQ(acc(p, "born_date"), "");  // set even when empty
}

// Names that cannot be found are left out without leaving a stray separator, but repeated partners
// are not merged: two couples of the same two persons give the name twice, whichever of them comes
// first in the couple.
TEST_F(Accessories, ChildrenAndPartnersSkipMissingPersonsAndUnknownPartners) {
  const int p = b.person("Karl Weber", "male");
  const int wife = b.person("Lena Weber", "female");
  const int kid = b.person("Max Weber", "male");
  b.parent(kid, p);
  b.couple(p, wife);
  b.couple(wife, p);  // he is the second partner here
  b.couple(p, 0);
  ASSERT_OK(family::current().doc.append(0, (b.person_path(p) + "/children/child").c_str()));
  // The path names no person or child, so it relies on cursor 0 still standing on the child just
  // appended. Written to the first child instead, it would replace the link to Max. No person has
  // the id 99999.
  ASSERT_OK(family::current().doc.set_int(0, "Family/persons/person/children/child", 99999));
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(acc(p, "children_names"), "Max Weber");
  EXPECT_EQ(acc(p, "couples_names"), "Lena Weber, Lena Weber");
  EXPECT_EQ(acc(wife, "couples_names"), "Karl Weber, Karl Weber");
  EXPECT_EQ(acc(kid, "couples_names"), "<none>");
}

// Two limits apply. Each name of 600 characters gives only 255, so with its separator a child
// takes 257. Forty of them would come to 40 * 255 + 39 * 2 = 10278 characters, and the joined text
// stops at exactly kMaxJoinedChars.
TEST_F(Accessories, JoinedTextsAreCutToTheirLimits) {
  const int p = b.person("Nora Szabo", "female");
  const std::string long_name(600, 'x');
  for (int i = 0; i < 40; ++i) {
    const int kid = b.person(long_name.c_str(), "male");
    b.parent(kid, p);
  }
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  const std::string children = acc(p, "children_names");
  EXPECT_EQ(children.size(), person::kMaxJoinedChars);
  EXPECT_EQ(children.substr(0, 257), std::string(255, 'x') + ", ");
}

// The derived data of a person computed from the Family document equals the
// data computed from his working copy with copies of his events.
TEST_F(Accessories, FamilyAndWorkingDocumentModesAgree) {
  // Large boxes bring the date texts into the comparison too.
  g_chart_options.set(0x04, ChartOptions::kBoxSizeMask);
  const int father = b.person("Otto Fischer", "male");
  const int mother = b.person("Paula Fischer", "female");
  const int p = b.person("Rolf Fischer", "male");
  const int wife = b.person("Sara Fischer", "female");
  const int kid = b.person("Tom Fischer", "male");
  b.birth(p, u"..1850?", {.city = u"Berlin", .country = u"Deutschland"});
  b.parent(p, father);
  b.parent(p, mother);
  b.parent(kid, p);
  b.couple(p, wife);
  b.death(p, u"1901", {.city = u"Berlin", .country = u"Deutschland"});
  b.event(p, "RESI", u"1880", {.city = u"Hamburg"});
  b.event(p, "RESI", u"1890", {.city = u"Leipzig"});
  occupation(p, "Lehrer");

  // Writes only the accessories of the person the cursor stands on, so the two documents can be
  // compared although the rest of them differs. Cursor 0 serves for the working document, whose
  // root is the person.
  const auto accessories_text = [](xml& doc, XmlCursorHandle c) {
    std::string text;
    must(doc.save_to_string(c, "person/accessories", &text, xml::kWriteCompact));
    return text;
  };

  // Family mode with indexed cursors.
  XmlCursorHandle person, persons, couples, events;
  ASSERT_EQ(family::current().doc.open_cursor(&person, 0, b.person_path(p).c_str()), 0);
  ASSERT_EQ(family::current().doc.open_cursor(&persons, 0, "Family/persons"), 0);
  ASSERT_EQ(family::current().doc.open_cursor(&couples, 0, "Family/couples"), 0);
  ASSERT_EQ(family::current().doc.open_cursor(&events, 0, "Family/events"), 0);
  // The indexes are keyed by id, the value by which parents, children, partners and events refer
  // to one another.
  ASSERT_OK(family::current().doc.build_index(persons, "persons/person", "id"));
  ASSERT_OK(family::current().doc.build_index(couples, "couples/couple", "id"));
  ASSERT_OK(family::current().doc.build_index(events, "events/event", "id"));
  ASSERT_EQ(person::compute_accessories({person, persons, couples, events, nullptr}, family::current().doc), 0);
  const std::string from_family = accessories_text(family::current().doc, person);
  // Makes sure the reference text holds relatives and residences; otherwise the later comparisons
  // could agree on an empty result.
  EXPECT_NE(from_family.find("Otto Fischer"), std::string::npos);
  EXPECT_NE(from_family.find("Hamburg, Leipzig"), std::string::npos);

  // All persons at once gives the same.
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));
  EXPECT_EQ(accessories_text(family::current().doc, person), from_family);

  // Working mode: a copy of the person without derived data, with copies of
  // his events; no cursors given.
  xml working;
  ASSERT_OK(working.create(nullptr, "person"));
  ASSERT_EQ(working.copy(0, "person", family::current().doc, person, "person"), 0);
  // Without this the copied accessories could pass for computed ones.
  ASSERT_OK(working.remove(0, "person/accessories"));
  // The step past the last event fails: that ends the walk.
  for (int at = family::current().doc.select(events, "events/event"); at == 0;
       at = family::current().doc.next(events, "events/event")) {
    int pid = 0;
    ASSERT_OK(family::current().doc.get_attr_int(events, "events/event/pid", &pid));
    if (pid != p) continue;
    ASSERT_OK(working.append(0, "person/events/event"));
    // The copy fills the event element that append has just made, again through cursor 0.
    ASSERT_OK(working.copy(0, "person/events/event", family::current().doc, events, "events/event"));
  }
  // The working document supplies the person and his events and receives the result. It holds no
  // relatives, so their names have to come from the family document given as the last member.
  ASSERT_EQ(person::compute_accessories(
                {0, xml::kNoCursor, xml::kNoCursor, xml::kNoCursor, &working, &family::current().doc}, working),
            0);
  EXPECT_EQ(accessories_text(working, 0), from_family);

  // Family mode without any cursor: the events come from Family/events.
  ASSERT_OK(family::current().doc.remove(person, "person/accessories"));
  ASSERT_EQ(person::compute_accessories({person, xml::kNoCursor, xml::kNoCursor, xml::kNoCursor, nullptr},
                                        family::current().doc),
            0);
  EXPECT_EQ(accessories_text(family::current().doc, person), from_family);

  for (XmlCursorHandle c : {person, persons, couples, events}) family::current().doc.release_cursor(c);
}

// The working document counts only for the person whose id it carries. Here it belongs to the
// child and holds no events, so using it for the father would lose his birth date and place.
TEST_F(Accessories, ARelativeComputedWithAnotherPersonsWorkingDocumentKeepsHisCopies) {
  const int father = b.person("Ugo Rossi", "male");
  b.birth(father, u"1820", {.city = u"Roma"});
  const int kid = b.person("Vito Rossi", "male");
  b.parent(kid, father);
  ASSERT_OK(person::recompute_all_accessories(family::current().doc));

  xml working;
  ASSERT_OK(working.create(nullptr, "person"));
  ASSERT_OK(working.set_attr_int(0, "person/id", kid));
  XmlCursorHandle c;
  ASSERT_EQ(family::current().doc.open_cursor(&c, 0, b.person_path(father).c_str()), 0);
  ASSERT_EQ(
      person::compute_accessories({c, xml::kNoCursor, xml::kNoCursor, xml::kNoCursor, &working}, family::current().doc),
      0);
  family::current().doc.release_cursor(c);
  EXPECT_EQ(acc(father, "born/date"), "1820");
  EXPECT_EQ(acc(father, "born_place"), "Roma");
  EXPECT_EQ(acc(father, "children_names"), "Vito Rossi");
}

// The default arguments carry no open person cursor, and the call returns 1 instead of working on
// some other element.
TEST_F(Accessories, ComputeRefusesAClosedPersonCursor) {
  EXPECT_EQ(person::compute_accessories({}, family::current().doc), 1);
}

// With every cursor of the document taken nothing can be looked up: each
// computation reports the failure instead of writing derived data without
// the relatives, and with cursors free again it gives the full result.
TEST_F(Accessories, OutOfCursorsIsReportedNotWrittenAsMissingRelatives) {
  const int dad = b.person("Bela Nagy", "male");
  const int kid = b.person("Dora Nagy", "female");
  b.parent(kid, dad);
  const int q = b.couple(dad, kid);
  const int marr = b.couple_event(q, "MARR", u"1900");
  XmlCursorHandle person = xml::kNoCursor;
  // Opened before the cursors are used up, since the single-person case needs a valid cursor to
  // get as far as its lookups.
  ASSERT_EQ(family::current().doc.open_cursor(&person, 0, b.person_path(kid).c_str()), 0);
  struct Case {
    const char* name;
    int (*run)(XmlCursorHandle person);
  };
  const Case cases[] = {
      {"one person",
       [](XmlCursorHandle p) { return person::compute_accessories({.person = p}, family::current().doc); }},
      {"every person", [](XmlCursorHandle) { return person::recompute_all_accessories(family::current().doc); }},
      {"event display attributes",
       [](XmlCursorHandle) { return event::compute_display_attributes(family::current().doc); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AllCursorsTaken taken(family::current().doc);
    // Cleared for each case, so a nonzero value afterwards can only come from this run.
    g_last_error = 0;
    EXPECT_EQ(c.run(person), 1);
    EXPECT_NE(g_last_error, 0);
    // The cursors must be free before the second run, which shows that the failure left nothing
    // behind that blocks a later success.
    taken.give_back();
    EXPECT_EQ(c.run(person), 0);
  }
  family::current().doc.release_cursor(person);
  EXPECT_EQ(acc(kid, "father_name"), "Bela Nagy");
  char arg[64];
  ASSERT_EQ(family::current().doc.get_attr(0, (b.event_path(marr) + "/arg").c_str(), arg, sizeof arg), 0);
  EXPECT_STREQ(arg, "Bela Nagy, Dora Nagy");
}

// Null and empty names are treated alike, and the separator appears only between two names that
// both have text.
TEST(JoinNames, Table) {
  struct Case {
    const char16_t* first;
    const char16_t* second;
    std::u16string expected;
  };
  const Case cases[] = {
      {u"", u"Bela", u"Bela"},   {u"Anna", u"", u"Anna"},       {u"Anna", u"Bela", u"Anna, Bela"},
      {nullptr, u"Bela", u"Bela"}, {u"Anna", nullptr, u"Anna"}, {nullptr, nullptr, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(event::join_names(c.first, c.second), c.expected);

  // Uncut, the result would have 300 + 2 + 300 = 602 characters. The separator at position 300
  // shows that the first name is kept whole and the cut falls in the second.
  const std::u16string long_name(300, u'y');
  const std::u16string joined = event::join_names(long_name.c_str(), long_name.c_str());
  EXPECT_EQ(joined.size(), event::kMaxJoinedNames);
  EXPECT_EQ(joined.substr(300, 2), u", ");
}

// The attributes p1 and p2 follow the order within the couple, not the order in which the persons
// were made: Bela comes first although Anna has the lower place in the database. An unknown
// partner leaves out p2 and the separator, and an event whose pid leads to no person gets no arg.
TEST_F(Accessories, EventDisplayAttributes) {
  const int p1 = b.person("Anna Kiss", "female");
  const int p2 = b.person("Bela Kiss", "male");
  const int c = b.couple(p2, p1);
  const int lone = b.couple(p1, 0);
  const int marr = b.couple_event(c, "MARR", u"1900");
  const int eng = b.couple_event(lone, "ENGA", u"1899");
  const int birth = b.birth(p1, u"1880");
  const int orphan = b.event(p1, "EVEN");
  ASSERT_OK(family::current().doc.set_attr_int(0, (b.event_path(orphan) + "/pid").c_str(), 424242));
  ASSERT_OK(event::compute_display_attributes(family::current().doc));

  const auto attr = [&](int event, const char* name) {
    char buffer[600];
    if (family::current().doc.get_attr(0, (b.event_path(event) + "/" + name).c_str(), buffer, sizeof buffer))
      return std::string("<none>");
    return std::string(buffer);
  };
  EXPECT_EQ(attr(marr, "arg"), "Bela Kiss, Anna Kiss");
  EXPECT_EQ(attr(marr, "p1"), std::to_string(p2));
  EXPECT_EQ(attr(marr, "p2"), std::to_string(p1));
  EXPECT_EQ(attr(eng, "arg"), "Anna Kiss");
  EXPECT_EQ(attr(eng, "p1"), std::to_string(p1));
  EXPECT_EQ(attr(eng, "p2"), "<none>");
  EXPECT_EQ(attr(birth, "arg"), "Anna Kiss");
  EXPECT_EQ(attr(orphan, "arg"), "<none>");
}

// Generated databases of more persons than a batch holds, and events over
// several batches, each batch on every thread. The slower sanitizer builds
// take smaller databases in smaller batches: 1536 records make six slices.
class WholeDatabaseThreads : public testing::Test {
 protected:
  // Even the smaller count exceeds its batch: 3000 persons in batches of 1536 make one full batch
  // and one of 1464.
  static constexpr int kPersons = testsize::kSanitized ? 3000 : 17000;
  void SetUp() override {
    if (testsize::kSanitized) person::derived_batch_records() = 1536;
  }
  void TearDown() override { person::derived_batch_records() = saved_batch_; }

 private:
  // Read when the fixture is constructed, which comes before SetUp, so it holds the value from
  // before any change.
  size_t saved_batch_ = person::derived_batch_records();
};

// The derived data of a whole database, made on worker threads in batches
// and attached record by record, is the document one thread makes.
TEST_F(WholeDatabaseThreads, SameDocumentOnOneThreadAsOnMany) {
  xml generated;
  ASSERT_OK(bench::build_synthetic_family(generated, {.persons = kPersons, .seed = 5}));
  std::string text;
  ASSERT_OK(generated.save_to_string(0, nullptr, &text, xml::kWriteCompact));
  std::string made[2];
  // A limit of 1 keeps the work on one thread and 0 lifts the limit. The results go to made[0] and
  // made[1] in that order, each from a fresh parse of the same text.
  for (const unsigned limit : {1u, 0u}) {
    slices::limit() = limit;
    xml doc;
    ASSERT_OK(doc.parse(nullptr, text.c_str()));
    ASSERT_OK(doc.keep_indexes(0, {"Family/persons/person", "Family/couples/couple", "Family/events/event"}, "id"));
    ASSERT_OK(person::recompute_all_derived(doc));
    ASSERT_OK(doc.save_to_string(0, nullptr, &made[limit ? 0 : 1], xml::kWriteCompact));
  }
  slices::limit() = 0;
  // Two documents without derived data would also be equal, so the accessories and the event
  // attributes are looked for first.
  EXPECT_NE(made[0].find("<accessories>"), std::string::npos);
  EXPECT_NE(made[0].find(" arg="), std::string::npos);
  // Compared inside EXPECT_TRUE, so a failure does not print two whole databases.
  EXPECT_TRUE(made[0] == made[1]);
}

// The display texts after a change of the place form and the box size, on
// one thread and on many, are what the whole recompute makes.
TEST_F(WholeDatabaseThreads, DisplayTextsOnOneThreadAsOnManyAsWhole) {
  xml generated;
  ASSERT_OK(bench::build_synthetic_family(generated, {.persons = kPersons, .seed = 7}));
  ASSERT_OK(generated.keep_indexes(0, {"Family/persons/person", "Family/couples/couple", "Family/events/event"}, "id"));
  // Derived under the old options, so the saved text holds display texts that the later recomputes
  // have to replace.
  ASSERT_OK(person::recompute_all_derived(generated));
  std::string text;
  ASSERT_OK(generated.save_to_string(0, nullptr, &text, xml::kWriteCompact));
  const uint32_t place_options = g_place_options.value, chart_options = g_chart_options.value();
  g_place_options.set(0, place::kEventRegion);
  // Switches to whichever box size is not set now, so the change is real whatever the options were
  // at the start.
  g_chart_options.set(g_chart_options.large_boxes() ? ChartOptions::kSmall : ChartOptions::kLarge,
                      ChartOptions::kBoxSizeMask);
  std::string made[3];
  // Way 0 refreshes the display texts on one thread, way 1 does so without a thread limit, and way
  // 2 recomputes everything as the reference.
  for (int way = 0; way < 3; ++way) {
    slices::limit() = way == 0 ? 1u : 0u;
    xml doc;
    ASSERT_OK(doc.parse(nullptr, text.c_str()));
    ASSERT_OK(doc.keep_indexes(0, {"Family/persons/person", "Family/couples/couple", "Family/events/event"}, "id"));
    ASSERT_OK(way < 2 ? person::recompute_display_texts(doc) : person::recompute_all_derived(doc));
    ASSERT_OK(doc.save_to_string(0, nullptr, &made[way], xml::kWriteCompact));
  }
  slices::limit() = 0;
  g_place_options = place_options;
  g_chart_options.set(chart_options, 0xFFFFFFFF);
  // Shows that the changed options reached the texts; if nothing had changed, the two comparisons
  // below would prove little.
  EXPECT_TRUE(made[0] != text);
  EXPECT_TRUE(made[0] == made[1]);
  EXPECT_TRUE(made[1] == made[2]);
}

}  // namespace
