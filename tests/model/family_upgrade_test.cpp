// Opening databases of older versions: which conversions run, the copy of
// the file kept before them, the save at opening, and a version-less file
// that comes out sound after all of them.
#include "model/family_upgrade.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "model/family.h"
#include "model/host.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "temp_folder.h"
#include "tests/model/family_builder.h"
#include "tests/model/must.h"
#include "tests/model/test_documents.h"

namespace {

namespace fs = std::filesystem;
using testfs::read_file;
using testfs::write_file;

// Builds the bytes of a database file. version_attr is put directly behind the element name, so it
// must bring its own leading blank, as in version="2.2.0" with a blank before it; an empty one
// gives a file without a version. The tests use the same call for the file written and the copy
// expected, which allows comparison byte by byte.
std::string family_file(const std::string& version_attr, const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n<Family" + version_attr + ">" + body + "</Family>";
}

// A database of the oldest format, with something for every conversion.
const char* const kOldest =
    "<persons>"
    "<person id=\"1\" sex=\"male\"><names><name>Bela Kovacs</name></names>"
    "<born><date>G1870</date><place>Pecs</place></born><dead cause=\"old age\"><date>1940</date></dead>"
    "<children><child>3</child></children><couples><couple>2</couple></couples>"
    "<profession>smith</profession><contact><city>Pecs</city><phone>12</phone></contact>"
    "<defpic>b\\be\\bel\\bela.jpg</defpic>"
    "<events><event gtype=\"28733\"><place>Vac</place></event></events></person>"
    "<person id=\"4\" sex=\"female\"><names><name>Anna Nagy</name></names>"
    "<children><child>3</child></children><couples><couple>2</couple></couples>"
    "<schools><school><date>J1880</date><place>Szeged</place><qualif>teacher</qualif></school></schools>"
    "<diseases><disease><date>1890</date><desc>flu</desc><age>20</age></disease></diseases>"
    "<physds><physd><attr>Height</attr><desc>160 cm</desc></physd></physds></person>"
    "<person id=\"3\" sex=\"male\"><names><name>Cili Kovacs</name></names>"
    "<fathers><father>1</father></fathers><mothers><mother>4</mother></mothers>"
    "<addresses><address><date>1920</date><place>Fo utca 1,\u00A0Pecs</place><phone>99</phone></address></addresses>"
    "<workplaces><workplace><status>clerk</status></workplace></workplaces></person>"
    "</persons>"
    "<couples><couple id=\"2\"><p1>1</p1><p2>4</p2><date>1868</date><place>Baja</place>"
    "<wedding><date>1869</date><place>Vac</place></wedding></couple></couples>"
    "<events>"
    "<event id=\"5\" gtype=\"28734\" gid=\"2\"><sources><source author=\"Smith\" publ=\"Pub\"/></sources></event>"
    "<event id=\"6\" gtype=\"28731\" gid=\"3\"><date>1900</date><place>Pecs</place></event>"
    "</events>"
    "<cities><city id=\"7\"><names><name>Pecs</name></names><state>Hungary</state>"
    "<memo><item id=\"8\" type=\"link\"><link>http://example.org</link></item></memo></city></cities>"
    "<mmfiles><file id=\"9\"><rname>b\\be\\bel\\bela.jpg</rname><chksum>A</chksum><ref>1</ref></file>"
    "<file id=\"10\"><rname>b\\be\\bel\\bela.jpg</rname><chksum>A</chksum><ref>1</ref></file></mmfiles>";

// A test here writes a file to db_, opens it with open() and then looks at three things: the
// document in family::current(), the copy of the original in the mmfiles folder, and the saved
// file. Saving runs on after opening, so the file on disk may be read for its new content only
// after family::wait_for_save().
class FamilyUpgrade : public testfs::DatabaseFileTest {
 protected:
  // Gives (none) for a failed lookup or a null text. When event_of builds a path from that, the
  // path names no event, so a missing reference ends as a plain mismatch and not as a crash.
  std::string text(const std::string& path) {
    const char* t = nullptr;
    if (family::current().doc.get_text_ptr(0, path.c_str(), &t) || !t) return "(none)";
    return t;
  }
  // The event the element at path names.
  std::string event_of(const std::string& path) { return "Family/events/event[id=" + text(path) + "]"; }
  // Counts the copies made before upgrades, which carry .pre- in their names. Subfolders are not
  // searched, and the iterator throws if the mmfiles folder does not exist.
  int copies() const {
    int n = 0;
    for (const auto& entry : fs::directory_iterator(db_ + "_mmfiles")) {
      n += entry.path().filename().string().find(".pre-") != std::string::npos ? 1 : 0;
    }
    return n;
  }
};

// Follows one record of many kinds through the whole chain of conversions, where one works on the
// result of another. A person's event is reached through the id the person holds, so a check fails
// if either the data or the reference was lost.
TEST_F(FamilyUpgrade, VersionlessFileRunsEveryConversionAndComesOutSound) {
  const std::string original = family_file("", kOldest);
  write_file(db_, original);
  ASSERT_EQ(open(), 0);
  // Comparing with an empty list, not asking empty(), makes gtest print the problems found.
  EXPECT_EQ(check_family_invariants(family::current().doc), std::vector<std::string>());

  // The file as it was, kept before anything changed.
  EXPECT_EQ(read_file(store("family.qvn.pre-unversioned")), original);

  // A sample of every era.
  const std::string bela = "Family/persons/person[id=1]";
  // The leading G of the old date G1870 is dropped; a leading J moves to the end instead, so J1880
  // is checked as 1880J further down.
  EXPECT_EQ(text(event_of(bela + "/born") + "/date"), "1870");
  EXPECT_EQ(text(event_of(bela + "/born") + "/place/city"), "Pecs");
  EXPECT_EQ(text(event_of(bela + "/dead") + "/date"), "1940");
  // The dead element had no place. Vac comes from the event nested in the person, so this checks
  // that the nested event and the dead element were joined into one death with date, place and
  // cause.
  EXPECT_EQ(text(event_of(bela + "/dead") + "/place/city"), "Vac");
  EXPECT_EQ(text(event_of(bela + "/dead") + "/cause"), "old age");
  EXPECT_EQ(text(bela + "/defpic/rname"), "b\\be\\bel\\bela.jpg");
  EXPECT_EQ(text(bela + "/attrs/attr[type=PHON]"), "12");
  EXPECT_EQ(text(event_of(bela + "/occupations/occupation") + "/occupation"), "smith");
  const std::string anna = "Family/persons/person[id=4]";
  EXPECT_EQ(text(event_of(anna + "/schools/school") + "/date"), "1880J");
  EXPECT_EQ(text(event_of(anna + "/schools/school") + "/qualification"), "teacher");
  EXPECT_EQ(text(event_of(anna + "/illnesses/illness") + "/date/note"), "20");
  EXPECT_EQ(text(anna + "/physds/physd/type"), "HEIG");
  const std::string cili = "Family/persons/person[id=3]";
  // Event 6 already belonged to person 3 as a birth, so the person must name it and not a newly
  // made one.
  EXPECT_EQ(text(cili + "/born"), "6");
  // The address was one string, split here into street and city, and its phone moved along into
  // the place.
  EXPECT_EQ(text(event_of(cili + "/residences/residence") + "/place/street"), "Fo utca 1");
  EXPECT_EQ(text(event_of(cili + "/residences/residence") + "/place/phone"), "99");
  const std::string couple = "Family/couples/couple[id=2]";
  // The same holds for the couple: event 5 existed with a source but no date, so it takes 1869
  // from the wedding element and keeps its source.
  EXPECT_EQ(text(couple + "/wedding"), "5");
  EXPECT_EQ(text(event_of(couple + "/wedding") + "/date"), "1869");
  EXPECT_EQ(text(event_of(couple + "/wedding") + "/sources/source/author"), "Smith");
  // The couple's own date and place, 1868 and Baja, are its cohabitation and must not mix with the
  // wedding's 1869 and Vac.
  EXPECT_EQ(text(event_of(couple + "/cohabit") + "/date"), "1868");
  EXPECT_EQ(text(event_of(couple + "/cohabit") + "/place/city"), "Baja");
  // The state of the settlement became the country of its name.
  EXPECT_EQ(text("Family/cities/city/names/name/country"), "Hungary");
  EXPECT_EQ(text("Family/cities/city/memo/item/rname"), "http://example.org");
  // Two records had the same name and checksum. They are merged and their counts added, 1 + 1 = 2,
  // so index 1 no longer exists.
  EXPECT_EQ(text("Family/mmfiles/file/ref"), "2");
  EXPECT_FALSE(family::current().doc.exists(0, "Family/mmfiles/file[1]"));

  // Written in the new form at once.
  ASSERT_EQ(family::wait_for_save(), 0);
  xml saved;
  XmlCursorHandle c = 0;
  // Loaded into a separate document, so these checks see what reached the disk and not what is in
  // memory.
  ASSERT_EQ(saved.load(&c, path_.c_str()), 0);
  char version[16] = {};
  ASSERT_OK(saved.get_attr(0, "Family/version", version, sizeof version));
  EXPECT_STREQ(version, "2.5.0");
  EXPECT_EQ(check_family_invariants(saved), std::vector<std::string>());
  // Looks through the raw text, so a leftover gtype is found wherever it sits.
  EXPECT_EQ(read_file(db_).find("gtype"), std::string::npos);
}

// A conversion runs when the version of the file is below the version it is meant for. 2.2.0 is
// below both 2.2.3 and 2.3.3, so both run; 2.3.3 itself is not below 2.3.3, so that conversion is
// skipped, as it is for 2.3.9. The same content is used for the three versions, so the version
// alone makes the difference.
TEST_F(FamilyUpgrade, VersionBetweenTwoConversionsRunsOnlyTheLaterOnes) {
  // Shapes that earlier versions had already converted are left alone.
  const std::string body =
      "<persons><person id=\"1\"><born><date>1900</date><quay>3</quay></born>"
      "<diseases><disease><date>1915</date><desc>flu</desc></disease></diseases></person></persons>"
      "<couples><couple id=\"2\"><p1>1</p1><date>1890</date></couple></couples>"
      "<events><event id=\"3\"><sources><source author=\"A\"/></sources></event></events>";
  struct Case {
    // Goes into the file's version attribute and also into the name of the expected copy.
    const char* version;
    bool illness_events;   // 2.2.3 ran
    bool source_elements;  // 2.3.3 ran
  };
  const Case cases[] = {{"2.2.0", true, true}, {"2.3.3", false, false}, {"2.3.9", false, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.version);
    // The passes share one test, so TearDown does not run between them and the state has to be
    // cleared here.
    family::reset_state(family::current());
    // Removes the copies of the previous pass.
    fs::remove_all(db_ + "_mmfiles");
    write_file(db_, family_file(std::string(" version=\"") + k.version + "\"", body));
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(read_file(store(std::string("family.qvn.pre-") + k.version)),
              family_file(std::string(" version=\"") + k.version + "\"", body));
    // The last conversion always runs: the birth is an event now.
    EXPECT_EQ(text(event_of("Family/persons/person/born") + "/date"), "1900");
    EXPECT_EQ(text(event_of("Family/persons/person/born") + "/quay"), "3");
    // The couple's date belongs to the oldest format: never touched here.
    EXPECT_EQ(text("Family/couples/couple/date"), "1890");
    // Exactly one of the two lists may exist: illnesses if the conversion ran, diseases if it did
    // not.
    EXPECT_EQ(family::current().doc.exists(0, "Family/persons/person/illnesses"), k.illness_events);
    EXPECT_EQ(!k.illness_events, family::current().doc.exists(0, "Family/persons/person/diseases"));
    // This path finds the author both as an attribute and as an element, so it just proves that
    // the author was not lost. The next check tells the two forms apart.
    EXPECT_EQ(family::current().doc.exists(0, "Family/events/event[id=3]/sources/source/author"), true);
    char attr[8] = {};
    // get_attr fails when the author is an element, so a result other than 0 means the conversion
    // ran.
    EXPECT_EQ(
        family::current().doc.get_attr(0, "Family/events/event[id=3]/sources/source/author", attr, sizeof attr) != 0,
        k.source_elements);
    // Also keeps a save of this pass from meeting the file the next pass writes under the same
    // name.
    ASSERT_EQ(family::wait_for_save(), 0);
    EXPECT_NE(read_file(db_).find("version=\"2.5.0\""), std::string::npos);
  }
}

// The content still has old shapes, such as a date inside born, which a conversion would change.
// That it stays so shows that the version decides and not the content.
TEST_F(FamilyUpgrade, CurrentEnoughFilesRunNothingAndAreNotWritten) {
  const std::string body =
      "<persons><person id=\"1\"><born><date>1900</date></born></person></persons>"
      "<couples><couple id=\"2\"><date>1890</date></couple></couples>";
  for (const char* version : {"2.4.0", "2.4.9", "2.5.0"}) {
    SCOPED_TRACE(version);
    family::reset_state(family::current());
    const std::string original = family_file(std::string(" version=\"") + version + "\"", body);
    write_file(db_, original);
    // A time one day back makes a write visible even if it produced the same bytes; with the
    // current time, a quick rewrite might not show.
    const auto then = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(db_, then);
    ASSERT_EQ(open(), 0);
    EXPECT_EQ(text("Family/persons/person/born/date"), "1900");
    EXPECT_EQ(text("Family/couples/couple/date"), "1890");
    ASSERT_EQ(family::wait_for_save(), 0);
    EXPECT_EQ(read_file(db_), original);
    // The content check above would miss a rewrite with identical bytes, this one does not.
    EXPECT_EQ(fs::last_write_time(db_), then);
    EXPECT_EQ(copies(), 0);
  }
}

// The name of the copy is already taken. The older copy must not be overwritten, so the new one
// gets .1 at the end.
TEST_F(FamilyUpgrade, EveryUpgradeKeepsItsOwnCopy) {
  write_file(store("family.qvn.pre-unversioned"), "an earlier copy");
  write_file(db_, family_file("", kOldest));
  ASSERT_EQ(open(), 0);
  ASSERT_EQ(family::wait_for_save(), 0);
  EXPECT_EQ(read_file(store("family.qvn.pre-unversioned")), "an earlier copy");
  EXPECT_EQ(read_file(store("family.qvn.pre-unversioned.1")), family_file("", kOldest));
}

// Without the copy of the original nothing is converted: opening is refused
// with a message and the file stays as it was.
TEST_F(FamilyUpgrade, NoUpgradeWithoutTheCopyOfTheOriginal) {
  const std::string original = family_file("", kOldest);
  write_file(db_, original);
  // The limit below must be smaller than the file, or the copy would succeed and the test would
  // prove nothing.
  ASSERT_GT(original.size(), 512u);
  {
    // The limit ends with this block, so it covers the opening and nothing after it.
    testfs::WriteLimit limit(512);
    EXPECT_EQ(open(), 1);
  }
  EXPECT_FALSE(family::current().is_open());
  // Must stop the test if there is no message, because back() on an empty list is undefined.
  ASSERT_FALSE(host_.messages.empty());
  // The message has to name the copy that could not be written.
  EXPECT_NE(strutil::wide_to_utf8(host_.messages.back()).find("pre-unversioned"), std::string::npos);
  EXPECT_EQ(read_file(db_), original);
}

// A conversion that cannot reach the document (here: no free cursor) reports
// it instead of passing its records over as converted, and the upgrade stops
// without saving: a file marked current never holds a half-converted
// document. The copy of the original is kept.
TEST_F(FamilyUpgrade, AConversionThatCannotWorkStopsTheUpgradeUnsaved) {
  const std::string original = family_file("", kOldest);
  write_file(db_, original);
  // open() is not called in this test, so the folder for the copy is made by hand.
  fs::create_directories(db_ + "_mmfiles");
  // Sets up by hand what the conversions work on: document, path, mmfiles folder and next id. The
  // ids in the content go up to 10, so new ones from 100 cannot collide. A failing ASSERT leaves
  // just this lambda, not the test.
  const auto load_oldest = [&] {
    family::reset_state(family::current());
    XmlCursorHandle c = 0;
    ASSERT_EQ(family::current().doc.parse(&c, original.c_str()), 0);
    family::current().path = path_;
    family::current().mmfiles_dir = path_ + u"_mmfiles";
    family::current().next_inner_id = 100;
  };
  // Writes the whole document as text to compare it before and after. It uses EXPECT because
  // ASSERT needs a function without a return value.
  const auto whole = [] {
    std::string text;
    EXPECT_EQ(family::current().doc.save_to_string(0, nullptr, &text, xml::kWriteCompact), 0);
    return text;
  };

  // The conversions are tried one at a time on a fresh document, so one that fails to report is
  // not hidden by another that stops earlier.
  for (const family::Conversion& conversion : family::upgrades::kConversions) {
    SCOPED_TRACE(conversion.below);
    load_oldest();
    const std::string before = whole();
    AllCursorsTaken taken(family::current().doc);
    // Cleared first, so the error found afterwards was set by this run.
    g_last_error = 0;
    EXPECT_EQ(conversion.run(family::current()), 1);
    EXPECT_NE(g_last_error, 0);
    taken.give_back();
    // A conversion that reports failure here must not have changed a thing.
    EXPECT_EQ(whole(), before);
  }

  load_oldest();
  AllCursorsTaken taken(family::current().doc);
  std::u16string failed;
  // Now the whole upgrade: it must pass the failure on and name the file it could not upgrade.
  EXPECT_EQ(family::upgrade(family::current(), "", false, &failed), 1);
  taken.give_back();
  EXPECT_EQ(failed, path_);
  ASSERT_EQ(family::wait_for_save(), 0);
  // The wait above found no failed save, and the file still has its old bytes, so nothing was
  // written.
  EXPECT_EQ(read_file(db_), original);
  // The copy is made before the conversions start, so it exists although the upgrade failed.
  EXPECT_EQ(read_file(store("family.qvn.pre-unversioned")), original);
}

TEST_F(FamilyUpgrade, FileReadFromItsBackupKeepsWhatWasRead) {
  // The damaged file is set aside by opening; what the upgrade starts from
  // is the backup's content, and that is what the copy holds.
  write_file(db_, "<?xml version=\"1.0\"?><Family><persons><per");
  // The file above breaks off in the middle of a tag and cannot be parsed, so opening has to fall
  // back on this backup.
  write_file(store("family.qvn.~~0"), family_file("", kOldest));
  ASSERT_EQ(open(), 0);
  xml copy;
  XmlCursorHandle c = 0;
  // The copy is checked as a document: profession and gtype must be there and occupations must
  // not, which proves it was taken before the conversions.
  ASSERT_EQ(copy.load(&c, dir_.p("family.qvn_mmfiles/family.qvn.pre-unversioned").c_str()), 0);
  EXPECT_TRUE(copy.exists(0, "Family/persons/person/profession"));
  EXPECT_TRUE(copy.exists(0, "Family/events/event/gtype"));
  EXPECT_FALSE(copy.exists(0, "Family/persons/person/occupations"));
  ASSERT_EQ(family::wait_for_save(), 0);
  EXPECT_EQ(check_family_invariants(family::current().doc), std::vector<std::string>());
}

// The results of the conversions are not checked, because failing on such input is allowed. What
// counts is that they return and leave a document that can still be written and walked through.
TEST_F(FamilyUpgrade, OddShapesNeverBreakAConversion) {
  // Damaged or hand-edited files: texts where elements are expected and the
  // other way round, attributes in place of elements, bad numbers.
  const char* const bodies[] = {
      "",
      "<persons/><couples/><events/><cities/><mmfiles/>",
      "<persons><person id=\"x\" born=\"1\"><born>abc</born><dead cause=\"\"/><events>text</events>"
      "<schools>7</schools><profession><x/></profession><contact>c</contact><defpic><x/>y</defpic>"
      "<physds><physd attr=\"a\" desc=\"d\"/></physds><diseases><disease age=\"1\"><age><x/></age></disease>"
      "</diseases><fathers><father>1</father><father type=\"\">-3</father></fathers></person>"
      "<person id=\"1\"><fathers><father>1</father></fathers><mothers><mother>99999999999</mother></mothers>"
      "<born><date>J</date><quay><q/></quay></born><dead><place>G</place></dead><events><event id=\"1\"/>"
      "<event id=\"-4\" gtype=\"x\" gid=\"1\"/></events><addresses><address>5</address><address>"
      "<phone><p/></phone></address></addresses><workplaces/></person></persons>",
      "<couples><couple id=\"99999999999999\"><date><x/></date><cohabit>5</cohabit><wedding>id</wedding>"
      "<divorce><date/></divorce><engagement/><place><x/></place></couple><couple id=\"2\"><p1>2</p1><p2>2</p2>"
      "<wedding date=\"1\"/></couple></couples>",
      "<events><event gid=\"-5\" gtype=\"28734\"><plinks><plink>abc</plink></plinks><place><phone/></place></event>"
      "<event type=\"EDUC\"><agnc><x/></agnc><place>,,,,,,,,,,</place></event><event type=\"ENGA\"><plinks>"
      "<plink>0</plink></plinks></event><event type=\"RESI\" gid=\"2\"><place phone=\"1\" city=\"c\">t</place>"
      "<sources><source author=\"\"><author/></source><source><rname virtual=\"no\">a.story</rname></source>"
      "</sources></event></events>",
      "<cities><city><names><name><x/></name><name note=\"\u00A0\u00A0\u00A0\u00A0\u00A0\u00A0\"/></names>"
      "<state><y/></state><memo><item><link><z/></link></item><item link=\"l\"/></memo></city></cities>",
      "<mmfiles><file/><file><rname/></file><file><rname>.story</rname></file><file><rname>x.story</rname>"
      "<ref>abc</ref></file><file><rname>x.story</rname><ref>2147483647</ref></file></mmfiles>",
  };
  // The bodies are wrapped in a Family element without a version. The trace prints the body at
  // fault when a check fails.
  for (const char* body : bodies) {
    SCOPED_TRACE(body);
    family::reset_state(family::current());
    xml& doc = family::current().doc;
    XmlCursorHandle c = 0;
    ASSERT_EQ(doc.parse(&c, (std::string("<Family>") + body + "</Family>").c_str()), 0);
    // Some ids in the bodies lie far above this start, so the conversions also meet ids that are
    // out of range for an ordinary number.
    family::current().next_inner_id = 1000;
    // Run in table order on the same document, so later conversions also meet whatever the earlier
    // ones made of the odd input.
    for (const family::Conversion& conversion : family::upgrades::kConversions) conversion.run(family::current());
    std::string text;
    EXPECT_EQ(doc.save_to_string(0, nullptr, &text, xml::kWritePretty), 0);
    check_family_invariants(doc);  // must be readable; damaged input may stay unsound
  }
}

}  // namespace
