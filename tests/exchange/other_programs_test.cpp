// What real files of other programs carry: alternatives of vital events,
// pointers to nothing, impossible dates, places, code pages, notes, media
// paths of other systems, events that did not happen, and the problem list
// that tells the user about every loss and nothing else.
#include <gmock/gmock.h>

#include <filesystem>

#include "exchange/gedcom_context.h"
#include "model/family.h"
#include "store/strutil.h"
#include "tests/exchange/gedcom_fixture.h"
#include "tests/model/family_builder.h"
#include "texts/uitext.h"

namespace gedtest {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
namespace fs = std::filesystem;

// Imports small GEDCOM texts and compares the family document that comes out, and the list of
// problems, with exact expectations. A test gives run() a whole file, or records completed by
// wrap(), and gets an Imported with the return code, the document, the problem texts and their
// line numbers. It first calls sound(), because the lookups after it mean something only on a
// successful import with intact invariants. Then it follows the ids held by persons and couples to
// their events, or collects the events of one type with events_of(). Three tests here need no
// import and call the place and code page functions directly.
class OtherPrograms : public ImportTest {
 protected:
  // The paths of the events of a type, in document order.
  static std::vector<std::string> events_of(const Imported& r, const std::string& type) {
    // The paths end in a slash so that a caller can append a field name directly. They address
    // events by index, so they hold only for the document they were made from.
    std::vector<std::string> out;
    const int n = r.count("Family/events/event");
    for (int i = 0; i < n; ++i) {
      const std::string path = "Family/events/event[" + std::to_string(i) + "]/";
      // The comparison is exact, so an empty type finds the events without one and a type that
      // does not occur gives an empty vector. Callers that take element 0 rely on the import
      // having made the event.
      if (r.at(path + "type") == type) out.push_back(path);
    }
    return out;
  }
  // Persons and couples hold the id of an event, not its position, so the lookup selects by the id
  // child.
  static std::string event(const Imported&, const std::string& id) { return "Family/events/event[id=" + id + "]/"; }
  // The order matters: the document is dereferenced for the invariant check, so the return code
  // and the pointer are asserted first. A failed ASSERT leaves only this helper, not the test that
  // called it.
  static void sound(const Imported& r) {
    ASSERT_EQ(r.rc, 0);
    ASSERT_TRUE(r.doc);
    EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
  }
};

TEST_F(OtherPrograms, SecondVitalEventsAreKeptAsAlternatives) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 NAME Maggie /Coleman/\n1 FAMC @F1@\n"
      "1 BIRT\n2 DATE 5 MAY 1889\n2 PLAC Fayette, West Virginia, USA\n"
      "1 BIRT\n2 DATE 1890\n2 PLAC West Virginia, USA\n"
      "1 DEAT\n2 DATE 1950\n1 DEAT Y\n1 BURI\n2 DATE 1950\n1 BURI\n2 DATE 1951\n"
      "0 @I2@ INDI\n1 NAME Pa /Coleman/\n1 SEX M\n0 @I3@ INDI\n1 NAME Ma /Coleman/\n1 SEX F\n"
      "0 @F1@ FAM\n1 HUSB @I2@\n1 WIFE @I3@\n1 CHIL @I1@\n"
      "1 MARR\n2 DATE 1880\n2 PLAC Fayette, West Virginia, USA\n1 MARR\n2 DATE 1881\n"));
  sound(r);
  const std::string maggie = "Family/persons/person[id=1]/";
  // The born field decides which of the two births counts as the person's own. It has to be the
  // first in the file, 5 MAY 1889, and not the vaguer 1890.
  const std::string birth = event(r, r.at(maggie + "born"));
  EXPECT_EQ(r.at(birth + "date"), "1889-05-05");
  EXPECT_EQ(r.at(birth + "place/region"), "Fayette");
  const std::vector<std::string> births = events_of(r, "BIRT");
  ASSERT_EQ(births.size(), 2u);
  // Picks the alternative by its date, so the test does not depend on the order in which the two
  // births are stored. If neither has the date 1890, the expectation on the next line fails.
  const std::string other = r.at(births[0] + "date") == "1890" ? births[0] : births[1];
  EXPECT_EQ(r.at(other + "date"), "1890");
  // The alternative still belongs to Maggie through pid, although her born field points to the
  // other birth.
  EXPECT_EQ(r.at(other + "pid"), "1");
  EXPECT_EQ(r.count(other + "plinks/plink"), 3) << "the person and both parents, as the first birth";
  // The second death is a bare DEAT Y without a date. It must not take the place of the dated one,
  // yet it still counts as an event of its own.
  EXPECT_EQ(r.at(event(r, r.at(maggie + "dead")) + "date"), "1950");
  EXPECT_EQ(events_of(r, "DEAT").size(), 2u);
  EXPECT_EQ(events_of(r, "BURI").size(), 2u);

  const std::string wedding = event(r, r.at("Family/couples/couple/wedding"));
  EXPECT_EQ(r.at(wedding + "date"), "1880");
  EXPECT_EQ(r.at(wedding + "place/region"), "Fayette");
  const std::vector<std::string> marriages = events_of(r, "MARR");
  ASSERT_EQ(marriages.size(), 2u);
  const std::string second = r.at(marriages[0] + "date") == "1881" ? marriages[0] : marriages[1];
  EXPECT_EQ(r.at(second + "date"), "1881");
  // The second MARR has no PLAC, and its place stays empty: nothing is copied over from the first
  // marriage.
  EXPECT_EQ(r.at(second + "place/region"), "");
  EXPECT_EQ(r.count(second + "plinks/plink"), 2);
  // The couple's wedding field points to the 1880 marriage only, so cid is what ties the second
  // one to the couple.
  EXPECT_EQ(r.at(second + "cid"), r.at("Family/couples/couple/id"));

  EXPECT_THAT(r.errors, ElementsAre("@I1@ INDI.BIRT: second birth kept as an alternative event",
                                    "@I1@ INDI.DEAT: second death kept as an alternative event",
                                    "@I1@ INDI.BURI: second burial kept as an alternative event",
                                    "@F1@ FAM.MARR: second marriage kept as an event of its own"));
  EXPECT_THAT(r.lines, ElementsAre(12, 17, 20, 35));
}

TEST_F(OtherPrograms, PointersToNothingMakeNoPersons) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 NAME Only /Child/\n1 FAMC @F1@\n1 FAMC @F9@\n1 FAMS @F8@\n1 NOTE @N7@\n"
      "0 @F1@ FAM\n1 CHIL @I1@\n"
      "0 @F2@ FAM\n1 WIFE @I8@\n1 CHIL @I99@\n2 _FREL Adopted\n1 HUSB @I1@\n"));
  sound(r);
  // No person for a missing record; the child alone gets two unnamed
  // parents, and the list says so.
  EXPECT_EQ(r.count("Family/persons/person"), 3);
  // F2 still makes a couple although its wife is missing, because I1 is its husband. The HUSB line
  // comes after the children, so a family cannot be judged before its record ends.
  EXPECT_EQ(r.count("Family/couples/couple"), 2);
  // The only real person has id 1, so the two unnamed parents made for F1 get 2 and 3.
  EXPECT_EQ(r.at("Family/couples/couple[0]/p1"), "2");
  EXPECT_EQ(r.at("Family/couples/couple[0]/p2"), "3");
  EXPECT_EQ(r.at("Family/couples/couple[1]/p1"), "1");
  // The child names two parent families, F1 and the missing F9. Only F1 gives a father; the
  // dangling pointer adds none.
  EXPECT_EQ(r.count("Family/persons/person/fathers/father"), 1);
  EXPECT_THAT(r.errors, ElementsAre("@I1@ INDI.FAMC points to the missing record @F9@",
                                    "@I1@ INDI.FAMS points to the missing record @F8@",
                                    "@I1@ INDI.NOTE points to the missing record @N7@",
                                    "@F1@ FAM names no partner: its children kept as children of two unnamed persons "
                                    "added as their parents",
                                    "@F2@ FAM.WIFE points to the missing record @I8@",
                                    "@F2@ FAM.CHIL points to the missing record @I99@"));
  // The fourth number, 14, is the line of the F2 record and not of F1, which starts at 12. That F1
  // has no partner is reported where the next record begins.
  EXPECT_THAT(r.lines, ElementsAre(9, 10, 11, 14, 15, 16));
  // The database opens with its family of unnamed partners.
  ASSERT_EQ(family::open_database(family::current(), r.result.database_path.c_str()).code, 0);
  // The database is opened again from disk into the shared current one, so this checks what was
  // written and not the document in memory. It is closed afterwards because other code uses the
  // same object.
  EXPECT_THAT(check_family_invariants(family::current().doc), IsEmpty());
  family::close_database(family::current());
}

TEST_F(OtherPrograms, DatesThatCannotBeReadWholeKeepTheirText) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 BIRT\n2 DATE 45 JAN 1800\n1 DEAT\n2 DATE 1741/42\n1 BURI\n2 DATE 30 FEB 1900\n"
      "1 CHR\n2 DATE 29 FEB 1700\n1 BAPM\n2 DATE @#DJULIAN@ 29 FEB 1700\n"));
  sound(r);
  const std::string birth = event(r, r.at("Family/persons/person/born"));
  // Day 45 fits no month, so the date stays empty rather than shrinking to January 1800, and the
  // original text goes to the note.
  EXPECT_EQ(r.at(birth + "date"), "");
  EXPECT_EQ(r.at(birth + "date/note"), "45 JAN 1800");
  const std::string death = event(r, r.at("Family/persons/person/dead"));
  // A double year is read by its first half, 1741. The note keeps the full text, so nothing is
  // lost and the problem list has no entry for it.
  EXPECT_EQ(r.at(death + "date"), "1741");
  EXPECT_EQ(r.at(death + "date/note"), "1741/42");
  // A day that only its month lacks is a date, as the date window takes it.
  EXPECT_EQ(r.at(events_of(r, "BURI")[0] + "date"), "1900-02-30");
  EXPECT_EQ(r.at(events_of(r, "CHR")[0] + "date"), "1700-02-29");
  // The calendar escape becomes a J at the end of the date. 1700 was a leap year in the Julian
  // calendar but not in the Gregorian one, yet both forms of 29 February are taken.
  EXPECT_EQ(r.at(events_of(r, "BAPM")[0] + "date"), "1700-02-29J");
  EXPECT_THAT(r.errors, ElementsAre("@I1@ INDI.BIRT.DATE \"45 JAN 1800\" not read as a date, kept in its note"));
}

TEST_F(OtherPrograms, ADatesNoteIsKept) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 BIRT\n2 DATE 1850\n3 NOTE from the register\n4 CONT of Pecs\n"
      "1 DEAT\n2 DATE 45 JAN 1900\n3 NOTE @N1@\n3 NOTE told by his son\n"));
  sound(r);
  const std::string birth = event(r, r.at("Family/persons/person/born"));
  EXPECT_EQ(r.at(birth + "date"), "1850");
  EXPECT_EQ(r.at(birth + "date/note"), "from the register\nof Pecs");
  const std::string death = event(r, r.at("Family/persons/person/dead"));
  // The unread date text comes first and the note follows on a new line. The pointer to @N1@, a
  // record this file does not have, adds no line between them.
  EXPECT_EQ(r.at(death + "date/note"), "45 JAN 1900\ntold by his son");
}

TEST_F(OtherPrograms, PlacesFillTheirParts) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 BIRT\n2 PLAC St Mary the Virgin Church Oxford\n1 DEAT\n2 PLAC Budapest, Magyarorsz\xC3\xA1g\n"
      "1 BURI\n2 PLAC \xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0, \xD0\xA0\xD0\xBE\xD1\x81\xD1\x81\xD0\xB8\xD1\x8F\n"));
  sound(r);
  const std::string birth = event(r, r.at("Family/persons/person/born"));
  // Without a comma there is nothing to split, so the whole text becomes the name of the place,
  // even though it ends in a city.
  EXPECT_EQ(r.at(birth + "place/placename"), "St Mary the Virgin Church Oxford");
  EXPECT_EQ(r.at(birth + "place/note"), "");
  const std::string death = event(r, r.at("Family/persons/person/dead"));
  // With no FORM in the file, two values are read as city and country.
  EXPECT_EQ(r.at(death + "place/city"), "Budapest");
  EXPECT_EQ(r.at(death + "place/country"), "Magyarorsz\xC3\xA1g");
  EXPECT_EQ(r.at(events_of(r, "BURI")[0] + "place/city"), "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0");
  EXPECT_THAT(r.errors, IsEmpty());

  // The header's jurisdictions decide; a place's own FORM comes before them.
  const Imported f = run(
      "0 HEAD\n1 CHAR UTF-8\n1 PLAC\n2 FORM Farm, Parish, County, Country\n"
      "0 @I1@ INDI\n1 BIRT\n2 PLAC Nordby, Tanum, Bohus, Sweden\n1 DEAT\n2 PLAC Tanum, Bohus, Sweden\n"
      "1 BURI\n2 PLAC Oxford, England\n3 FORM City, Country\n1 CHR\n2 PLAC , Tanum, , Sweden\n0 TRLR\n");
  sound(f);
  const std::string b = event(f, f.at("Family/persons/person/born"));
  // The four jurisdictions map one to one here: Farm to the place name, Parish to the city, County
  // to the region, Country to the country.
  EXPECT_EQ(f.at(b + "place/placename"), "Nordby");
  EXPECT_EQ(f.at(b + "place/city"), "Tanum");
  EXPECT_EQ(f.at(b + "place/region"), "Bohus");
  EXPECT_EQ(f.at(b + "place/country"), "Sweden");
  const std::string d = event(f, f.at("Family/persons/person/dead"));
  EXPECT_EQ(f.at(d + "place/placename"), "");
  EXPECT_EQ(f.at(d + "place/city"), "Tanum") << "a shorter value lines up with the larger jurisdictions";
  EXPECT_EQ(f.at(d + "place/country"), "Sweden");
  EXPECT_EQ(f.at(events_of(f, "BURI")[0] + "place/city"), "Oxford");
  EXPECT_EQ(f.at(events_of(f, "BURI")[0] + "place/country"), "England");
  // Empty values between commas keep their position. Were they skipped, Tanum and Sweden would be
  // two values aligned with County and Country, and Tanum would become the region.
  EXPECT_EQ(f.at(events_of(f, "CHR")[0] + "place/city"), "Tanum");
  EXPECT_EQ(f.at(events_of(f, "CHR")[0] + "place/region"), "");
  EXPECT_THAT(f.errors, IsEmpty());
}

// The numbers are indexes into PlaceParts::part: 0 place name, 1 street, 2 city, 3 region, 4 post
// code, 5 country. Two jurisdictions may share an index, as County and State do.
TEST(GedcomPlaceForm, JurisdictionsNameTheParts) {
  EXPECT_THAT(gedcom::place_form("City, County, State, Country"), ElementsAre(2, 3, 3, 5));
  EXPECT_THAT(gedcom::place_form("Address, Town, Post code, Country"), ElementsAre(1, 2, 4, 5));
  EXPECT_THAT(gedcom::place_form("Hamlet, Town, Province, Nation"), ElementsAre(2, 2, 3, 5));
  EXPECT_THAT(gedcom::place_form("Foo, Bar"), IsEmpty()) << "nothing known: the commas decide";
  // Hamlet and Town both map to index 2. The later and larger one, Nagy, takes the city, and Kis
  // moves to the place name instead of being overwritten.
  const gedcom::PlaceParts p = gedcom::split_place("Kis, Nagy, Pest, Hungary", gedcom::place_form("Hamlet, Town, Province, Nation"));
  EXPECT_EQ(p.part[0], "Kis") << "of two settlements the larger is the city";
  EXPECT_EQ(p.part[2], "Nagy");
  // Five values meet four jurisdictions and are matched from the right: UK, Shire, Town and Street
  // 1 take their places, and Church is left over at the front.
  const gedcom::PlaceParts q = gedcom::split_place("Church, Street 1, Town, Shire, UK", gedcom::place_form("Street, City, County, Country"));
  EXPECT_EQ(q.part[0], "Church") << "parts before the first jurisdiction name the place";
  EXPECT_EQ(q.part[1], "Street 1");
}

TEST_F(OtherPrograms, AnsiFilesNameTheirCodePage) {
  // The option is set to a different page than the file's VERS on purpose: the names come out
  // right only if VERS wins over the option.
  options_.code_page = 1252;
  // The string literals are split after some hex escapes because an escape takes in every hex
  // digit that follows, and the next letter, a or d, is one.
  Imported r = run("0 HEAD\n1 CHAR ANSI\n2 VERS 1250\n0 @I1@ INDI\n1 NAME Stanis\xB3" "aw /\xA3\xF3" "d\x9F/\n0 TRLR\n");
  sound(r);
  EXPECT_EQ(r.at("Family/persons/person/names/name"), "Stanis\xC5\x82" "aw \xC5\x81\xC3\xB3" "d\xC5\xBA");
  EXPECT_THAT(r.errors, IsEmpty()) << "VERS belongs to CHAR";

  options_.code_page = 1250;  // the dialog's choice, for a file that names none
  r = run("0 HEAD\n1 CHAR ANSI\n0 @I1@ INDI\n1 NAME Stanis\xB3" "aw\n0 TRLR\n");
  EXPECT_EQ(r.at("Family/persons/person/names/name"), "Stanis\xC5\x82" "aw");
  // The option still says 1250 from the step before, so this also shows that VERS wins when it is
  // written with a CP prefix.
  r = run("0 HEAD\n1 CHAR ANSI\n2 VERS CP1251\n0 @I1@ INDI\n1 NAME \xC8\xE2\xE0\xED\n0 TRLR\n");
  EXPECT_EQ(r.at("Family/persons/person/names/name"), "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD");
}

// The same two bytes are decoded under each VERS and compared as UTF-8. The last case, 5.5, names
// no code page, so the default passed to decode_file, 1250, applies and the result equals that of
// the first case.
TEST(GedcomCodePages, VersSelectsEachWindowsCodePage) {
  const struct {
    const char* vers;
    const char* text;  // byte 0xE0 and 0xC4
  } cases[] = {
      {"1250", "\xC5\x95\xC3\x84"}, {"1251", "\xD0\xB0\xD0\x94"}, {"1252", "\xC3\xA0\xC3\x84"},
      {"1253", "\xCE\xB0\xCE\x94"}, {"1254", "\xC3\xA0\xC3\x84"}, {"1255", "\xD7\x90\xD6\xB4"},
      {"1256", "\xC3\xA0\xD8\xA4"}, {"1257", "\xC4\x85\xC3\x84"}, {"1258", "\xC3\xA0\xC3\x84"},
      {"Windows-1251", "\xD0\xB0\xD0\x94"}, {"5.5", "\xC5\x95\xC3\x84"},
  };
  for (const auto& c : cases) {
    std::string text;
    ASSERT_EQ(gedcom::decode_file("0 HEAD\r\n1 CHAR ANSI\r\n2 VERS " + std::string(c.vers) + "\r\n1 NOTE \xE0\xC4\r\n0 TRLR\r\n",
                                  1250, &text),
              0);
    // The input ends its lines with CR LF, while the expected text is followed directly by LF, so
    // the check also covers the conversion of line ends.
    EXPECT_THAT(text, HasSubstr(std::string("1 NOTE ") + c.text + "\n")) << c.vers;
  }
}

TEST_F(OtherPrograms, NoteRecordsWithXrefsOnTheirContinuations) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 NOTE @N1@\n"
      "0 @N1@ NOTE\n1 @N1@ CONT First line,\n1 @N1@ CONC  and the rest.\n1 @N1@ CONT Third.\n"));
  sound(r);
  // The record's own line has no text, so the note starts with an empty line before the first
  // CONT. After CONC one space is the separator and the second belongs to the text, which keeps
  // the words apart.
  EXPECT_EQ(r.at("Family/persons/person/note"), "\nFirst line, and the rest.\nThird.");
  EXPECT_THAT(r.errors, ElementsAre("Continuation lines with an xref, read without it"));
  // Three lines carry the xref, but the file gets a single entry, placed at the first of them.
  EXPECT_THAT(r.lines, ElementsAre(9));
}

TEST_F(OtherPrograms, UnreferencedNotesGoToTheDescription) {
  const Imported r = run(
      "0 HEAD\n1 CHAR UTF-8\n1 NOTE The header's note\n"
      "0 @N1@ NOTE A note record that nothing points to.\n"
      "0 @N2@ NOTE Used\n0 @I1@ INDI\n1 NOTE @N2@\n"
      "0 @N3@ NOTE Another one\n1 CONT on two lines\n0 TRLR\n");
  sound(r);
  // Notes are separated by an empty line with CR LF, while the line break inside the last note
  // stays a plain LF. The header's note comes first and causes no problem entry, unlike the two
  // records.
  EXPECT_EQ(r.at("Family/description"),
            "The header's note\r\n\r\nA note record that nothing points to.\r\n\r\nAnother one\non two lines");
  // N2 stands before the person that points to it. Whether a note is unreferenced can therefore be
  // known only after the records that follow it have been read.
  EXPECT_EQ(r.at("Family/persons/person/note"), "Used");
  EXPECT_THAT(r.errors, ElementsAre("@N1@ NOTE not referenced by any record, kept in the database description",
                                    "@N3@ NOTE not referenced by any record, kept in the database description"));
  EXPECT_THAT(r.lines, ElementsAre(4, 8));
}

// The folders in these paths do not exist here, so files are looked for by their last component.
// The picture in My Media and the one directly beside the GEDCOM file are found; the other two
// stay links.
TEST_F(OtherPrograms, MediaPathsOfOtherSystems) {
  fs::create_directories(dir_.n("My Media"));
  testfs::write_file(dir_.n("My Media/ann.jpg"), "a picture of Ann");
  testfs::write_file(dir_.n("bob.jpg"), "a picture of Bob");
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 OBJE\n2 FILE C:\\FTM\\Media\\ann.jpg\n"
      "1 OBJE\n2 FILE D:\\Pictures\\bob.jpg\n"
      "1 OBJE\n2 FILE C:\\FTM\\Media\\gone.jpg\n2 TITL Gone\n"
      "1 OBJE\n2 FILE \\\\server\\share\\x.png\n"));
  sound(r);
  const std::string files = "Family/persons/person/files/file";
  ASSERT_EQ(r.count(files), 4);
  EXPECT_EQ(r.at(files + "[0]/rname/virtual"), "") << "found in a media folder, stored";
  EXPECT_EQ(r.at(files + "[1]/rname/virtual"), "") << "found beside the GEDCOM file, stored";
  EXPECT_EQ(r.at(files + "[2]/rname"), "C:\\FTM\\Media\\gone.jpg");
  EXPECT_EQ(r.at(files + "[2]/rname/virtual"), "yes");
  EXPECT_EQ(r.at(files + "[3]/rname"), "\\\\server\\share\\x.png");
  // Only files whose content was copied get a record in the store. The two links keep their
  // original path, backslashes included, and have none.
  EXPECT_EQ(r.count("Family/mmfiles/file"), 2);
  EXPECT_THAT(r.errors,
              ElementsAre("@I1@ INDI.OBJE: file 'C:\\FTM\\Media\\gone.jpg' not found beside the GEDCOM file, kept as a link",
                          "@I1@ INDI.OBJE: file '\\\\server\\share\\x.png' not found beside the GEDCOM file, kept as a link"));
}

TEST_F(OtherPrograms, EventsThatDidNotHappenAreNotMade) {
  const Imported r = run(wrap(
      "0 @I1@ INDI\n1 SEX M\n1 FAMS @F1@\n1 DEAT N\n1 CHR N\n1 NATI N\n0 @I2@ INDI\n1 SEX F\n1 FAMS @F1@\n"
      "0 @F1@ FAM\n1 HUSB @I1@\n1 WIFE @I2@\n1 NOTE Only a note\n1 DIV N\n1 MARR N\n"
      "0 @F2@ FAM\n1 HUSB @I1@\n1 MARR Y\n"
      "0 @F3@ FAM\n1 WIFE @I2@\n1 SOUR A census\n"));
  sound(r);
  // F1 has both DIV N and MARR N, so the couple exists with neither event, and its note stays on
  // the couple itself.
  EXPECT_EQ(r.at("Family/couples/couple[0]/wedding"), "");
  EXPECT_EQ(r.at("Family/couples/couple[0]/divorce"), "");
  EXPECT_EQ(r.at("Family/couples/couple[0]/note"), "Only a note");
  EXPECT_EQ(r.at(event(r, r.at("Family/couples/couple[1]/wedding")) + "date"), "oo") << "Y marks a marriage";
  EXPECT_EQ(r.at("Family/couples/couple[2]/wedding"), "");
  // Three families give one marriage: F1 denies it, F3 does not mention it, and F2 states it with
  // Y but no date.
  EXPECT_EQ(events_of(r, "MARR").size(), 1u);
  EXPECT_EQ(r.at("Family/persons/person[id=1]/dead"), "");
  EXPECT_TRUE(events_of(r, "CHR").empty());
  EXPECT_EQ(r.at("Family/persons/person[id=1]/attrs/attr"), "N") << "an attribute's N is its value";
  // The census of the family without a marriage has an event of its own.
  const std::string sources = "Family/events/event[cid=" + r.at("Family/couples/couple[2]/id") + "]/";
  // The event is found by its couple id, since the couple has no wedding that could carry the
  // source. Its type stays empty, so no marriage is claimed.
  EXPECT_EQ(r.at(sources + "sources/source/title"), "A census");
  EXPECT_EQ(r.at(sources + "type"), "");
  EXPECT_THAT(r.errors, ElementsAre("@I1@ INDI.DEAT N: did not happen, no event", "@I1@ INDI.CHR N: did not happen, no event",
                                    "@F1@ FAM.DIV N: did not happen, no event", "@F1@ FAM.MARR N: did not happen, no event"));
}

TEST_F(OtherPrograms, TheProblemListNamesWhatIsLostAndNothingElse) {
  const Imported r = run(
      "0 HEAD\n1 SOUR PROG\n2 VERS 1\n2 NAME Program\n1 GEDC\n2 VERS 5.5\n2 FORM LINEAGE-LINKED\n1 CHAR UTF-8\n"
      "0 @U1@ SUBM\n1 NAME Me\n1 COMM A comment\n1 CHAN\n2 DATE 1 JAN 2000\n"
      "0 @N1@ NOTE x\n1 CHAN\n2 DATE 1 JAN 2000\n"
      "0 @S1@ SOUR\n1 TITL t\n1 CHAN\n2 DATE 1 JAN 2000\n"
      "0 @O1@ OBJE\n1 FILE http://x/y.jpg\n1 CHAN\n2 DATE 1 JAN 2000\n"
      "0 @I1@ INDI\n1 NAME Dr. John /Smith/\n2 NPFX Dr.\n1 SEX M\n2 SOUR @S1@\n1 NOTE @N1@\n1 OBJE @O1@\n"
      "1 CHAN\n2 DATE 1 JAN 2000\n"
      "0 @F1@ FAM\n1 HUSB @I1@\n1 CHAN\n2 DATE 1 JAN 2000\n"
      "badline\n0 TRLR\n");
  sound(r);
  const std::string name = "Family/persons/person/names/name";
  // The prefix stands both in NAME and in NPFX. It is taken out of the name and kept once, as the
  // title.
  EXPECT_EQ(r.at(name), "John Smith");
  EXPECT_EQ(r.at(name + "/titl"), "Dr.") << "a name prefix is no suffix";
  EXPECT_EQ(r.at(name + "/suff"), "");
  // The CHAN blocks, the header's tags and the web address of the picture are in the file too, but
  // cause no entry. An omitted tag is named by its full path from the record down.
  EXPECT_THAT(r.errors, ElementsAre("Tag @U1@ SUBM.COMM omitted", "Tag @I1@ INDI.SEX.SOUR omitted",
                                    "Line without a level number omitted: badline"));
}

// Every loss of the findings above in one file: the list tells each in the
// interface language, with the record it concerns; the list itself gives
// the line, so the text does not repeat it.
TEST_F(OtherPrograms, TheProblemListSpeaksTheInterfaceLanguage) {
  // The control character 0x01 is dropped, while 0xFF, which is not valid UTF-8, is replaced, so
  // the two give different entries. The literal is split after \x01 because the b that follows
  // would be read as part of the escape.
  const std::string file = wrap(
      "0 @I1@ INDI\n1 NAME Ann /Lee/\n1 BIRT\n2 DATE 45 JAN 1800\n1 BIRT\n1 DEAT\n1 DEAT\n1 BURI\n1 BURI\n1 CHR N\n"
      "1 FAMC @F9@\n1 OBJE\n2 FILE C:\\Media\\gone.jpg\n1 NOTE a\x01"
      "b\n2 CONT \xFF\n"
      "0 @F1@ FAM\n1 HUSB @I1@\n1 MARR\n1 MARR\n1 DIV\n1 DIV\n1 CHIL @I7@\n"
      "0 @N1@ NOTE Nobody's\n1 @N1@ CONT note\nbadline\n0 @I2@ INDI\n1\n\n1 NAME A /B/\n");
  const Imported english = run(file);
  sound(english);
  EXPECT_THAT(
      english.errors,
      ElementsAre(
          "@I1@ INDI.BIRT.DATE \"45 JAN 1800\" not read as a date, kept in its note",
          "@I1@ INDI.BIRT: second birth kept as an alternative event",
          "@I1@ INDI.DEAT: second death kept as an alternative event",
          "@I1@ INDI.BURI: second burial kept as an alternative event", "@I1@ INDI.CHR N: did not happen, no event",
          "@I1@ INDI.FAMC points to the missing record @F9@", "Unreadable characters dropped",
          "@I1@ INDI.OBJE: file 'C:\\Media\\gone.jpg' not found beside the GEDCOM file, kept as a link",
          "Unreadable characters replaced by U+FFFD", "@F1@ FAM.MARR: second marriage kept as an event of its own",
          "@F1@ FAM.DIV: second divorce kept as an event of its own", "@F1@ FAM.CHIL points to the missing record @I7@",
          "@N1@ NOTE not referenced by any record, kept in the database description",
          "Continuation lines with an xref, read without it", "Line without a level number omitted: badline",
          "Line too short, skipped"));
  EXPECT_THAT(english.lines, ElementsAre(9, 10, 12, 14, 15, 16, 19, 19, 20, 24, 26, 27, 28, 29, 30, 32));

  for (const int language : {1038, 1031, 1049}) {
    uitext::select_by_code(language);
    const Imported r = run(file);
    // The sizes must agree before the loop below indexes both lists with one counter; a difference
    // ends the test instead of reading past the end.
    ASSERT_EQ(r.errors.size(), english.errors.size()) << language;
    // Positions come from the file and not from the texts, so they may not change with the
    // language.
    EXPECT_EQ(r.lines, english.lines) << language;
    for (size_t i = 0; i < r.errors.size(); ++i) {
      EXPECT_NE(r.errors[i], english.errors[i]) << language << ": not translated";
      // The record and what it names survive the translation.
      for (const char* part : {"@I1@ INDI.BIRT", "45 JAN 1800", "@F9@", "gone.jpg", "@I7@", "@N1@", "badline"}) {
        // An entry is searched only for the parts its English form contains, as few entries name
        // more than one of them.
        if (english.errors[i].find(part) != std::string::npos) {
          EXPECT_THAT(r.errors[i], HasSubstr(part)) << language;
        }
      }
    }
  }
  // The language is a setting outside this test, so the last one chosen in the loop would still be
  // selected here without this call.
  uitext::select_by_code(1033);
}

}  // namespace
}  // namespace gedtest
