// Place texts, addresses and the TYPE lines of events.
#include <gmock/gmock.h>

#include "exchange/gedcom_context.h"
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

}  // namespace
}  // namespace gedtest
