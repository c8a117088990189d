// Upgrades of the formats from 2.2.3 to 2.3.9: source attributes, memo
// links, story files, old birth, death, wedding, divorce, cohabitation and
// engagement data, and one-string places.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "model/family.h"
#include "model/family_upgrade.h"
#include "model/mmfiles.h"
#include "store/strutil.h"
#include "temp_folder.h"
#include "tests/model/family_upgrade_test.h"
#include "tests/model/must.h"

namespace {

using upgrade_test::expect_conversion;
namespace up = family::upgrades;
namespace fs = std::filesystem;

// Four tests compare whole documents through expect_conversion. The story file test works
// differently: its conversion also renames files on disk, so it builds a folder, runs the
// conversion itself and then compares files, references and records one by one.
class UpgradeLate : public ::testing::Test {
 protected:
  // The story file test leaves the database pointing into a temporary folder that is gone when its
  // body ends; the reset keeps that path from reaching the next test.
  void TearDown() override { family::reset_state(family::current()); }
};

// Reads one text of the current document. A failed lookup and a null text both give (none), so a
// missing element shows up as a plain difference in EXPECT_EQ, and the datetime check can use the
// same word to ask whether there is a value.
std::string text_at(const char* path) {
  const char* text = nullptr;
  // A result other than 0 means failure. The pointer starts as null, so the second test is well
  // defined even if the call leaves it alone.
  if (family::current().doc.get_text_ptr(0, path, &text) || !text) return "(none)";
  // The conversion to std::string copies the text, so the result does not depend on later changes
  // to the document.
  return text;
}

// Author, abbr and publ move into elements behind the existing children, here after the title. An
// empty attribute is dropped without leaving an empty element, type stays an attribute, and a
// source that already has an author element is left as it is.
TEST_F(UpgradeLate, SourceAttributesBecomeElementsUncut) {
  // 600 characters exceed the old limit of 511, so a cut would show.
  const std::string long_author(600, 'a');  // older versions kept 511 characters
  expect_conversion(&up::source_attributes,
                    "<events><event id=\"1\"><sources>"
                    "<source author=\"A\" abbr=\"\" publ=\"P\" type=\"book\"><title>T</title></source>"
                    "<source author=\"" +
                        long_author +
                        "\"/>"
                        "<source><author>already</author></source>"
                        "</sources></event></events>",
                    "<events><event id=\"1\"><sources>"
                    "<source type=\"book\"><title>T</title><author>A</author><publ>P</publ></source>"
                    "<source><author>" +
                        long_author +
                        "</author></source>"
                        "<source><author>already</author></source>"
                        "</sources></event></events>");
}

// The link text becomes the rname of the item unchanged. An empty link is removed without creating
// an rname, so item 3 ends up empty, and an item that already has an rname keeps it.
TEST_F(UpgradeLate, MemoLinksBecomeFileReferencesUncut) {
  // 3 + 1100 + 4 = 1107 characters, more than the old 1024. The ending .txt is the part a cut
  // would lose first.
  const std::string long_link = "C:\\" + std::string(1100, 'd') + ".txt";  // older versions kept 1024
  expect_conversion(&up::memo_links,
                    "<cities><city id=\"1\"><memo>"
                    "<item id=\"2\" type=\"link\"><title>t</title><link>" +
                        long_link +
                        "</link></item>"
                        "<item id=\"3\"><link/></item>"
                        "<item id=\"4\"><rname>kept</rname></item>"
                        "</memo></city></cities>",
                    "<cities><city id=\"1\"><memo>"
                    "<item id=\"2\" type=\"link\"><title>t</title><rname>" +
                        long_link +
                        "</rname></item>"
                        "<item id=\"3\"/>"
                        "<item id=\"4\"><rname>kept</rname></item>"
                        "</memo></city></cities>");
}

// The disk, the references and the records must agree on the new name afterwards. The stories
// differ in what exists: story1 has file and record, notrec has a file but no record, missing has
// a record but no file, gone has just a reference, and conflict finds its new name taken. The
// virtual path and the jpg must stay untouched.
TEST_F(UpgradeLate, EveryStoryFileAndReferenceTakesTheHtmlName) {
  testfs::TempFolder dir;
  ASSERT_TRUE(dir.ok());
  upgrade_test::load(
      "<persons><person id=\"1\"><files>"
      "<file><rname>n\\no\\not\\notrec.story</rname><title>a</title></file>"
      "<file><rname virtual=\"yes\">C:\\x\\y.story</rname></file>"
      "<file><rname>a\\ab\\abc\\abc.jpg</rname></file>"
      "</files></person></persons>"
      "<events><event id=\"2\"><docs><doc><rname>n\\no\\not\\notrec.story</rname></doc>"
      "<doc><rname>z\\zz\\zzz\\gone.story</rname></doc></docs>"
      "<sources><source><rname>s\\st\\sto\\story1.STORY</rname></source></sources></event></events>"
      "<cities><city id=\"3\"><memo><item id=\"4\"><rname>m\\mi\\mis\\missing.story</rname></item>"
      "<item id=\"7\"><rname>c\\co\\con\\conflict.story</rname></item></memo></city></cities>"
      "<mmfiles>"
      "<file id=\"5\"><rname>s\\st\\sto\\story1.STORY</rname><chksum>OLD</chksum><ref>1</ref></file>"
      "<file id=\"6\"><rname>m\\mi\\mis\\missing.story</rname><ref>1</ref></file>"
      "<file id=\"8\"><rname>c\\co\\con\\conflict.story</rname><chksum>C</chksum><ref>1</ref></file>"
      "</mmfiles>");
  // Both are set before the conversion runs, because stored names are relative to the mmfiles
  // folder: n\no\not\notrec.story is f.qvn_mmfiles/n/no/not/notrec.story on disk.
  family::current().path = dir.p("f.qvn");
  family::current().mmfiles_dir = dir.p("f.qvn_mmfiles");
  // The ending in capitals checks that stories are recognised regardless of case; .html is added
  // behind it and the capitals stay.
  testfs::write_file(dir.n("f.qvn_mmfiles/s/st/sto/story1.STORY"), "<p>one</p>");
  testfs::write_file(dir.n("f.qvn_mmfiles/n/no/not/notrec.story"), "<p>unrecorded</p>");
  testfs::write_file(dir.n("f.qvn_mmfiles/c/co/con/conflict.story"), "<p>story</p>");
  // Takes the name conflict.story would get. Its content differs, so the checks can tell which of
  // the two files ended up where.
  testfs::write_file(dir.n("f.qvn_mmfiles/c/co/con/conflict.story.html"), "<p>another file</p>");

  ASSERT_OK(up::story_files(family::current()));

  // Files on disk.
  EXPECT_FALSE(fs::exists(dir.n("f.qvn_mmfiles/s/st/sto/story1.STORY")));
  EXPECT_EQ(testfs::read_file(dir.n("f.qvn_mmfiles/s/st/sto/story1.STORY.html")), "<p>one</p>");
  EXPECT_EQ(testfs::read_file(dir.n("f.qvn_mmfiles/n/no/not/notrec.story.html")), "<p>unrecorded</p>");

  // References.
  EXPECT_EQ(text_at("Family/persons/person/files/file[0]/rname"), "n\\no\\not\\notrec.story.html");
  // A virtual name points outside the mmfiles folder, so it keeps its name although it ends in
  // .story.
  EXPECT_EQ(text_at("Family/persons/person/files/file[1]/rname"), "C:\\x\\y.story");
  EXPECT_EQ(text_at("Family/persons/person/files/file[2]/rname"), "a\\ab\\abc\\abc.jpg");
  EXPECT_EQ(text_at("Family/events/event/docs/doc[0]/rname"), "n\\no\\not\\notrec.story.html");
  // The reference takes the new name even though there is neither a file nor a record to rename.
  EXPECT_EQ(text_at("Family/events/event/docs/doc[1]/rname"), "z\\zz\\zzz\\gone.story.html");
  EXPECT_EQ(text_at("Family/events/event/sources/source/rname"), "s\\st\\sto\\story1.STORY.html");
  EXPECT_EQ(text_at("Family/cities/city/memo/item[0]/rname"), "m\\mi\\mis\\missing.story.html");
  // A different file already has the new name: it is kept, the story takes another name.
  EXPECT_EQ(text_at("Family/cities/city/memo/item[1]/rname"), "c\\co\\con\\conflict_1.story.html");
  EXPECT_EQ(testfs::read_file(dir.n("f.qvn_mmfiles/c/co/con/conflict.story.html")), "<p>another file</p>");
  EXPECT_EQ(testfs::read_file(dir.n("f.qvn_mmfiles/c/co/con/conflict_1.story.html")), "<p>story</p>");

  // Records: one that already had a checksum is renamed too; a missing file's
  // record follows its references; the unrecorded story got a full record.
  EXPECT_EQ(text_at("Family/mmfiles/file[0]/rname"), "s\\st\\sto\\story1.STORY.html");
  // Renaming does not change the content, so the old checksum is carried over and not calculated
  // again.
  EXPECT_EQ(text_at("Family/mmfiles/file[0]/chksum"), "OLD");
  EXPECT_EQ(text_at("Family/mmfiles/file[1]/rname"), "m\\mi\\mis\\missing.story.html");
  // Without a file there is nothing to calculate from, so the record gets its new name but no
  // checksum.
  EXPECT_FALSE(family::current().doc.exists(0, "Family/mmfiles/file[1]/chksum"));
  EXPECT_EQ(text_at("Family/mmfiles/file[2]/rname"), "c\\co\\con\\conflict_1.story.html");
  // The new record goes behind the three existing ones, at index 3.
  EXPECT_EQ(text_at("Family/mmfiles/file[3]/rname"), "n\\no\\not\\notrec.story.html");
  EXPECT_EQ(text_at("Family/mmfiles/file[3]/id"), "100");
  // Two places name this story: the first file of person 1 and the first doc of event 2.
  EXPECT_EQ(text_at("Family/mmfiles/file[3]/ref"), "2");
  // The content <p>unrecorded</p> has 3 + 10 + 4 = 17 bytes.
  EXPECT_EQ(text_at("Family/mmfiles/file[3]/size"), "17");
  char checksum[mmfiles::kChecksumBuffer] = {};
  // The expected checksum is calculated from the renamed file, so the test does not depend on a
  // fixed value.
  ASSERT_OK(mmfiles::file_checksum(dir.p("f.qvn_mmfiles/n/no/not/notrec.story.html").c_str(), checksum));
  EXPECT_EQ(text_at("Family/mmfiles/file[3]/chksum"), checksum);
  // The time depends on the test run, so just its presence is checked.
  EXPECT_NE(text_at("Family/mmfiles/file[3]/datetime"), "(none)");
  int records = 0;
  ASSERT_OK(family::current().doc.count(0, "Family/mmfiles/file", &records));
  // Three old records and the one for notrec. The story that is gone gets none, although an event
  // names it.
  EXPECT_EQ(records, 4);
}

// Data held by persons and couples moves into events and leaves just the event id behind. It wins
// over what an existing event says: event 10 changes from 1899 to 1900 and its place x becomes
// Pecs. An empty dead or wedding disappears without an event. Quay becomes an attribute of the
// birth, and the engagement leaves no id in the couple because its event names the couple by cid.
TEST_F(UpgradeLate, OldBirthDeathWeddingDivorceCohabitationAndEngagementBecomeEvents) {
  // The ids show the passes: births 100 and 101, then cohabitation and engagement of couple 20
  // (102, 103) and the cohabitation of couple 21 (104), and the divorce last with 105. A couple's
  // own place belongs to its cohabitation, so couple 20 joins the date 1890 with Baja. Couple 21
  // has p2 = 0, meaning nobody, so its event links person 3 alone.
  expect_conversion(
      &up::events_and_places,
      "<persons>"
      "<person id=\"1\" sex=\"male\"><born><date note=\"bn\">1900</date><place note=\"pn\">Pecs</place>"
      "<quay>3</quay></born><dead><date>1970</date><place>Vac</place></dead></person>"
      "<person id=\"2\" sex=\"female\"><born><date>1905</date><quay>2</quay></born></person>"
      "<person id=\"3\"><fathers><father>1</father></fathers><born><date>1930</date></born><dead/></person>"
      "<person id=\"4\"><born><date>1950</date></born></person>"
      "</persons>"
      "<couples>"
      "<couple id=\"20\"><p1>1</p1><p2>2</p2><wedding><date>1925</date><place note=\"wn\">Eger</place></wedding>"
      "<divorce><date>1940</date></divorce><cohabit><date note=\"cn\">1890</date></cohabit><place>Baja</place>"
      "<engagement><date>1888</date></engagement></couple>"
      "<couple id=\"21\"><p1>3</p1><p2>0</p2><place>Szeged</place><wedding/></couple>"
      "</couples>"
      "<events>"
      "<event id=\"10\" type=\"BIRT\" "
      "pid=\"1\"><date>1899</date><place>x</place><plinks><plink>1</plink></plinks></event>"
      "<event id=\"11\" type=\"DEAT\" pid=\"1\"><plinks><plink>1</plink></plinks></event>"
      "<event id=\"12\" type=\"BIRT\" pid=\"4\"><plinks><plink>4</plink></plinks></event>"
      "<event id=\"13\" type=\"BIRT\" pid=\"4\"><date>1951</date><plinks><plink>4</plink></plinks></event>"
      "<event id=\"14\" type=\"MARR\" "
      "cid=\"20\"><date>x</date><plinks><plink>1</plink><plink>2</plink></plinks></event>"
      "</events>",
      "<persons>"
      "<person id=\"1\" sex=\"male\"><born>10</born><dead>11</dead></person>"
      "<person id=\"2\" sex=\"female\"><born>100</born></person>"
      "<person id=\"3\"><fathers><father>1</father></fathers><born>101</born></person>"
      // the first of two births is the one the person names
      "<person id=\"4\"><born>12</born></person>"
      "</persons>"
      "<couples>"
      "<couple id=\"20\"><p1>1</p1><p2>2</p2><wedding>14</wedding><divorce>105</divorce><cohabit>102</cohabit></couple>"
      "<couple id=\"21\"><p1>3</p1><p2>0</p2><cohabit>104</cohabit></couple>"
      "</couples>"
      "<events>"
      "<event id=\"10\" type=\"BIRT\" pid=\"1\" quay=\"3\"><date note=\"bn\">1900</date>"
      "<place city=\"Pecs\" note=\"pn\"/><plinks><plink>1</plink></plinks></event>"
      "<event id=\"11\" type=\"DEAT\" pid=\"1\"><plinks><plink>1</plink></plinks><date>1970</date>"
      "<place city=\"Vac\"/></event>"
      "<event id=\"12\" type=\"BIRT\" pid=\"4\"><plinks><plink>4</plink></plinks><date>1950</date></event>"
      "<event id=\"13\" type=\"BIRT\" pid=\"4\"><date>1951</date><plinks><plink>4</plink></plinks></event>"
      "<event id=\"14\" type=\"MARR\" cid=\"20\"><date>1925</date><plinks><plink>1</plink><plink>2</plink></plinks>"
      "<place city=\"Eger\" note=\"wn\"/></event>"
      "<event id=\"100\" type=\"BIRT\" pid=\"2\" quay=\"2\"><date>1905</date><plinks><plink>2</plink></plinks></event>"
      "<event id=\"101\" type=\"BIRT\" "
      "pid=\"3\"><date>1930</date><plinks><plink>3</plink><plink>1</plink></plinks></event>"
      // cohabitation dated 1890 at Baja
      "<event id=\"102\" type=\"COHB\" cid=\"20\"><plinks><plink>1</plink><plink>2</plink></plinks>"
      "<date note=\"cn\">1890</date><place city=\"Baja\"/></event>"
      "<event id=\"103\" type=\"ENGA\" cid=\"20\"><plinks><plink>1</plink><plink>2</plink></plinks>"
      "<date>1888</date></event>"
      // a cohabitation place without a date is kept as well
      "<event id=\"104\" type=\"COHB\" cid=\"21\"><plinks><plink>3</plink></plinks><place city=\"Szeged\"/></event>"
      "<event id=\"105\" type=\"DIV\" "
      "cid=\"20\"><date>1940</date><plinks><plink>1</plink><plink>2</plink></plinks></event>"
      "</events>");
}

// The parts are street, city, region with postal code, and country. Two parts are street and city,
// a single one is the city. With too many, the surplus goes to the ends: a,b,c,d,e,f gives street
// "a, b", city c, region d and country "e, f". Places that already have a city attribute are left
// alone.
TEST_F(UpgradeLate, OneStringPlacesBecomePlaceValuesUncut) {
  // A no-break space follows each comma and another separates region and postal code, which is how
  // Baranya and 7600 can be told apart.
  const std::string full = "Fo utca 1,\u00A0Pecs,\u00A0Baranya\u00A07600,\u00A0Hungary";
  const std::string long_city(300, 'L');  // older versions kept 247 characters of the whole place
  // The event type decides where the first part goes: to street for RESI and ADDR, to placename
  // for BIRT and EDUC. An agnc joins the placename in front, giving "University,Main building",
  // but stays an element when the event has no place. Where a postal code has no field, the old
  // place is kept in the note with its no-break spaces removed after commas and turned into blanks
  // elsewhere, followed by CR LF and the old note.
  expect_conversion(
      &up::events_and_places,
      "<events>"
      "<event id=\"1\" type=\"RESI\"><place note=\"n\">" +
          full +
          "</place></event>"
          "<event id=\"2\" type=\"BIRT\"><place note=\"n\">" +
          full +
          "</place></event>"
          "<event id=\"3\" type=\"EDUC\"><agnc>University</agnc><place>Main building,\u00A0Pecs</place></event>"
          "<event id=\"4\" type=\"OCCU\"><agnc>Mill</agnc><place note=\"x\"/></event>"
          "<event id=\"5\" type=\"RESI\"><place phone=\"123\">Vac</place></event>"
          "<event id=\"6\" type=\"RESI\"><place><phone>456</phone></place></event>"
          "<event id=\"7\" type=\"BIRT\"><place city=\"Eger\" note=\"kept\"/></event>"
          "<event id=\"8\" type=\"DEAT\"><place>" +
          long_city +
          "</place></event>"
          "<event id=\"9\" type=\"ADDR\"><place>a,b,c,d,e,f</place></event>"
          "<event id=\"10\" type=\"CENS\"><place/></event>"
          "<event id=\"11\" type=\"EDUC\"><agnc>Without a place</agnc></event>"
          "</events>"
          "<cities><city id=\"20\"><names>"
          "<name note=\"cn\">\u00A0Pecs,\u00A0Baranya\u00A0,\u00A0Hungary</name>"
          "<name>Kossuth ter 1,\u00A0Pecs,\u00A0\u00A07621,\u00A0</name>"
          "<name city=\"Vac\"/>"
          "</names></city></cities>",
      "<events>"
      "<event id=\"1\" type=\"RESI\"><place street=\"Fo utca 1\" city=\"Pecs\" region=\"Baranya\" ZIP=\"7600\" "
      "country=\"Hungary\" note=\"n\"/></event>"
      // elsewhere the street is the place name and the postal code goes to the note with the whole old place
      "<event id=\"2\" type=\"BIRT\"><place placename=\"Fo utca 1\" city=\"Pecs\" region=\"Baranya\" "
      "country=\"Hungary\" note=\"Fo utca 1,Pecs,Baranya 7600,Hungary\r\nn\"/></event>"
      "<event id=\"3\" type=\"EDUC\"><place placename=\"University,Main building\" city=\"Pecs\"/></event>"
      "<event id=\"4\" type=\"OCCU\"><place placename=\"Mill\" note=\"x\"/></event>"
      "<event id=\"5\" type=\"RESI\"><place city=\"Vac\"><phone>123</phone></place></event>"
      "<event id=\"6\" type=\"RESI\"><place><phone>456</phone></place></event>"
      "<event id=\"7\" type=\"BIRT\"><place city=\"Eger\" note=\"kept\"/></event>"
      "<event id=\"8\" type=\"DEAT\"><place city=\"" +
          long_city +
          "\"/></event>"
          "<event id=\"9\" type=\"ADDR\"><place street=\"a, b\" city=\"c\" region=\"d\" country=\"e, f\"/></event>"
          "<event id=\"10\" type=\"CENS\"/>"
          "<event id=\"11\" type=\"EDUC\"><agnc>Without a place</agnc></event>"
          "</events>"
          "<cities><city id=\"20\"><names>"
          "<name city=\"Pecs\" region=\"Baranya\" country=\"Hungary\" note=\"cn\"/>"
          // a street or postal code a settlement name held stays readable
          "<name city=\"Pecs\" note=\"Kossuth ter 1,Pecs, 7621,\r\n\"/>"
          "<name city=\"Vac\"/>"
          "</names></city></cities>");
}

}  // namespace
