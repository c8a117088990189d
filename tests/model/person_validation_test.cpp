// The integrity check of a person's working copies: the ordered problem
// lists of small working copies against one stored family, the ancestor
// test on loops and pedigree collapse, and a working copy made from a
// stored person.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "model/family.h"
#include "model/person_validation.h"
#include "store/last_error.h"
#include "store/xml.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"

namespace {

using person::kFamiliesPage;
using person::kNamesPage;

struct Problem {
  int message, page, control, row;
  // Needed because EXPECT_EQ on two vectors compares element by element with this operator. All
  // four fields take part, so a right message on a wrong row still fails a case.
  bool operator==(const Problem& o) const {
    return std::tie(message, page, control, row) == std::tie(o.message, o.page, o.control, o.row);
  }
};

// GoogleTest picks this operator up through argument-dependent lookup and prints a failed list as
// readable tuples instead of raw bytes, so it has to stay in the same namespace as Problem.
std::ostream& operator<<(std::ostream& os, const Problem& p) {
  return os << "{" << p.message << ", " << p.page << ", " << p.control << ", " << p.row << "}";
}

// Keeps the order in which the problems were stored. Comparisons against this list therefore pin
// the sequence of the checks as well as their results.
std::vector<Problem> listed(const PersonProblems& problems) {
  std::vector<Problem> out;
  for (const PersonProblem& p : problems) out.push_back({p.message, p.page, p.control, p.row});
  return out;
}

// The stored family every case is checked against (ids in creation order):
//   1 Adam male, 2 Eve female, 3 Carl male and 4 Dora female (children of
//   Adam and Eve), 5 Fred male, 6 Gina female (born 1925-11-20), 7 Hal
//   unknown, 8 Ida unknown;
//   couple 9 of Adam and Eve with a wedding 10 on 1900-06-01 and a divorce
//   11 in 1890.
class PersonValidation : public testing::Test {
 protected:
  // The ids are asserted because the case texts spell them as literals. Persons, couples and
  // events draw on one counter: eight persons take 1 to 8, so the couple gets 9 and its two events
  // 10 and 11. Inserting a person here would shift the later ids and break the table. A fatal
  // failure in SetUp also keeps the test body from running against a wrong family.
  void SetUp() override {
    FamilyBuilder b;
    ASSERT_EQ(b.person("Adam Old", "male"), 1);
    ASSERT_EQ(b.person("Eve Old", "female"), 2);
    ASSERT_EQ(b.person("Carl Old", "male"), 3);
    ASSERT_EQ(b.person("Dora Old", "female"), 4);
    ASSERT_EQ(b.person("Fred Male", "male"), 5);
    ASSERT_EQ(b.person("Gina Kid", "female"), 6);
    ASSERT_EQ(b.person("Hal Nobody", "unknown"), 7);
    ASSERT_EQ(b.person("Ida Nobody", "unknown"), 8);
    // Links Carl and Dora to both Adam and Eve. These stored links are what the ancestor cases
    // climb, for example from 3 up to 2.
    for (int child : {3, 4}) {
      b.parent(child, 1);
      b.parent(child, 2);
    }
    ASSERT_EQ(b.couple(1, 2), 9);
    ASSERT_EQ(b.couple_event(9, "MARR", u"1900-06-01"), 10);
    ASSERT_EQ(b.couple_event(9, "DIV", u"1890"), 11);
    // Written straight into the person's accessories, without a birth event, so no further id is
    // used. The parent-age and parent-death cases measure against this date through child 6.
    ASSERT_OK(family::current().doc.set_text(0, "Family/persons/person[id=6]/accessories/born/date", "1925-11-20"));
  }
  // family::current() is shared by the tests of this program, so persons left behind here would be
  // visible to the next test.
  void TearDown() override { family::reset_state(family::current()); }

  // Checks a working person and couples copy given as text.
  std::vector<Problem> check(const std::string& person_text, const std::string& couples_text, bool narrow,
                             int* result = nullptr) {
    // Both copies are built anew on each call, so no marks or entries carry over from one case to
    // the next.
    xml working, couples;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns a vector. The text is printed since a typing slip in a case
    // would show up here first.
    EXPECT_EQ(working.parse(nullptr, person_text.c_str()), 0) << person_text;
    // Empty couples_text stands for a couples copy without entries, so cases that are not about
    // couples can pass "".
    EXPECT_EQ(couples.parse(nullptr, couples_text.empty() ? "<couples/>" : couples_text.c_str()), 0);
    PersonProblems problems;
    problems.push(PersonProblem{1, 2, 3, 4});  // emptied first
    // The return value is handed out separately from the list, so a caller can verify that the two
    // agree.
    const int r = person::validate(family::current(), working, couples, &problems, narrow);
    if (result) *result = r;
    return listed(problems);
  }
};

// A person 50 with sex and name, the rest given.
std::string someone(const std::string& inner, const char* sex = "male") {
  // Id 50 is not among the stored ids 1 to 11, so this person has no stored ancestors or
  // descendants unless a case names 50 itself, as the child entry that gives 28713 does. The sex
  // and the name at sort 0 keep 28719 and 28720 out of the lists, leaving just what inner
  // provokes. The inner text follows the names and must be well-formed XML.
  return std::string("<person id=\"50\" sex=\"") + sex + "\"><names><name sort=\"0\">Sam Body</name></names>" +
         inner + "</person>";
}

// A null pointer leaves that date out altogether, which differs from an empty date element. The
// text goes in unchanged, so cases can also pass forms such as "..1800" or an overlong digit run,
// for which the table expects no problem.
std::string dates(const char* born, const char* dead) {
  std::string s = "<accessories>";
  if (born) s += std::string("<born><date>") + born + "</date></born>";
  if (dead) s += std::string("<dead><date>") + dead + "</date></dead>";
  return s + "</accessories>";
}

// One row of the table: the texts to check, the range setting, and the full list that must come
// back. An empty expected list also means that validate has to return 0.
struct Case {
  const char* what;
  std::string person;
  std::string couples;
  // Selects the tighter age ranges. A death 111 years after birth passes when this is false and
  // gives 28726 when it is true; likewise a parent aged 80 and a wedding at 90 pass wide and fail
  // narrow.
  bool narrow;
  // Given in the order the checks run, which is not the order of the message numbers: a person
  // without sex or name but with a doubled father yields 28719, 28701, 28720.
  std::vector<Problem> expected;
};

// The date cases lean on stored dates. With the wedding on 1900-06-01 and the divorce in 1890, a
// person born in 1892 is 8 at the first and -2 at the second, giving 28727 and 28728. With Gina
// born on 1925-11-20, a father who died on 1925-03-10 passes, about eight months before, while one
// who died on 1924-12-20 fails. A mother gets no such allowance: the date 1925-03-10 already fails
// for her.
TEST_F(PersonValidation, ProblemListsInCheckOrder) {
  // Pasted directly behind an element name, hence the leading blank. It marks a list as edited,
  // and the searches behind 28710 to 28712 depend on such marks: father 3 with mother 2 is
  // reported when the fathers list is marked, because 2 is the stored mother of 3, and passes
  // unmarked. A mark on a single entry's attribute, such as sort__different__, has the same
  // effect.
  const std::string marked = " __different__=\"yes\"";
  // The last number of an expected problem is the row taken from @sort, not the position in the
  // text or the id. In the self-marriage case couple 60 stands second with sort 1, so row 1 is
  // reported; couple 61 has no element in the couples copy and adds nothing. Entries with sort -1
  // count as removed and raise no problem in these cases.
  const Case cases[] = {
      {"a sound person", someone("<fathers><father sort=\"0\">1</father></fathers>"
                                 "<mothers><mother sort=\"0\">2</mother></mothers>"),
       "", false, {}},
      {"no sex and no name: sex first, name last",
       "<person id=\"50\"><fathers><father sort=\"0\">1</father><father sort=\"1\">1</father></fathers></person>",
       "", false,
       {{28719, kNamesPage, 21029, 0}, {28701, kNamesPage, 21045, 1}, {28720, kNamesPage, 21022, 0}}},
      {"an empty main name", "<person id=\"50\" sex=\"male\"><names><name sort=\"1\">Other</name>"
                             "<name sort=\"0\"></name></names></person>",
       "", false, {{28720, kNamesPage, 21022, 0}}},
      {"father listed twice", someone("<fathers><father sort=\"0\">1</father><father sort=\"1\">1</father></fathers>"),
       "", false, {{28701, kNamesPage, 21045, 1}}},
      {"father once biological, once adopted",
       someone("<fathers><father sort=\"0\">1</father><father sort=\"1\" type=\"adopted\">1</father></fathers>"), "",
       false, {}},
      {"a removed duplicate is no duplicate",
       someone("<fathers><father sort=\"0\">1</father><father sort=\"-1\">1</father></fathers>"), "", false, {}},
      {"father and mother are one: the mother's sex is wrong too",
       someone("<fathers><father sort=\"0\">1</father></fathers><mothers><mother sort=\"0\">1</mother></mothers>"), "",
       false, {{28702, kNamesPage, 21047, 0}, {28708, kNamesPage, 21047, 0}}},
      {"two fathers written biological",
       someone("<fathers><father sort=\"0\" type=\"biological\">1</father>"
               "<father sort=\"1\" type=\"biological\">5</father></fathers>"),
       "", false, {{28718, kNamesPage, 21045, 0}}},
      {"a removed second biological father",
       someone("<fathers><father sort=\"0\" type=\"biological\">1</father>"
               "<father sort=\"-1\" type=\"biological\">5</father></fathers>"),
       "", false, {}},
      {"two mothers written biological",
       someone("<mothers><mother sort=\"0\" type=\"biological\">2</mother>"
               "<mother sort=\"1\" type=\"biological\">4</mother></mothers>"),
       "", false, {{28717, kNamesPage, 21047, 0}}},
      {"father and child",
       someone("<fathers><father sort=\"0\">3</father></fathers><children><child sort=\"0\">6</child>"
               "<child sort=\"1\">3</child></children>"),
       "", false, {{28703, kFamiliesPage, 21081, 1}}},
      {"mother and child, child listed twice",
       someone("<mothers><mother sort=\"0\">4</mother></mothers><children><child sort=\"0\">4</child>"
               "<child sort=\"1\">4</child></children>"),
       "", false,
       {{28701, kFamiliesPage, 21081, 1}, {28704, kFamiliesPage, 21081, 0}, {28704, kFamiliesPage, 21081, 1}}},
      {"mother who is a partner",
       someone("<mothers><mother sort=\"0\">2</mother></mothers><couples><couple sort=\"0\">60</couple></couples>"),
       "<couples><couple id=\"60\"><p1>50</p1><p2>2</p2></couple></couples>", false,
       {{28706, kNamesPage, 21047, 0}}},
      {"a partner of an unlinked couple is no conflict",
       someone("<mothers><mother sort=\"0\">2</mother></mothers><couples><couple sort=\"-1\">60</couple></couples>"),
       "<couples><couple id=\"60\"><p1>50</p1><p2>2</p2></couple></couples>", false, {}},
      {"father and child who are partners",
       someone("<fathers><father sort=\"0\">5</father></fathers><children><child sort=\"0\">7</child></children>"
               "<couples><couple sort=\"0\">60</couple><couple sort=\"1\">61</couple></couples>"),
       "<couples><couple id=\"60\"><p1>5</p1><p2>50</p2></couple>"
       "<couple id=\"61\"><p1>7</p1><p2>50</p2></couple></couples>",
       false, {{28705, kNamesPage, 21045, 0}, {28707, kFamiliesPage, 21081, 0}}},
      {"parents of the wrong sex",
       someone("<fathers><father sort=\"0\">2</father><father sort=\"1\" type=\"adopted\">4</father></fathers>"
               "<mothers><mother sort=\"0\">1</mother></mothers>"),
       "", false, {{28708, kNamesPage, 21047, 0}, {28709, kNamesPage, 21045, 0}}},
      {"father descends from mother: unedited lists are not searched",
       someone("<fathers><father sort=\"0\">3</father></fathers><mothers><mother sort=\"0\">2</mother></mothers>"), "",
       false, {}},
      {"father descends from mother, fathers edited",
       someone("<fathers" + marked + "><father sort=\"0\">3</father></fathers>"
               "<mothers><mother sort=\"0\">2</mother></mothers>"),
       "", false, {{28710, kNamesPage, 21047, 0}}},
      {"mother descends from father, a marked mother entry",
       someone("<fathers><father sort=\"0\">1</father></fathers>"
               "<mothers><mother sort=\"0\" sort__different__=\"yes\">4</mother></mothers>"),
       "", false, {{28711, kNamesPage, 21045, 0}}},
      {"own ancestor through the fathers",
       "<person id=\"1\" sex=\"male\"><names><name sort=\"0\">Adam Old</name></names>"
       "<fathers" + marked + "><father sort=\"0\" type=\"adopted\">3</father></fathers></person>",
       "", false, {{28712, kNamesPage, 21045, 0}}},
      {"own ancestor through the mothers, fathers unmarked",
       "<person id=\"2\" sex=\"female\"><names><name sort=\"0\">Eve Old</name></names>"
       "<fathers><father sort=\"0\">3</father></fathers>"
       "<mothers" + marked + "><mother sort=\"0\">4</mother></mothers></person>",
       "", false, {{28712, kNamesPage, 21047, 0}}},
      {"own ancestor, unmarked", "<person id=\"1\" sex=\"male\"><names><name sort=\"0\">Adam Old</name></names>"
                                 "<fathers><father sort=\"0\">3</father></fathers></person>",
       "", false, {}},
      {"own descendant", someone("<children><child sort=\"0\">6</child><child sort=\"1\">50</child></children>"), "",
       false, {{28713, kFamiliesPage, 21081, 1}}},
      {"death 139 years after birth", someone(dates("1800-01-01", "1939-01-01")), "", false, {}},
      {"death 141 years after birth", someone(dates("1800-01-01", "1941-01-01")), "", false,
       {{28726, kNamesPage, 21037, 0}}},
      {"death 141 years after birth, by years", someone(dates("1800", "1941")), "", false,
       {{28726, kNamesPage, 21037, 0}}},
      {"death 109 years after birth, narrow", someone(dates("1800-01-01", "1909-01-01")), "", true, {}},
      {"death 111 years after birth, narrow", someone(dates("1800-01-01", "1911-01-01")), "", true,
       {{28726, kNamesPage, 21037, 0}}},
      {"death before birth", someone(dates("1800-05-01", "1800-04-30")), "", false, {{28726, kNamesPage, 21037, 0}}},
      {"a full date against a year", someone(dates("1800-05-01", "1799")), "", false,
       {{28726, kNamesPage, 21037, 0}}},
      {"dates that cannot be compared", someone(dates("..1800", "1950?")), "", false, {}},
      {"overlong digit runs are unusable",
       someone(dates("1800", "99999999999999999999999999-01-01")), "", false, {}},
      {"a father dying eight months before the birth",
       someone(dates("1890-01-01", "1925-03-10") + "<children><child sort=\"0\">6</child></children>"), "", false,
       {}},
      {"a mother dying before the birth",
       someone(dates("1890-01-01", "1925-03-10") + "<children><child sort=\"0\">6</child></children>", "female"), "",
       false, {{28729, kFamiliesPage, 21081, 0}}},
      {"a father dying eleven months before the birth",
       someone(dates("1890-01-01", "1924-12-20") + "<children><child sort=\"0\">6</child></children>"), "", false,
       {{28729, kFamiliesPage, 21081, 0}}},
      {"a father dying the year before, by years",
       someone(dates("1890", "1924") + "<children><child sort=\"0\">6</child></children>"), "", false,
       {{28729, kFamiliesPage, 21081, 0}}},
      {"a parent of nine", someone(dates("1916-01-01", nullptr) + "<children><child sort=\"0\">6</child></children>"),
       "", false, {{28729, kFamiliesPage, 21081, 0}}},
      {"a parent of 80: wide passes", someone(dates("1845", nullptr) + "<children><child sort=\"0\">6</child></children>"),
       "", false, {}},
      {"a parent of 80: narrow fails",
       someone(dates("1845", nullptr) + "<children><child sort=\"0\">6</child></children>"), "", true,
       {{28729, kFamiliesPage, 21081, 0}}},
      {"a married couple of two males",
       someone("<couples><couple sort=\"0\">60</couple></couples>"),
       "<couples><couple id=\"60\"><p1>1</p1><p2>5</p2></couple></couples>", false,
       {{28715, kFamiliesPage, 21072, 0}}},
      {"a couple of two persons of unknown sex",
       someone("<couples><couple sort=\"0\">60</couple></couples>"),
       "<couples><couple id=\"60\"><p1>7</p1><p2>8</p2></couple></couples>", false, {}},
      {"marrying oneself", someone("<couples><couple sort=\"0\">61</couple><couple sort=\"1\">60</couple></couples>"),
       "<couples><couple id=\"60\"><p1>50</p1><p2>50</p2></couple></couples>", false,
       {{28714, kFamiliesPage, 21072, 1}}},
      {"a wedding at 45 with a divorce ten years before it",
       someone(dates("1855-01-01", nullptr) + "<couples><couple sort=\"0\">9</couple></couples>"),
       "<couples><couple id=\"9\"><p1>50</p1><p2>2</p2><wedding>10</wedding><divorce>11</divorce></couple></couples>",
       false, {{28727, kFamiliesPage, 21072, 0}}},
      {"a wedding at 8 and a divorce at -2",
       someone(dates("1892-01-01", nullptr) + "<couples><couple sort=\"0\">9</couple></couples>"),
       "<couples><couple id=\"9\"><p1>50</p1><p2>2</p2><wedding>10</wedding><divorce>11</divorce></couple></couples>",
       false, {{28727, kFamiliesPage, 21072, 0}, {28728, kFamiliesPage, 21072, 0}}},
      {"a wedding at 90, wide", someone(dates("1810", nullptr) + "<couples><couple sort=\"0\">9</couple></couples>"),
       "<couples><couple id=\"9\"><p1>50</p1><p2>2</p2><wedding>10</wedding></couple></couples>", false, {}},
      {"a wedding at 90, narrow", someone(dates("1810", nullptr) + "<couples><couple sort=\"0\">9</couple></couples>"),
       "<couples><couple id=\"9\"><p1>50</p1><p2>2</p2><wedding>10</wedding></couple></couples>", true,
       {{28727, kFamiliesPage, 21072, 0}}},
      {"a wedding and a divorce after death",
       someone(dates("1850-01-01", "1880-01-01") + "<couples><couple sort=\"0\">9</couple></couples>"),
       "<couples><couple id=\"9\"><p1>50</p1><p2>2</p2><wedding>10</wedding><divorce>11</divorce></couple></couples>",
       false, {{28727, kFamiliesPage, 21072, 0}, {28728, kFamiliesPage, 21072, 0}}},
      {"an unlinked couple's dates are not checked",
       someone(dates("1892-01-01", nullptr) + "<couples><couple sort=\"-1\">9</couple></couples>"),
       "<couples><couple id=\"9\"><p1>50</p1><p2>2</p2><wedding>10</wedding></couple></couples>", false, {}},
  };
  // The checks in the loop are non-fatal, so one failing case does not hide those after it. The
  // text in what is the only thing that tells them apart in the output.
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a result that was never written cannot pass as 0
    // or 1.
    int result = -1;
    const std::vector<Problem> got = check(c.person, c.couples, c.narrow, &result);
    EXPECT_EQ(got, c.expected) << c.what;
    // The result says whether there are problems, not how many: the case with three expected
    // problems still returns 1.
    EXPECT_EQ(result, c.expected.empty() ? 0 : 1) << c.what;
  }
}

// Covers what a caller sees besides the list: the return value and the global error number, and
// how validate behaves without a list or without a loaded family.
TEST_F(PersonValidation, ResultAndLastError) {
  // A value that validate does not set in this test, so any write on the success path would show.
  g_last_error = 777;
  int result = -1;
  check(someone(""), "", false, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_last_error, 777);  // success leaves it alone
  // This person has neither sex nor name and so fails. The error number becomes 1, replacing the
  // 777 that the sound person left in place.
  check("<person id=\"50\"/>", "", false, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(g_last_error, 1);

  // No problem array, no database: still a check.
  xml working, couples;
  ASSERT_OK(working.parse(nullptr, "<person id=\"50\"/>"));
  ASSERT_OK(couples.parse(nullptr, "<couples/>"));
  // With a null list the caller loses the details but still gets 1 for the same faulty person.
  EXPECT_EQ(person::validate(family::current(), working, couples, nullptr, false), 1);
  // Empties the shared state before the next call, so the stored persons from SetUp are gone.
  // TearDown resets it once more afterwards.
  family::reset_state(family::current());
  PersonProblems problems;
  EXPECT_EQ(person::validate(family::current(), working, couples, &problems, false), 1);
  // Missing sex and missing name can be judged from the working copy alone, so both are still
  // reported, in the same order as in the case table.
  EXPECT_EQ(listed(problems), (std::vector<Problem>{{28719, kNamesPage, 21029, 0}, {28720, kNamesPage, 21022, 0}}));
}

// Goes through document copies instead of literal text. Carl, id 3, first passes unedited, then
// one edited parent together with one changed stored link produces two problems at once.
TEST_F(PersonValidation, WorkingCopyOfAStoredPerson) {
  // As the person window loads him: a copy of the stored person with @sort
  // on his list entries, and copies of his couples.
  xml working, couples;
  ASSERT_EQ(working.create(nullptr, "person"), 0);
  // Copies the stored Carl, including his links to father 1 and mother 2, onto the empty root.
  // Later edits touch this copy and not the stored person.
  ASSERT_EQ(working.copy(0, "person", family::current().doc, 0, "Family/persons/person[id=3]"), 0);
  // One entry per list is enough here, as Carl has one name, one father and one mother. Sort 0
  // makes each of them the first active row, and for the name the main one.
  ASSERT_OK(working.set_attr(0, "person/names/name/sort", "0"));
  ASSERT_OK(working.set_attr(0, "person/fathers/father/sort", "0"));
  ASSERT_OK(working.set_attr(0, "person/mothers/mother/sort", "0"));
  // Carl belongs to no couple in the stored family, so a bare root is his complete couples copy.
  ASSERT_EQ(couples.create(nullptr, "couples"), 0);
  PersonProblems problems;
  EXPECT_EQ(person::validate(family::current(), working, couples, &problems, false), 0);
  EXPECT_TRUE(problems.empty());

  // The user makes the grandchild Gina his mother.
  xml unchanged;
  // A second copy serves as the baseline for marking. It has to be taken from the stored person
  // and not from the working copy, so that it still holds mother 2 when the edit writes 6.
  ASSERT_EQ(unchanged.create(nullptr, "person"), 0);
  ASSERT_OK(unchanged.copy(0, "person", family::current().doc, 0, "Family/persons/person[id=3]"));
  // Writes the new id and marks the entry because 6 differs from the 2 in the baseline. A plain
  // set_text would change the mother but leave the list looking unedited, and the ancestor
  // searches would be skipped.
  ASSERT_EQ(working.set_text_mark_diff(0, "person/mothers/mother", unchanged, 0, "6"), 0);
  // A precondition for the next validation: the mark sits on the entry below, and asking the list
  // must find it.
  ASSERT_TRUE(working.has_diff_marks(0, "person/mothers"));
  // This link goes into the stored family because ancestors are looked up there, while the parents
  // of the person being edited come from his working copy.
  ASSERT_OK(family::current().doc.set_text(0, "Family/persons/person[id=6]/fathers/father", "3"));
  // Carl's father Adam is Gina's grandfather, and Carl is Gina's father.
  EXPECT_EQ(person::validate(family::current(), working, couples, &problems, false), 1);
  // Climbing from mother 6 leads to her father 3 and on to his stored father 1, who is also the
  // father in the working copy: 28711, shown at the father's control. The same climb meets 3, the
  // edited person himself: 28712, shown at the mother's control. The list is reused from the first
  // call and holds just these two.
  EXPECT_EQ(listed(problems),
            (std::vector<Problem>{{28711, kNamesPage, 21045, 0}, {28712, kNamesPage, 21047, 0}}));
}

// The first id is the ancestor looked for, the second the person the climb starts from. So 1 and 3
// give true, as Adam is Carl's father, and 3 and 1 give false.
TEST_F(PersonValidation, AncestorTestEndsOnLoopsAndSharedAncestors) {
  XmlCursorHandle persons = xml::kNoCursor;
  // The searches take a cursor on the persons element. It is released before the builder adds more
  // persons, and a new one is opened when they are all in place.
  ASSERT_EQ(family::current().doc.open_cursor(&persons, 0, "Family/persons"), 0);
  EXPECT_TRUE(person::is_ancestor(family::current().doc, 1, 3, persons));
  EXPECT_TRUE(person::is_ancestor(family::current().doc, 2, 4, persons));
  EXPECT_FALSE(person::is_ancestor(family::current().doc, 3, 1, persons));
  // Id 0 stands for no person, and neither side may match on it.
  EXPECT_FALSE(person::is_ancestor(family::current().doc, 0, 3, persons));
  EXPECT_FALSE(person::is_ancestor(family::current().doc, 1, 0, persons));
  EXPECT_FALSE(person::is_ancestor(family::current().doc, 1, 999, persons));  // not stored: no parents
  family::current().doc.release_cursor(persons);

  // A damaged file where two persons are each other's father; an adopted
  // parent does not count.
  FamilyBuilder b;
  const int x = b.person("X Loop", "male");
  const int y = b.person("Y Loop", "male");
  const int z = b.person("Z Other", "male");
  // Together with the next line this closes a loop: the climb from x goes to y and back to x.
  // Person z hangs on the same loop by an adoptive link, so looking for z must both ignore that
  // link and come to an end.
  b.parent(x, y);
  b.parent(y, x);
  b.parent(x, z, "adopted");
  // Pedigree collapse: every generation's two persons are children of both
  // persons of the generation before; 60 generations make 2^60 paths.
  int top[2] = {b.person("Top One", "male"), b.person("Top Two", "female")};
  // Holds the youngest generation so far. After the loop it is the bottom of the pedigree, 60
  // steps below the top pair.
  int last[2] = {top[0], top[1]};
  for (int g = 0; g < 60; ++g) {
    // Both children are created before any linking, since each of them takes both persons of the
    // previous pair as parents.
    const int next[2] = {b.person("Son Gen", "male"), b.person("Daughter Gen", "female")};
    for (int child : next) {
      b.parent(child, last[0]);
      b.parent(child, last[1]);
    }
    // Moves down a generation only after both children are linked. Done inside the inner loop, it
    // would make the second child a descendant of the first.
    last[0] = next[0];
    last[1] = next[1];
  }
  ASSERT_EQ(family::current().doc.open_cursor(&persons, 0, "Family/persons"), 0);
  // Indexes the persons by id after the last one has been added, so each step of the climb can
  // find a parent without scanning the list.
  ASSERT_OK(family::current().doc.build_index(persons, "persons/person", "id"));
  // True through the loop: x has father y, whose father is x.
  EXPECT_TRUE(person::is_ancestor(family::current().doc, x, x, persons));
  EXPECT_TRUE(person::is_ancestor(family::current().doc, y, x, persons));
  EXPECT_TRUE(person::is_ancestor(family::current().doc, x, y, persons));
  EXPECT_FALSE(person::is_ancestor(family::current().doc, z, x, persons));
  const auto start = std::chrono::steady_clock::now();
  // A hit like this one can end the search early, at whichever path first reaches the top.
  EXPECT_TRUE(person::is_ancestor(family::current().doc, top[1], last[0], persons));
  // A miss is the harder test. Person z is nowhere in this pedigree, so the search has to exhaust
  // all ancestors, and one that did not remember the persons already visited would follow the 2^60
  // paths.
  EXPECT_FALSE(person::is_ancestor(family::current().doc, z, last[1], persons));
  // The limit is generous on purpose: it separates a search that grows with the number of persons
  // from one that grows with the number of paths, and does not measure speed. The steady clock is
  // unaffected by changes to the system time.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  family::current().doc.release_cursor(persons);
}

// Calls the building blocks directly on a parsed document. They need no stored family, hence no
// fixture.
TEST(PersonValidationParts, ListChecksOnEntries) {
  xml doc;
  ASSERT_EQ(doc.parse(nullptr,
                      "<person><children><child>4</child><child sort=\"3\" type=\"biological\">5</child>"
                      "<child sort=\"-1\">4</child><child type=\"foster\">4</child><child>0</child><child>0</child>"
                      "<child>99999999999999999999</child></children></person>"),
            0);
  // Removed and empty rows stay in the result, so positions in the list match positions in the
  // document. Later checks have to look at the flags and the id themselves.
  const std::vector<person::RelationEntry> list = person::read_relations(doc, 0, "person/children/child");
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0].row, 0);  // index without @sort
  // An entry without a type counts as biological.
  EXPECT_TRUE(list[0].biological);
  // The row comes from sort="3", although the entry is at index 1.
  EXPECT_EQ(list[1].row, 3);
  // Set here because the type is written out, as opposed to merely assumed for a missing one. The
  // checks for two biological fathers or mothers concern written types.
  EXPECT_TRUE(list[1].typed_biological);
  EXPECT_FALSE(list[2].active);
  // The entry has no type, yet being removed outweighs the biological default.
  EXPECT_FALSE(list[2].biological);
  EXPECT_FALSE(list[3].biological);
  EXPECT_EQ(list[3].row, 3);
  EXPECT_EQ(list[4].id, 0);
  EXPECT_GT(list[6].id, 0);  // saturated, not overflowed

  // Empty rows (id 0) are no relation: never "listed twice".
  PersonProblems problems;
  // Id 4 occurs three times, but once removed and once as foster, which leaves a single biological
  // entry. The two rows with id 0 are skipped.
  person::check_listed_once(list, kFamiliesPage, 21081, problems);
  EXPECT_TRUE(problems.empty());
  // The partners are given as 5, 4, yet the problems follow the order of the children: 4 at row 0,
  // then 5 at row 3, its @sort. The removed and the foster entry for 4 add no third problem.
  // Message, page and control are passed in by the caller.
  person::check_spouse_conflicts(list, {5, 4}, 28707, kFamiliesPage, 21081, problems);
  EXPECT_EQ(listed(problems),
            (std::vector<Problem>{{28707, kFamiliesPage, 21081, 0}, {28707, kFamiliesPage, 21081, 3}}));
}

}  // namespace
