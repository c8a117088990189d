// Anniversaries in a period: the date rules, the year wrap, clamped days,
// Julian dates, the display names and the rows of a small family.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/family.h"
#include "publishing/anniversaries.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "tests/publishing/page_fixture.h"

namespace {

using anniversary::Day;

std::string u8(const std::u16string& s) { return strutil::wide_to_utf8(s); }

std::string describe(const std::optional<anniversary::Match>& m) {
  if (!m) return "none";
  return std::to_string(m->month) + "/" + std::to_string(m->day) + " #" + std::to_string(m->years);
}

TEST(Anniversaries, MatchTable) {
  struct Case {
    Day start, end;
    const char16_t* date;
    const char* expected;
  };
  const Day dec20{2023, 12, 20};
  const Day jan3{2024, 1, 3};
  const Case cases[] = {
      // Over New Year: the January in the period.
      {dec20, jan3, u"1950-01-02", "1/2 #74"},
      {dec20, jan3, u"1950-12-24", "12/24 #73"},
      {dec20, jan3, u"1950-12-19", "none"},
      {dec20, jan3, u"1950-01-04", "none"},
      // The first anniversary lies in the end's year.
      {dec20, jan3, u"2023-01-02", "1/2 #1"},
      // The day itself is no anniversary.
      {dec20, jan3, u"2023-12-25", "none"},
      {{2024, 3, 1}, {2024, 3, 29}, u"2024-03-10", "none"},
      {{2024, 3, 1}, {2024, 3, 29}, u"2023-03-10", "3/10 #1"},
      // Both ends belong to the period.
      {{2024, 3, 1}, {2024, 3, 29}, u"1900-03-01", "3/1 #124"},
      {{2024, 3, 1}, {2024, 3, 29}, u"1900-03-29", "3/29 #124"},
      // Days beyond the month's length are its last day.
      {{2023, 2, 20}, {2023, 3, 5}, u"1900-02-30", "2/28 #123"},
      {{2024, 2, 20}, {2024, 3, 5}, u"1900-02-30", "2/29 #124"},
      {{2023, 2, 20}, {2023, 3, 5}, u"1904-02-29", "2/28 #119"},
      {{2023, 4, 20}, {2023, 5, 5}, u"1900-04-31", "4/30 #123"},
      // Julian dates are converted: 1 January 1900 is 13 January.
      {{2024, 1, 5}, {2024, 1, 20}, u"1900-01-01J", "1/13 #124"},
      {{2024, 1, 5}, {2024, 1, 20}, u"1900-01-01GJ", "1/13 #124"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01J", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01G", "1/1 #324"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700.01.01", "1/1 #324"},
      // Refused dates.
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01?", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01??", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"~1700-01-01", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"..1700-01-01", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01..1710", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-13-01", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-32", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"0000-01-01", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01X", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"1700-01-01J2", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"99999999999-01-01", "none"},
      {{2024, 1, 1}, {2024, 1, 5}, u"", "none"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(describe(anniversary::match(c.start, c.end, c.date)), c.expected) << u8(c.date);
  }
}

TEST(Anniversaries, FormatNameTable) {
  struct Case {
    const char16_t *full, *title, *given, *surname, *suffix;
    bool surname_first;
    const char* expected;
  };
  const Case cases[] = {
      {u"Anna Kovacs", u"", u"Anna", u"Kovacs", u"", false, "Kovacs, Anna"},
      {u"Kovacs Anna", u"", u"Anna", u"Kovacs", u"", true, "Kovacs Anna"},
      {u"", u"Dr.", u"Anna", u"Kovacs", u"Jr.", false, "Kovacs, Anna Jr. Dr."},
      {u"", u"", u"", u"Kovacs", u"", false, "Kovacs"},
      {u"", u"", u"Anna", u"", u"", false, "Anna"},
      {u"Anna of the Hills", u"", u"", u"", u"", false, "Anna of the Hills"},
      {u"Anna of the Hills", u"Lady", u"", u"", u"II", false, "Anna of the Hills II Lady"},
      {u"", u"", u"", u"", u"", false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(u8(anniversary::format_name(c.full, c.title, c.given, c.surname, c.suffix, c.surname_first)), c.expected);
  }
}

TEST(Anniversaries, AddDaysCrossesMonthsAndYears) {
  const Day d = anniversary::add_days({2024, 1, 3}, -14);
  EXPECT_EQ(d.year, 2023);
  EXPECT_EQ(d.month, 12);
  EXPECT_EQ(d.day, 20);
  const Day e = anniversary::add_days({2024, 2, 20}, 14);
  EXPECT_EQ(e.month, 3);
  EXPECT_EQ(e.day, 5);
}

class AnniversaryRows : public PageTest {};

TEST_F(AnniversaryRows, BirthsDeathsAndWeddingsOfAFamily) {
  const int anna = b->person("Anna Kovacs", "female");
  const int bela = b->person("Bela Kovacs", "male");
  const int cili = b->person("Cili Nagy", "female");
  const int nameless = b->person("Old Joe", "male");
  b->birth(anna, u"1950-01-02");
  b->birth(bela, u"1948-12-28");
  b->death(bela, u"2001-12-30");
  b->birth(cili, u"1950-01-02?");  // uncertain: no row
  b->birth(nameless, u"1900-12-21");
  set_attr(b->person_path(nameless) + "/names/name/givn", u"");
  set_attr(b->person_path(nameless) + "/names/name/surn", u"");
  set_attr(b->person_path(anna) + "/names/name/sg", u"yes");
  const int c = b->couple(bela, anna);
  b->couple_event(c, "MARR", u"1970-12-27");
  finish();

  const std::vector<anniversary::Row> rows = anniversary::rows(family::current(), Day{2023, 12, 20}, Day{2024, 1, 3});
  std::vector<std::string> got;
  for (const anniversary::Row& r : rows) {
    got.push_back(std::to_string(r.person_id) + " " + u8(r.name) + " " + u8(anniversary::date_text(r.month, r.day)) +
                  " #" + std::to_string(r.years) + " " + std::to_string(r.event));
  }
  const std::string a = std::to_string(anna), be = std::to_string(bela), j = std::to_string(nameless);
  EXPECT_EQ(got, (std::vector<std::string>{
                     a + " Kovacs Anna January  2 #74 28794",
                     a + " Kovacs Anna December 27 #53 28796",
                     be + " Kovacs, Bela December 28 #75 28793",
                     be + " Kovacs, Bela December 30 #22 28795",
                     be + " Kovacs, Bela December 27 #53 28796",
                     j + " Old Joe December 21 #123 28794",
                 }));

  // A start after the end: nothing.
  EXPECT_TRUE(anniversary::rows(family::current(), Day{2024, 1, 3}, Day{2023, 12, 20}).empty());
}

// A damaged file with two records of one id: the first one counts, for a
// couple as for its wedding event.
TEST_F(AnniversaryRows, TheFirstRecordOfAnIdCounts) {
  const int anna = b->person("Anna Kovacs", "female");
  const int bela = b->person("Bela Kovacs", "male");
  const int cili = b->person("Cili Nagy", "female");
  const int dani = b->person("Dani Nagy", "male");
  const int early = b->event(anna, "RESI", u"1960-06-01");  // before the weddings in the document
  const int c = b->couple(bela, anna);
  const int w = b->couple_event(c, "MARR", u"1970-12-27");
  const int c2 = b->couple(dani, cili);
  const int w2 = b->couple_event(c2, "MARR", u"1975-12-26");
  const std::u16string wedding_id = strutil::utf8_to_wide(std::to_string(w).c_str());
  const std::u16string couple_id = strutil::utf8_to_wide(std::to_string(c).c_str());
  set_attr(b->event_path(early) + "/id", wedding_id.c_str());
  // The second couple takes the first one's id, its wedding stays its own.
  set_attr(b->couple_path(c2) + "/id", couple_id.c_str());
  set_text(b->person_path(dani) + "/couples/couple", couple_id.c_str());
  finish();

  const std::vector<anniversary::Row> rows = anniversary::rows(family::current(), Day{2023, 12, 20}, Day{2024, 1, 3});
  // Anna's and Bela's wedding is found through the residence that comes
  // first with its id (no anniversary); Dani's couple is Bela's.
  for (const anniversary::Row& r : rows) EXPECT_NE(r.event, anniversary::kWedding) << r.person_id << " " << w2;
}

// The persons are read in slices on a few threads: the rows and their order
// are those one thread gives, over a year and over New Year.
TEST(AnniversaryRowsInSlices, ManyThreadsGiveTheRowsOfOne) {
  family::reset_state(family::current());
  ASSERT_EQ(bench::build_synthetic_family(family::current().doc, {.persons = 13000, .seed = 41}), 0);
  ASSERT_EQ(person::recompute_all_accessories(family::current().doc), 0);
  const auto text = [](const std::vector<anniversary::Row>& rows) {
    std::vector<std::string> out;
    for (const anniversary::Row& r : rows) {
      out.push_back(std::to_string(r.person_id) + " " + u8(r.name) + " " + std::to_string(r.month) + "/" +
                    std::to_string(r.day) + " #" + std::to_string(r.years) + " " + std::to_string(r.event));
    }
    return out;
  };
  for (const auto& [start, end] :
       {std::pair{Day{2023, 1, 1}, Day{2023, 12, 31}}, std::pair{Day{2023, 12, 20}, Day{2024, 1, 3}}}) {
    slices::limit() = 1;
    const std::vector<std::string> one = text(anniversary::rows(family::current(), start, end));
    slices::limit() = 0;
    const std::vector<std::string> many = text(anniversary::rows(family::current(), start, end));
    EXPECT_GT(one.size(), 100u);
    EXPECT_TRUE(std::any_of(one.begin(), one.end(), [](const std::string& r) {
      return r.ends_with(" " + std::to_string(anniversary::kWedding));
    }));
    EXPECT_EQ(one, many);
  }
  family::reset_state(family::current());
}

}  // namespace
