// Find's steps and round trips, Advanced find's filter and its messages for
// bad criteria, and the "Lived" text of the result grids.
#include "editing/person_search.h"

#include <gtest/gtest.h>

#include "editing/person_pages.h"
#include "editing/working_copy.h"
#include "model/accessories.h"
#include "model/database.h"
#include "model/family.h"
#include "model/options.h"
#include "tests/model/family_builder.h"

namespace {

family::Database& db() { return family::current(); }

// Rows of the list by their text; a step is tested by what it finds, what
// the status bar shows and what message comes up.
struct Step {
  int focused;
  bool down;
  int found;
  int status;
  int message;
};

TEST(FindStepper, RoundTripsAndWraps) {
  const std::vector<std::u16string> rows = {u"Anna", u"Bela", u"Anna Maria", u"Cili"};
  const int kEnd = txt::kReachedEndOfList, kBegin = txt::kReachedStartOfList;
  const int kStart = txt::kReachedStart, kNone = txt::kFindNoMatchFound;
  struct Case {
    const char16_t* query;
    std::vector<Step> steps;  // each with the focus where the last step left it
  } cases[] = {
      // One match pressed again and again: back at the start, shown each time.
      {u"bela", {{-1, true, 1, 0, 0}, {1, true, 1, kEnd, kStart}, {1, true, 1, kEnd, kStart}}},
      // Two matches going down: past the end to the first row, then round.
      {u"anna", {{-1, true, 0, 0, 0}, {0, true, 2, 0, 0}, {2, true, 0, kEnd, kStart}, {0, true, 2, 0, 0}}},
      // Going up from no focus starts at the last row; wrapping shows the beginning.
      {u"anna", {{-1, false, 2, 0, 0}, {2, false, 0, 0, 0}, {0, false, 2, kBegin, kStart}}},
      // The focused row that is no match of the last step starts a new round.
      {u"anna", {{3, true, 0, kEnd, 0}, {0, true, 2, 0, 0}, {2, true, 0, kEnd, kStart}}},
      // Nothing found: every row tested once, the wrap passed on the way shown.
      {u"nobody", {{-1, true, -1, 0, kNone}, {2, false, -1, kBegin, kNone}}},
  };
  for (const Case& c : cases) {
    SearchExpression expr;
    expr.parse(c.query);
    search::FindStepper stepper;
    for (const Step& s : c.steps) {
      const search::FindResult r = stepper.next(static_cast<int>(rows.size()), s.focused, s.down, true,
                                                [&](int i) { return expr.match(rows[i].c_str(), false); });
      EXPECT_EQ(r.found, s.found);
      EXPECT_EQ(r.status, s.status);
      EXPECT_EQ(r.message, s.message);
    }
  }
  // The charts wrap without a word; an empty list finds nothing.
  search::FindStepper stepper;
  EXPECT_EQ(stepper.next(4, 3, true, false, [](int i) { return i == 1; }).status, 0);
  EXPECT_EQ(stepper.next(0, -1, true, true, [](int) { return true; }).found, -1);
  // A reset forgets the round trip.
  stepper.reset();
  EXPECT_EQ(stepper.last_match(), -1);
  EXPECT_EQ(stepper.start(), -1);
}

TEST(AdvancedFindCriteria, BadInputGetsAClearMessage) {
  struct Case {
    search::Criteria criteria;
    int message;
  } cases[] = {
      {{}, 0},
      {{.period_from = u"1800", .period_to = u"1900"}, 0},
      {{.period_from = u"2000", .period_to = u"1900"}, txt::kSearchPeriodReversed},
      {{.period_from = u"18x0"}, txt::kSearchPeriodNotYears},
      {{.period_to = u"12345"}, txt::kSearchPeriodNotYears},
      {{.age_from = u"-5"}, txt::kSearchAgeNotYears},
      {{.age_to = u"100"}, txt::kSearchAgeNotYears},
      {{.age_from = u"60", .age_to = u"20"}, txt::kSearchAgeReversed},
      {{.age_from = u" 60 "}, 0},
      {{.name = u"\"van der"}, txt::kSearchUnmatchedQuote},
      {{.any_field = u"\"Budapest\" \"Pest"}, txt::kSearchUnmatchedQuote},
      {{.spouse = u"\"Kiss Anna\" OR -Nagy"}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(search::check_criteria(c.criteria), c.message);
}

class AdvancedFind : public ::testing::Test {
 protected:
  void SetUp() override {
    FamilyBuilder b;
    old = b.person("Agnes Old", "female");
    b.birth(old, u"1800");
    old_death = b.death(old, u"1895");
    young = b.person("Bela Young", "male");
    b.birth(young, u"1850");
    b.death(young, u"1870", {.city = u"Szeged"});
    b.event(young, "RESI", u"1860", {.city = u"Szeged"});
    nosex = b.person("Cili Nosex", "");
    b.birth(nosex, u"1820", {.city = u"Győr"});
    b.death(nosex, u"1880");
    unknown = b.person("Dora Unknown", "unknown");
    b.birth(unknown, u"1830");
    b.death(unknown, u"1900");
    b.event(unknown, "RESI", u"1860", {.city = u"Pécs"});
    const int c = b.couple(young, old);
    const int wedding = b.couple_event(c, "MARR", u"1869");
    // A document title found only in the wedding's documents.
    const std::string docs = b.event_path(wedding) + "/docs/doc";
    EXPECT_EQ(b.doc().append(0, docs.c_str()), 0);
    EXPECT_EQ(b.doc().set_text(0, (docs + "/title").c_str(), "Parish register of Tihany"), 0);
    EXPECT_EQ(person::recompute_all_derived(db().doc), 0);
    EXPECT_EQ(db().graph.build(db().doc), 0);
  }
  void TearDown() override { family::reset_state(db()); }

  std::vector<int> Find(search::Criteria criteria) {
    std::vector<search::ResultRow> rows;
    EXPECT_EQ(search::advanced_find(db(), criteria, &rows, 2020), 0);
    std::vector<int> ids;
    for (const auto& r : rows) ids.push_back(r.person);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  int old = 0, young = 0, nosex = 0, unknown = 0, old_death = 0;
};

TEST_F(AdvancedFind, Filters) {
  using Sex = search::Criteria::Sex;
  EXPECT_EQ(Find({}), (std::vector<int>{old, young, nosex, unknown}));
  // Reached 90.
  EXPECT_EQ(Find({.age_from = u"90"}), (std::vector<int>{old}));
  // Female: not the missing or unknown sex.
  EXPECT_EQ(Find({.sex = Sex::kFemale}), (std::vector<int>{old}));
  EXPECT_EQ(Find({.sex = Sex::kMale}), (std::vector<int>{young}));
  // Alive some time in the period.
  EXPECT_EQ(Find({.period_from = u"1881", .period_to = u"1890"}), (std::vector<int>{old, unknown}));
  EXPECT_EQ(Find({.period_to = u"1815"}), (std::vector<int>{old}));
  EXPECT_EQ(Find({.name = u"nosex OR unknown"}), (std::vector<int>{nosex, unknown}));
  EXPECT_EQ(Find({.spouse = u"agnes"}), (std::vector<int>{young}));
  // Every person linked to the event whose document title matches.
  EXPECT_EQ(Find({.any_field = u"tihany"}), (std::vector<int>{old, young}));
  EXPECT_EQ(Find({.any_field = u"szeged"}), (std::vector<int>{young}));
  // Each text is matched on its own: the event's text has no "szeged".
  EXPECT_EQ(Find({.any_field = u"tihany -szeged"}), (std::vector<int>{old, young}));
  EXPECT_EQ(Find({.any_field = u"tihany szeged"}), (std::vector<int>{}));
  // Texts beyond ASCII, in a person's own fields and in an event.
  EXPECT_EQ(Find({.any_field = u"győr"}), (std::vector<int>{nosex}));
  EXPECT_EQ(Find({.any_field = u"PÉCS"}), (std::vector<int>{unknown}));
  EXPECT_EQ(Find({.any_field = u"gyor OR pecs"}), (std::vector<int>{}));
}

TEST_F(AdvancedFind, GeneraPageAndRows) {
  for (ChartNode& n : db().graph.nodes) n.flags &= ~ChartNode::kSelectedGenera;
  db().graph.nodes[db().graph.id_map.find(young)].flags |= ChartNode::kSelectedGenera;
  EXPECT_EQ(Find({.selected_genera_only = true}), (std::vector<int>{young}));

  std::vector<search::ResultRow> rows;
  ASSERT_EQ(search::advanced_find(db(), {.sex = search::Criteria::Sex::kMale}, &rows, 2020), 0);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, u"Young, Bela");
  EXPECT_EQ(rows[0].sex, search::ResultRow::Sex::kMale);
  EXPECT_EQ(rows[0].places, u"Szeged");
  EXPECT_NE(rows[0].lived.find(u"1850"), std::u16string::npos);

  // Bad criteria give their message and no rows.
  EXPECT_EQ(search::advanced_find(db(), {.period_from = u"2000", .period_to = u"1900"}, &rows, 2020),
            txt::kSearchPeriodReversed);
  EXPECT_TRUE(rows.empty());
}

// The life years kept between searches serve until the database changes:
// a commit in between moves a death, and the next search sees it.
TEST_F(AdvancedFind, KeptLifeYearsFollowACommit) {
  search::LifeYears kept;
  const auto find = [&](search::Criteria criteria) {
    std::vector<search::ResultRow> rows;
    EXPECT_EQ(search::advanced_find(db(), criteria, &rows, 2020, &kept), 0);
    std::vector<int> ids;
    for (const auto& r : rows) ids.push_back(r.person);
    std::sort(ids.begin(), ids.end());
    return ids;
  };
  const search::Criteria reached90 = {.age_from = u"90"}, in1890s = {.period_from = u"1890", .period_to = u"1899"};
  for (const search::Criteria& c : {reached90, in1890s, search::Criteria{}}) EXPECT_EQ(find(c), Find(c));
  EXPECT_EQ(find(reached90), (std::vector<int>{old}));

  WorkingCopy w(db(), old);
  ScopedCursor cw(w.person()), cu(w.original());
  const std::string death = xml::format_path("person/events/event[id=%d]", old_death);
  ASSERT_EQ(cw.open(0, death.c_str()), 0);
  ASSERT_EQ(cu.open(0, death.c_str()), 0);
  ASSERT_EQ(
      editing::write_date_marked(w.person(), cw.handle(), w.original(), cu.handle(), "event/date", {u"1880", u""}), 0);
  cw.release();
  cu.release();
  PersonChangeList changes;
  ASSERT_EQ(w.commit(&changes), 0);

  EXPECT_EQ(find(reached90), (std::vector<int>{}));
  EXPECT_EQ(find(in1890s), (std::vector<int>{unknown}));
  for (const search::Criteria& c : {reached90, in1890s, search::Criteria{}}) EXPECT_EQ(find(c), Find(c));
}

TEST(LivedText, SmallAndLargeBoxes) {
  ChartNode n;
  n.life_span = "1850-+1910";
  n.set_details({"*1850", "Pecs", "+1910", "Szeged", ""});
  EXPECT_EQ(search::lived_text(n, ChartOptions::kSmall), u"1850-\u20201910");
  EXPECT_EQ(search::lived_text(n, ChartOptions::kLarge), u"*1850 - \u20201910");
  EXPECT_EQ(search::lived_text(n, ChartOptions::kPhotoBoxes), u"*1850 - \u20201910");
  n.set_details({});
  EXPECT_EQ(search::lived_text(n, ChartOptions::kLarge), u" - ");
}

}  // namespace
