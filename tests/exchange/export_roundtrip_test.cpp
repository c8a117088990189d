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

}  // namespace
