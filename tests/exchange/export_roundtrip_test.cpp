// The round trip: a database exported and read back by our own import keeps
// its persons, couples, events, dates, places, notes and sources, compared
// record by record after the renumbering. What GEDCOM or our import cannot
// bring back is named here, field by field.
//
//   QV_EXPORT_ROUNDTRIP_PERSONS=n   the generated database's size (default 2,000)
//   QV_TEST_GRAMPS=1                also import the export into Gramps (when installed)
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "exchange/gedcom_import.h"
#include "exchange/gedcom_writer.h"
#include "model/family.h"
#include "store/last_error.h"
#include "tests/exchange/export_fixture.h"

namespace {

namespace fs = std::filesystem;

class ExportRoundTripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    family::reset_state(family::current());
  }
  void TearDown() override { family::reset_state(family::current()); }

  // Exports the open database and imports the file: the new database's document.
  std::unique_ptr<xml> round_trip() {
    gedcom::ExportOptions out;
    out.path = dir_.p("export.ged");
    EXPECT_EQ(gedcom::export_file(family::current(), out), 0) << g_last_error;
    gedcom::ImportOptions in;
    in.gedcom_path = out.path;
    in.target_folder = dir_.p("back");
    in.confirm_overwrite = [](const std::u16string&) { return true; };
    xml errors;
    EXPECT_EQ(errors.create(nullptr, "errors"), 0);
    gedcom::ImportResult result;
    EXPECT_EQ(gedcom::import_file(in, errors, &result), 0) << g_last_error;
    counts_ = result.counts;
    auto back = std::make_unique<xml>();
    EXPECT_EQ(back->load(nullptr, result.database_path.c_str()), 0);
    return back;
  }

  testfs::TempFolder dir_;
  testfs::EnglishTexts texts_;
  gedcom::ImportCounts counts_;
};

// What cannot come back, each named by its field (besides the order of a
// name's whole text, which our import makes given names first):
// - an illness is written as GEDCOM's EVEN with TYPE ILLN, which our import
//   reads as a plain event with the illness in its note;
// - an education's qualification is written as the EDUC value, which our
//   import reads as the school's place name;
// - parents who form no couple get a family in GEDCOM, which our import
//   makes a couple.
TEST_F(ExportRoundTripTest, FixtureComesBackButForTheNamedFields) {
  exptest::build_fixture();
  const std::vector<std::string> before = exptest::summary(family::current().doc);
  const auto back = round_trip();
  ASSERT_TRUE(back);
  const std::vector<std::string> expected = {
      "- person B\xC3\xA9la /Kov\xC3\xA1" "cs/ event ILLN date=1930 datenote= place= note=",
      "- person Cili /Kov\xC3\xA1" "cs/ event EDUC date=1915 datenote= place= note=",
      "+ couple Ferenc /Nagy/ & Kl\xC3\xA1ra /Kiss/",
      "+ person B\xC3\xA9la /Kov\xC3\xA1" "cs/ event EVEN date=1930 datenote= place= note=Influenza",
      "+ person Cili /Kov\xC3\xA1" "cs/ event EDUC date=1915 datenote= place=Teacher note=",
  };
  EXPECT_EQ(exptest::differences(before, exptest::summary(*back)), expected);
}

int persons_from_environment() {
  const char* n = std::getenv("QV_EXPORT_ROUNDTRIP_PERSONS");
  return n && std::atoi(n) > 1 ? std::atoi(n) : 2000;
}

TEST_F(ExportRoundTripTest, GeneratedDatabaseComesBackWhole) {
  bench::SyntheticOptions generated;
  generated.persons = persons_from_environment();
  generated.seed = 39;
  bench::SyntheticCounts made;
  family::Database& db = family::current();
  ASSERT_EQ(bench::build_synthetic_family(db.doc, generated, &made), 0);
  db.next_inner_id = made.next_inner_id;
  ASSERT_EQ(db.graph.build(db.doc), 0);
  const std::vector<std::string> before = exptest::summary(db.doc);
  const auto back = round_trip();
  ASSERT_TRUE(back);
  EXPECT_EQ(counts_.persons, made.persons);
  EXPECT_EQ(counts_.events, made.events);
  const std::vector<std::string> lost = exptest::differences(before, exptest::summary(*back));
  // Nothing is lost; what comes in addition is only the couples made of
  // the families that GEDCOM needs for children whose parents form no couple
  // (or who have one known parent), without events of their own.
  int made_couples = 0;
  for (const std::string& line : lost) {
    if (line.rfind("+ couple ", 0) == 0 && line.find(" event ") == std::string::npos) ++made_couples;
    else ADD_FAILURE() << line;
  }
  EXPECT_EQ(counts_.families, made.couples + made_couples);
}

// Runs a program with HOME set; its exit code (127 when it could not start).
int run(const std::vector<std::string>& args, const std::string& home, const std::string& log) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    if (!std::freopen(log.c_str(), "w", stdout) || !std::freopen(log.c_str(), "a", stderr)) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

// Gramps as an independent reader: it imports our export, exports its view
// of it again, and our import reads that back with the same persons,
// couples and events. Only on request: it takes a while.
TEST_F(ExportRoundTripTest, GrampsReadsTheExport) {
  if (!std::getenv("QV_TEST_GRAMPS")) GTEST_SKIP() << "set QV_TEST_GRAMPS=1 to run Gramps";
  if (std::system("command -v gramps > /dev/null 2>&1") != 0) GTEST_SKIP() << "Gramps is not installed";
  bench::SyntheticOptions generated;
  generated.persons = persons_from_environment() / 4;
  generated.seed = 39;
  bench::SyntheticCounts made;
  family::Database& db = family::current();
  ASSERT_EQ(bench::build_synthetic_family(db.doc, generated, &made), 0);
  db.next_inner_id = made.next_inner_id;
  // Named: Gramps writes a death that has a place without the "Y" that
  // marks a death without a date, so the marker does not come back.
  std::vector<std::string> before = exptest::summary(db.doc);
  for (std::string& line : before) {
    const size_t at = line.find(" event DEAT date=\xE2\x80\xA0 ");
    if (at != std::string::npos && line.find(" place= ") == std::string::npos) line.erase(at + 17, 3);
  }
  gedcom::ExportOptions out;
  out.path = dir_.p("export.ged");
  ASSERT_EQ(gedcom::export_file(db, out), 0);
  const std::string home = dir_.n("home");
  fs::create_directories(home);
  const std::string log = dir_.n("gramps.log");
  const int imported = run({"gramps", "-y", "-C", "roundtrip", "-i", dir_.n("export.ged")}, home, log);
  if (imported == 127) GTEST_SKIP() << "Gramps cannot be started";
  ASSERT_EQ(imported, 0) << testfs::read_file(log);
  ASSERT_EQ(run({"gramps", "-y", "-O", "roundtrip", "-e", dir_.n("gramps.ged")}, home, log), 0) << testfs::read_file(log);

  gedcom::ImportOptions in;
  in.gedcom_path = dir_.p("gramps.ged");
  in.target_folder = dir_.p("back");
  in.confirm_overwrite = [](const std::u16string&) { return true; };
  xml errors;
  ASSERT_EQ(errors.create(nullptr, "errors"), 0);
  gedcom::ImportResult result;
  ASSERT_EQ(gedcom::import_file(in, errors, &result), 0);
  EXPECT_EQ(result.counts.persons, made.persons);
  EXPECT_GE(result.counts.families, made.couples);
  xml back;
  ASSERT_EQ(back.load(nullptr, result.database_path.c_str()), 0);
  const std::vector<std::string> lost = exptest::differences(before, exptest::summary(back));
  // Named: Gramps writes an adoption event for each adopted child.
  size_t shown = 0;
  int adoptions = 0;
  for (const std::string& line : lost) {
    if (line.rfind("+ couple ", 0) == 0 && line.find(" event ") == std::string::npos) continue;
    if (line.rfind("+ person ", 0) == 0 && line.find(" event ADOP date= datenote= place= note=") != std::string::npos) {
      ++adoptions;
      continue;
    }
    if (++shown <= 30) ADD_FAILURE() << line;
  }
  EXPECT_EQ(shown, 0u);
  EXPECT_EQ(result.counts.events, made.events + adoptions);
}

}  // namespace
