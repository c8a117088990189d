// Pages of damaged documents: dangling and nonsense ids, missing names,
// couples and events, persons who are their own relatives. Every page is
// made (or refused as too large), and nothing reads outside the document.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "model/family.h"
#include "publishing/family_group_sheet.h"
#include "publishing/person_html.h"
#include "tests/publishing/page_fixture.h"

namespace {

using DamagedDocument = PageTest;

// Damage piles up: each round breaks one more thing and nothing is repaired, so later rounds meet
// combinations of faults. After every round all persons are rendered in all three modes, including
// those whose own records were not touched.
TEST_F(DamagedDocument, EveryPageIsMadeWhateverIsBroken) {
  // A small family with every kind of record.
  std::vector<int> persons;
  // The size is read before the new person is added, so the sexes alternate, beginning with male
  // for Ada.
  for (const char* name : {"Ada One", "Ben One", "Cid One", "Dee One", "Eve Two", "Fay Two"}) {
    persons.push_back(b->person(name, persons.size() % 2 ? "female" : "male"));
  }
  b->parent(persons[2], persons[0]);
  b->parent(persons[2], persons[1]);
  b->parent(persons[3], persons[0], "adopted");
  const int c1 = b->couple(persons[0], persons[1]);
  b->couple_event(c1, "MARR", u"1900", {.city = u"Town"});
  const int c2 = b->couple(persons[0], persons[4]);
  b->couple_event(c2, "DIV", nullptr, {.city = u"City"});
  // Three events for each of six persons and two for the couples make twenty, so the event numbers
  // picked below, all under 12, mostly hit something at first. Removals shrink the list later.
  for (int p : persons) {
    b->birth(p, u"1880?", {.city = u"Town"});
    b->event(p, "RESI", u"1890", {.street = u"Main 1"});
    b->event(p, "OCCU", u"1895", {.placename = u"Mill"});
  }
  finish();

  // Zero, negative, empty and non-numeric texts, an id far beyond the few made here, one just
  // above the largest 32-bit int, and real ids. A real id can land in the wrong list or make a
  // person their own relative.
  const std::vector<std::string> ids = {"0", "-7", "abc", "", "99999", "2147483648", std::to_string(persons[0]),
                                        std::to_string(persons[3]), std::to_string(c1), "1e3"};
  const char* lists[] = {"fathers/father", "mothers/mother", "children/child", "couples/couple",
                         "residences/residence", "schools/school", "occupations/occupation", "illnesses/illness",
                         "events/event"};
  // The seed is fixed, so the same build repeats the same damage and the round number in a failure
  // message is enough to find it.
  std::mt19937 random(20261212);
  // Gives 0 to n - 1; n must not be 0.
  auto pick = [&](size_t n) { return static_cast<size_t>(random() % n); };
  for (int round = 0; round < 60; ++round) {
    const int who = persons[pick(persons.size())];
    const std::string p = b->person_path(who);
    switch (pick(8)) {
      case 0:  // a list entry naming nothing, or naming the wrong kind of record
        (void)family::current().doc.append(0, (p + "/" + lists[pick(std::size(lists))]).c_str());
        (void)family::current().doc.set_text(
            0, (std::string("Family/persons/person/") + lists[pick(std::size(lists))]).c_str(),
            ids[pick(ids.size())].c_str());
        break;
      case 1:  // partners and events of a couple
        (void)family::current().doc.set_text(
            0, (b->couple_path(pick(2) ? c1 : c2) + (pick(2) ? "/p1" : "/wedding")).c_str(),
            ids[pick(ids.size())].c_str());
        break;
      case 2:
        (void)family::current().doc.remove(0, (p + "/names").c_str());
        break;
      case 3:
        (void)family::current().doc.remove(0, xml::format_path("Family/events/event[%zu]", pick(12)).c_str());
        break;
      // One value merely begins like a valid one, so a comparison by prefix would take it for
      // female.
      case 4:
        (void)family::current().doc.set_attr(0, (p + "/sex").c_str(), pick(2) ? "femalex" : "");
        break;
      case 5:
        (void)family::current().doc.set_attr(0, xml::format_path("Family/events/event[%zu]/type", pick(12)).c_str(),
                                             pick(2) ? "" : "ZZZZ");
        break;
      // Three times in four only this person's accessories go. Otherwise all couples go at once,
      // and the couple ids still held by persons lead nowhere.
      case 6:
        (void)family::current().doc.remove(0, pick(4) ? (p + "/accessories").c_str() : "Family/couples");
        break;
      default:
        (void)family::current().doc.set_text(0, (p + "/accessories/born/date").c_str(),
                                             pick(2) ? "\xE2\x80\xA0" : "..??..");
        break;
    }
    for (int id : persons) {
      for (int mode : {html::kInfoPane, html::kPersonSheet, html::kPublishedPage}) {
        const html::HtmlResult page = html::build_person_html(family::current().doc, id, mode, inputs);
        EXPECT_EQ(page.status, html::HtmlResult::kOk) << "round " << round << ", person " << id;
        const html::HtmlResult sheet = html::build_family_group_sheet(family::current().doc, id, mode, inputs.paths);
        // The sheet may end with another status, but this small family must never reach the size
        // limit.
        EXPECT_NE(sheet.status, html::HtmlResult::kTooLarge);
      }
    }
  }
  // Not a cursor of the document was left behind.
  int open = 0;
  // Counting starts at 1 because 0 is what the calls above pass along with a full path. A page
  // builder that returns early without closing its cursor shows up here.
  for (int c = 1; c < xml::kMaxCursors; ++c)
    open += family::current().doc.is_cursor_open(static_cast<XmlCursorHandle>(c));
  EXPECT_EQ(open, 0);
}

}  // namespace
