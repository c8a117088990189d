// Upgrades of the formats from 2.0.0 to 2.2.2: illness ages, owners of
// events, events made from old person and couple data, contact data,
// physical descriptions and the old person lists.
#include <gtest/gtest.h>

#include <string>

#include "model/family.h"
#include "model/family_upgrade.h"
#include "temp_folder.h"
#include "tests/model/family_builder.h"
#include "tests/model/family_upgrade_test.h"
#include "tests/model/must.h"
#include "texts/uitext.h"

namespace {

using upgrade_test::canonical;
using upgrade_test::canonical_text;
using upgrade_test::expect_conversion;
namespace up = family::upgrades;

// The tests share the one database that family::current() returns. Five of them hand
// expect_conversion a conversion, the content before it and the content expected after it; the
// test with more than two hundred schools loads and converts by itself because it looks at counts
// and single entries.
class UpgradeEvents : public ::testing::Test {
 protected:
  // gtest calls this after a failed ASSERT too, so the next test does not start with the persons,
  // events and ids of this one.
  void TearDown() override { family::reset_state(family::current()); }
  // As a member it exists before the test body starts and until after TearDown, so the texts are
  // in place while a conversion looks up a label such as Height.
  testfs::EnglishTexts texts_;
};

// Four shapes of an age are covered. A date without a note takes the age as its note; a date with
// one keeps it and gets the age on a new line, so spring and 6 become spring, CR LF, 6. An empty
// age disappears without creating a date, and an age without a date creates a date element that
// holds nothing but the note.
TEST_F(UpgradeEvents, IllnessAgeBecomesTheNoteOfItsDate) {
  // Sixty characters are more than the old limit of 40, so a cut would show in the comparison.
  const std::string long_age(60, 'a');  // older versions kept 40 characters
  expect_conversion(&up::illness_ages,
                    "<persons><person id=\"1\"><diseases>"
                    "<disease><date>1915</date><age>5</age></disease>"
                    "<disease><date note=\"spring\">1916</date><age>6</age></disease>"
                    "<disease><age/><desc>flu</desc></disease>"
                    "<disease><age>" +
                        long_age +
                        "</age></disease>"
                        "</diseases></person></persons>",
                    "<persons><person id=\"1\"><diseases>"
                    "<disease><date note=\"5\">1915</date></disease>"
                    "<disease><date note=\"spring\r\n6\">1916</date></disease>"
                    "<disease><desc>flu</desc></disease>"
                    "<disease><date note=\"" +
                        long_age +
                        "\"/></disease>"
                        "</diseases></person></persons>");
}

// The single gid of an event becomes pid for a person's event and cid for a couple's: the divorce
// with gid 11 gets cid 11, the birth with gid 4 gets pid 4. A gid that names nobody, 99 here, is
// dropped and the event stays. Without a gid the owner comes from the links: persons 1 and 2
// together are couple 10, while the census takes its first link, person 3.
TEST_F(UpgradeEvents, OwnersBirthsDeathsContactsAndDescriptions) {
  // New ids start at 100 and show the order of work: missing births of persons 1, 2, 3 and 5 first
  // (100 to 103), then missing deaths of 3 and 4 (104, 105). A birth is made even for a person
  // without a born element. The cause moves from the person to the death event, its line break
  // turned into one blank, but date and place are copied and also stay in born and dead, where
  // up::events_and_places later replaces them with an event id.
  expect_conversion(
      &up::event_owners,
      "<persons>"
      "<person id=\"1\" sex=\"male\"><children><child>3</child><child>4</child></children>"
      "<couples><couple>10</couple></couples></person>"
      "<person id=\"2\" sex=\"female\"><children><child type=\"adopted\">3</child></children>"
      "<couples><couple>10</couple></couples></person>"
      "<person id=\"3\"><fathers><father>1</father></fathers><mothers><mother type=\"adopted\">2</mother></mothers>"
      "<born><date>1920</date><place>Pecs</place></born>"
      "<dead cause=\"fell\r\nill\"><date>1990</date></dead>"
      "<contact><street>Fo utca 1</street><city>Pecs</city><zip>7600</zip><country>Hungary</country>"
      "<phone>123</phone><email>a@b.c</email></contact>"
      "<physds><physd><attr>Height</attr><desc>180 cm</desc></physd>"
      "<physd><attr>Tattoo</attr><desc>anchor</desc></physd></physds></person>"
      "<person id=\"4\"><fathers><father>1</father></fathers><dead cause=\"x\"/></person>"
      "<person id=\"5\"><couples><couple>11</couple></couples><dead cause=\"old age\"></dead></person>"
      "</persons>"
      "<couples>"
      "<couple id=\"10\"><p1>1</p1><p2>2</p2><wedding><date>1919</date><place>Vac</place></wedding></couple>"
      "<couple id=\"11\"><p1>5</p1><p2>0</p2></couple>"
      "</couples>"
      "<events>"
      "<event id=\"20\" type=\"BIRT\" gid=\"4\"><plinks><plink>4</plink></plinks></event>"
      "<event id=\"21\" type=\"DEAT\" gid=\"5\"><plinks><plink>5</plink></plinks></event>"
      "<event id=\"22\" type=\"DIV\" gid=\"11\"><plinks><plink>5</plink></plinks></event>"
      "<event id=\"23\" type=\"ENGA\"><plinks><plink>1</plink><plink>2</plink></plinks></event>"
      "<event id=\"24\" type=\"CENS\"><plinks><plink>3</plink><plink>1</plink></plinks></event>"
      "<event id=\"25\" gid=\"3\"/>"
      "<event id=\"26\" type=\"BIRT\" gid=\"99\"/>"
      "</events>",
      "<persons>"
      "<person id=\"1\" sex=\"male\"><children><child>3</child><child>4</child></children>"
      "<couples><couple>10</couple></couples></person>"
      "<person id=\"2\" sex=\"female\"><children><child type=\"adopted\">3</child></children>"
      "<couples><couple>10</couple></couples></person>"
      "<person id=\"3\"><fathers><father>1</father></fathers><mothers><mother type=\"adopted\">2</mother></mothers>"
      "<born><date>1920</date><place>Pecs</place></born>"
      "<dead><date>1990</date></dead>"
      "<physds><physd type=\"HEIG\">180 cm</physd><physd title=\"Tattoo\">anchor</physd></physds>"
      "<attrs><attr type=\"ADDR\">Fo utca 1,Pecs,7600,Hungary</attr><attr type=\"PHON\">123</attr>"
      "<attr type=\"EMAI\">a@b.c</attr></attrs></person>"
      "<person id=\"4\"><fathers><father>1</father></fathers><dead/></person>"
      "<person id=\"5\"><couples><couple>11</couple></couples><dead/></person>"
      "</persons>"
      "<couples>"
      "<couple id=\"10\"><p1>1</p1><p2>2</p2><wedding><date>1919</date><place>Vac</place></wedding></couple>"
      "<couple id=\"11\"><p1>5</p1><p2>0</p2></couple>"
      "</couples>"
      "<events>"
      // the existing birth is linked to the biological father as well
      "<event id=\"20\" type=\"BIRT\" pid=\"4\"><plinks><plink>4</plink><plink>1</plink></plinks></event>"
      "<event id=\"21\" type=\"DEAT\" pid=\"5\"><plinks><plink>5</plink></plinks><cause>old age</cause></event>"
      "<event id=\"22\" type=\"DIV\" cid=\"11\"><plinks><plink>5</plink></plinks></event>"
      // the engagement names the couple: it gets no marriage here (the old wedding becomes one later)
      "<event id=\"23\" type=\"ENGA\" cid=\"10\"><plinks><plink>1</plink><plink>2</plink></plinks></event>"
      "<event id=\"24\" type=\"CENS\" pid=\"3\"><plinks><plink>3</plink><plink>1</plink></plinks></event>"
      // an untyped event of a person belongs to him
      "<event id=\"25\" pid=\"3\"><plinks><plink>3</plink></plinks></event>"
      "<event id=\"26\" type=\"BIRT\"/>"
      "<event id=\"100\" type=\"BIRT\" pid=\"1\"><plinks><plink>1</plink></plinks></event>"
      "<event id=\"101\" type=\"BIRT\" pid=\"2\"><plinks><plink>2</plink></plinks></event>"
      // the adoptive mother is not linked to the birth
      "<event id=\"102\" type=\"BIRT\" pid=\"3\"><date>1920</date><place>Pecs</place>"
      "<plinks><plink>3</plink><plink>1</plink></plinks></event>"
      "<event id=\"103\" type=\"BIRT\" pid=\"5\"><plinks><plink>5</plink></plinks></event>"
      "<event id=\"104\" type=\"DEAT\" pid=\"3\"><date>1990</date><plinks><plink>3</plink></plinks>"
      "<cause>fell ill</cause></event>"
      "<event id=\"105\" type=\"DEAT\" pid=\"4\"><plinks><plink>4</plink></plinks><cause>x</cause></event>"
      "</events>");
}

// The links of an existing birth are corrected, not just extended. Event 5 links child 3 and
// stepfather 1; afterwards it links 3 and the biological mother 2. Being a step parent does not
// affect the parent's own record: persons 1 and 2 still get births of their own, 100 and 101.
TEST_F(UpgradeEvents, OldBirthLinksAnAdoptiveParentNoLonger) {
  expect_conversion(&up::event_owners,
                    "<persons>"
                    "<person id=\"1\" sex=\"male\"><children><child type=\"step\">3</child></children></person>"
                    "<person id=\"2\" sex=\"female\"><children><child>3</child></children></person>"
                    "<person id=\"3\"><fathers><father type=\"step\">1</father></fathers>"
                    "<mothers><mother>2</mother></mothers></person>"
                    "</persons>"
                    "<events><event id=\"5\" type=\"BIRT\" gid=\"3\"><plinks><plink>3</plink><plink>1</plink></plinks>"
                    "</event></events>",
                    "<persons>"
                    "<person id=\"1\" sex=\"male\"><children><child type=\"step\">3</child></children></person>"
                    "<person id=\"2\" sex=\"female\"><children><child>3</child></children></person>"
                    "<person id=\"3\"><fathers><father type=\"step\">1</father></fathers>"
                    "<mothers><mother>2</mother></mothers></person>"
                    "</persons>"
                    "<events><event id=\"5\" type=\"BIRT\" pid=\"3\"><plinks><plink>3</plink><plink>2</plink></plinks>"
                    "</event>"
                    "<event id=\"100\" type=\"BIRT\" pid=\"1\"><plinks><plink>1</plink></plinks></event>"
                    "<event id=\"101\" type=\"BIRT\" pid=\"2\"><plinks><plink>2</plink></plinks></event>"
                    "</events>");
}

// A label is compared with the texts of the selected language, ignoring case as height shows. A
// match becomes a type code; another label is kept word for word as a title, so Height stays a
// title under language 2 and is not tried in English. An empty label gives neither type nor title.
TEST_F(UpgradeEvents, PhysicalDescriptionLabelsInTheCurrentLanguage) {
  struct Case {
    // Index handed to uitext::select before the conversion runs.
    int language;
    // Text of the old attr element.
    const char* label;
    // Expected element without its note, which the loop below adds to input and result alike.
    const char* result;
  };
  const Case cases[] = {
      {0, "height", "<physd type=\"HEIG\">x</physd>"},
      {0, "Gr\u00F6\u00DFe", "<physd title=\"Gr\u00F6\u00DFe\">x</physd>"},
      {2, "Gr\u00F6\u00DFe", "<physd type=\"HEIG\">x</physd>"},
      {2, "Height", "<physd title=\"Height\">x</physd>"},
      {0, "", "<physd>x</physd>"},
  };
  for (const Case& c : cases) {
    // This has to come before the conversion, which reads the labels of the language selected at
    // that moment.
    uitext::select(c.language);
    // Position 6 is just behind the six characters of <physd, so the note lands right after the
    // element name whether attributes follow or the tag closes at once: <physd>x becomes <physd
    // note="n">x. The note must survive in each case.
    expect_conversion(&up::event_owners,
                      std::string("<persons><person><physds><physd note=\"n\"><attr>") + c.label +
                          "</attr><desc>x</desc></physd></physds></person></persons>",
                      std::string("<persons><person><physds>") + std::string(c.result).insert(6, " note=\"n\"") +
                          "</physds></person></persons>");
  }
  // The selected language outlasts the loop, and TearDown itself resets nothing but the database.
  uitext::select(0);
}

// An entry's data moves into a new event with the person as owner and link, and the entry keeps
// just the event's id. Ids run through one person before the next: schools 100 and 101, workplace
// 102, profession 103, addresses 104 and 105, illness 106, then person 2 with 107. An entry
// without data, like the address with an empty phone, still becomes an event, so the list keeps
// its length; empty elements such as the note are not carried over.
TEST_F(UpgradeEvents, OldPersonListsBecomeEvents) {
  // The input has no events element and person 2 has no workplaces, so the conversion must create
  // both the events list and the occupations list itself.
  expect_conversion(
      &up::person_list_events,
      "<persons><person id=\"1\"><names><name>A</name></names>"
      "<schools><school><date>1910</date><place>Pecs</place><note/><qualif>teacher</qualif></school>"
      "<school><place>Vac</place></school></schools>"
      "<profession>smith</profession>"
      "<workplaces><workplace><date>1930</date><note>n</note><status>clerk</status></workplace></workplaces>"
      "<addresses><address><date>1940</date><place note=\"n\">Fo utca 1,Pecs</place><phone>123</phone></address>"
      "<address><phone/></address></addresses>"
      "<diseases><disease><date note=\"5\">1915</date><desc>measles</desc></disease></diseases>"
      "</person>"
      "<person id=\"2\"><profession>baker</profession></person>"
      "</persons>",
      "<persons><person id=\"1\"><names><name>A</name></names>"
      "<schools><school>100</school><school>101</school></schools>"
      "<occupations><occupation>102</occupation><occupation>103</occupation></occupations>"
      "<residences><residence>104</residence><residence>105</residence></residences>"
      "<illnesses><illness>106</illness></illnesses>"
      "</person>"
      "<person id=\"2\"><occupations><occupation>107</occupation></occupations></person>"
      "</persons>"
      "<events>"
      "<event id=\"100\" type=\"EDUC\" pid=\"1\"><date>1910</date><place>Pecs</place>"
      "<qualification>teacher</qualification><plinks><plink>1</plink></plinks></event>"
      "<event id=\"101\" type=\"EDUC\" pid=\"1\"><place>Vac</place><plinks><plink>1</plink></plinks></event>"
      "<event id=\"102\" type=\"OCCU\" pid=\"1\"><date>1930</date><note>n</note><occupation>clerk</occupation>"
      "<plinks><plink>1</plink></plinks></event>"
      // the profession is the last workplace
      "<event id=\"103\" type=\"OCCU\" "
      "pid=\"1\"><occupation>smith</occupation><plinks><plink>1</plink></plinks></event>"
      "<event id=\"104\" type=\"RESI\" pid=\"1\"><date>1940</date><place note=\"n\" phone=\"123\">Fo utca "
      "1,Pecs</place>"
      "<plinks><plink>1</plink></plinks></event>"
      "<event id=\"105\" type=\"RESI\" pid=\"1\"><plinks><plink>1</plink></plinks></event>"
      "<event id=\"106\" type=\"ILLN\" pid=\"1\"><date note=\"5\">1915</date><illness>measles</illness>"
      "<plinks><plink>1</plink></plinks></event>"
      "<event id=\"107\" type=\"OCCU\" "
      "pid=\"2\"><occupation>baker</occupation><plinks><plink>2</plink></plinks></event>"
      "</events>");
}

// The first school already holds the id of event 7, the other 250 still hold their data. This
// mixture shows that converted entries are recognised one by one and not by the list as a whole.
TEST_F(UpgradeEvents, EverySchoolIsConvertedPastTwoHundred) {
  // Older versions dropped the entries of a list beyond the 200th.
  std::string schools = "<school>7</school>";
  // The years run from 1800 to 2049, all different, so a lost or misplaced entry can be told from
  // its neighbours.
  for (int i = 0; i < 250; ++i) schools += "<school><date>" + std::to_string(1800 + i) + "</date></school>";
  upgrade_test::load(
      "<persons><person id=\"1\"><schools>" + schools +
      "</schools></person></persons>"
      "<events><event id=\"7\" type=\"EDUC\" pid=\"1\"><plinks><plink>1</plink></plinks></event></events>");
  // The conversion needs a loaded document, so a failure here ends the test before the counts
  // below mislead.
  ASSERT_OK(up::person_list_events(family::current()));
  int entries = 0, events = 0;
  // The path has no index after school, so this counts the entries of the list: 1 + 250 = 251.
  ASSERT_OK(family::current().doc.count(0, "Family/persons/person/schools/school", &entries));
  // Event 7 plus one new event for each of the 250 dated schools gives 251 as well; a second event
  // for the first school would make it 252.
  ASSERT_OK(family::current().doc.count(0, "Family/events/event", &events));
  EXPECT_EQ(entries, 251);
  EXPECT_EQ(events, 251);
  // Room for a four-digit year or a short id with its terminating zero.
  char text[16] = {};
  ASSERT_OK(family::current().doc.get_text(0, "Family/persons/person/schools/school[0]", text, sizeof text));
  EXPECT_STREQ(text, "7");  // an entry that already names an event stays
  // Indexes start at 0 and event 7 is first, so index 250 is the event of the last school, made
  // with i = 249 and the year 1800 + 249 = 2049.
  ASSERT_OK(family::current().doc.get_text(0, "Family/events/event[250]/date", text, sizeof text));
  EXPECT_STREQ(text, "2049");
  // The check returns a list of problems, so an empty result means that the entries and their
  // events fit together.
  EXPECT_TRUE(check_family_invariants(family::current().doc).empty());
}

}  // namespace
