// Place texts, addresses and the TYPE lines of events.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/gedcom_context.h"
#include "exchange/gedcom_lines.h"
#include "exchange/gedcom_writer.h"
#include "model/family.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/exchange/export_fixture.h"
#include "tests/exchange/gedcom_fixture.h"

namespace gedtest {
namespace {

TEST(GedcomPlace, SplitPlaceTable) {
  const struct {
    const char* text;
    const char* placename;
    const char* city;
    const char* region;
    const char* country;
    const char* note;
  } cases[] = {
      {"Boston, Suffolk, Massachusetts, USA", "", "Boston", "Suffolk", "Massachusetts, USA", ""},
      {"Lyon, Rhone, France", "", "Lyon", "Rhone", "France", ""},
      {"Paris, France", "", "Paris", "", "France", ""},
      {"Vienna", "", "Vienna", "", "", ""},
      {"somewhere near the old mill", "somewhere near the old mill", "", "", "", ""},
      {"Farm, Village, Town, County, Europe", "Farm", "Village", "Town", "County, Europe", ""},
      {"Bay, Ohio, America", "", "", "Bay", "Ohio, America", ""},
      {"a, b, c,", "", "a", "b", "c", ""},
      {"1,2,3,4,5,6,7,8,9,10", "1, 2, 3, 4, 5", "6", "7", "8,9,10", ""},
      {"", "", "", "", "", ""},
  };
  for (const auto& c : cases) {
    const gedcom::PlaceParts p = gedcom::split_place(c.text);
    EXPECT_EQ(p.part[0], c.placename) << c.text;
    EXPECT_EQ(p.part[2], c.city) << c.text;
    EXPECT_EQ(p.part[3], c.region) << c.text;
    EXPECT_EQ(p.part[5], c.country) << c.text;
    EXPECT_EQ(p.part[6], c.note) << c.text;
  }
}

// Each place goes out as other programs show it: no empty leading
// position, no more positions than its form names, and a form of its own
// where the header's cannot say which part a position is; read back from
// the country end, the parts are the same.
TEST(GedcomPlace, WrittenAndReadBackFromTheCountryEnd) {
  const struct {
    const char* parts[4];  // place name, city, region, country
    const char* value;
    const char* form;  // the place's own FORM; "" for the header's
  } cases[] = {
      {{"", "", "", "Hungary"}, "Hungary", ""},
      {{"", "", "Csongrad", "Hungary"}, "Csongrad, Hungary", ""},
      {{"", "Szeged", "Csongrad", "Hungary"}, "Szeged, Csongrad, Hungary", ""},
      {{"Dom", "Szeged", "Csongrad", "Hungary"}, "Dom, Szeged, Csongrad, Hungary", ""},
      {{"Dom", "", "", ""}, "Dom,,,", ""},
      {{"Dom", "Szeged", "", "Hungary"}, "Dom, Szeged,, Hungary", ""},
      {{"", "Szeged", "", ""}, "Szeged", "City"},
      {{"", "London", "", "England"}, "London, England", "City, Country"},
      {{"", "", "Csongrad", ""}, "Csongrad", "Region"},
      {{"", "Boston", "Suffolk", "Massachusetts, USA"},
       "Boston, Suffolk, Massachusetts, USA",
       "Settlement, District, Nation, Nation (part 2)"},
      {{"", "Boston", "Suffolk, Massachusetts", "USA"},
       "Boston, Suffolk, Massachusetts, USA",
       "Settlement, District, District (part 2), Nation"},
      {{"Old North Church", "Boston", "Suffolk", "Massachusetts, USA"},
       "Old North Church, Boston, Suffolk, Massachusetts, USA",
       "Place, Settlement, District, Nation, Nation (part 2)"},
      {{"", "Springfield, East", "", ""}, "Springfield, East", "Settlement, Settlement (part 2)"},
      {{"", "Springfield, East", "", "Ohio, USA"},
       "Springfield, East, Ohio, USA",
       "Settlement, Settlement (part 2), Nation, Nation (part 2)"},
      {{"Farm, Mill", "", "", ""}, "Farm, Mill", "Place, Place (part 2)"},
      {{"8,9,10", "", "", ""}, "8,9,10", "Place, Place (part 2), Place (part 3)"},
  };
  const std::vector<int> header = gedcom::place_form(gedcom::kPlaceForm);
  ASSERT_EQ(header.size(), 4u);
  for (const auto& c : cases) {
    gedcom::Place place;
    const int at[] = {0, 2, 3, 5};
    for (int k = 0; k < 4; ++k) place.parts[at[k]] = c.parts[k];
    place.parts[1] = "Kossuth utca 5";  // the street goes in ADDR
    std::string form;
    const std::string value = gedcom::format_place(place, &form);
    EXPECT_EQ(value, c.value);
    EXPECT_EQ(form, c.form) << c.value;
    EXPECT_NE(value.substr(0, value.find(',')).find_first_not_of(' '), std::string::npos) << value;
    const std::vector<int> levels = form.empty() ? header : gedcom::place_form(form);
    ASSERT_FALSE(levels.empty()) << form;
    // A form of the place's own names each of its positions.
    if (!form.empty())
      EXPECT_EQ(std::count(value.begin(), value.end(), ',') + 1, static_cast<long>(levels.size())) << value;
    else EXPECT_LE(std::count(value.begin(), value.end(), ',') + 1, static_cast<long>(levels.size())) << value;
    const gedcom::PlaceParts back = gedcom::split_place(value, levels);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back.part[at[k]], c.parts[k]) << value << " part " << k;
  }
}

// Our earlier exports wrote every level, an empty one kept by its comma:
// they read as they always did.
TEST(GedcomPlace, EarlierExportsReadAsBefore) {
  const struct {
    const char* value;
    const char* parts[4];
  } cases[] = {
      {", Szeged, Csongrad, Hungary", {"", "Szeged", "Csongrad", "Hungary"}},
      {", Szeged,,", {"", "Szeged", "", ""}},
      {",,, Hungary", {"", "", "", "Hungary"}},
      {"Dom,,,", {"Dom", "", "", ""}},
      {", Boston, Suffolk, Massachusetts, USA", {"", "Boston", "Suffolk", "Massachusetts, USA"}},
  };
  for (const auto& c : cases) {
    const gedcom::PlaceParts back = gedcom::split_place(c.value, gedcom::place_form(gedcom::kPlaceForm));
    const int at[] = {0, 2, 3, 5};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(back.part[at[k]], c.parts[k]) << c.value << " part " << k;
  }
}

// The syntax check of the round trips sees the places other programs show
// wrongly: an empty leading position, more positions than the form names,
// a form of the place's own with more positions than the place or with a
// position named twice.
TEST(GedcomPlace, SyntaxCheckFlagsPlacesBeyondTheirForm) {
  const std::string head =
      "0 HEAD\r\n1 SUBM @U1@\r\n1 PLAC\r\n2 FORM City, Region, Country\r\n0 @U1@ SUBM\r\n1 NAME A\r\n"
      "0 @I1@ INDI\r\n1 BIRT\r\n";
  const struct {
    const char* place;
    size_t problems;
  } cases[] = {
      {"2 PLAC Szeged, Csongrad, Hungary\r\n", 0},
      {"2 PLAC Hungary\r\n", 0},
      {"2 PLAC , Szeged, Hungary\r\n", 1},
      {"2 PLAC Dom, Szeged, Csongrad, Hungary\r\n", 1},
      {"2 PLAC Dom, Szeged, Csongrad, Hungary\r\n3 FORM Place, City, Region, Country\r\n", 0},
      {"2 PLAC Dom, Szeged, Csongrad, Hungary\r\n3 FORM City, Country\r\n", 1},
      {"2 PLAC Boston, Suffolk, Massachusetts, USA\r\n3 FORM Place, City, Region, Country, Country\r\n", 2},
      {"2 PLAC Szeged, Hungary\r\n3 FORM City, Country, Country\r\n", 2},
      {"2 PLAC Szeged, Csongrad, Hungary\r\n3 FORM City, Region, Country\r\n", 0},
      // and a tag the standard does not have, unless it is one of a program's own
      {"2 PLAC Szeged\r\n1 MILT\r\n", 1},
      {"2 PLAC Szeged\r\n1 _MILT\r\n1 EVEN\r\n2 TYPE Military Service\r\n", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(exptest::syntax_problems(head + c.place + "0 TRLR\r\n").size(), c.problems) << c.place;
}

class GedcomDetails : public ImportTest {};

TEST_F(GedcomDetails, TypeLinesAndPlaces) {
  const struct {
    const char* lines;
    const char* type;
    const char* title;
    const char* note;
  } cases[] = {
      {"1 EVEN\n2 TYPE Occupation\n", "OCCU", "", ""},
      {"1 EVEN Carpenter\n2 TYPE Job\n", "EVEN", "Job", "Carpenter"},
      {"1 EVEN Profession\n2 TYPE Farmer\n", "OCCU", "", ""},
      {"1 CENS\n2 TYPE Tax list\n", "CENS", "", "Tax list"},
      {"1 EVEN\n2 TYPE Event\n", "EVEN", "", ""},
      {"1 EVEN\n2 TYPE BAPM\n", "BAPM", "", ""},
      {"1 EVEN\n2 TYPE christened\n", "CHR", "", ""},
      {"1 GRAD\n2 TITL First\n2 TITL Second\n", "GRAD", "", "First\r\n\r\nSecond"},
  };
  for (const auto& c : cases) {
    const Imported r = run(wrap("0 @I1@ INDI\n" + std::string(c.lines)));
    ASSERT_EQ(r.rc, 0) << c.lines;
    EXPECT_EQ(r.at("Family/events/event[0]/type"), c.type) << c.lines;
    EXPECT_EQ(r.at("Family/events/event[0]/title"), c.title) << c.lines;
    EXPECT_EQ(r.at("Family/events/event[0]/note"), c.note) << c.lines;
  }
}

TEST_F(GedcomDetails, PlaceAndAddressLines) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n"
      "1 BIRT\n2 PLAC Pecs, Baranya, Hungary\n3 MAP\n4 LATI N46.07\n4 LONG E18.23\n4 FOO x\n3 NOTE Old name\n"
      "4 SOUR Map book\n3 SOUR Atlas\n3 BAR y\n4 BAZ deeper\n"
      "1 DEAT\n2 ADDR First line\n3 CONT Town\n3 STAE Baranya\n3 CTRY Hungary\n3 POST 7600\n"
      "2 TEMP SLAKE\n"
      "1 GRAD\n2 ADDR email:me@example.com\n3 EMAI you@example.com\n3 PHON 1\n3 PHON 2\n"));
  ASSERT_EQ(r.rc, 0);
  const std::string birth = "Family/events/event[type=BIRT]/";
  EXPECT_EQ(r.at(birth + "place/city"), "Pecs");
  EXPECT_EQ(r.at(birth + "place/latitude"), "N46.07");
  EXPECT_EQ(r.at(birth + "place/longitude"), "E18.23");
  EXPECT_EQ(r.at(birth + "place/note"), "Old name");
  EXPECT_EQ(r.count(birth + "sources/source"), 2);
  EXPECT_THAT(r.errors, ::testing::Contains("Tag @I1@ INDI.BIRT.PLAC.MAP.FOO omitted"));
  EXPECT_THAT(r.errors, ::testing::Contains("Tag @I1@ INDI.BIRT.PLAC.BAR omitted"));
  EXPECT_THAT(r.errors, ::testing::Not(::testing::Contains("Tag @I1@ INDI.BIRT.PLAC.BAZ omitted")));
  const std::string death = "Family/events/event[type=DEAT]/";
  EXPECT_EQ(r.at(death + "place/street"), "First line");
  EXPECT_EQ(r.at(death + "place/city"), "Town");
  EXPECT_EQ(r.at(death + "place/region"), "Baranya") << "a state is the place's region";
  EXPECT_EQ(r.at(death + "place/country"), "Hungary");
  EXPECT_EQ(r.at(death + "place/ZIP"), "7600");
  EXPECT_EQ(r.at(death + "temp"), "SLAKE") << "a place was given";
  const std::string grad = "Family/events/event[type=GRAD]/";
  EXPECT_EQ(r.at(grad + "place/email"), "me@example.com,you@example.com");
  EXPECT_EQ(r.at(grad + "place/phone"), "1,2");
}

// What the database cannot hold of a child's links and of a person's own
// citations is listed, each link and citation; the export writes the
// citations back under the person and the child into his parents' family.
class GedcomLinksListed : public ImportTest {
 protected:
  Imported import_fixture(const std::string& file) {
    return run(testfs::read_file(std::string(QV_EXCHANGE_FIXTURES) + "/" + file), file);
  }
  std::string exported(const Imported& r) {
    EXPECT_EQ(family::open_database(family::current(), r.result.database_path.c_str()).code, 0) << g_last_error;
    gedcom::ExportOptions out;
    out.path = dir_.p("export.ged");
    EXPECT_EQ(gedcom::export_file(family::current(), out).code, 0);
    family::reset_state(family::current());
    return testfs::read_file(dir_.n("export.ged"));
  }
};

TEST_F(GedcomLinksListed, AChildOfACoupleAndOfHisFatherAlone) {
  const Imported r = import_fixture("child_of_couple_and_father.ged");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.errors, std::vector<std::string>{"@F2@ FAM: its child @I3@ has another parent too, kept as a child of "
                                               "both, not of this family of one parent"});
  const std::string text = exported(r);
  // Bela in his parents' family alone; Ilona still in her father's.
  EXPECT_THAT(text, ::testing::HasSubstr("1 NAME Bela /Kerek/\r\n1 SEX M\r\n1 FAMC @F"));
  EXPECT_EQ(text.find("1 FAMC", text.find("1 FAMC", text.find("Bela")) + 1), text.find("1 FAMC", text.find("Ilona")))
      << text;
}

TEST_F(GedcomLinksListed, CitationsOfThePersonHimself) {
  const Imported r = import_fixture("person_citations.ged");
  ASSERT_EQ(r.rc, 0);
  const std::string said = ": a citation of the person himself, kept as a citation of his event titled Person";
  EXPECT_EQ(r.errors,
            (std::vector<std::string>{"@I1@ INDI.SOUR" + said, "@I2@ INDI.SOUR" + said, "@I2@ INDI.SOUR" + said}));
  EXPECT_EQ(r.at("Family/persons/person[1]/born"), "") << "no birth made up for Tom";
  const std::string text = exported(r);
  EXPECT_THAT(text, ::testing::HasSubstr("1 SEX M\r\n1 SOUR @S2@\r\n2 PAGE p. 4\r\n1 SOUR @S2@\r\n2 PAGE p. 5\r\n"));
  EXPECT_THAT(text, ::testing::HasSubstr("2 DATE 3 MAR 1850\r\n1 SOUR @S2@\r\n2 PAGE p. 3\r\n"));
  EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("1 EVEN")));
}

}  // namespace
}  // namespace gedtest
