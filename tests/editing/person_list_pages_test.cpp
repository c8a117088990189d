// The Jobs, Address and Bio facts pages: what each of the six lists shows
// and writes, new schools and attributes, and the entries the pages never
// drop because they did not show them.
#include "editing/person_list_pages.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/editing/event_pages.h"
#include "texts/text_ids.h"
#include "texts/uitext.h"

namespace {

using editing::PersonList;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class ListPages : public EventPagesTest {
 protected:
  void SetUp() override {
    EventPagesTest::SetUp();
    p = b.person("Anna Kovacs", "female");
  }
  std::string ev(int id) { return xml::format_path("Family/events/event[id=%d]", id); }
  void set(int event, const char* element, const char* value) {
    ASSERT_EQ(db().doc.set_text(0, (ev(event) + "/" + element).c_str(), value), 0);
  }
  // The window of the person with the page shown.
  template <class Page>
  Page& show(FakePersonWindow& w, std::unique_ptr<Page>& page) {
    page = std::make_unique<Page>(w.session);
    w.session.add_page(page.get());
    page->refill_page();
    EXPECT_TRUE(w.session.show_page(2));
    return *page;
  }
  int p = 0;
};

TEST_F(ListPages, WhatEachEventListShows) {
  // Hidden: every shown field empty. An illness's note is not shown; a
  // residence row is shown whatever it holds.
  const int school = b.event(p, "EDUC", u"1860..1866", {.placename = u"Lyceum", .city = u"Pecs"});
  set(school, "qualification", "Teacher");
  const int empty_school = b.event(p, "EDUC");
  const int job = b.event(p, "OCCU");
  set(job, "note", "seasonal");
  const int home = b.event(p, "RESI");
  const int illness = b.event(p, "ILLN", u"1890");
  set(illness, "agnc", "St. Anne");
  const int noted_illness = b.event(p, "ILLN");
  set(noted_illness, "note", "only a note");
  FakePersonWindow& w = windows.open(p);
  editing::JobsPageModel jobs(w.session);
  editing::AddressPageModel address(w.session);
  editing::BioFactsPageModel bio(w.session);
  for (editing::PersonPage* page : std::initializer_list<editing::PersonPage*>{&jobs, &address, &bio})
    page->refill_page();
  ASSERT_EQ(jobs.grid(0).events.size(), 1u);
  EXPECT_EQ(jobs.grid(0).events[0].event, school);
  EXPECT_EQ(jobs.grid(0).events[0].place.parts[0], u"Lyceum");  // the name of the school
  EXPECT_EQ(jobs.grid(0).events[0].field, u"Teacher");
  EXPECT_TRUE(jobs.grid(0).field_used);
  EXPECT_FALSE(jobs.grid(0).note_used);
  ASSERT_EQ(jobs.grid(1).events.size(), 1u);
  EXPECT_EQ(jobs.grid(1).events[0].note, u"seasonal");
  EXPECT_TRUE(jobs.grid(1).note_used);
  ASSERT_EQ(address.grid(0).events.size(), 1u);
  EXPECT_EQ(address.grid(0).events[0].event, home);
  ASSERT_EQ(bio.grid(1).events.size(), 1u);
  EXPECT_EQ(bio.grid(1).events[0].hospital, u"St. Anne");
  // Storing and committing keeps what was not shown.
  jobs.grid(0).events[0].field = u"Head teacher";
  ASSERT_EQ(jobs.store_page(), 0);
  ASSERT_EQ(address.store_page(), 0);
  ASSERT_EQ(bio.store_page(), 0);
  w.session.apply_changes();
  sound("stored three pages");
  EXPECT_EQ(text(ev(school) + "/qualification"), "Head teacher");
  EXPECT_THAT(list_ids(db().doc, person(p) + "/schools/school"), ElementsAre(school, empty_school));
  EXPECT_THAT(list_ids(db().doc, person(p) + "/illnesses/illness"), ElementsAre(illness, noted_illness));
  EXPECT_EQ(text(ev(noted_illness) + "/note"), "only a note");
  EXPECT_TRUE(has(ev(empty_school)));
}

TEST_F(ListPages, NewSchoolIsAnEventOfThePerson) {
  FakePersonWindow& w = windows.open(p);
  std::unique_ptr<editing::JobsPageModel> page;
  editing::JobsPageModel& jobs = show(w, page);
  const int row = jobs.add_row(0);
  auto& school = jobs.grid(0).events[row];
  school.place.parts[0] = u"Lyceum";
  school.place.parts[2] = u"Pecs";
  school.date.date = u"1860..1866";
  school.field = u"Teacher";
  jobs.add_row(0);  // added and left empty: goes without a trace
  w.session.apply_changes();
  sound("a new school");
  const std::vector<int> schools = list_ids(db().doc, person(p) + "/schools/school");
  ASSERT_EQ(schools.size(), 1u);
  const std::string e = ev(schools[0]);
  EXPECT_EQ(text(e + "/type"), "EDUC");
  EXPECT_EQ(text(e + "/pid"), std::to_string(p));
  EXPECT_EQ(text(e + "/place/placename"), "Lyceum");
  EXPECT_EQ(text(e + "/qualification"), "Teacher");
  EXPECT_THAT(list_ids(db().doc, e + "/plinks/plink"), ElementsAre(p));
  ASSERT_EQ(jobs.grid(0).events.size(), 1u);
  EXPECT_EQ(jobs.grid(0).events[0].event, schools[0]);
  EXPECT_TRUE(jobs.buttons(0, 0).remove);
  EXPECT_FALSE(jobs.buttons(1, -1).remove);
}

TEST_F(ListPages, AnEmptiedRowKeepsItsEvent) {
  // Emptying every cell of a shown row is an edit, not a removal.
  const int job = b.event(p, "OCCU", u"1880");
  FakePersonWindow& w = windows.open(p);
  std::unique_ptr<editing::JobsPageModel> page;
  editing::JobsPageModel& jobs = show(w, page);
  ASSERT_EQ(jobs.grid(1).events.size(), 1u);
  jobs.grid(1).events[0].date = {};
  w.session.apply_changes();
  sound("emptied");
  EXPECT_TRUE(has(ev(job)));
  EXPECT_EQ(text(ev(job) + "/date"), "");
  EXPECT_THAT(list_ids(db().doc, person(p) + "/occupations/occupation"), ElementsAre(job));
}

TEST_F(ListPages, ResidenceWhoseEventCopyIsMissing) {
  const int home = b.event(p, "RESI", u"1900");
  FakePersonWindow& w = windows.open(p);
  // The copy went (a damaged file, another window): the row still shows.
  const int copy = editing::find_event_copy(w.session.working(), home);
  ASSERT_GE(copy, 0);
  ASSERT_EQ(w.session.working().remove(0, editing::entry_path("person/events/event", copy).c_str()), 0);
  editing::AddressPageModel address(w.session);
  address.refill_page();
  ASSERT_EQ(address.grid(0).events.size(), 1u);
  EXPECT_TRUE(address.grid(0).events[0].empty());
  // Empty: the entry stays as it is, and no copy is made.
  ASSERT_EQ(address.store_page(), 0);
  EXPECT_LT(editing::find_event_copy(w.session.working(), home), 0);
  // With content: a copy to write into.
  address.grid(0).events[0].note = u"rented";
  ASSERT_EQ(address.store_page(), 0);
  const int made = editing::find_event_copy(w.session.working(), home);
  ASSERT_GE(made, 0);
  const std::string e = editing::entry_path("person/events/event", made);
  EXPECT_EQ(read_text(w.session.working(), e + "/type"), "RESI");
  EXPECT_EQ(read_text(w.session.working(), e + "/note"), "rented");
}

TEST_F(ListPages, RemovedResidenceGoesWithItsEvent) {
  const int home = b.event(p, "RESI", u"1900");
  FakePersonWindow& w = windows.open(p);
  std::unique_ptr<editing::AddressPageModel> page;
  editing::AddressPageModel& address = show(w, page);
  ASSERT_TRUE(address.remove_row(0, 0));
  sound("residence removed");
  EXPECT_FALSE(has(ev(home)));
  EXPECT_EQ(text(person(p) + "/residences"), "");
}

TEST_F(ListPages, AttributeLabels) {
  FakePersonWindow& w = windows.open(p);
  std::unique_ptr<editing::BioFactsPageModel> page;
  editing::BioFactsPageModel& bio = show(w, page);
  struct Case {
    std::u16string label;
    const char* type;
    const char* title;
  };
  std::u16string height = uitext::get_text(txt::kHeight);
  std::u16string shouted = height;
  for (char16_t& c : shouted) c = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
  const Case cases[] = {{height, "HEIG", ""}, {shouted, "HEIG", ""}, {u"Shoe size", "", "Shoe size"}};
  for (const Case& c : cases) {
    const int row = bio.add_row(0);
    bio.grid(0).attributes[row].label = c.label;
    bio.grid(0).attributes[row].description = u"x";
  }
  w.session.apply_changes();
  sound("attributes");
  for (int i = 0; i < 3; ++i) {
    const std::string e = xml::format_path("%s/physds/physd[%d]", person(p).c_str(), i);
    EXPECT_EQ(text(e + "/type"), cases[i].type) << i;
    EXPECT_EQ(text(e + "/title"), cases[i].title) << i;
    EXPECT_EQ(text(e), "x");
  }
  // Shown again by the label of the tag, and changed through the markers.
  ASSERT_EQ(bio.grid(0).attributes.size(), 3u);
  EXPECT_EQ(bio.grid(0).attributes[1].label, height);
  bio.grid(0).attributes[2].label = height;
  bio.grid(0).attributes[0].label = u"Reach";
  w.session.apply_changes();
  EXPECT_EQ(text(person(p) + "/physds/physd[0]/title"), "Reach");
  EXPECT_EQ(text(person(p) + "/physds/physd[0]/type"), "");
  EXPECT_EQ(text(person(p) + "/physds/physd[2]/type"), "HEIG");
  EXPECT_EQ(text(person(p) + "/physds/physd[2]/title"), "");
  EXPECT_THAT(editing::attribute_choices(PersonList::kPhysical),
              ElementsAre(txt::kHeight, txt::kWeight, txt::kEyeColor, txt::kHairColor, txt::kBloodGroup));
  EXPECT_EQ(editing::attribute_choices(PersonList::kAttributes).size(), 7u);
  EXPECT_THAT(editing::attribute_choices(PersonList::kSchools), IsEmpty());
}

TEST_F(ListPages, MovedRowsKeepTheirEvents) {
  const int first = b.event(p, "OCCU", u"1880");
  const int second = b.event(p, "OCCU", u"1890");
  FakePersonWindow& w = windows.open(p);
  std::unique_ptr<editing::JobsPageModel> page;
  editing::JobsPageModel& jobs = show(w, page);
  ASSERT_TRUE(jobs.move_row(1, 1, true));
  EXPECT_FALSE(jobs.move_row(1, 0, true));
  jobs.grid(1).events[0].date.date = u"1891";
  w.session.apply_changes();
  sound("moved");
  EXPECT_THAT(list_ids(db().doc, person(p) + "/occupations/occupation"), ElementsAre(second, first));
  EXPECT_EQ(text(ev(second) + "/date"), "1891");
  EXPECT_EQ(text(ev(first) + "/date"), "1880");
}

}  // namespace
