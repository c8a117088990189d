// Notes, multimedia objects, sources and repositories.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/strutil.h"
#include "tests/exchange/gedcom_fixture.h"
#include "tests/model/family_builder.h"

namespace gedtest {
namespace {

using ::testing::Contains;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

class GedcomRecords : public ImportTest {
 protected:
  // The text of a long-note file of the store.
  std::string stored(const Imported&, const std::string& rname) const {
    std::string rel = rname;
    for (char& ch : rel)
      if (ch == '\\') ch = '/';
    return testfs::read_file(dir_.n("db/test.qvn_mmfiles/" + rel));
  }
  // The event of the person's birth, as a path prefix.
  static std::string birth(const Imported& r, int person = 0) {
    return "Family/events/event[id=" + r.at("Family/persons/person[" + std::to_string(person) + "]/born") + "]/";
  }
};

TEST_F(GedcomRecords, LongNotesGoToStoreFiles) {
  const std::string a5461(5461, 'a');
  const std::string b5462(5462, 'b');
  const struct {
    const char* what;
    std::string first, second;
    std::string inline_text;  // the note left in the event
    std::string file_text;    // the note in the store file ("" when none)
  } cases[] = {
      {"5461 bytes stay", a5461, "", a5461, ""},
      {"5462 bytes go", b5462, "", "", b5462},
      {"3000 + 3000: the first goes", std::string(3000, 'x'), std::string(3000, 'y'), std::string(3000, 'y'),
       std::string(3000, 'x')},
      {"2000 + 4000: the second goes", std::string(2000, 'x'), std::string(4000, 'y'), std::string(2000, 'x'),
       std::string(4000, 'y')},
  };
  for (const auto& c : cases) {
    std::string records = "0 @I1@ INDI\n1 BIRT\n2 NOTE " + c.first + "\n";
    if (!c.second.empty()) records += "2 NOTE " + c.second + "\n";
    const Imported r = run(wrap(records));
    ASSERT_EQ(r.rc, 0) << c.what;
    EXPECT_EQ(r.at(birth(r) + "note"), c.inline_text) << c.what;
    if (c.file_text.empty()) {
      EXPECT_EQ(r.count(birth(r) + "docs/doc"), 0) << c.what;
      continue;
    }
    EXPECT_EQ(r.at(birth(r) + "docs/doc/title"), "NOTE") << c.what;
    const std::string rname = r.at(birth(r) + "docs/doc/rname");
    EXPECT_EQ(stored(r, rname), c.file_text) << c.what;
    EXPECT_EQ(r.at("Family/mmfiles/file/rname"), rname) << c.what;
    EXPECT_EQ(r.at("Family/mmfiles/file/ref"), "1") << c.what;
    EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty()) << c.what;
  }
}

TEST_F(GedcomRecords, TwoLongNotesGetTwoFiles) {
  const Imported r = run(wrap("0 @I1@ INDI\n1 NOTE " + std::string(6000, 'a') + "\n2 CONT z\n1 NOTE " +
                              std::string(7000, 'b') + "\n"));
  ASSERT_EQ(r.rc, 0);
  // A person's long notes become events of their own.
  EXPECT_EQ(r.count("Family/events/event"), 2);
  EXPECT_EQ(r.at("Family/events/event[1]/title"), "Note");
  EXPECT_EQ(r.count("Family/mmfiles/file"), 2);
  const std::string first = r.at("Family/events/event[0]/docs/doc/rname");
  const std::string second = r.at("Family/events/event[1]/docs/doc/rname");
  EXPECT_NE(first, second);
  EXPECT_EQ(stored(r, first), std::string(6000, 'a') + "\r\nz");
  EXPECT_EQ(stored(r, second), std::string(7000, 'b'));
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomRecords, NotePointersTakeTheRecordsText) {
  const Imported r = run(wrap("0 @N1@ NOTE Shared\n1 CONT text\n0 @N2@ NOTE @@N1@@ is no pointer\n"
                              "0 @I1@ INDI\n1 NOTE @N1@\n1 NOTE second\n1 NOTE @N9@\n"
                              "0 @I2@ INDI\n1 NOTE @@N1@@\n"));
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(r.at("Family/persons/person[0]/note"), "Shared\ntext\r\n\r\nsecond");
  EXPECT_EQ(r.at("Family/persons/person[1]/note"), "@N1@") << "an escaped text stays text";
}

TEST_F(GedcomRecords, ObjectsAreStoredLinkedOrDropped) {
  testfs::write_file(dir_.n("photo.jpg"), "jpeg bytes");
  testfs::write_file(dir_.n("pics/other.jpg"), "other bytes");
  ASSERT_EQ(mkfifo(dir_.n("pipe.jpg").c_str(), 0600), 0);
  fs::create_directories(dir_.n("folder.jpg"));
  const Imported r =
      run(wrap("0 @I1@ INDI\n"
               "1 OBJE\n2 FILE photo.jpg\n2 _PRIM Y\n2 TITL Me\n"      // beside the file: stored, default picture
               "1 OBJE\n2 FILE pics/other.jpg\n2 _PRIM Y\n"            // relative folder: stored, a file (one default)
               "1 OBJE\n2 FILE missing.jpg\n"                          // absent: a link as written, listed
               "1 OBJE\n2 FILE http://example.com/x.jpg\n2 _PRIM Y\n"  // a link never becomes the default picture
               "1 OBJE\n2 FILE pipe.jpg\n"                             // not a regular file: never read
               "1 OBJE\n2 FILE folder.jpg\n"
               "1 OBJE\n2 TITL nothing\n"  // no file
               "0 @I2@ INDI\n1 OBJE\n2 FILE file://" +
               dir_.n("photo.jpg") + "\n"));
  ASSERT_EQ(r.rc, 0);
  const std::string p = "Family/persons/person[0]/";
  EXPECT_EQ(r.at(p + "defpic/title"), "Me");
  const std::string photo = r.at(p + "defpic/rname");
  EXPECT_EQ(stored(r, photo), "jpeg bytes");
  EXPECT_EQ(stored(r, r.at(p + "files/file[0]/rname")), "other bytes");
  EXPECT_EQ(r.at(p + "files/file[1]/rname"), "missing.jpg");
  EXPECT_EQ(r.at(p + "files/file[1]/rname/virtual"), "yes");
  EXPECT_EQ(r.at(p + "files/file[2]/rname"), "http://example.com/x.jpg");
  EXPECT_EQ(r.at(p + "files/file[3]/rname"), "file://" + dir_.n("pipe.jpg"));
  EXPECT_EQ(r.count(p + "files/file"), 5);
  EXPECT_THAT(r.errors, Contains("@I1@ INDI.OBJE - Import '" + dir_.n("pipe.jpg") + "' unsuccessful"));
  EXPECT_THAT(r.errors, Contains("@I1@ INDI.OBJE incomplete"));
  EXPECT_THAT(r.errors,
              Contains("@I1@ INDI.OBJE: file 'missing.jpg' not found beside the GEDCOM file, kept as a link"));
  // The same content stored once, counted twice.
  EXPECT_EQ(r.at("Family/persons/person[1]/files/file/rname"), photo);
  EXPECT_EQ(r.at("Family/mmfiles/file[rname=" + photo + "]/ref"), "2");
  EXPECT_EQ(r.count("Family/mmfiles/file"), 2);
  EXPECT_THAT(check_family_invariants(*r.doc), IsEmpty());
}

TEST_F(GedcomRecords, ObjectRecordsAndSourceRecordsKeepOnlyUsedFiles) {
  testfs::write_file(dir_.n("scan.png"), "scan");
  testfs::write_file(dir_.n("unused.png"), "unused");
  const Imported r = run(wrap("0 @O1@ OBJE\n1 FILE scan.png\n0 @O2@ OBJE\n1 FILE unused.png\n"
                              "0 @S1@ SOUR\n1 TITL Census\n1 OBJE @O1@\n1 OBJE\n2 FILE other.png\n"
                              "0 @I1@ INDI\n1 BIRT\n2 SOUR @S1@\n1 DEAT\n2 OBJE @O1@\n"));
  ASSERT_EQ(r.rc, 0);
  EXPECT_THAT(r.errors, Contains("Tag @S1@ SOUR.OBJE omitted"));
  const std::string scan = r.at(birth(r) + "sources/source/rname");
  EXPECT_FALSE(scan.empty());
  EXPECT_EQ(r.count("Family/mmfiles/file"), 1);
  EXPECT_EQ(r.at("Family/mmfiles/file/ref"), "2");
  // The file no reference reached is given up again.
  int stored_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir_.n("db/test.qvn_mmfiles")))
    if (entry.is_regular_file()) ++stored_files;
  EXPECT_EQ(stored_files, 1);
}

TEST_F(GedcomRecords, SourcesAndRepositories) {
  const Imported r = run(wrap(
      "0 @R1@ REPO\n1 NAME Archive\n1 ADDR Main St. 1, Town\n2 PHON 111\n1 PHON 222\n1 CALN Other\n2 MEDI Book\n"
      "0 @R2@ REPO\n1 NAME Library\n1 CALN 12/34\n2 MEDI Microfilm\n"
      "0 @I1@ INDI\n1 BIRT\n"
      "2 SOUR Title\n3 CONT on two lines\n3 PAGE 5\n3 DATA\n4 TEXT Quoted\n4 DATE 1 JAN 1900\n4 XYZ no\n3 QUAY 3\n"
      "3 MEDI Photo\n3 REPO @R1@\n3 NOTE a\n3 NOTE b\n"
      "2 SOUR\n3 TITL Tree.FTW\n3 TEXT Date of Import: 1 Jan 2000\n3 REPO @R2@\n"
      "2 SOUR\n"));
  ASSERT_EQ(r.rc, 0);
  const std::string s = birth(r) + "sources/source[0]/";
  EXPECT_EQ(r.at(s + "title"), "Title on two lines");
  EXPECT_EQ(r.at(s + "page"), "5");
  EXPECT_EQ(r.at(s + "citation"), "Quoted");
  EXPECT_EQ(r.at(s + "date"), "1900-01-01");
  EXPECT_EQ(r.at(s + "quay"), "3");
  EXPECT_EQ(r.at(s + "note"), "a\r\n\r\nb");
  EXPECT_EQ(r.at(s + "repo/name"), "Archive");
  EXPECT_EQ(r.at(s + "repo/phone"), "111,222");
  EXPECT_EQ(r.at(s + "repo/caln"), "");
  EXPECT_EQ(r.at(s + "repo/media"), "Book") << "the repository's own medium stays";
  EXPECT_EQ(r.at(s + "repo/address/street"), "Main St. 1");
  EXPECT_THAT(r.errors, Contains("Tag @I1@ INDI.BIRT.SOUR.DATA.XYZ omitted"));
  const std::string t = birth(r) + "sources/source[1]/";
  EXPECT_EQ(r.at(t + "title"), "") << "an import note of another program goes";
  EXPECT_EQ(r.at(t + "citation"), "");
  EXPECT_EQ(r.at(t + "repo/caln"), "12/34");
  EXPECT_EQ(r.at(t + "repo/media"), "Microfilm");
  EXPECT_EQ(r.count(birth(r) + "sources/source"), 2) << "an empty citation goes";
}

}  // namespace
}  // namespace gedtest
