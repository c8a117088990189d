// Upgrades of the oldest formats (before 2.0.0), each on a small document of
// the old shape compared with the new shape.
#include <gtest/gtest.h>

#include <string>

#include "model/family.h"
#include "model/family_upgrade.h"
#include "store/strutil.h"
#include "temp_folder.h"
#include "tests/model/family_upgrade_test.h"
#include "tests/model/must.h"

namespace {

using upgrade_test::expect_conversion;
namespace up = family::upgrades;

// The conversion tests give one upgrade step a fragment of the old shape and the fragment expected
// back; the others work on files in a temporary folder. Both kinds may leave state in
// family::current(), so it is reset after each test.
class UpgradeEarly : public ::testing::Test {
 protected:
  void TearDown() override { family::reset_state(family::current()); }
};

// Couple 1 shows the date moving into cohabit together with its note attribute. Couple 3 has
// neither text nor note, so its date is dropped and no cohabit is made. Couple 4 has a note alone,
// and that is enough to keep the date.
TEST_F(UpgradeEarly, CoupleDateBecomesTheCohabitationDate) {
  expect_conversion(&up::cohabitation_dates_and_old_backups,
                    "<couples>"
                    "<couple id=\"1\"><p1>2</p1><date note=\"in Pecs\">1890</date></couple>"
                    "<couple id=\"3\"><date/></couple>"
                    "<couple id=\"4\"><date note=\"only a note\"/></couple>"
                    "</couples>",
                    "<couples>"
                    "<couple id=\"1\"><p1>2</p1><cohabit><date note=\"in Pecs\">1890</date></cohabit></couple>"
                    "<couple id=\"3\"/>"
                    "<couple id=\"4\"><cohabit><date note=\"only a note\"/></cohabit></couple>"
                    "</couples>");
}

// Person 1's birth gives Pecs to the empty event 28731, and the death, which has no place, takes
// Szeged from the first 28733 event; Later comes too late to replace it. Where both sides are
// filled, as with Gyor and Sopron, neither changes. Couple 5's wedding gives Vac to an event
// without a place element, and couple 6 gets a whole divorce element to hold Eger. No couple has
// id 9, so Nowhere stays where it is.
TEST_F(UpgradeEarly, PlacesOfOldEventsAndTheirOwnersAreMadeEqual) {
  // The empty side takes the other's text; events naming nobody change nothing.
  expect_conversion(
      &up::cohabitation_dates_and_old_backups,
      "<persons>"
      "<person id=\"1\"><born><place>Pecs</place></born><dead><date>1950</date></dead>"
      "<events><event gtype=\"28732\"><place>Baja</place></event>"
      "<event gtype=\"28733\"><place>Szeged</place></event>"
      "<event gtype=\"28733\"><place>Later</place></event></events></person>"
      "<person id=\"2\"><dead><place>Gyor</place></dead></person>"
      "</persons>"
      "<couples><couple id=\"5\"><wedding><place>Vac</place></wedding></couple>"
      "<couple id=\"6\"/></couples>"
      "<events>"
      "<event gtype=\"28731\" gid=\"1\"><place/></event>"
      "<event gtype=\"28733\" gid=\"2\"><place>Sopron</place></event>"
      "<event gtype=\"28734\" gid=\"5\"/>"
      "<event gtype=\"28735\" gid=\"6\"><place>Eger</place></event>"
      "<event gtype=\"28734\" gid=\"9\"><place>Nowhere</place></event>"
      "</events>",
      "<persons>"
      "<person id=\"1\"><born><place>Pecs</place></born><dead><date>1950</date><place>Szeged</place></dead>"
      "<events><event gtype=\"28732\"><place>Baja</place></event>"
      "<event gtype=\"28733\"><place>Szeged</place></event>"
      "<event gtype=\"28733\"><place>Later</place></event></events></person>"
      "<person id=\"2\"><dead><place>Gyor</place></dead></person>"
      "</persons>"
      "<couples><couple id=\"5\"><wedding><place>Vac</place></wedding></couple>"
      "<couple id=\"6\"><divorce><place>Eger</place></divorce></couple></couples>"
      "<events>"
      "<event gtype=\"28731\" gid=\"1\"><place>Pecs</place></event>"
      "<event gtype=\"28733\" gid=\"2\"><place>Sopron</place></event>"
      "<event gtype=\"28734\" gid=\"5\"><place>Vac</place></event>"
      "<event gtype=\"28735\" gid=\"6\"><place>Eger</place></event>"
      "<event gtype=\"28734\" gid=\"9\"><place>Nowhere</place></event>"
      "</events>");
}

TEST_F(UpgradeEarly, OldBackupsMoveIntoTheStoreWithoutReplacingOne) {
  testfs::TempFolder dir;
  ASSERT_TRUE(dir.ok());
  // An empty document is enough here. The step finds the backups through path and mmfiles_dir, so
  // both must be set before it runs.
  upgrade_test::load("");
  family::current().path = dir.p("family.qvn");
  family::current().mmfiles_dir = dir.p("family.qvn_mmfiles");
  // Number 1 is missing, so the step has to get past a gap to reach 2 and 3.
  testfs::write_file(dir.n("family.qvn.~~0"), "zero");
  testfs::write_file(dir.n("family.qvn.~~2"), "two");
  testfs::write_file(dir.n("family.qvn.~~3"), "three");
  // The store already holds a number 3 with other content, and that one must win over the file
  // beside the document.
  testfs::write_file(dir.n("family.qvn_mmfiles/family.qvn.~~3"), "newer three");
  ASSERT_OK(up::cohabitation_dates_and_old_backups(family::current()));
  EXPECT_EQ(testfs::read_file(dir.n("family.qvn_mmfiles/family.qvn.~~0")), "zero");
  EXPECT_FALSE(std::filesystem::exists(dir.n("family.qvn_mmfiles/family.qvn.~~1")));
  EXPECT_EQ(testfs::read_file(dir.n("family.qvn_mmfiles/family.qvn.~~2")), "two");
  EXPECT_EQ(testfs::read_file(dir.n("family.qvn_mmfiles/family.qvn.~~3")), "newer three");
  // The old files stay where they were.
  EXPECT_EQ(testfs::read_file(dir.n("family.qvn.~~0")), "zero");
}

// A place is one string of comma-separated parts, each led by a no-break space. Pecs and Hungary
// become the first and last parts with an empty one between them. The state goes to the first name
// alone, so Fünfkirchen gets none, but loses the spaces, semicolon and comma around it. City 3 has
// no name, so one is made to carry the state.
TEST_F(UpgradeEarly, SettlementNamesBecomeOneStringPlacesWithNothingCut) {
  const std::string long_name(60, 'x');  // older versions kept 40 characters
  expect_conversion(&up::settlement_names,
                    "<cities>"
                    "<city id=\"1\"><names><name note=\"n\">Pecs</name><name> ;Fünfkirchen, </name></names>"
                    "<state>Hungary</state></city>"
                    "<city id=\"2\"><names><name>" +
                        long_name +
                        "</name></names></city>"
                        "<city id=\"3\"><state>Austria</state></city>"
                        "<city id=\"4\"><names><name city=\"Vac\"/></names><state>Hungary</state></city>"
                        "</cities>",
                    "<cities>"
                    "<city id=\"1\"><names><name note=\"n\">\u00A0Pecs,\u00A0\u00A0,\u00A0Hungary</name>"
                    "<name>\u00A0Fünfkirchen</name></names></city>"
                    "<city id=\"2\"><names><name>\u00A0" +
                        long_name +
                        "</name></names></city>"
                        "<city id=\"3\"><names><name>\u00A0,\u00A0\u00A0,\u00A0Austria</name></names></city>"
                        // a name that is already a place value is left, and so is the state it could not take
                        "<city id=\"4\"><names><name city=\"Vac\"/></names><state>Hungary</state></city>"
                        "</cities>");
}

// A leading G is dropped and a leading J moves to the end, so J1950-01-02 becomes 1950-01-02J, and
// a range gets one letter after its second year. A date without either letter, such as 1890, is
// unchanged. The first character alone decides, whatever follows it, and dates under diseases are
// not touched by this step.
TEST_F(UpgradeEarly, CalendarLettersOfEveryOldDate) {
  expect_conversion(
      &up::calendar_letters,
      "<persons><person id=\"1\">"
      "<born><date>G1900</date></born><dead><date>J1950-01-02</date></dead>"
      "<addresses><address><date>G1920</date></address><address><date>J1921</date></address></addresses>"
      "<schools><school><date>J1910</date></school></schools>"
      "<workplaces><workplace><date>G1930</date></workplace></workplaces>"
      "<events><event><date>J1700</date></event></events>"
      "<diseases><disease><date>G1940</date></disease></diseases>"
      "</person></persons>"
      "<couples><couple id=\"2\"><wedding><date>G1899</date></wedding><divorce><date>J1905</date></divorce>"
      "<cohabit><date>1890</date></cohabit><engagement><date>G1898</date></engagement></couple></couples>"
      "<events><event id=\"3\"><date note=\"kept\">J1600..1610</date></event>"
      "<event id=\"4\"><date>Good</date></event></events>",
      "<persons><person id=\"1\">"
      "<born><date>1900</date></born><dead><date>1950-01-02J</date></dead>"
      "<addresses><address><date>1920</date></address><address><date>1921J</date></address></addresses>"
      "<schools><school><date>1910J</date></school></schools>"
      "<workplaces><workplace><date>1930</date></workplace></workplaces>"
      "<events><event><date>1700J</date></event></events>"
      "<diseases><disease><date>G1940</date></disease></diseases>"
      "</person></persons>"
      "<couples><couple id=\"2\"><wedding><date>1899</date></wedding><divorce><date>1905J</date></divorce>"
      "<cohabit><date>1890</date></cohabit><engagement><date>1898</date></engagement></couple></couples>"
      "<events><event id=\"3\"><date note=\"kept\">1600..1610J</date></event>"
      "<event id=\"4\"><date>ood</date></event></events>");
}

// Records are the same file when both name and checksum match. After sorting, 6 follows 2 and is
// merged into it: the references add up to 2 + 3 = 5 and the note is taken over. Record 3 goes
// into 1, giving 1 + 2 = 3 and both notes. Record 4 has another checksum and ends the scan for 1,
// so 5 stays separate although it matches 1.
TEST_F(UpgradeEarly, StoreRecordsOfOneFileAreMergedWithoutLosingANote) {
  expect_conversion(&up::duplicate_store_records,
                    "<mmfiles>"
                    "<file id=\"1\"><rname>b.jpg</rname><chksum>X</chksum><ref>1</ref><note>short</note></file>"
                    "<file id=\"2\"><rname>A.jpg</rname><chksum>Y</chksum><ref>2</ref></file>"
                    "<file id=\"3\"><rname>b.jpg</rname><chksum>X</chksum><ref>2</ref><note>a longer note</note></file>"
                    "<file id=\"4\"><rname>b.jpg</rname><chksum>Z</chksum><ref>1</ref></file>"
                    "<file id=\"5\"><rname>b.jpg</rname><chksum>X</chksum><ref>4</ref><note>short</note></file>"
                    "<file id=\"6\"><rname>A.jpg</rname><chksum>Y</chksum><ref>3</ref><note>kept</note></file>"
                    "</mmfiles>",
                    // sorted by name; the scan for one record stops at the first that differs
                    "<mmfiles>"
                    "<file id=\"2\"><rname>A.jpg</rname><chksum>Y</chksum><ref>5</ref><note>kept</note></file>"
                    "<file id=\"1\"><rname>b.jpg</rname><chksum>X</chksum><ref>3</ref>"
                    "<note>a longer note\r\nshort</note></file>"
                    "<file id=\"4\"><rname>b.jpg</rname><chksum>Z</chksum><ref>1</ref></file>"
                    "<file id=\"5\"><rname>b.jpg</rname><chksum>X</chksum><ref>4</ref><note>short</note></file>"
                    "</mmfiles>");
}

// The text is kept as it is, backslashes included, and wrapped in rname. The new defpic comes
// after note, at the end of the person. One that already has child elements is left alone, and an
// empty one is removed.
TEST_F(UpgradeEarly, TextDefaultPictureBecomesAFileReference) {
  expect_conversion(&up::default_pictures,
                    "<persons>"
                    "<person id=\"1\"><defpic>a\\ab\\abc\\abc.jpg</defpic><note>n</note></person>"
                    "<person id=\"2\"><defpic><rname>x.jpg</rname><title>t</title></defpic></person>"
                    "<person id=\"3\"><defpic/></person>"
                    "</persons>",
                    "<persons>"
                    "<person id=\"1\"><note>n</note><defpic><rname>a\\ab\\abc\\abc.jpg</rname></defpic></person>"
                    "<person id=\"2\"><defpic><rname>x.jpg</rname><title>t</title></defpic></person>"
                    "<person id=\"3\"/>"
                    "</persons>");
}

// Events already in the common list come first and keep their places. A couple's event is linked
// to its partners, but p2 is 0, meaning nobody, so event 8 gets person 1 alone. Event 10 has links
// already and gains none, and event 11 names a couple that does not exist. Both 28731 and 28732
// become BIRT, while 28999 has no matching word and ends up without a type.
TEST_F(UpgradeEarly, EveryPersonEventMovesOutKeepingItsId) {
  // An event that already has an id keeps it, one without or with an id in
  // use gets a new one; every event is linked to its person.
  expect_conversion(&up::person_events,
                    "<persons>"
                    "<person id=\"1\"><events>"
                    "<event id=\"7\" gtype=\"28731\" gid=\"1\"><date>1900</date></event>"
                    "<event gtype=\"28733\"><date>1950</date></event>"
                    "<event id=\"8\" gtype=\"28999\"><plinks><plink>2</plink></plinks></event>"
                    "</events></person>"
                    "<person id=\"2\"/>"
                    "</persons>"
                    "<couples><couple id=\"3\"><p1>1</p1><p2>0</p2></couple></couples>"
                    "<events>"
                    "<event id=\"8\" gtype=\"28734\" gid=\"3\"/>"
                    "<event id=\"9\" gtype=\"28732\" gid=\"2\"/>"
                    "<event id=\"10\" gtype=\"28735\" gid=\"3\"><plinks><plink>2</plink></plinks></event>"
                    "<event id=\"11\" gtype=\"28735\" gid=\"4\"/>"
                    "</events>",
                    "<persons>"
                    "<person id=\"1\"/>"
                    "<person id=\"2\"/>"
                    "</persons>"
                    "<couples><couple id=\"3\"><p1>1</p1><p2>0</p2></couple></couples>"
                    "<events>"
                    "<event id=\"8\" gid=\"3\" type=\"MARR\"><plinks><plink>1</plink></plinks></event>"
                    "<event id=\"9\" gid=\"2\" type=\"BIRT\"><plinks><plink>2</plink></plinks></event>"
                    "<event id=\"10\" gid=\"3\" type=\"DIV\"><plinks><plink>2</plink></plinks></event>"
                    "<event id=\"11\" gid=\"4\" type=\"DIV\"/>"
                    "<event id=\"7\" gid=\"1\" type=\"BIRT\"><date>1900</date><plinks><plink>1</plink></plinks></event>"
                    "<event id=\"100\" type=\"DEAT\"><date>1950</date><plinks><plink>1</plink></plinks></event>"
                    "<event id=\"101\"><plinks><plink>2</plink><plink>1</plink></plinks></event>"
                    "</events>");
  // Two new ids were handed out: 100 to the event without one, and 101 to the person's event 8,
  // whose id was taken in the common list. Id 7 was free and cost nothing.
  EXPECT_EQ(family::current().next_inner_id, 102);
}

TEST_F(UpgradeEarly, OriginalCopyNamesNeverReplaceAnEarlierCopy) {
  testfs::TempFolder dir;
  ASSERT_TRUE(dir.ok());
  const std::u16string store = dir.p("f.qvn_mmfiles");
  const std::u16string db = dir.p("f.qvn");
  // Converts the wide path to UTF-8 so that it can be compared with the narrow paths from dir.n().
  auto name = [&](const char* version) { return strutil::wide_to_utf8(up::original_copy_path(store, db, version)); };
  // An empty version and a null one both give the word unversioned, so the name never ends in a
  // bare "pre-".
  EXPECT_EQ(name(""), dir.n("f.qvn_mmfiles/f.qvn.pre-unversioned"));
  EXPECT_EQ(name(nullptr), dir.n("f.qvn_mmfiles/f.qvn.pre-unversioned"));
  // Dots in a version are kept, while slashes and backslashes become underscores, as the longer
  // example below shows.
  EXPECT_EQ(name("2.3.9"), dir.n("f.qvn_mmfiles/f.qvn.pre-2.3.9"));
  // A version read from the file never leaves the folder.
  EXPECT_EQ(name("../../x/\\y"), dir.n("f.qvn_mmfiles/f.qvn.pre-.._.._x__y"));
  // The function just picks a name; the file has to exist before the next call avoids it. With the
  // plain name taken the answer ends in .1, and with that taken too, in .2.
  testfs::write_file(dir.n("f.qvn_mmfiles/f.qvn.pre-2.3.9"), "first");
  EXPECT_EQ(name("2.3.9"), dir.n("f.qvn_mmfiles/f.qvn.pre-2.3.9.1"));
  testfs::write_file(dir.n("f.qvn_mmfiles/f.qvn.pre-2.3.9.1"), "second");
  EXPECT_EQ(name("2.3.9"), dir.n("f.qvn_mmfiles/f.qvn.pre-2.3.9.2"));
}

}  // namespace
