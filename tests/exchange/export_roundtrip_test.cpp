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
#include <functional>
#include <set>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "exchange/gedcom_import.h"
#include "exchange/gedcom_writer.h"
#include "model/date_value.h"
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

// Gives the generated database every date form our dates have, notes in
// many scripts with "@", empty lines and long lines, and foster mothers.
void vary(xml& doc) {
  struct Form {
    int qualifier, calendar, y, m, d, y2, m2, d2;
  };
  static constexpr Form kForms[] = {
      {date::kExact, date::kGregorian, 1801, 2, 3, 0, 0, 0},   {date::kExact, date::kGregorian, 1802, 4, 0, 0, 0, 0},
      {date::kAbout, date::kGregorian, 1803, 0, 0, 0, 0, 0},   {date::kBefore, date::kGregorian, 1804, 5, 6, 0, 0, 0},
      {date::kAfter, date::kGregorian, 1805, 0, 0, 0, 0, 0},   {date::kEstimated, date::kGregorian, 1806, 0, 0, 0, 0, 0},
      {date::kCalculated, date::kGregorian, 1807, 0, 0, 0, 0, 0}, {date::kRange, date::kGregorian, 1808, 0, 0, 1809, 0, 0},
      {date::kPeriod, date::kGregorian, 1810, 1, 0, 1811, 2, 0}, {date::kPeriod, date::kGregorian, 1812, 0, 0, 0, 0, 0},
      {date::kExact, date::kJulian, 1650, 3, 1, 0, 0, 0},      {date::kPeriod, date::kJulian, 1651, 0, 0, 1652, 0, 0},
      {date::kAbout, date::kJulian, 1653, 0, 0, 0, 0, 0},
  };
  static const char* const kNotes[] = {
      "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p, mail: a@b.hu",
      "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C \xD0\xB6\xD0\xB5\n\n\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89",
      "@begins and ends with at@",
      "\xE5\xAE\xB6\xE6\x97\x8F\xE3\x81\xAE\xE6\xAD\xB4\xE5\x8F\xB2 \xF0\x9F\x8C\xB3\xF0\x9F\x91\xAA e\xCC\x81 n\xCC\x83",
  };
  std::string long_line;
  while (long_line.size() < 700) long_line += "\xE5\xAE\xB6\xC3\xA9\xF0\x9F\x8C\xB3";
  ScopedCursor events(doc);
  ASSERT_EQ(events.open(0, "Family/events"), 0);
  int i = 0;
  if (doc.select(events.handle(), "events/event") == 0) {
    do {
      if (i % 3 == 0) {
        const Form& f = kForms[(i / 3) % std::size(kForms)];
        char16_t text[64];
        date::build_from_numbers(text, 64, f.qualifier, f.calendar, f.y, f.m, f.d, f.y2, f.m2, f.d2);
        ASSERT_EQ(doc.set_text_w(events.handle(), "events/event/date", text), 0);
        if (i % 9 == 0) {
          ASSERT_EQ(doc.set_attr(events.handle(), "events/event/date/note", "by the register"), 0);
        }
      }
      if (i % 5 == 0) {
        const std::string note = i % 25 == 0 ? long_line : kNotes[(i / 5) % std::size(kNotes)];
        ASSERT_EQ(doc.set_text(events.handle(), "events/event/note", note.c_str()), 0);
      }
      ++i;
    } while (doc.next(events.handle(), "events/event") == 0);
  }
  // Every 11th child's mother becomes his foster mother, on both sides.
  std::map<int, std::vector<int>> fostered;  // mother -> children
  ScopedCursor persons(doc);
  ASSERT_EQ(persons.open(0, "Family/persons"), 0);
  i = 0;
  if (doc.select(persons.handle(), "persons/person") == 0) {
    do {
      int child = 0, mother = 0;
      if (++i % 11 == 0 && doc.get_int(persons.handle(), "persons/person/mothers/mother", &mother) == 0 && mother &&
          !doc.exists(persons.handle(), "persons/person/mothers/mother/type") &&
          doc.get_attr_int(persons.handle(), "persons/person/id", &child) == 0) {
        ASSERT_EQ(doc.set_attr(persons.handle(), "persons/person/mothers/mother/type", "foster"), 0);
        fostered[mother].push_back(child);
      }
      if (i % 7 == 0) {
        ASSERT_EQ(doc.set_text(persons.handle(), "persons/person/note", kNotes[i % std::size(kNotes)]), 0);
      }
    } while (doc.next(persons.handle(), "persons/person") == 0);
  }
  for (const auto& [mother, children] : fostered) {
    for (const int child : children) {
      const std::string entry = xml::format_path("Family/persons/person[id=%d]/children/child[=%d]", mother, child);
      ASSERT_EQ(doc.set_attr(0, (entry + "/type").c_str(), "foster"), 0) << entry;
    }
  }
}

// Takes out each pair of a line "- a" and a line "+ rewrite(a)": a field
// that comes back changed in a named way.
void drop_pairs(std::vector<std::string>& lost, const std::function<std::string(const std::string&)>& rewrite) {
  std::multiset<std::string> added;
  for (const std::string& line : lost)
    if (line.rfind("+ ", 0) == 0) added.insert(line);
  std::vector<std::string> out;
  std::multiset<std::string> matched;
  for (const std::string& line : lost) {
    if (line.rfind("- ", 0) != 0) continue;
    const std::string back = "+ " + rewrite(line.substr(2));
    const auto found = added.find(back);
    if (back != "+ " + line.substr(2) && found != added.end()) {
      added.erase(found);
      matched.insert(back);
    } else {
      out.push_back(line);
    }
  }
  for (const std::string& line : lost) {
    if (line.rfind("+ ", 0) != 0) continue;
    const auto found = matched.find(line);
    if (found != matched.end()) matched.erase(found);
    else out.push_back(line);
  }
  lost = std::move(out);
}

// Named: the note of a date (DATE.NOTE) is not read by our import; a
// child whose foster mother is married to his natural father comes back
// fostered by both, as GEDCOM's PEDI belongs to the family, not to one
// parent.
void drop_named(std::vector<std::string>& lost) {
  drop_pairs(lost, [](const std::string& line) {
    std::string out = line;
    const size_t note = out.find(" datenote=by the register ");
    if (note != std::string::npos) out.erase(note + 10, 15);
    if (out.find(" fathers=") != std::string::npos && out.back() == ' ') out += "foster";
    return out;
  });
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
  vary(db.doc);
  ASSERT_EQ(db.graph.build(db.doc), 0);
  const std::vector<std::string> before = exptest::summary(db.doc);
  const auto back = round_trip();
  ASSERT_TRUE(back);
  EXPECT_EQ(counts_.persons, made.persons);
  EXPECT_EQ(counts_.events, made.events);
  std::vector<std::string> lost = exptest::differences(before, exptest::summary(*back));
  drop_named(lost);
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
  std::vector<std::string> lost = exptest::differences(before, exptest::summary(back));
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
