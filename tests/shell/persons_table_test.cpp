/*
 * Checks the persons list from document text to sorted rows: cells, sort keys, row lookup, updates
 * and the handing over of a filled table. The fixture wraps person elements in a Family document,
 * parses it and fills the table; the tests then read cells or compare the person ids in row order.
 * The table stays attached to its document after a fill. A later change of the document therefore
 * reaches the rows through update, which is told the ids of the changed persons.
 */
#include "shell/persons_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "model/chart_graph.h"
#include "store/slices.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// Writes the markup of one person. The arguments go in unescaped, so name_attrs must be whole
// attributes and extra whole elements, which land inside accessories. An empty born leaves out the
// born element altogether instead of writing an empty date.
std::string person(int id, const char* sex, const char* name_attrs, const char* name_text, const char* born = "",
                   const char* extra = "") {
  return "<person id=\"" + std::to_string(id) + "\" sex=\"" + sex + "\"><names><name " + name_attrs + ">" + name_text +
         "</name></names><accessories>" + (*born ? std::string("<born><date>") + born + "</date></born>" : "") +
         extra + "</accessories></person>";
}

class PersonsTableTest : public ::testing::Test {
 protected:
  // Replaces the content of both document and table, so a test may call it repeatedly. A failed
  // ASSERT leaves only this helper, and the calling test runs on.
  void load(const std::string& persons) {
    const std::string text = "<Family version=\"2.5.0\"><persons>" + persons + "</persons></Family>";
    XmlCursorHandle c = xml::kNoCursor;
    ASSERT_EQ(doc.parse(&c, text.c_str()), 0);
    table.fill(doc);
  }
  // The person ids from the top row down, which is how the tests state an expected order.
  std::vector<int> ids() const {
    std::vector<int> out;
    for (int r = 0; r < table.row_count(); ++r) out.push_back(table.person_id(r));
    return out;
  }
  // Loads a single person, so his name is in row 0 whatever the sort order.
  std::u16string name_of(const char* attrs, const char* text) {
    load(person(1, "male", attrs, text));
    return table.cell(0, persons::kName);
  }

  testfs::EnglishTexts english;
  xml doc;
  // Declared after the document and so destroyed before it, while the document its cursor belongs
  // to still exists.
  persons::PersonsTable table;
};

// The text "x" stands inside the name element to show that it is ignored once a surname or given
// name is there. With a title alone, the element's text is used and the title follows it.
TEST_F(PersonsTableTest, DisplayNames) {
  struct Case {
    const char* attrs;
    const char* text;
    const char16_t* expected;
  } cases[] = {
      {"surn=\"Kiss\" givn=\"Anna\"", "x", u"Kiss, Anna"},
      {"surn=\"Nagy\" givn=\"Béla\" sg=\"yes\"", "x", u"Nagy Béla"},
      {"surn=\"Nagy\" givn=\"Béla\" sg=\"no\"", "x", u"Nagy, Béla"},
      {"surn=\"Smith\" givn=\"John\" suff=\"Jr.\" titl=\"Dr.\"", "x", u"Smith, John Jr. Dr."},
      {"givn=\"Anna\"", "x", u"Anna"},
      {"surn=\"Kiss\"", "x", u"Kiss"},
      {"titl=\"Sir\"", "John of Gaunt", u"John of Gaunt Sir"},
      {"", "", u""},
  };
  for (const Case& c : cases) EXPECT_EQ(name_of(c.attrs, c.text), c.expected) << c.attrs;
}

// Beyond filled cells this fixes the quiet answers: an unknown sex reads as None, absent fields
// and a row past the end give an empty text, and an id without a row gives -1.
TEST_F(PersonsTableTest, CellsOfARow) {
  load(person(7, "female", "surn=\"Kiss\" givn=\"Éva\"", "", "1850-03-02",
              "<father_name>Kiss Béla</father_name><occupations>tanító</occupations>") +
       person(8, "unknown", "surn=\"X\"", ""));
  ASSERT_EQ(table.row_count(), 2);
  EXPECT_EQ(table.sex(0), persons::Sex::Female);
  EXPECT_EQ(table.sex(1), persons::Sex::None);
  EXPECT_EQ(table.cell(0, persons::kBirthDate), u"1850-03-02");
  EXPECT_EQ(table.cell(0, persons::kFather), u"Kiss Béla");
  EXPECT_EQ(table.cell(0, persons::kProfession), u"tanító");
  EXPECT_EQ(table.cell(0, persons::kMother), u"");
  EXPECT_EQ(table.cell(0, persons::kLastModified), u"");  // no lastmod
  EXPECT_EQ(table.cell(0, persons::kSex), u"");
  EXPECT_EQ(table.cell(5, persons::kName), u"");
  EXPECT_EQ(table.find_row(8), 1);
  EXPECT_EQ(table.find_row(9), -1);
}

// The stored time is in UTC and is shown in local time without its seconds. tzset has to follow
// each change of TZ, before the cells are read.
TEST_F(PersonsTableTest, LastModifiedInLocalTime) {
  EnvGuard tz;
  tz.set("TZ", "UTC");
  tzset();
  load("<person id=\"1\" lastmod=\"2024-05-06T10:20:30Z\"/>");
  EXPECT_EQ(table.cell(0, persons::kLastModified), u"2024-05-06 10:20");
  // In a TZ value the offset counts westward, so CET-1 is one hour ahead of UTC: 23:20 on 6 May is
  // shown as 00:20 on 7 May.
  tz.set("TZ", "CET-1");
  tzset();
  load("<person id=\"1\" lastmod=\"2024-05-06T23:20:30Z\"/>");
  EXPECT_EQ(table.cell(0, persons::kLastModified), u"2024-05-07 00:20");
}

// Goes through all 16 x 16 ordered pairs, so each pair is checked both ways round and each text
// against itself.
TEST_F(PersonsTableTest, TextKeysOrderAsTheAccentFreeComparison) {
  const std::vector<std::u16string> texts = {u"Éva", u"eva", u"Eva", u"Evb", u"Ev", u"ágnes", u"Agnes", u"Ágnes",
                                             u"Zoltán", u"zoltan", u"", u"Ödön", u"Odon", u"Oz", u"Ő", u"Ó"};
  for (const auto& a : texts) {
    for (const auto& b : texts) {
      const int folded = strutil::compare_noaccent_w(a.c_str(), b.c_str());
      const int keyed = persons::text_sort_key(a).compare(persons::text_sort_key(b));
      if (folded != 0) {
        // Where the accent-free comparison sees a difference, the keys must differ in the same
        // direction; only the sign counts.
        EXPECT_EQ(folded < 0, keyed < 0) << strutil::wide_to_utf8(a) << " / " << strutil::wide_to_utf8(b);
      } else {
        // Where it sees none, as with "Éva" and "eva", the keys must still differ unless the texts
        // are identical. Such texts then have a fixed order among themselves.
        EXPECT_EQ(keyed == 0, a == b) << strutil::wide_to_utf8(a) << " / " << strutil::wide_to_utf8(b);
      }
    }
  }
}

TEST_F(PersonsTableTest, SortsByNameAndByDate) {
  load(person(1, "male", "surn=\"Zöld\" givn=\"Ádám\"", "", "1901-05-01") +
       person(2, "female", "surn=\"Ács\" givn=\"Eszter\"", "", "1850") +
       person(3, "male", "surn=\"acs\" givn=\"Béla\"", "", "") +
       person(4, "female", "surn=\"Balog\" givn=\"Anna\"", "", "1850-01-02"));
  EXPECT_EQ(ids(), (std::vector<int>{1, 2, 3, 4}));
  table.sort(persons::kName, true);
  // "acs" and "Ács" are equal without case and accents, so the given names decide: Béla comes
  // before Eszter.
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 4, 1}));
  table.sort(persons::kName, false);
  EXPECT_EQ(ids(), (std::vector<int>{1, 4, 2, 3}));
  // No date first, then by day; a year alone counts from its first day.
  table.sort(persons::kBirthDate, true);
  // Person 3 has no date. For person 2, 1850 counts as 1 January, one day before person 4's
  // 1850-01-02.
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 4, 1}));
  // Equal keys keep the document's order.
  table.sort(persons::kSex, true);
  // The order before this sort was 3, 2, 4, 1. Men 1 and 3 still come out as 1, 3, so ties go back
  // to the document and not to the previous order.
  EXPECT_EQ(ids(), (std::vector<int>{2, 4, 1, 3}));
  table.sort(0, true);
  EXPECT_EQ(table.sort_column(), 0);
  // Filling again keeps the sort order.
  table.sort(persons::kName, true);
  table.fill(doc);
  EXPECT_EQ(ids(), (std::vector<int>{3, 2, 4, 1}));
}

// At the opening the rows are read beside the person index's build: once
// attached, a fill only reads the document, and gives the rows a fill
// alone gives.
TEST_F(PersonsTableTest, AttachedTableFillsBesideThePersonIndex) {
  std::string persons;
  for (int id = 1; id <= 3000; ++id) {
    // The factor shares no divisor with 1000, so each of the 1000 surnames falls to exactly three
    // persons: ids 1, 1001 and 2001 are all S919. The order therefore depends on ties too.
    const std::string surname = "surn=\"S" + std::to_string((id * 7919) % 1000) + "\"";
    persons += person(id, id % 2 ? "male" : "female", surname.c_str(), "", id % 3 ? "1850" : "");
  }
  load(persons);
  table.sort(persons::kName, true);
  const std::vector<int> alone = ids();

  persons::PersonsTable beside;
  // Sorting the empty table only sets the order that the later fill will use.
  beside.sort(persons::kName, true);
  ASSERT_TRUE(beside.attach(doc));
  // Attaching reads no rows; they come with the fill.
  EXPECT_EQ(beside.row_count(), 0);
  ChartGraph graph;
  slices::side_by_side([&] { EXPECT_EQ(graph.build(doc), 0); }, [&] { beside.fill(doc); });
  EXPECT_EQ(graph.node_count(), 3000);
  std::vector<int> read;
  for (int r = 0; r < beside.row_count(); ++r) read.push_back(beside.person_id(r));
  EXPECT_EQ(read, alone);
  // The attached cursor serves the table as its own would.
  EXPECT_EQ(beside.cell(beside.find_row(2), persons::kName), table.cell(table.find_row(2), persons::kName));
  beside.clear();
}

// A table filled elsewhere in a list's sort order takes the list's place:
// rows, keys, order and cursor go over, and the emptied table gives back
// nothing that is no longer its own.
TEST_F(PersonsTableTest, SwapHandsOverAFilledTable) {
  load(person(1, "male", "surn=\"B\"", "") + person(2, "female", "surn=\"A\"", "") + person(3, "male", "surn=\"C\"", ""));
  persons::PersonsTable shown;
  shown.sort(persons::kName, false);
  persons::PersonsTable filled;
  filled.sort(shown.sort_column(), shown.ascending());
  filled.fill(doc);
  // Descending by name gives C, B, A, which are persons 3, 1 and 2.
  EXPECT_EQ(filled.find_row(3), 0);
  shown.swap(filled);
  // The shown table had no rows before the swap, so that is what the other one receives.
  EXPECT_EQ(filled.row_count(), 0);
  filled.clear();
  ASSERT_EQ(shown.row_count(), 3);
  EXPECT_EQ(shown.sort_column(), persons::kName);
  EXPECT_EQ(shown.person_id(0), 3);
  EXPECT_EQ(shown.find_row(2), 2);
  EXPECT_EQ(shown.cell(1, persons::kName), u"B");
  EXPECT_EQ(shown.sex(2), persons::Sex::Female);
  // The cursor went over with the rows: an update still finds the persons.
  ASSERT_EQ(doc.set_attr(0, "Family/persons/person[id=2]/names/name/surn", "D"), 0);
  EXPECT_TRUE(shown.update({2}).resorted);
  // With the surname D, person 2 moves from the last row to the first of the descending list.
  EXPECT_EQ(shown.person_id(0), 2);
  shown.clear();
}

TEST_F(PersonsTableTest, UpdatesRowsOfChangedPersons) {
  load(person(1, "male", "surn=\"A\"", "") + person(2, "male", "surn=\"B\"", "") + person(3, "male", "surn=\"C\"", ""));
  table.sort(persons::kName, false);
  ASSERT_EQ(ids(), (std::vector<int>{3, 2, 1}));
  XmlCursorHandle root = 0;
  // A change outside the sort column keeps the order.
  ASSERT_EQ(doc.set_attr(root, "Family/persons/person[id=2]/sex", "female"), 0);
  // Asked after the document has changed but before the update. Person 2 keeps his place as his
  // name is unchanged, and 77 has neither a person nor a row.
  EXPECT_TRUE(table.keeps_rows({2, 77}));
  auto result = table.update({2});
  EXPECT_FALSE(result.resorted);
  EXPECT_FALSE(result.rows_changed);
  EXPECT_EQ(table.sex(1), persons::Sex::Female);
  // A change of the sorted value sorts again.
  ASSERT_EQ(doc.set_attr(root, "Family/persons/person[id=2]/names/name/surn", "D"), 0);
  // In descending order D belongs before C, so the row can no longer stay where it is.
  EXPECT_FALSE(table.keeps_rows({2}));
  result = table.update({2});
  EXPECT_TRUE(result.resorted);
  EXPECT_EQ(ids(), (std::vector<int>{2, 3, 1}));
  // A removed person loses his row; a new one gets one in sort order;
  // an unknown id changes nothing.
  ASSERT_EQ(doc.remove(root, "Family/persons/person[id=3]"), 0);
  ASSERT_EQ(doc.append(root, "Family/persons/person"), 0);
  // Without an id in the path, these writes land on the person just appended; the expected ids
  // below still include person 1 beside the new 9.
  ASSERT_EQ(doc.set_attr(root, "Family/persons/person/id", "9"), 0);
  ASSERT_EQ(doc.set_attr(root, "Family/persons/person/names/name/surn", "Z"), 0);
  // Person 3 has a row but is gone from the document; person 9 is in the document but has no row.
  // Either way the set of rows has to change.
  EXPECT_FALSE(table.keeps_rows({3}));
  EXPECT_FALSE(table.keeps_rows({9}));
  EXPECT_TRUE(table.keeps_rows({77}));
  result = table.update({3, 9, 77});
  EXPECT_TRUE(result.rows_changed);
  // The names are now Z, D and A.
  EXPECT_EQ(ids(), (std::vector<int>{9, 2, 1}));
  EXPECT_EQ(table.cell(0, persons::kName), u"Z");
}

}  // namespace
