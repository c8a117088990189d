// The persons list reads a person's fields by walking his nodes; these tests
// hold its cells and sort keys to those of reading every field by its path.
#include <gtest/gtest.h>
#include <strings.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "model/accessories.h"
#include "model/date_value.h"
#include "model/place_value.h"
#include "shell/persons_table.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "tests/model/temp_folder.h"
#include "tests/support/env_guard.h"

namespace {

// --- every field read by its path -----------------------------------------------

std::string text_at(xml& doc, XmlCursorHandle c, const std::string& path) {
  // The guard covers the lookup because an absent field is an ordinary answer here: a failed
  // get_text_ptr becomes an empty string, not an error to report.
  KeepLastError keep;
  const char* text = nullptr;
  // The result is a std::string of its own, so it does not lean on the document's text once this
  // returns.
  return doc.get_text_ptr(c, path.c_str(), &text) == 0 && text ? text : "";
}

// Cut to max UTF-16 units without splitting a surrogate pair.
std::u16string cut(std::u16string text, size_t max) {
  if (text.size() <= max) return text;
  size_t n = max;
  // The unit at n - 1 would be the last one kept. If it is the first half of a pair, its second
  // half lies past the cut, so it goes too: "ab" plus one pair is 4 units, and max 3 leaves 2, not
  // 3.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  text.resize(n);
  return text;
}

// Builds the display name from the first name element of the person at c; a person without one
// gets an empty name. Surname "Kiss", given name "Anna" and sg "YES" give "Kiss Anna"; without sg
// they give "Kiss, Anna".
std::u16string name_by_paths(xml& doc, XmlCursorHandle c) {
  ScopedCursor n(doc);
  {
    KeepLastError keep;
    if (n.open(c, "Family/persons/person/names/name")) return {};
  }
  // Each part is cut to 80 units on its own before the parts are joined, so a long surname cannot
  // push out the given name.
  const auto part = [&](const char* path) { return cut(strutil::utf8_to_wide(text_at(doc, n.handle(), path)), 80); };
  std::u16string surname = part("name/surn");
  const std::u16string given = part("name/givn");
  // The element's own text counts only when both parts are empty. It takes the surname's place,
  // and as the given name is empty then, no separator follows it.
  if (surname.empty() && given.empty()) surname = part("name");
  std::u16string name = surname;
  if (!surname.empty() && !given.empty()) {
    const std::string flag = text_at(doc, n.handle(), "name/sg");
    const bool sg = strcasecmp(flag.c_str(), "y") == 0 || strcasecmp(flag.c_str(), "yes") == 0 ||
                    strcasecmp(flag.c_str(), "true") == 0;
    name += sg ? u" " : u", ";
  }
  name += given;
  // The suffix comes before the title whatever their order in the document, each after a blank.
  for (const char* path : {"name/suff", "name/titl"}) {
    const std::u16string extra = part(path);
    if (!extra.empty()) name += u" " + extra;
  }
  // Four full parts make 80 + 2 + 80 + 1 + 80 + 1 + 80 = 324 units with the comma, so the whole
  // name needs a cut of its own.
  return cut(name, 240);
}

// What one column should give for one person: the text shown and the bytes the table sorts by.
struct ByPaths {
  std::u16string cell;  // the sex and last modified columns: none
  // std::string compares its bytes as unsigned values, so numbers in a key must stand with their
  // high byte first.
  std::string key;
};

// Works out cell and key of one column for the person at c. The sex and last modified columns
// return early with a key alone, the date columns build a key from numbers and text, and the
// others leave the switch and take the key from the cell.
ByPaths read_by_paths(xml& doc, XmlCursorHandle c, int column) {
  // Gives a path relative to the person's accessories, such as "accessories/born/date". Columns
  // other than the two of birth fall to the death branch, so call it for event columns only.
  const auto event = [&](const char* part) {
    return std::string(column == persons::kBirthDate || column == persons::kBirthPlace ? "accessories/born/"
                                                                                        : "accessories/dead/") +
           part;
  };
  ScopedCursor accessories(doc);
  {
    KeepLastError keep;
    // On failure the cursor is released, and the is_open() checks below then leave the value at
    // its default: a person without accessories has an empty date or place.
    if (accessories.open(c, "Family/persons/person/accessories")) accessories.release();
  }
  ByPaths out;
  switch (column) {
    case persons::kSex: {
      // The text is cut to 16 bytes and then compared exactly, case included: "Male" and
      // "femalefemalefemalex" both count as no sex.
      const std::string sex = text_at(doc, c, "Family/persons/person/sex").substr(0, 16);
      // One byte holds the rank, so ascending order puts persons without a known sex first, then
      // female, then male.
      out.key.push_back(sex == "male" ? 2 : sex == "female" ? 1 : 0);
      return out;
    }
    case persons::kLastModified:
      out.key = text_at(doc, c, "Family/persons/person/lastmod");
      // The closing zero byte is part of the key, so a person without lastmod has a key of one
      // byte, not an empty one.
      out.key.push_back('\0');
      return out;
    case persons::kName:
      out.cell = name_by_paths(doc, c);
      break;
    case persons::kBirthDate:
    case persons::kDeathDate: {
      DateValue value;
      if (accessories.is_open()) date::read_value(doc, accessories.handle(), event("date").c_str(), &value);
      char16_t shown[date::kTempChars] = {};
      date::format_value(value, 0, shown, date::kTempChars);
      out.cell = shown;
      const char16_t* raw = value.date.c_str();
      // Flipping the top bit makes signed results order rightly as unsigned bytes: -1 becomes
      // 0x7FFFFFFF, 0 becomes 0x80000000 and 1 becomes 0x80000001. The marker result goes before
      // the day number and so outweighs it.
      for (const uint32_t number : {static_cast<uint32_t>(date::compare_markers(raw, u"")) ^ 0x80000000u,
                                    static_cast<uint32_t>(date::to_jdn(raw))}) {
        for (int shift = 24; shift >= 0; shift -= 8) out.key.push_back(static_cast<char>((number >> shift) & 0xFF));
      }
      // The shown text comes last and decides only between dates with the same eight leading
      // bytes.
      out.key += persons::text_sort_key(out.cell);
      return out;
    }
    case persons::kBirthPlace:
    case persons::kDeathPlace: {
      PlaceValue value;
      if (accessories.is_open()) place::read_value(doc, accessories.handle(), event("place").c_str(), &value);
      char16_t shown[place::kTempChars] = {};
      place::format_value(value, column == persons::kBirthPlace ? place::kBirthPlace : place::kDeathPlace, shown,
                          place::kTempChars);
      out.cell = shown;
      break;
    }
    default: {
      static const struct {
        int column;
        const char* name;
        size_t max;
      } kTexts[] = {{persons::kFather, "father_name", 240},      {persons::kMother, "mother_name", 240},
                    {persons::kProfession, "occupations", 120},  {persons::kAddresses, "cities_names", 1023},
                    {persons::kPartners, "couples_names", 1023}, {persons::kChildren, "children_names", 1023}};
      // A column that is not in the list leaves the cell empty, and the key is then that of an
      // empty text.
      for (const auto& t : kTexts) {
        if (t.column != column) continue;
        const std::string path = std::string("Family/persons/person/accessories/") + t.name;
        out.cell = cut(strutil::utf8_to_wide(text_at(doc, c, path)), t.max);
      }
    }
  }
  // The key is made from the cell after its cuts, so text beyond a cut has no influence on the
  // order.
  out.key = persons::text_sort_key(out.cell);
  return out;
}

// Persons whose records are damaged or odd, as a file may hold them.
const char* const kDamagedPersons[] = {
    // No names, no accessories, no sex, no lastmod.
    R"(<person id="900001"/>)",
    // Only the name's own text; an empty birth date with a note; an odd sex.
    R"(<person id="900002" sex="Male"><names><name>Hans of Ulm</name></names>)"
    R"(<accessories><born><date note="lost in the fire"></date></born><dead><date/></dead></accessories></person>)",
    // Empty name parts; a sex longer than 16 bytes; a date that is no date.
    R"(<person id="900003" sex="femalefemalefemalex"><names><name surn="" givn=""/></names>)"
    R"(<accessories><born><date>sometime</date><place city="Ulm" note="?"/></born></accessories></person>)",
    // The second of a name does not count: not for the person, not for the name.
    R"(<person id="900004" sex="female"><sex>male</sex><names><name surn="Kiss" givn="Anna" sg="YES">)"
    R"(<surn>Nagy</surn></name><name surn="Other"/></names><names><name surn="Third"/></names>)"
    R"(<accessories><father_name>Kiss Béla</father_name><father_name>Other</father_name></accessories>)"
    R"(<accessories><mother_name>Other</mother_name></accessories></person>)",
    // Parts as elements; a date element with children but no text; places as texts.
    R"(<person id="900005" lastmod="garbage"><names><name><surn>Ács</surn><givn>Éva</givn><suff>Jr.</suff>)"
    R"(<titl>Dr.</titl></name></names><accessories><born><date><x/></date><place>Buda</place></born>)"
    R"(<dead><date>ABT 1890</date><place placename="Óbuda" region="Pest" country="HU"/></dead></accessories></person>)",
    // No id or a zero id: no row.
    R"(<person sex="male"><names><name surn="Nobody"/></names></person>)",
    R"(<person id="0"><names><name surn="Zero"/></names></person>)",
    // Long texts are cut; the cut never splits a character.
    R"(<person id="900006" sex=""><names><name surn="LONGSURNAME_LONGSURNAME_LONGSURNAME_LONGSURNAME_LONGSURNAME_)"
    R"(LONGSURNAME_LONGSURNAME_x" givn="g"/></names><accessories><occupations>)"
    R"(aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa)"
    R"(𝄞𝄞𝄞</occupations></accessories></person>)",
};

class PersonsKeysTest : public ::testing::Test {
 protected:
  testfs::EnglishTexts texts;
};

// Compares the table with the path readers above for every column, over generated persons and the
// damaged ones together.
TEST_F(PersonsKeysTest, WalkReadsWhatThePathsRead) {
  EnvGuard tz;
  tz.set("TZ", "UTC");
  tzset();
  xml generated;
  ASSERT_EQ(bench::build_synthetic_family(generated, {.persons = 600, .seed = 5}), 0);
  // This has to run before the document is written out, as most columns read their values below
  // accessories.
  ASSERT_EQ(person::recompute_all_accessories(generated), 0);
  std::string text;
  // The family goes through text so that the damaged persons can be spliced in as raw markup and
  // parsed with the rest.
  ASSERT_EQ(generated.save_to_string(0, nullptr, &text, xml::kWritePretty), 0);
  std::string damaged;
  for (const char* p : kDamagedPersons) damaged += p;
  const size_t at = text.find("</persons>");
  ASSERT_NE(at, std::string::npos);
  // Inserted before the closing tag, the damaged persons come last in document order.
  text.insert(at, damaged);
  xml doc;
  XmlCursorHandle root = xml::kNoCursor;
  ASSERT_EQ(doc.parse(&root, text.c_str()), 0);

  persons::PersonsTable table;
  table.fill(doc);
  // 600 generated persons plus the six damaged ones with ids 900001 to 900006; the one without an
  // id and the one with id 0 get no row.
  ASSERT_EQ(table.row_count(), 606);
  for (size_t col = 0; col < persons::kColumnCount; ++col) {
    const int column = persons::kColumns[col].id;
    // Each person's cell and key, and the table's order both ways: that of
    // the path keys, equal keys in document order.
    struct Row {
      std::string key;
      int id;
    };
    std::vector<Row> expected;
    ScopedCursor walk(doc);
    ASSERT_EQ(walk.open(0, "Family"), 0);
    ASSERT_EQ(doc.select(walk.handle(), "Family/persons/person"), 0);
    // select already stands on the first person, so the body runs before the first step to the
    // next.
    do {
      const int id = strutil::read_int(text_at(doc, walk.handle(), "Family/persons/person/id").c_str());
      const ByPaths by_paths = read_by_paths(doc, walk.handle(), column);
      EXPECT_EQ(persons::sort_key(doc, walk.handle(), column), by_paths.key) << "person " << id << " column " << column;
      if (column != persons::kSex && column != persons::kLastModified) {
        EXPECT_EQ(persons::cell_text(doc, walk.handle(), column), by_paths.cell)
            << "person " << id << " column " << column;
      }
      // A person without a positive id has no row to expect, yet his key and cell were compared
      // above all the same.
      if (id > 0) expected.push_back({by_paths.key, id});
    } while (doc.next(walk.handle(), "Family/persons/person") == 0);
    for (const bool up : {true, false}) {
      std::vector<Row> order = expected;
      // Descending is not ascending reversed, since equal keys stay in document order both ways:
      // keys a, b, a of persons 1, 2, 3 give 1, 3, 2 going up and 2, 1, 3 going down. That takes a
      // stable sort and strict comparisons.
      std::stable_sort(order.begin(), order.end(),
                       [up](const Row& a, const Row& b) { return up ? a.key < b.key : a.key > b.key; });
      table.sort(column, up);
      std::vector<int> expected_ids, ids;
      for (const Row& r : order) expected_ids.push_back(r.id);
      for (int r = 0; r < table.row_count(); ++r) ids.push_back(table.person_id(r));
      EXPECT_EQ(ids, expected_ids) << "column " << column << (up ? " ascending" : " descending");
    }
  }
}

// Lists of no row and of one sort without reading past their ends.
TEST_F(PersonsKeysTest, SortsListsOfNoneAndOneRow) {
  for (const char* persons : {"", R"(<person id="4"><names><name surn="A"/></names></person>)"}) {
    xml doc;
    XmlCursorHandle root = xml::kNoCursor;
    const std::string text = std::string("<Family><persons>") + persons + "</persons></Family>";
    ASSERT_EQ(doc.parse(&root, text.c_str()), 0);
    persons::PersonsTable table;
    table.fill(doc);
    // The direction alternates from column to column, so both are tried on these short lists.
    for (size_t col = 0; col < persons::kColumnCount; ++col) table.sort(persons::kColumns[col].id, col % 2 == 0);
    // The first character tells the two cases apart: it is the ending zero for the list without
    // persons.
    EXPECT_EQ(table.row_count(), *persons ? 1 : 0);
  }
}

}  // namespace
