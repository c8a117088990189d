// The round trip: a database exported and read back by our own import keeps
// its persons, couples, events, dates, places, notes and sources, compared
// record by record after the renumbering. What GEDCOM or our import cannot
// bring back is named here, field by field.
//
//   QV_EXPORT_ROUNDTRIP_PERSONS=n   the generated database's size (default 10,000)
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "exchange/gedcom_import.h"
#include "exchange/gedcom_writer.h"
#include "model/date_value.h"
#include "model/family.h"
#include "model/node_read.h"
#include "model/place_value.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/exchange/export_fixture.h"
#include "tests/model/family_builder.h"

namespace {

namespace fs = std::filesystem;
using noderead::child;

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
    EXPECT_EQ(gedcom::export_file(family::current(), out).code, 0);
    gedcom::ImportOptions in;
    in.gedcom_path = out.path;
    in.target_folder = dir_.p("back");
    in.confirm_overwrite = [](const std::u16string&) { return true; };
    xml errors;
    EXPECT_EQ(errors.create(nullptr, "errors"), 0);
    gedcom::ImportResult result;
    EXPECT_EQ(gedcom::import_file(in, errors, &result).code, 0);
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
      "- person Cili /Kov\xC3\xA1"
      "cs/ event EDUC date=1915 datenote= place= note=",
      "+ couple Ferenc /Nagy/ & Kl\xC3\xA1ra /Kiss/ children Hanna /Nagy/; Iv\xC3\xA1n /Nagy/;",
      "+ person Cili /Kov\xC3\xA1"
      "cs/ event EDUC date=1915 datenote= place=Teacher note=",
  };
  EXPECT_EQ(exptest::differences(before, exptest::summary(*back)), expected);
}

// A broken database, a person who is his own parent and two persons each
// the other's parent: the export ends, leaves the database as it was, and
// our import reads the same relations back.
TEST_F(ExportRoundTripTest, OwnParentsGoOutAndComeBack) {
  FamilyBuilder b;
  const int self = b.person("Strange Loop", "male");
  b.parent(self, self);
  const int wife = b.person("Vera Loop", "female");
  b.couple(self, wife);
  const int a = b.person("Circle One", "male");
  const int c = b.person("Circle Two", "female");
  b.parent(a, c);
  b.parent(c, a);
  b.birth(a, u"1900");
  ASSERT_EQ(family::current().graph.build(family::current().doc), 0);
  std::string stored;
  ASSERT_EQ(family::current().doc.save_to_string(0, "Family", &stored, 0), 0);
  const std::vector<std::string> before = exptest::summary(family::current().doc);
  const auto back = round_trip();
  ASSERT_TRUE(back);
  std::string after;
  ASSERT_EQ(family::current().doc.save_to_string(0, "Family", &after, 0), 0);
  EXPECT_EQ(after, stored);
  std::vector<std::string> lost = exptest::differences(before, exptest::summary(*back));
  // The parents who form no couple get a family of their own.
  std::erase_if(lost, [](const std::string& line) {
    return line.rfind("+ couple ", 0) == 0 && line.find(" event ") == std::string::npos;
  });
  // Our import refuses to make a person his own parent.
  EXPECT_EQ(lost, std::vector<std::string>{"- person Strange /Loop/ fathers=Strange /Loop/ "});
}

// Gives the generated database every date form our dates have, notes in
// many scripts with "@", empty lines and long lines, and foster mothers.
void vary(xml& doc) {
  struct Form {
    int qualifier, calendar, y, m, d, y2, m2, d2;
  };
  static constexpr Form kForms[] = {
      {date::kExact, date::kGregorian, 1801, 2, 3, 0, 0, 0},
      {date::kExact, date::kGregorian, 1802, 4, 0, 0, 0, 0},
      {date::kAbout, date::kGregorian, 1803, 0, 0, 0, 0, 0},
      {date::kBefore, date::kGregorian, 1804, 5, 6, 0, 0, 0},
      {date::kAfter, date::kGregorian, 1805, 0, 0, 0, 0, 0},
      {date::kEstimated, date::kGregorian, 1806, 0, 0, 0, 0, 0},
      {date::kCalculated, date::kGregorian, 1807, 0, 0, 0, 0, 0},
      {date::kRange, date::kGregorian, 1808, 0, 0, 1809, 0, 0},
      {date::kPeriod, date::kGregorian, 1810, 1, 0, 1811, 2, 0},
      {date::kPeriod, date::kGregorian, 1812, 0, 0, 0, 0, 0},
      {date::kExact, date::kJulian, 1650, 3, 1, 0, 0, 0},
      {date::kPeriod, date::kJulian, 1651, 0, 0, 1652, 0, 0},
      {date::kAbout, date::kJulian, 1653, 0, 0, 0, 0, 0},
  };
  static const char* const kNotes[] = {
      "\xC3\x81rv\xC3\xADzt\xC5\xB1r\xC5\x91 t\xC3\xBCk\xC3\xB6rf\xC3\xBAr\xC3\xB3g\xC3\xA9p, mail: a@b.hu",
      "\xD0\xA1\xD1\x8A\xD0\xB5\xD1\x88\xD1\x8C "
      "\xD0\xB6\xD0\xB5\n\n\xCE\x9E\xCE\xB5\xCF\x83\xCE\xBA\xCE\xB5\xCF\x80\xCE\xAC\xCE\xB6\xCF\x89",
      "@begins and ends with at@",
      "\xE5\xAE\xB6\xE6\x97\x8F\xE3\x81\xAE\xE6\xAD\xB4\xE5\x8F\xB2 \xF0\x9F\x8C\xB3\xF0\x9F\x91\xAA e\xCC\x81 "
      "n\xCC\x83",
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
  // Every 11th child's mother becomes his foster, adoptive, step or
  // hypothetical mother, on both sides.
  static const char* const kTypes[] = {"foster", "adopted", "step", "hypothetical"};
  std::map<int, std::vector<std::pair<int, const char*>>> fostered;  // mother -> children
  ScopedCursor persons(doc);
  ASSERT_EQ(persons.open(0, "Family/persons"), 0);
  i = 0;
  if (doc.select(persons.handle(), "persons/person") == 0) {
    do {
      int child = 0, mother = 0;
      if (++i % 11 == 0 && doc.get_int(persons.handle(), "persons/person/mothers/mother", &mother) == 0 && mother &&
          !doc.exists(persons.handle(), "persons/person/mothers/mother/type") &&
          doc.get_attr_int(persons.handle(), "persons/person/id", &child) == 0) {
        const char* type = kTypes[(i / 11) % std::size(kTypes)];
        ASSERT_EQ(doc.set_attr(persons.handle(), "persons/person/mothers/mother/type", type), 0);
        fostered[mother].emplace_back(child, type);
      }
      if (i % 7 == 0) {
        ASSERT_EQ(doc.set_text(persons.handle(), "persons/person/note", kNotes[i % std::size(kNotes)]), 0);
      }
    } while (doc.next(persons.handle(), "persons/person") == 0);
  }
  for (const auto& [mother, children] : fostered) {
    for (const auto& [child, type] : children) {
      const std::string entry = xml::format_path("Family/persons/person[id=%d]/children/child[=%d]", mother, child);
      ASSERT_EQ(doc.set_attr(0, (entry + "/type").c_str(), type), 0) << entry;
    }
  }
}

// Every kind of event the event window offers, on persons and on couples,
// with places and names in more scripts.
void add_kinds(family::Database& db) {
  static const char* const kPersonEvents[] = {"ADOP", "AWAR", "BAPL", "BAPM", "BARM", "BASM", "BLES", "BURI", "CAST",
                                              "CENS", "CHR",  "CHRA", "CITN", "CONF", "CONL", "CREM", "DEED", "DEGR",
                                              "DSCR", "EDUC", "ELEC", "EMIG", "ENDL", "FACT", "FCOM", "GRAD", "HOBB",
                                              "ILLN", "IMMI", "MEMB", "MILT", "MISC", "NAMC", "NATI", "NATU", "OCCU",
                                              "ORDN", "PROB", "PROP", "RELI", "RESI", "RETI", "SLGC", "SSN",  "WILL"};
  static const char* const kCoupleEvents[] = {"ANUL", "DIV", "DIVF", "ENGA", "MARB", "MARC", "MARL", "MARS", "SLGS"};
  static const PlaceParts kPlaces[] = {
      {.city = u"\u0398\u03b5\u03c3\u03c3\u03b1\u03bb\u03bf\u03bd\u03af\u03ba\u03b7",
       .country = u"\u0395\u03bb\u03bb\u03ac\u03b4\u03b1"},
      {.city = u"\u4eac\u90fd", .region = u"\u4eac\u90fd\u5e9c", .country = u"\u65e5\u672c"},
      {.placename = u"Sz\u0151l\u0151hegy", .city = u"Gy\u0151r", .country = u"Magyarorsz\u00e1g"},
      {.city = u"\u041d\u043e\u0432\u043e\u0441\u0438\u0431\u0438\u0440\u0441\u043a",
       .country = u"\u0420\u043e\u0441\u0441\u0438\u044f"},
  };
  static const char* const kNames[] = {
      ("\xCE\x93\xCE\xB9\xCF\x8E\xCF\x81\xCE\xB3\xCE\xBF\xCF\x82 "
       "\xCE\xA0\xCE\xB1\xCF\x80\xCE\xB1\xCE\xB4\xCF\x8C\xCF\x80\xCE\xBF\xCF\x85\xCE\xBB\xCE\xBF\xCF\x82"),
      "\xE5\xA4\xAA\xE9\x83\x8E \xE5\xB1\xB1\xE7\x94\xB0",
      "Zoe\xCC\x88 Mu\xCC\x88ller",
      "Anna \xF0\x9F\x8C\xB3 \xC5\x90sz",
      "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0 \xD0\x9A\xD0\xB0\xD1\x80\xD0\xB5\xD0\xBD\xD0\xB8\xD0\xBD\xD0\xB0",
  };
  std::vector<int> persons, couples;
  noderead::each(child(db.doc.find_node(0, "Family"), "persons"), "person",
                 [&](const XmlNode* p) { persons.push_back(noderead::attr_int_of(child(p, "id"))); });
  noderead::each(child(db.doc.find_node(0, "Family"), "couples"), "couple",
                 [&](const XmlNode* c) { couples.push_back(noderead::attr_int_of(child(c, "id"))); });
  FamilyBuilder b(db.doc);
  for (size_t i = 0; i < persons.size(); i += 13) {
    const size_t k = i / 13;
    const char16_t* dates[] = {u"1901-02-03", nullptr, u"1750"};
    b.event(persons[i], kPersonEvents[k % std::size(kPersonEvents)], dates[k % 3], kPlaces[k % std::size(kPlaces)]);
    if (k % 3 == 0) b.add_name(persons[i], kNames[k % std::size(kNames)]);
  }
  for (size_t i = 0; i < couples.size(); i += 7) {
    const size_t k = i / 7;
    b.couple_event(couples[i], kCoupleEvents[k % std::size(kCoupleEvents)], k % 2 ? u"1888-08-08" : nullptr,
                   kPlaces[k % std::size(kPlaces)]);
  }
}

// Takes out each pair of a line "- a" and a line "+ b", b one of
// rewrite(a) other than a: a field that comes back changed in a named way.
void drop_pairs(std::vector<std::string>& lost,
                const std::function<std::vector<std::string>(const std::string&)>& rewrite) {
  std::multiset<std::string> added;
  for (const std::string& line : lost)
    if (line.rfind("+ ", 0) == 0) added.insert(line);
  std::vector<std::string> out;
  std::multiset<std::string> matched;
  for (const std::string& line : lost) {
    if (line.rfind("- ", 0) != 0) continue;
    bool paired = false;
    for (const std::string& candidate : rewrite(line.substr(2))) {
      const std::string back = "+ " + candidate;
      const auto found = added.find(back);
      if (candidate == line.substr(2) || found == added.end()) continue;
      added.erase(found);
      matched.insert(back);
      paired = true;
      break;
    }
    if (!paired) out.push_back(line);
  }
  for (const std::string& line : lost) {
    if (line.rfind("+ ", 0) != 0) continue;
    const auto found = matched.find(line);
    if (found != matched.end()) matched.erase(found);
    else out.push_back(line);
  }
  lost = std::move(out);
}

bool ends_with(const std::string& s, std::string_view end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Named, what GEDCOM 5.5 or our import cannot bring back as it was: a
// residence without a place name comes back with its city as its place
// name too (RESI.PLAC beside RESI.ADDR.CITY).
void drop_named(std::vector<std::string>& lost) {
  drop_pairs(lost, [](const std::string& line) {
    std::vector<std::string> out;
    if (const size_t at = line.find(" event RESI "); at != std::string::npos) {
      const size_t place = line.find(" place=", at) + 7, comma = line.find(", ", place);
      if (comma != std::string::npos) out.push_back(line.substr(0, comma) + ", " + line.substr(place));
    }
    return out;
  });
}

// Named, events that do not come back as events: a deed goes out under its
// own tag DEED, which GEDCOM 5.5 lacks and our import leaves out (with a
// message); a nationality, religion or Social Security number comes back as
// the person's attribute of that type, with its date, place and note in the
// attribute's text. Takes them out; their number.
int drop_lost_events(std::vector<std::string>& lost) {
  const size_t before = lost.size();
  std::erase_if(lost, [](const std::string& line) {
    if (line.rfind("- person ", 0) != 0) return false;
    for (const char* type : {" event DEED ", " event NATI ", " event RELI ", " event SSN "})
      if (line.find(type) != std::string::npos) return true;
    return false;
  });
  return static_cast<int>(before - lost.size());
}

// The address sanitizer makes the round trip ten times slower; a smaller
// generated database takes the same paths under it.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kRoundTripPersons = 2000;
#else
constexpr int kRoundTripPersons = 10000;
#endif

int persons_from_environment() {
  const char* n = std::getenv("QV_EXPORT_ROUNDTRIP_PERSONS");
  return n && std::atoi(n) > 1 ? std::atoi(n) : kRoundTripPersons;
}

// The generated database of the round trips in family::current(): its
// persons, couples and events.
bench::SyntheticCounts generate(int persons) {
  bench::SyntheticOptions generated;
  generated.persons = persons;
  generated.seed = 39;
  bench::SyntheticCounts made;
  family::Database& db = family::current();
  EXPECT_EQ(bench::build_synthetic_family(db.doc, generated, &made), 0);
  db.next_inner_id = made.next_inner_id;
  vary(db.doc);
  add_kinds(db);
  made.events = 0;
  noderead::each(child(db.doc.find_node(0, "Family"), "events"), "event", [&](const XmlNode*) { ++made.events; });
  EXPECT_EQ(db.graph.build(db.doc), 0);
  return made;
}

TEST_F(ExportRoundTripTest, GeneratedDatabaseComesBackWhole) {
  const bench::SyntheticCounts made = generate(persons_from_environment());
  const std::vector<std::string> before = exptest::summary(family::current().doc);
  const auto back = round_trip();
  ASSERT_TRUE(back);
  // Every form of date, note, place and name in GEDCOM 5.5's syntax.
  const std::vector<std::string> problems = exptest::syntax_problems(testfs::read_file(dir_.n("export.ged")));
  EXPECT_TRUE(problems.empty()) << problems.size() << " problems, the first: " << problems.front();
  EXPECT_EQ(counts_.persons, made.persons);
  std::vector<std::string> lost = exptest::differences(before, exptest::summary(*back));
  drop_named(lost);
  const int lost_events = drop_lost_events(lost);
  EXPECT_EQ(counts_.events, made.events - lost_events);
  // Nothing is lost; what comes in addition is only the couples made of
  // the families that GEDCOM needs for children whose parents form no couple
  // (or who have one known parent), without events of their own.
  int made_couples = 0, shown = 0;
  for (const std::string& line : lost) {
    if (line.rfind("+ couple ", 0) == 0 && line.find(" event ") == std::string::npos) ++made_couples;
    else if (++shown <= 40) ADD_FAILURE() << line;
  }
  EXPECT_EQ(shown, 0);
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

// The number of records of a GEDCOM text by their tag ("INDI", "FAM").
std::map<std::string, int> records(const std::string& text) {
  std::map<std::string, int> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.rfind("0 @", 0) != 0) continue;
    const size_t space = line.find(' ', 3);
    if (space == std::string::npos) continue;
    std::string tag = line.substr(space + 1);
    while (!tag.empty() && (tag.back() == '\r' || tag.back() == ' ')) tag.pop_back();
    ++out[tag];
  }
  return out;
}

// What the comparison through Gramps looks at: persons, names, sexes,
// parents, couples and events by owner, type, date and place. Named, what
// Gramps changes:
// - notes: Gramps takes a date's note (DATE.NOTE) for the event's note,
//   reads a text written "@@...@@" (a note that begins and ends with "@") as
//   a pointer to a missing note, and cuts a long note record's first line
//   inside its tag ("0 @N1@ NOT" and "1 CONC E ..."), which loses the note;
//   so notes are compared by our own round trip only;
// - a caste, a physical description or possessions come back as Gramps'
//   attributes, their date dropped and their place made their note;
// - a death that has a place loses the "Y" that marks a death without a
//   date.
std::string gramps_view(const std::string& line) {
  static const std::set<std::string> kAttributes = {"CAST", "DSCR", "PROP"};
  const size_t event = line.find(" event ");
  if (event == std::string::npos) return line.find(" note=") == std::string::npos ? line : std::string();
  const size_t type_at = event + 7, type_end = line.find(' ', type_at);
  std::string type = line.substr(type_at, type_end - type_at);
  if (kAttributes.count(type)) return line.substr(0, type_end);
  const size_t date = line.find(" date=", type_end), datenote = line.find(" datenote=", date);
  const size_t place = line.find(" place=", datenote), note = line.find(" note=", place);
  std::string out =
      line.substr(0, type_at) + type + line.substr(date, datenote - date) + line.substr(place, note - place);
  const size_t marker = out.find(" event DEAT date=\xE2\x80\xA0 place=");
  if (marker != std::string::npos && !ends_with(out, " place=")) out.erase(marker + 17, 3);
  return out;
}

std::vector<std::string> gramps_view(const std::vector<std::string>& summary) {
  std::vector<std::string> out;
  for (const std::string& line : summary)
    if (std::string seen = gramps_view(line); !seen.empty()) out.push_back(std::move(seen));
  std::sort(out.begin(), out.end());
  return out;
}

// Gramps as an independent reader: it imports our export of the generated
// database into a tree of its own, under a temporary HOME, and exports its
// view of it again; that file has as many persons and families as ours, and
// our import reads it back with the same persons, names, parents, couples,
// events, dates and places. Skipped only when Gramps cannot be started.
TEST_F(ExportRoundTripTest, GrampsReadsTheExport) {
  const bench::SyntheticCounts made = generate(persons_from_environment());
  family::Database& db = family::current();
  const std::vector<std::string> ours_summary = exptest::summary(db.doc);
  const std::vector<std::string> before = gramps_view(ours_summary);
  gedcom::ExportOptions out;
  out.path = dir_.p("export.ged");
  gedcom::ExportResult ours;
  ASSERT_EQ(gedcom::export_file(db, out, &ours).code, 0);
  const std::string home = dir_.n("home");
  fs::create_directories(home);
  const std::string log = dir_.n("gramps.log");
  const int imported = run({"gramps", "-y", "-C", "roundtrip", "-i", dir_.n("export.ged")}, home, log);
  if (imported == 127)
    GTEST_SKIP() << "Gramps cannot be started (not installed?): the independent reader is not checked";
  ASSERT_EQ(imported, 0) << testfs::read_file(log);
  ASSERT_EQ(run({"gramps", "-y", "-O", "roundtrip", "-e", dir_.n("gramps.ged")}, home, log), 0)
      << testfs::read_file(log);

  // Gramps' own counts, from the file it wrote.
  const std::map<std::string, int> theirs = records(testfs::read_file(dir_.n("gramps.ged")));
  EXPECT_EQ(theirs.count("INDI") ? theirs.at("INDI") : 0, ours.persons);
  EXPECT_EQ(theirs.count("FAM") ? theirs.at("FAM") : 0, ours.families);

  gedcom::ImportOptions in;
  in.gedcom_path = dir_.p("gramps.ged");
  in.target_folder = dir_.p("back");
  in.confirm_overwrite = [](const std::u16string&) { return true; };
  xml errors;
  ASSERT_EQ(errors.create(nullptr, "errors"), 0);
  gedcom::ImportResult result;
  ASSERT_EQ(gedcom::import_file(in, errors, &result).code, 0);
  EXPECT_EQ(result.counts.persons, made.persons);
  EXPECT_EQ(result.counts.families, ours.families);
  xml back;
  ASSERT_EQ(back.load(nullptr, result.database_path.c_str()), 0);
  const std::vector<std::string> after = gramps_view(exptest::summary(back));
  // A sample of names and birth dates, each found as it was.
  const std::multiset<std::string> found(after.begin(), after.end());
  int sampled = 0;
  for (size_t i = 0; i < before.size(); i += 97) {
    const std::string& line = before[i];
    if (line.find(" name=") == std::string::npos && line.find(" event BIRT date=") == std::string::npos) continue;
    ++sampled;
    EXPECT_TRUE(found.count(line)) << line;
  }
  EXPECT_GT(sampled, 10);
  std::vector<std::string> lost = exptest::differences(before, after);
  drop_named(lost);
  const int lost_events = drop_lost_events(lost);
  // Named: Gramps writes an adoption event for each adopted child.
  int shown = 0, adoptions = 0;
  for (const std::string& line : lost) {
    if (line.rfind("+ couple ", 0) == 0 && line.find(" event ") == std::string::npos) continue;
    if (line.rfind("+ person ", 0) == 0 && line.find(" event ADOP date= place=") != std::string::npos) {
      ++adoptions;
      continue;
    }
    if (++shown <= 40) ADD_FAILURE() << line;
  }
  EXPECT_EQ(shown, 0);
  EXPECT_EQ(result.counts.events, made.events - lost_events + adoptions);
}

// The small GEDCOM files of the fixture round trips, each a finding of its own.
std::vector<std::string> fixture_files() {
  std::vector<std::string> out;
  for (const fs::directory_entry& entry : fs::directory_iterator(QV_EXCHANGE_FIXTURES))
    if (entry.path().extension() == ".ged") out.push_back(entry.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

// What the comparison through Gramps looks at of a summary: sexes, names,
// parents, couples with their children, and events by owner, type, date
// and place. Notes and citations are left to our own round trip (Gramps
// moves a date's note and writes citations its own way).
std::vector<std::string> structure_view(const std::vector<std::string>& summary) {
  std::vector<std::string> out;
  for (const std::string& line : summary) {
    if (const size_t event = line.find(" event "); event != std::string::npos) {
      if (line.find(" source title=") != std::string::npos) continue;
      out.push_back(line.substr(0, line.find(" note=", event)));
    } else if (line.find(" note=") == std::string::npos) {
      out.push_back(line);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The families of a GEDCOM text as Gramps wrote them: one line per family
// with its partners and children by their first NAME, and one per person
// with the number of his families as a child, so that a child written into
// a family he is not of shows, even where our import would fold it away.
std::vector<std::string> families_of(const std::string& text) {
  std::map<std::string, std::string> names;                  // xref -> first NAME
  std::map<std::string, int> as_child;                       // xref -> FAMC lines
  std::map<std::string, std::vector<std::string>> families;  // xref -> "HUSB @I1@" lines
  std::string record, kind;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("0 ", 0) == 0) {
      const size_t space = line.find(' ', 2);
      record = space == std::string::npos ? std::string() : line.substr(2, space - 2);
      kind = space == std::string::npos ? std::string() : line.substr(space + 1);
      if (kind == "INDI") as_child[record];
      continue;
    }
    if (kind == "INDI" && line.rfind("1 NAME ", 0) == 0 && !names.count(record)) names[record] = line.substr(7);
    if (kind == "INDI" && line.rfind("1 FAMC ", 0) == 0) ++as_child[record];
    if (kind == "FAM")
      for (const char* tag : {"1 HUSB ", "1 WIFE ", "1 CHIL "})
        if (line.rfind(tag, 0) == 0) families[record].push_back(line.substr(2, 5) + line.substr(7));
  }
  std::vector<std::string> out;
  for (const auto& [xref, count] : as_child)
    out.push_back("person " + names[xref] + " families as a child=" + std::to_string(count));
  for (const auto& [xref, members] : families) {
    std::vector<std::string> shown;
    for (const std::string& m : members) shown.push_back(m.substr(0, 5) + names[m.substr(5)]);
    std::sort(shown.begin(), shown.end());
    std::string line = "family";
    for (const std::string& m : shown) line += " " + m + ";";
    out.push_back(line);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The places of a GEDCOM text as Gramps wrote them: each PLAC value is
// Gramps' own title of the place, as it shows it.
std::vector<std::string> places_of(const std::string& text) {
  std::vector<std::string> out;
  for (size_t at = text.find(" PLAC "); at != std::string::npos; at = text.find(" PLAC ", at + 1))
    out.push_back("place " + text.substr(at + 6, text.find_first_of("\r\n", at) - at - 6));
  return out;
}

class GrampsFixtures : public ExportRoundTripTest, public ::testing::WithParamInterface<std::string> {
 protected:
  // Our import of a GEDCOM file into a folder: the new database's path.
  std::u16string import_into(const std::string& gedcom, const std::string& folder) {
    gedcom::ImportOptions in;
    in.gedcom_path = strutil::utf8_to_wide(gedcom);
    in.target_folder = dir_.p(folder);
    in.confirm_overwrite = [](const std::u16string&) { return true; };
    xml errors;
    EXPECT_EQ(errors.create(nullptr, "errors"), 0);
    gedcom::ImportResult result;
    EXPECT_EQ(gedcom::import_file(in, errors, &result).code, 0) << gedcom;
    return result.database_path;
  }
  // What Gramps makes of a GEDCOM file (read into a tree of its own and
  // written out again), read back by our import: its structure view.
  // Sets `started` false when Gramps cannot be started.
  std::vector<std::string> through_gramps(const std::string& gedcom, const std::string& name, bool* started) {
    const std::string home = dir_.n("home-" + name), out = dir_.n(name + "-gramps.ged");
    fs::create_directories(home);
    const std::string log = home + "/gramps.log";
    const int code = run({"gramps", "-y", "-i", gedcom, "-e", out}, home, log);
    *started = code != 127;
    if (!*started) return {};
    EXPECT_EQ(code, 0) << testfs::read_file(log);
    const std::u16string path = import_into(out, "back-" + name);
    xml back;
    EXPECT_EQ(back.load(nullptr, path.c_str()), 0);
    std::vector<std::string> view = structure_view(exptest::summary(back));
    for (std::string& line : families_of(testfs::read_file(out))) view.push_back(std::move(line));
    for (std::string& line : places_of(testfs::read_file(out))) view.push_back(std::move(line));
    std::sort(view.begin(), view.end());
    return view;
  }
};

// Gramps as the independent reader of each fixture: it reads the original
// file and our export of what our import made of it, and the two come out
// with the same names, parents, couples with their children and events:
// our export invents no event, name or parent-child link, and drops none.
// Skipped only when Gramps cannot be started.
TEST_P(GrampsFixtures, GrampsReadsTheExportAsTheOriginal) {
  const std::string original = std::string(QV_EXCHANGE_FIXTURES) + "/" + GetParam();
  const std::u16string database = import_into(original, "db");
  ASSERT_EQ(family::open_database(family::current(), database.c_str()).code, 0) << g_last_error;
  gedcom::ExportOptions out;
  out.path = dir_.p("export.ged");
  ASSERT_EQ(gedcom::export_file(family::current(), out).code, 0);
  family::reset_state(family::current());

  bool started = false;
  const std::vector<std::string> theirs = through_gramps(original, "original", &started);
  if (!started) GTEST_SKIP() << "Gramps cannot be started (not installed?): the independent reader is not checked";
  const std::vector<std::string> ours = through_gramps(dir_.n("export.ged"), "export", &started);
  // Named, what the database cannot hold, each listed by our import:
  // - a second family of the same parents (a birth father who adopts his
  //   own son in a family of his own, a father with two families and no
  //   mother): the children stay the parents' children, in their first
  //   family;
  // - a nickname in quotes inside a NAME: it is kept as the person's
  //   nickname, which goes out as NICK;
  // - custom tags of a family, which our import leaves out;
  // - a child of his parents' family and of his father's alone: he stays
  //   their child, in their family;
  // - a place that fills every level of the original's form: Gramps writes
  //   its levels as an ADDR too, which our import of Gramps' file reads into
  //   the place's gaps; our export writes it without the empty levels;
  // - a place of an earlier export of ours with an empty leading position,
  //   which Gramps shows as written and our export leaves out;
  // - a blank at the end of a place, which Gramps keeps and our import
  //   drops with the other blanks around a place's parts.
  // - an award and a hobby under the tags of earlier exports of ours,
  //   which Gramps keeps as plain events: ours names them in words it keeps.
  static const std::map<std::string, std::vector<std::string>> kNamed = {
      {"blanks_breaks_submitter.ged", {"- place Toulouse ", "+ place Toulouse"}},
      {"child_of_couple_and_father.ged",
       {"- family CHIL Bela /Kerek/; CHIL Ilona /Kerek/; HUSB Lajos /Kerek/;",
        "- person Bela /Kerek/ families as a child=2", "+ family CHIL Ilona /Kerek/; HUSB Lajos /Kerek/;",
        "+ person Bela /Kerek/ families as a child=1"}},
      {"places_four_levels.ged",
       {"- person Ruth /Lowell/ event EMIG date= datenote= place=Massachusetts, Massachusetts, USA",
        "+ person Ruth /Lowell/ event EMIG date= datenote= place=Massachusetts, USA"}},
      {"places_own_form.ged",
       {"- person Mihaly /Szucs/ event CENS date= datenote= place=Hungary, Hungary",
        "- place , Boston, Suffolk, Massachusetts, USA",
        "+ person Mihaly /Szucs/ event CENS date= datenote= place=Hungary",
        "+ place Boston, Suffolk, Massachusetts, USA"}},
      {"birth_and_adopted.ged",
       {"- family CHIL Joe /Williams/; HUSB Robert /Williams/;",
        "- person Joe /Williams/ event ADOP date= datenote= place=", "- person Joe /Williams/ families as a child=2",
        "+ family HUSB Robert /Williams/;", "+ person Joe /Williams/ families as a child=1"}},
      {"father_two_families.ged",
       {"- family CHIL Clara /Castro/; HUSB Pedro /Castro/;", "- family CHIL Isabel /Castro/; HUSB Pedro /Castro/;",
        "+ family CHIL Clara /Castro/; CHIL Isabel /Castro/; HUSB Pedro /Castro/;", "+ family HUSB Pedro /Castro/;"}},
      {"types_gedcom_lacks.ged",
       {"- person Hugh /Barr/ event EVEN date=1917 datenote= place=",
        "- person Hugh /Barr/ event EVEN date=1924 datenote= place=",
        "+ person Hugh /Barr/ event AWAR date=1917 datenote= place=",
        "+ person Hugh /Barr/ event HOBB date=1924 datenote= place="}},
      {"other_names.ged",
       {"- person Jane \"Janie\" /Doe/ families as a child=0", "+ person Jane /Doe/ families as a child=0"}},
      {"step_child_and_custom_tags.ged",
       {"- couple Mary /Hill/ & Tom /Lane/ event EVEN date= datenote= place=",
        "- couple Mary /Hill/ & Tom /Lane/ event EVEN date= datenote= place="}},
      // Gramps reads a dual year of a year alone only in the standard's
      // words: the original's "ABT 1103/1104" it keeps as text, our
      // "ABT 1103/04" as about 1104 in the Julian calendar, as it reads
      // every dual year.
      {"dates_dual_four_digits.ged",
       {"- person Ruth /Marsh/ event CHR date=..1103.. datenote=ABT 1103/04 place=",
        "+ person Ruth /Marsh/ event CHR date=..1104..J datenote= place="}},
  };
  const auto named = kNamed.find(GetParam());
  EXPECT_EQ(exptest::differences(theirs, ours), named == kNamed.end() ? std::vector<std::string>{} : named->second)
      << testfs::read_file(dir_.n("export.ged"));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GrampsFixtures, ::testing::ValuesIn(fixture_files()),
                         [](const ::testing::TestParamInfo<std::string>& param) {
                           std::string name = param.param.substr(0, param.param.find('.'));
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

}  // namespace
