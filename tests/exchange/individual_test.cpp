// INDI records: names, events, attributes, residences, family links.
#include <gmock/gmock.h>

#include "tests/exchange/gedcom_fixture.h"
#include "tests/model/family_builder.h"

namespace gedtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;

class GedcomIndividual : public ImportTest {
 protected:
  Imported person(const std::string& lines) { return run(wrap("0 @I1@ INDI\n" + lines)); }
  static std::string event(const Imported&, const std::string& predicate) {
    return "Family/events/event[" + predicate + "]/";
  }
};

TEST_F(GedcomIndividual, NamesAndTheirParts) {
  const struct {
    const char* lines;
    const char* text;
    const char* givn;
    const char* surn;
    const char* suff;
    const char* second;       // the second name's text
    const char* second_note;  // and its note
    const char* message;
  } cases[] = {
      {"1 NAME John \"Jack\" /Smith/ Jr.\n", "John Smith Jr.", "John", "Smith", "Jr.", "Jack", "nickname", nullptr},
      {"1 NAME \"?\" /Smith/\n", "(?) Smith", "(?)", "Smith", "", "", "", nullptr},
      {"1 NAME Anna (Nancy) \"Ann\" /Kiss/\n", "Anna Kiss", "Anna", "Kiss", "", "Ann, Nancy", "nickname", nullptr},
      {"1 NAME John /Smith/\n2 GIVN John Henry\n", "John Henry Smith", "John Henry", "Smith", "", "", "", nullptr},
      {"1 NAME John /Smith/\n2 GIVN Peter\n", "John Smith", "John", "Smith", "", "", "",
       "@I1@ INDI.NAME.GIVN ambiguous"},
      {"1 NAME Dr. John /Smith/\n2 NPFX Dr.\n", "John Smith", "John", "Smith", "", "", "", nullptr},  // a title, not a suffix
      {"1 NAME John /Smith/\n2 SURN Smyth\n", "John Smith", "John", "Smith", "", "Smyth", "", nullptr},
      {"1 NAME Jan /Berg/\n2 SPFX van\n", "Jan Berg", "Jan", "Berg", "", "", "", "@I1@ INDI.NAME.SPFX ambiguous"},
      {"1 NAME Mary /Brown/\n2 _MARNM Mary /Green/\n", "Mary Brown", "Mary", "Brown", "", "Mary /Green/",
       "Married Name", nullptr},
      {"1 NAME A /B/\n2 NOTE the note\n2 FOO x\n", "A B", "A", "B", "", "", "", "Tag @I1@ INDI.NAME.FOO omitted"},
      {"1 NAME /Smith/, Sr. /x\n", "Smith Sr.", "", "Smith", "Sr.", "", "", nullptr},
  };
  for (const auto& c : cases) {
    const Imported r = person(c.lines);
    ASSERT_EQ(r.rc, 0) << c.lines;
    const std::string n = "Family/persons/person/names/name[0]/";
    EXPECT_EQ(r.at("Family/persons/person/names/name[0]"), c.text) << c.lines;
    EXPECT_EQ(r.at(n + "givn"), c.givn) << c.lines;
    EXPECT_EQ(r.at(n + "surn"), c.surn) << c.lines;
    EXPECT_EQ(r.at(n + "suff"), c.suff) << c.lines;
    EXPECT_EQ(r.at("Family/persons/person/names/name[1]"), c.second) << c.lines;
    EXPECT_EQ(r.at("Family/persons/person/names/name[1]/note"), c.second_note) << c.lines;
    if (c.message) {
      EXPECT_THAT(r.errors, Contains(c.message)) << c.lines;
    }
  }
}

TEST_F(GedcomIndividual, NameCitationsGetAnEvent) {
  const Imported r = person("1 NAME A /B/\n2 SOUR Register\n2 NOTE about\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at("Family/persons/person/names/name/note"), "about");
  EXPECT_EQ(r.at(event(r, "title=Name: A B") + "sources/source/title"), "Register");
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

// A title's citations as a name's, on an event of their own; the note's,
// from all its lines, on one.
TEST_F(GedcomIndividual, TitleAndNoteCitationsGetAnEvent) {
  const Imported r = person(
      "1 NAME A /B/\n1 TITL Mayor\n2 DATE 1900\n2 SOUR Register\n1 TITL Judge\n2 PLAC Here\n"
      "1 NOTE one\n2 SOUR First\n1 NOTE two\n2 SOUR Second\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at("Family/persons/person/names/name/titl"), "Mayor Judge");
  EXPECT_EQ(r.at(event(r, "title=Title Mayor") + "sources/source/title"), "Register");
  EXPECT_EQ(r.count(event(r, "title=Title Judge")), 0) << "a title without citations has no event";
  EXPECT_THAT(r.errors, ElementsAre("Tag @I1@ INDI.TITL.DATE omitted", "Tag @I1@ INDI.TITL.PLAC omitted"));
  EXPECT_EQ(r.count(event(r, "title=Note") + "sources/source"), 2);
  EXPECT_EQ(r.count("Family/events/event"), 2);
  EXPECT_EQ(r.count("Family/persons/person/sources"), 0) << "nothing left on the person";
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

// The value of a GEDCOM attribute is its value, beside a date or a detail;
// alone it is the person's attribute, a description his physical one.
TEST_F(GedcomIndividual, AttributesKeepTheirValue) {
  const Imported r = person(
      "1 CAST Priest\n1 CAST Noble\n2 DATE 1900\n1 PROP Farm\n2 AGE 30\n1 DSCR Tall\n2 PLAC Here\n"
      "1 _MDCL Grey eyes\n2 NOTE since birth\n1 SSN 12\n2 AGE 3\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at("Family/persons/person/attrs/attr[type=CAST]"), "Priest");
  EXPECT_EQ(r.at(event(r, "type=CAST") + "value"), "Noble");
  EXPECT_EQ(r.at(event(r, "type=CAST") + "note"), "");
  EXPECT_EQ(r.at(event(r, "type=PROP") + "value"), "Farm");
  EXPECT_EQ(r.at(event(r, "type=PROP") + "age"), "30");
  EXPECT_EQ(r.at(event(r, "type=DSCR") + "value"), "Tall");
  EXPECT_EQ(r.count("Family/persons/person/physds/physd"), 1);
  EXPECT_EQ(r.at("Family/persons/person/physds/physd"), "Grey eyes");
  EXPECT_EQ(r.at("Family/persons/person/physds/physd/note"), "since birth");
  EXPECT_EQ(r.at(event(r, "type=SSN") + "age"), "3") << "a detail keeps the event";
  EXPECT_THAT(r.errors, IsEmpty());
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomIndividual, VitalRecordsSexAndTitles) {
  const Imported r = person("1 SEX U\n1 DEAT Y\n2 CAUS Fever\n2 AGE 40\n1 TITL Dr.\n1 TITL Dr.\n1 TITL Prof.\n"
                            "1 NAME A /B/\n1 ALIA Al /B/\n1 HIST A story\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at("Family/persons/person/sex"), "unknown");
  const std::string death = event(r, "type=DEAT");
  EXPECT_EQ(r.at(death + "date"), "\xE2\x80\xA0");
  EXPECT_EQ(r.at(death + "cause"), "Fever");
  EXPECT_EQ(r.at(death + "age"), "40");
  EXPECT_EQ(r.at("Family/persons/person/names/name[0]/titl"), "Dr. Prof.");
  EXPECT_EQ(r.at("Family/persons/person/names/name[1]"), "Al B");
  EXPECT_EQ(r.at("Family/persons/person/names/name[1]/note"), "alias");
  EXPECT_EQ(r.at(event(r, "type=BIRT") + "sources/source/note"), "A story");
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomIndividual, ResidencesOccupationsAndSchooling) {
  const Imported r = person(
      "1 RESI Main St.\n2 PLAC Springfield\n2 DATE 1900\n"
      "1 RESI\n2 ADDR 12 Elm Row\n3 CITY Leeds\n3 CTRY England\n2 PHON 555\n2 EMAI a@b.c\n"
      "1 OCCU Carpenter\n2 DATE 1910\n2 PLAC York\n2 FOO x\n"
      "1 EDUC Y\n2 PLAC Oxford\n2 AGNC University\n1 EDUC Diploma\n"
      "1 EVEN\n2 TYPE Occupation\n1 EVEN\n2 TYPE Illness\n");
  ASSERT_EQ(r.rc, 0);
  const std::string p = "Family/persons/person/";
  EXPECT_EQ(r.count(p + "residences/residence"), 2);
  const std::string first = "Family/events/event[id=" + r.at(p + "residences/residence[0]") + "]/";
  EXPECT_EQ(r.at(first + "place/placename"), "Main St.");
  EXPECT_EQ(r.at(first + "place/city"), "Springfield");
  EXPECT_EQ(r.at(first + "date"), "1900");
  const std::string second = "Family/events/event[id=" + r.at(p + "residences/residence[1]") + "]/";
  EXPECT_EQ(r.at(second + "place/street"), "12 Elm Row");
  EXPECT_EQ(r.at(second + "place/city"), "Leeds");
  EXPECT_EQ(r.at(second + "place/phone"), "555");
  EXPECT_EQ(r.at(second + "place/email"), "a@b.c");
  EXPECT_EQ(r.count(p + "occupations/occupation"), 2);
  EXPECT_EQ(r.at("Family/events/event[id=" + r.at(p + "occupations/occupation[0]") + "]/occupation"), "Carpenter");
  EXPECT_THAT(r.errors, Contains("Tag @I1@ INDI.OCCU.FOO omitted"));
  EXPECT_EQ(r.count(p + "schools/school"), 2);
  const std::string school = "Family/events/event[id=" + r.at(p + "schools/school[0]") + "]/";
  EXPECT_EQ(r.at(school + "place/city"), "Oxford");
  EXPECT_EQ(r.at(school + "agnc"), "University");
  EXPECT_EQ(r.at("Family/events/event[id=" + r.at(p + "schools/school[1]") + "]/place/placename"), "Diploma");
  EXPECT_EQ(r.count(p + "illnesses/illness"), 1);
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomIndividual, EventTypesAndAttributes) {
  const Imported r = person(
      "1 EVEN Carpenter\n2 TYPE Job\n"
      "1 CENS\n2 TYPE Tax list\n"
      "1 NATI Hungarian\n"
      "1 RELI Catholic\n2 SOUR Register\n"
      "1 CHR\n2 WITN Anna\n2 WITN Bela\n1 BURI\n2 WITN Cecil\n"
      "1 BAPM\n2 PLAC Rome\n2 ADDR Via 1\n"
      "1 _MILT Navy\n1 DSCR Tall\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at(event(r, "type=EVEN") + "title"), "Job");
  EXPECT_EQ(r.at(event(r, "type=EVEN") + "note"), "Carpenter");
  EXPECT_EQ(r.at(event(r, "type=CENS") + "note"), "Tax list");
  EXPECT_EQ(r.at("Family/persons/person/attrs/attr[type=NATI]"), "Hungarian");
  EXPECT_EQ(r.count(event(r, "type=NATI")), 0) << "an attribute without sources is no event";
  // With a citation it stays an event, its value with it: an attribute and
  // an empty event would be written twice.
  EXPECT_EQ(r.count("Family/persons/person/attrs/attr[type=RELI]"), 0);
  EXPECT_EQ(r.at(event(r, "type=RELI") + "sources/source/title"), "Register");
  EXPECT_EQ(r.at(event(r, "type=RELI") + "value"), "Catholic");
  EXPECT_EQ(r.at(event(r, "type=CHR") + "godparents"), "Anna,Bela");
  EXPECT_THAT(r.errors, Contains("Tag @I1@ INDI.BURI.WITN omitted"));
  EXPECT_THAT(r.errors, Not(Contains("Tag @I1@ INDI.BAPM.ADDR omitted")));
  EXPECT_EQ(r.at(event(r, "type=BAPM") + "place/city"), "Rome");
  EXPECT_EQ(r.at(event(r, "type=BAPM") + "place/street"), "Via 1") << "an address after the place fills its gaps";
  EXPECT_EQ(r.at(event(r, "type=MILT") + "note"), "Navy");
  EXPECT_EQ(r.count(event(r, "type=DSCR")), 0);
  EXPECT_EQ(r.at("Family/persons/person/physds/physd[type=DSCR]"), "Tall") << "a description of the person";
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomIndividual, FamilyLinksAndAdoption) {
  const Imported r =
      run(wrap("0 @I1@ INDI\n0 @I2@ INDI\n"
               "0 @I3@ INDI\n1 BIRT\n1 FAMC @F1@\n2 PEDI birth\n1 ADOP\n2 FAMC @F2@\n3 ADOP HUSB\n"
               "0 @I4@ INDI\n1 FAMC @F1@\n2 PEDI foster\n2 NOTE linked\n1 FAMC @F1@\n2 PEDI sealing\n"
               "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 CHIL @I3@\n1 CHIL @I4@\n"
               "0 @I5@ INDI\n0 @I6@ INDI\n"
               "0 @F2@ FAM\n1 HUSB @I5@\n1 WIFE @I6@\n1 CHIL @I3@\n"));
  ASSERT_EQ(r.rc, 0);
  EXPECT_THAT(r.errors, Not(Contains("@I3@ INDI.FAMC.PEDI unrecognized")));
  EXPECT_THAT(r.errors, Contains("@I4@ INDI.FAMC.PEDI unrecognized"));
  // The birth family comes first, although the ADOP line was read before the families.
  const std::string kid = "Family/persons/person[id=3]/";
  EXPECT_EQ(r.at(kid + "fathers/father[0]"), "1");
  EXPECT_EQ(r.at(kid + "fathers/father[0]/type"), "");
  EXPECT_EQ(r.at(kid + "fathers/father[1]"), "5");
  EXPECT_EQ(r.at(kid + "fathers/father[1]/type"), "adopted") << "the adopting husband";
  EXPECT_EQ(r.at(kid + "mothers/mother[1]"), "6");
  EXPECT_EQ(r.at(kid + "mothers/mother[1]/type"), "");
  EXPECT_EQ(r.at("Family/persons/person[id=5]/children/child/type"), "adopted");
  EXPECT_EQ(r.at("Family/persons/person[id=4]/fathers/father/type"), "foster");
  EXPECT_EQ(r.at("Family/couples/couple[0]/note"), "linked") << "a family without a marriage keeps its note";
  // The birth is linked to the biological parents only.
  EXPECT_EQ(r.count(event(r, "type=BIRT") + "plinks/plink"), 4);
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomIndividual, ChangeDateAndReferenceNumbers) {
  const Imported r = person("1 CHAN\n2 DATE 3 Feb 2004\n3 TIME 5:06:07\n3 X y\n2 NOTE z\n1 REFN 42\n2 TYPE user\n"
                            "2 FOO x\n1 AFN A1\n1 RFN R1\n");
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at("Family/persons/person/lastmod"), "2004-02-03T05:06:07Z");
  EXPECT_THAT(r.errors, Contains("Tag @I1@ INDI.CHAN.DATE.X omitted"));
  EXPECT_THAT(r.errors, Contains("Tag @I1@ INDI.CHAN.NOTE omitted"));
  EXPECT_EQ(r.at("Family/persons/person/refn"), "42");
  EXPECT_EQ(r.at("Family/persons/person/refn/type"), "user");
  EXPECT_THAT(r.errors, Contains("Tag @I1@ INDI.REFN.FOO omitted"));
  EXPECT_EQ(r.at("Family/persons/person/afn"), "A1");
  EXPECT_EQ(r.at("Family/persons/person/rfn"), "R1");
}

}  // namespace
}  // namespace gedtest
