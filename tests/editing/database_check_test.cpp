// The database check: titles, the problems of every person, the recount of
// the store's references and what a cancel leaves.
#include "editing/database_check.h"

#include <gtest/gtest.h>

#include <map>

#include "model/accessories.h"
#include "model/database.h"
#include "model/family.h"
#include "model/mmfiles.h"
#include "model/person_validation.h"
#include "store/last_error.h"
#include "tests/model/family_builder.h"
#include "tests/model/temp_folder.h"

namespace {

// Tests the check of a whole database in its three parts: the title shown for a person, the search
// for problems in persons, and the recount of references to files in the store. The persons' check
// writes its findings into a separate errors document, while the files' check corrects the family
// document itself. Both report progress through a callback that cancels by returning true. The
// fixture keeps a real store in a temporary folder, and its helpers create files, records and
// references separately so that they can disagree.
family::Database& db() { return family::current(); }

TEST(DatabaseCheckTitle, LifeYears) {
  struct Case {
    const char* name;
    const char* born;
    const char* dead;
    const char* title;
  } cases[] = {
      {"Anna Kovacs", nullptr, nullptr, "Anna Kovacs (?-)"},
      {"Anna Kovacs", "", "", "Anna Kovacs (?-)"},
      {"Bela", "1850??", "1910-03-04",
       "Bela (1850?"
       "?-1910)"},
      {"Bela", "1850..1855", "1910",
       "Bela (1850?"
       "?-1910)"},
      {"Cili", "1850?", "1910?", "Cili (1850?-1910?)"},
      {"Dora", "12345-01-01", nullptr, "Dora (1234-)"},
      {"Ede", "ABT 1820", "1900", "Ede (1820-1900)"},
      {nullptr, "1900", nullptr, " (1900-)"},
  };
  // A missing birth, null or empty, shows as ? while a missing death shows as nothing, hence (?-).
  // A range such as 1850..1855 becomes its first year marked uncertain, a word before the year is
  // skipped, and 12345 is cut to four digits. A null name leaves just the space before the
  // bracket.
  for (const Case& c : cases) EXPECT_EQ(dbcheck::title(c.name, c.born, c.dead), c.title) << c.title;
  // The name is cut at 240 characters, never inside one.
  std::string long_name;
  for (int i = 0; i < 250; ++i) long_name += "\xC3\xA1";  // á
  const std::string t = dbcheck::title(long_name.c_str(), nullptr, nullptr);
  // Each á takes two bytes in UTF-8, so 240 characters are 480 bytes; a cut counted in bytes would
  // keep only 120 of them.
  EXPECT_EQ(t, long_name.substr(0, 480) + " (?-)");
}

class DatabaseCheck : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.ok()); }
  // After the family is begun (which forgets them).
  void Paths() {
    db().path = dir.p("family.qvn");
    db().mmfiles_dir = dir.p("family.qvn_mmfiles");
  }
  void TearDown() override { family::reset_state(db()); }

  void Derive() { ASSERT_EQ(person::recompute_all_derived(db().doc), 0); }

  // A file of the store, with its record.
  void Stored(const std::string& rname, const std::string& content, int ref, bool record = true) {
    // The record keeps the name with backslashes; only the path on disk is turned to slashes.
    std::string path = rname;
    for (char& ch : path)
      if (ch == '\\') ch = '/';
    testfs::write_file(dir.n("family.qvn_mmfiles/" + path), content);
    // Without a record the file is unknown to the document, the case in which the check has to
    // create one.
    if (!record) return;
    ASSERT_EQ(db().doc.append(0, "Family/mmfiles/file"), 0);
    // Records() is called after the append, so the count minus one is the index of the new
    // element.
    const std::string p = xml::format_path("Family/mmfiles/file[%d]", Records() - 1);
    ASSERT_EQ(db().doc.set_attr_int(0, (p + "/id").c_str(), db().new_id()), 0);
    ASSERT_EQ(db().doc.set_text(0, (p + "/rname").c_str(), rname.c_str()), 0);
    ASSERT_EQ(db().doc.set_int(0, (p + "/ref").c_str(), ref), 0);
  }
  int Records() {
    int n = 0;
    KeepLastError keep;
    // A failing count means there is no list yet and is read as 0.
    return db().doc.count(0, "Family/mmfiles/file", &n) ? 0 : n;
  }
  // ref by rname; -1 for no record.
  std::map<std::string, int> Refs() {
    std::map<std::string, int> out;
    for (int i = 0; i < Records(); ++i) {
      const std::string p = xml::format_path("Family/mmfiles/file[%d]", i);
      char name[256] = {};
      int ref = -1;
      EXPECT_EQ(db().doc.get_text(0, (p + "/rname").c_str(), name, sizeof name), 0);
      EXPECT_EQ(db().doc.get_int(0, (p + "/ref").c_str(), &ref), 0);
      // Keyed by name, so two records of the same file would show up as one entry.
      out[name] = ref;
    }
    return out;
  }
  // A field of the record of that name; "(none)" when missing.
  std::string Field(const std::string& rname, const char* field) {
    KeepLastError keep;
    for (int i = 0; i < Records(); ++i) {
      const std::string p = xml::format_path("Family/mmfiles/file[%d]", i);
      char name[256] = {}, value[256] = {};
      if (db().doc.get_text(0, (p + "/rname").c_str(), name, sizeof name) || rname != name) continue;
      if (db().doc.get_text(0, (p + "/" + field).c_str(), value, sizeof value)) return "(none)";
      return value;
    }
    return "(none)";
  }
  void Reference(const std::string& record, const char* list, const char* rname, bool is_virtual = false) {
    ASSERT_EQ(db().doc.append(0, (record + "/" + list).c_str()), 0);
    // This path has no index and must mean the item just appended: the tests add several items to
    // one list and expect each to keep its own name.
    const std::string item = record + "/" + list;
    ASSERT_EQ(db().doc.set_text(0, (item + "/rname").c_str(), rname), 0);
    if (is_virtual) {
      ASSERT_EQ(db().doc.set_attr(0, (item + "/rname/virtual").c_str(), "yes"), 0);
    }
  }

  testfs::TempFolder dir;
};

TEST_F(DatabaseCheck, ListsTheProblemsOfEveryPerson) {
  FamilyBuilder b;
  const int anna = b.person("Anna Kovacs", "female");
  // The empty sex is the problem this person is listed for.
  const int nosex = b.person("Bela Kovacs", "");
  const int early = b.person("Cili Kovacs", "female");
  b.birth(early, u"1900");
  b.death(early, u"1850");
  // An uncertain birth year before the death is no problem, so Anna must not be listed.
  b.birth(anna, u"1850??");
  b.death(anna, u"1910");
  Derive();
  xml errors;
  std::vector<int> positions;
  ASSERT_EQ(dbcheck::check_persons(db(), errors,
                                   [&](int p) {
                                     positions.push_back(p);
                                     return false;
                                   }),
            dbcheck::Outcome::kDone);
  ASSERT_EQ(dbcheck::error_count(errors), 2);
  const dbcheck::Problem a = dbcheck::problem_at(errors, 0);
  EXPECT_EQ(a.person, nosex);
  EXPECT_EQ(a.title, "Bela Kovacs (?-)");
  EXPECT_EQ(a.code, person::kNoSex);
  EXPECT_EQ(a.tab, person::kNamesPage);
  EXPECT_EQ(a.control, person::kSexButtons);
  const dbcheck::Problem c = dbcheck::problem_at(errors, 1);
  EXPECT_EQ(c.person, early);
  EXPECT_EQ(c.title, "Cili Kovacs (1900-1850)");
  EXPECT_EQ(c.code, person::kDeathDate);
  EXPECT_EQ(c.control, person::kBirthDeathGrid);
  // Progress is reported before each person on a scale where the persons take the first 70: 0 * 70
  // / 3, 1 * 70 / 3 and 2 * 70 / 3 round down to 0, 23 and 46.
  EXPECT_EQ(positions, (std::vector<int>{0, 23, 46}));
  // An index past the end gives an empty problem with person 0.
  EXPECT_EQ(dbcheck::problem_at(errors, 2).person, 0);

  // The next check starts from an empty document; closing the list empties it.
  dbcheck::clear_errors(errors);
  EXPECT_EQ(dbcheck::error_count(errors), 0);
  ASSERT_EQ(dbcheck::check_persons(db(), errors, nullptr), dbcheck::Outcome::kDone);
  EXPECT_EQ(dbcheck::error_count(errors), 2);
}

TEST_F(DatabaseCheck, CancelKeepsWhatWasFound) {
  FamilyBuilder b;
  b.person("Anna", "");
  b.person("Bela", "");
  b.person("Cili", "");
  xml errors;
  int calls = 0;
  // The callback runs before each person, so cancelling at the third call leaves the two persons
  // already checked, each with one error.
  EXPECT_EQ(dbcheck::check_persons(db(), errors, [&](int) { return ++calls == 3; }), dbcheck::Outcome::kCancelled);
  EXPECT_EQ(dbcheck::error_count(errors), 2);
}

TEST_F(DatabaseCheck, WithoutPersonsNothingIsDoneOrChanged) {
  FamilyBuilder b;
  Paths();
  // Nothing refers to this file, so a recount would turn its 7 into 0; the 7 must stay because
  // there are no persons.
  Stored("a\\ab\\abc\\abc.jpg", "x", 7);
  xml errors;
  ASSERT_EQ(errors.create(nullptr, "errors"), 0);
  ASSERT_EQ(errors.append(0, "errors/error"), 0);
  EXPECT_EQ(dbcheck::check_persons(db(), errors, nullptr), dbcheck::Outcome::kDone);
  EXPECT_EQ(dbcheck::check_files(db(), nullptr), dbcheck::Outcome::kDone);
  EXPECT_EQ(dbcheck::error_count(errors), 1);  // left as it was
  EXPECT_EQ(Refs(), (std::map<std::string, int>{{"a\\ab\\abc\\abc.jpg", 7}}));
}

TEST_F(DatabaseCheck, RecountsEveryReference) {
  FamilyBuilder b;
  const int anna = b.person("Anna", "female");
  const int bela = b.person("Bela", "male");
  const int ev = b.birth(anna, u"1900");
  const int city = b.city({.city = u"Pecs"});
  Paths();
  Stored("p\\pi\\pic\\pic.jpg", "picture", 1);    // two persons and one event: 3
  Stored("u\\un\\unu\\unused.jpg", "unused", 4);  // nowhere: 0, record kept
  Stored("m\\mi\\mis\\missing.jpg", "no record", 0, false);
  // The link is relative to the story's own folder: three levels up from s/st/sta is the root of
  // the store, which gives p\pi\pic\pic.jpg.
  Stored("s\\st\\sta\\a.story.html",
         "<html><body><a href=\"../../../p/pi/pic/pic.jpg\">p</a>"
         "<a href=\"http://example.org/x.html\">web</a></body></html>",
         0);
  // B and C link to each other: the cycle is cut, each link counted once.
  Stored("s\\st\\stb\\b.story.html", "<html><body><a href=\"../../../s/st/stc/c.story.html\">c</a></body></html>", 0);
  Stored("s\\st\\stc\\c.story.html", "<html><body><a href=\"../../../s/st/stb/b.story.html\">b</a></body></html>", 0);
  Stored("g\\go\\gon\\gone.jpg", "", 0, false);
  // Writing and then removing the file leaves its folder in place, so a reference points to a file
  // that has vanished.
  std::filesystem::remove(dir.n("family.qvn_mmfiles/g/go/gon/gone.jpg"));

  const std::string pa = b.person_path(anna), pb = b.person_path(bela), pe = b.event_path(ev);
  ASSERT_EQ(db().doc.set_text(0, (pa + "/defpic/rname").c_str(), "p\\pi\\pic\\pic.jpg"), 0);
  Reference(pb, "files/file", "p\\pi\\pic\\pic.jpg");
  // A web address is no file of the store, so it must neither be counted nor get a record. The
  // source with FILE in capitals below checks the same for a local address, whatever the case of
  // its letters.
  Reference(pb, "files/file", "http://example.org/pic.jpg");
  Reference(pb, "files/file", "u\\un\\unu\\unused.jpg", true);  // virtual: not counted
  Reference(pb, "files/file", "m\\mi\\mis\\missing.jpg");
  Reference(pe, "docs/doc", "p\\pi\\pic\\pic.jpg");
  Reference(pe, "sources/source", "FILE:///tmp/x.jpg");
  Reference(pe, "sources/source", "g\\go\\gon\\gone.jpg");
  const std::string pc = xml::format_path("Family/cities/city[id=%d]", city);
  Reference(pc, "memo/item", "s\\st\\sta\\a.story.html");
  Reference(pc, "memo/item", "s\\st\\stb\\b.story.html");

  std::vector<int> positions;
  dbcheck::FileRepairs repairs;
  ASSERT_EQ(dbcheck::check_files(
                db(),
                [&](int p) {
                  positions.push_back(p);
                  return false;
                },
                &repairs),
            dbcheck::Outcome::kDone);
  // The maps must match exactly, so a record created for an outside address would fail here too.
  // Story B gets 2, one from the city's memo and one from C's link back; C gets 1 from B.
  // Following B again after C would never end.
  EXPECT_EQ(Refs(), (std::map<std::string, int>{{"p\\pi\\pic\\pic.jpg", 4},  // 2 persons, 1 event, story A
                                                {"u\\un\\unu\\unused.jpg", 0},
                                                {"m\\mi\\mis\\missing.jpg", 1},
                                                {"s\\st\\sta\\a.story.html", 1},
                                                {"s\\st\\stb\\b.story.html", 2},
                                                {"s\\st\\stc\\c.story.html", 1},
                                                {"g\\go\\gon\\gone.jpg", 1}}));
  // The two new records are missing.jpg and gone.jpg; only gone.jpg has no file to read.
  EXPECT_EQ(repairs.records_created, 2);
  EXPECT_EQ(repairs.unreadable, 1);
  // The files' check takes the progress from 70 to 100, after the persons' share.
  EXPECT_EQ(positions.front(), 70);
  EXPECT_EQ(positions.back(), 100);
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));

  // The created record of a readable file has its checksum, time and size;
  // the one of a vanished file only its count.
  char expected[mmfiles::kChecksumBuffer];
  ASSERT_EQ(mmfiles::file_checksum(dir.p("family.qvn_mmfiles/m/mi/mis/missing.jpg").c_str(), expected), 0);
  EXPECT_EQ(Field("m\\mi\\mis\\missing.jpg", "chksum"), expected);
  // The content "no record" is nine bytes long.
  EXPECT_EQ(Field("m\\mi\\mis\\missing.jpg", "size"), "9");
  EXPECT_NE(Field("m\\mi\\mis\\missing.jpg", "datetime"), "(none)");
  EXPECT_EQ(Field("g\\go\\gon\\gone.jpg", "chksum"), "(none)");
  EXPECT_EQ(Field("g\\go\\gon\\gone.jpg", "ref"), "1");

  // A second check finds everything in order.
  ASSERT_EQ(dbcheck::check_files(db(), nullptr, &repairs), dbcheck::Outcome::kDone);
  // The struct still held two created records from the first run, so the zeros also show that a
  // check starts its tallies afresh.
  EXPECT_EQ(repairs.counts_changed, 0);
  EXPECT_EQ(repairs.records_created, 0);
}

TEST_F(DatabaseCheck, CancelWhileCountingChangesNothing) {
  FamilyBuilder b;
  const int anna = b.person("Anna", "female");
  b.birth(anna, u"1900");
  Paths();
  Stored("p\\pi\\pic\\pic.jpg", "picture", 9);
  Stored("m\\mi\\mis\\missing.jpg", "no record", 0, false);
  ASSERT_EQ(db().doc.set_text(0, (b.person_path(anna) + "/defpic/rname").c_str(), "m\\mi\\mis\\missing.jpg"), 0);
  // Taken after the last change of the setup, so any later difference comes from the check.
  const uint64_t edits = db().doc.edits();
  for (int cancel_at : {70, 75}) {
    // Cancels once at the first report and once a little later, still while counting. The
    // comparison is >= because the progress may jump over 75.
    EXPECT_EQ(dbcheck::check_files(db(), [&](int p) { return p >= cancel_at; }), dbcheck::Outcome::kCancelled);
    // The wrong 9 stays and missing.jpg still has no record although a person refers to it:
    // nothing is written before the counting is complete.
    EXPECT_EQ(Refs(), (std::map<std::string, int>{{"p\\pi\\pic\\pic.jpg", 9}}));
    EXPECT_EQ(db().doc.edits(), edits);
  }
}

}  // namespace
