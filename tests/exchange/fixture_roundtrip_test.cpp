// Small files of other programs, one finding each: imported, exported,
// imported again, the two databases equal field by field, and the export in
// GEDCOM 5.5 syntax that our own import reads without a problem.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "exchange/gedcom_tags.h"
#include "exchange/gedcom_writer.h"
#include "model/family.h"
#include "store/last_error.h"
#include "tests/exchange/export_fixture.h"
#include "tests/exchange/gedcom_fixture.h"

namespace gedtest {
namespace {

namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

struct Case {
  const char* file;
  // A line of the round trip's records that shows the finding kept.
  const char* shown;
  // Files beside the GEDCOM file.
  std::vector<std::string> beside = {};
};

class FixtureRoundTrip : public ImportTest, public ::testing::WithParamInterface<Case> {
 protected:
  // Imports a GEDCOM file into a folder: its document, or null.
  std::unique_ptr<xml> import(const std::u16string& gedcom, const char* folder, std::vector<std::string>* errors) {
    path_ = import_into(gedcom, folder, errors);
    auto doc = std::make_unique<xml>();
    if (doc->load(nullptr, path_.c_str())) return nullptr;
    return doc;
  }
  std::u16string path_;
};

TEST_P(FixtureRoundTrip, ComesBackFieldByField) {
  const Case& c = GetParam();
  fs::create_directories(dir_.n("in"));
  fs::copy_file(fs::path(QV_EXCHANGE_FIXTURES) / c.file, dir_.n("in/") + c.file);
  for (const std::string& file : c.beside) {
    fs::create_directories(fs::path(dir_.n("in/") + file).parent_path());
    testfs::write_file(dir_.n("in/") + file, "picture of " + file);
  }
  std::vector<std::string> first_errors, second_errors;
  const auto first = import(dir_.p("in/") + strutil::utf8_to_wide(c.file), "db", &first_errors);
  ASSERT_TRUE(first);

  // Exported into another folder, so that stored files are found by their way there.
  ASSERT_EQ(family::open_database(family::current(), path_.c_str()).code, 0) << g_last_error;
  fs::create_directories(dir_.n("out"));
  gedcom::ExportOptions out;
  out.path = dir_.p("out/export.ged");
  ASSERT_EQ(gedcom::export_file(family::current(), out).code, 0);
  family::reset_state(family::current());
  const std::string text = testfs::read_file(dir_.n("out/export.ged"));
  EXPECT_THAT(exptest::syntax_problems(text), IsEmpty()) << text;

  const auto second = import(out.path, "back", &second_errors);
  ASSERT_TRUE(second);
  // Our own export reads back without a problem; what it says of a second
  // birth or marriage, a link or a family without partners, it said the
  // first time too.
  std::erase_if(second_errors, [&](const std::string& e) { return e.find(" kept as ") != std::string::npos; });
  EXPECT_THAT(second_errors, IsEmpty());
  const std::vector<std::string> before = exptest::records(*first), after = exptest::records(*second);
  EXPECT_THAT(exptest::differences(before, after), IsEmpty()) << text;
  EXPECT_THAT(after, Contains(HasSubstr(c.shown))) << text;
}

// Every row of the tables of plain tags is read and written: a file that
// gives each tag a value of its own comes back with every one of them.
TEST_F(FixtureRoundTrip, EveryTagOfTheTablesGoesOutAndComesBack) {
  const auto lines = [](std::span<const gedcom::TagRow> table, int level, unsigned need = 0, unsigned refuse = 0) {
    std::string out;
    for (const gedcom::TagRow& row : table)
      if ((row.flags & need) == need && !(row.flags & refuse))
        out += std::to_string(level) + " " + std::string(row.tag) + " v" + std::string(row.tag) + "\n";
    return out;
  };
  const std::string text = "0 HEAD\n1 SOUR T\n1 SUBM @U1@\n1 GEDC\n2 VERS 5.5\n1 CHAR UTF-8\n0 @U1@ SUBM\n1 NAME A\n" +
                           lines(gedcom::kSubmitterTags, 1) + "0 @I1@ INDI\n1 NAME Ann /Tags/\n1 BURI\n2 PLAC Here\n" +
                           lines(gedcom::kEventDetailTags, 2) + "2 SOUR @S1@\n" +
                           lines(gedcom::kSourceTags, 3, 0, gedcom::kOfRecord) + "0 @S1@ SOUR\n" +
                           lines(gedcom::kSourceTags, 1, gedcom::kOfRecord) + "1 REPO @R1@\n0 @R1@ REPO\n" +
                           lines(gedcom::kRepositoryTags, 1) + "0 TRLR\n";
  testfs::write_file(dir_.n("tags.ged"), text);
  std::vector<std::string> first_errors, second_errors;
  const auto first = import(dir_.p("tags.ged"), "db", &first_errors);
  ASSERT_TRUE(first);
  EXPECT_THAT(first_errors, IsEmpty());
  ASSERT_EQ(family::open_database(family::current(), path_.c_str()).code, 0) << g_last_error;
  gedcom::ExportOptions out;
  out.path = dir_.p("export.ged");
  ASSERT_EQ(gedcom::export_file(family::current(), out).code, 0);
  family::reset_state(family::current());
  const std::string exported = testfs::read_file(dir_.n("export.ged"));
  for (const auto table :
       {std::span<const gedcom::TagRow>(gedcom::kEventDetailTags), std::span<const gedcom::TagRow>(gedcom::kSourceTags),
        std::span<const gedcom::TagRow>(gedcom::kRepositoryTags),
        std::span<const gedcom::TagRow>(gedcom::kSubmitterTags)})
    for (const gedcom::TagRow& row : table)
      EXPECT_THAT(exported, HasSubstr(" " + std::string(row.tag) + " v" + std::string(row.tag) + "\r\n")) << row.tag;
  const auto second = import(out.path, "back", &second_errors);
  ASSERT_TRUE(second);
  EXPECT_THAT(second_errors, IsEmpty());
  EXPECT_THAT(exptest::differences(exptest::records(*first), exptest::records(*second)), IsEmpty());
}

// --- Names, titles, notes, dates and attributes: what GEDCOM 5.5 readers
// see of them, and what the import lists.
class FixtureStructures : public FixtureRoundTrip {
 protected:
  // Imports a fixture in a folder of its own; false when it failed.
  bool import_fixture(const std::string& file, std::vector<std::string>* errors) {
    folder_ = file.substr(0, file.find('.'));
    fs::create_directories(dir_.n(folder_));
    fs::copy_file(fs::path(QV_EXCHANGE_FIXTURES) / file, dir_.n(folder_ + "/") + file);
    return import(dir_.p(folder_ + "/") + strutil::utf8_to_wide(file), (folder_ + "/db").c_str(), errors) != nullptr;
  }
  std::string folder_;
};

// Each said in the standard's own structure, nothing made up.
TEST_F(FixtureStructures, NamesDatesAndAttributesInTheirOwnStructures) {
  const struct {
    const char* file;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"name_title_note_citations.ged",
       {"1 NAME Ella /Webb/\r\n2 SOUR @S2@\r\n3 PAGE Roll 408\r\n",
        "1 TITL Mayor of Easton\r\n2 SOUR @S2@\r\n3 PAGE Roll 409\r\n",
        "1 NOTE Farmer all his life.\r\n2 SOUR @S2@\r\n3 PAGE Roll 410\r\n"},
       {"1 EVEN", "NPFX"}},
      {"other_names.ged",
       {"1 NAME Jane /Doe/\r\n2 NICK Janie\r\n2 _MARNM Smith\r\n1 ALIA Jo\r\n"},
       {"1 NAME Janie", "1 NAME Smith", "1 NAME Jo", "2 NOTE"}},
      {"dates_dual_bc_invalid_day.ged",
       {"2 DATE 2 FEB 1601/02\r\n", "2 DATE 5 AUG 1100 B.C.\r\n", "2 DATE 31 FEB 1900\r\n"},
       {"3 NOTE", "("}},
      {"attributes_with_dates.ged",
       {"1 CAST Cast name\r\n2 DATE 31 DEC 1997\r\n", "1 DSCR Tall\r\n2 DATE 1920\r\n", "1 _MDCL Grey eyes\r\n",
        "1 SSN 123-45-6789\r\n2 DATE 1950\r\n"},
       {"1 EVEN", "2 NOTE"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> errors;
    ASSERT_TRUE(import_fixture(c.file, &errors));
    ASSERT_EQ(family::open_database(family::current(), path_.c_str()).code, 0) << g_last_error;
    gedcom::ExportOptions out;
    out.path = dir_.p(folder_ + "/export.ged");
    ASSERT_EQ(gedcom::export_file(family::current(), out).code, 0);
    family::reset_state(family::current());
    const std::string text = testfs::read_file(dir_.n(folder_ + "/export.ged"));
    for (const std::string& line : c.present) EXPECT_THAT(text, HasSubstr(line));
    const size_t begin = text.find("0 @I1@ INDI");
    ASSERT_NE(begin, std::string::npos) << text;
    const std::string person = text.substr(begin, text.find("\r\n0 ", begin) - begin);
    for (const std::string& part : c.absent) EXPECT_THAT(person, Not(HasSubstr(part)));
  }
}

// What the database cannot hold as the file had it is listed; a title's
// citation is read, not listed as omitted.
TEST_F(FixtureStructures, ADateBeforeChristIsListedAndCitationsAreRead) {
  const struct {
    const char* file;
    std::vector<std::string> errors;
  } cases[] = {
      {"dates_dual_bc_invalid_day.ged",
       {"@I1@ INDI.NATU.DATE \"5 AUG 1100 B.C.\": a date before Christ, kept as text in its note"}},
      {"name_title_note_citations.ged", {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> errors;
    ASSERT_TRUE(import_fixture(c.file, &errors));
    EXPECT_EQ(errors, c.errors) << c.file;
  }
}

// The citations of a note without text, and other names before, between
// and after full ones: each where it was, and back as it was.
TEST_F(FixtureStructures, CitationsOfAnEmptyNoteAndOtherNamesInAnyOrder) {
  testfs::write_file(dir_.n("names.ged"),
                     "0 HEAD\n1 SOUR T\n1 GEDC\n2 VERS 5.5\n1 CHAR UTF-8\n0 @I1@ INDI\n1 ALIA Jo\n"
                     "1 NAME Jane /Doe/\n2 NICK Janie\n1 ALIA Jay\n1 NAME Jane /Roe/\n2 _MARNM Smith\n"
                     "1 NOTE\n2 SOUR @S1@\n3 PAGE p. 1\n0 @S1@ SOUR\n1 TITL Register\n0 TRLR\n");
  std::vector<std::string> errors;
  const auto first = import(dir_.p("names.ged"), "db", &errors);
  ASSERT_TRUE(first);
  EXPECT_THAT(errors, IsEmpty());
  ASSERT_EQ(family::open_database(family::current(), path_.c_str()).code, 0) << g_last_error;
  gedcom::ExportOptions out;
  out.path = dir_.p("export.ged");
  ASSERT_EQ(gedcom::export_file(family::current(), out).code, 0);
  family::reset_state(family::current());
  const std::string text = testfs::read_file(dir_.n("export.ged"));
  EXPECT_THAT(text, HasSubstr("0 @I1@ INDI\r\n1 ALIA Jo\r\n1 NAME Jane /Doe/\r\n2 NICK Janie\r\n1 ALIA Jay\r\n"
                              "1 NAME Jane /Roe/\r\n2 _MARNM Smith\r\n"));
  EXPECT_THAT(text, HasSubstr("1 NOTE\r\n2 SOUR @S2@\r\n3 PAGE p. 1\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("1 EVEN")));
  const auto second = import(out.path, "back", &errors);
  ASSERT_TRUE(second);
  EXPECT_THAT(errors, IsEmpty());
  EXPECT_THAT(exptest::differences(exptest::records(*first), exptest::records(*second)), IsEmpty()) << text;
}

// --- Families, long lines, links and what the import lists (second set) ---

// A fixture imported, and the import exported: what the import listed and
// the export's text, each fixture's made once.
class FixtureExport : public FixtureRoundTrip {
 protected:
  struct Done {
    std::vector<std::string> problems;
    std::string text;
  };
  const Done& exported(const std::string& file) {
    if (const auto found = done_.find(file); found != done_.end()) return found->second;
    Done& done = done_[file];
    const std::string at = file.substr(0, file.find('.'));
    fs::create_directories(dir_.n(at));
    fs::copy_file(fs::path(QV_EXCHANGE_FIXTURES) / file, dir_.n(at + "/") + file);
    if (!import(dir_.p(at + "/") + strutil::utf8_to_wide(file), (at + "_db").c_str(), &done.problems)) return done;
    EXPECT_EQ(family::open_database(family::current(), path_.c_str()).code, 0) << g_last_error;
    gedcom::ExportOptions out;
    out.path = dir_.p(at + ".ged");
    EXPECT_EQ(gedcom::export_file(family::current(), out).code, 0);
    family::reset_state(family::current());
    done.text = testfs::read_file(dir_.n(at + ".ged"));
    return done;
  }
  std::map<std::string, Done> done_;
};

size_t occurrences(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// What the export says, as GEDCOM 5.5 readers understand it: each child in
// the one family he belongs to, a link as it was written, a step father
// beside a natural mother, the source record's text kept.
TEST_F(FixtureExport, SaysItInGedcomWords) {
  struct Row {
    const char* file;
    const char* text;
    size_t times;
  };
  for (const Row& row : {
           Row{"father_two_families.ged", "\r\n1 FAMC ", 2},
           Row{"father_two_families.ged", "\r\n1 CHIL ", 2},
           // A family of children alone goes out as it came in, without the
           // two unnamed partners the import made up for it.
           Row{"only_child_no_partners.ged", "\r\n1 FAMC ", 1},
           Row{"only_child_no_partners.ged", "\r\n1 CHIL ", 1},
           Row{"only_child_no_partners.ged", " INDI\r\n", 1},
           Row{"only_child_no_partners.ged", "\r\n1 HUSB", 0},
           Row{"siblings_only.ged", "\r\n1 CHIL ", 2},
           Row{"siblings_only.ged", " INDI\r\n", 2},
           Row{"siblings_only.ged", "\r\n1 WIFE", 0},
           Row{"relative_links_not_found.ged", "\r\n2 FORM jpg\r\n2 FILE photos/ann.jpg\r\n", 1},
           Row{"relative_links_not_found.ged", "file:", 0},
           Row{"relative_links_not_found.ged", " URL", 0},
           Row{"step_child_and_custom_tags.ged", "\r\n1 FAMC @F", 1},
           Row{"step_child_and_custom_tags.ged", "\r\n2 _FREL step\r\n2 _MREL birth\r\n", 1},
           Row{"step_child_and_custom_tags.ged", "PEDI", 0},
           Row{"source_and_citation_text.ged", "\r\n3 NOTE Text of the whole register\r\n", 1},
           Row{"source_and_citation_text.ged", "\r\n4 TEXT Entry 42\r\n", 1},
       }) {
    const std::string& text = exported(row.file).text;
    EXPECT_EQ(occurrences(text, row.text), row.times) << row.file << ": " << row.text << "\n" << text;
  }
}

// Our event types that GEDCOM 5.5 has no tag for go out as EVEN with the
// words other programs write for them, never under a tag of our own; a
// plain event keeps its own words.
TEST_F(FixtureExport, TypesGedcomLacksGoOutAsEvenWithWords) {
  struct Row {
    const char* tag;
    const char* lines;
  };
  const std::string& text = exported("types_gedcom_lacks.ged").text;
  for (const Row& row : {
           Row{"MILT", "1 EVEN\r\n2 TYPE Military Service\r\n2 DATE FROM 1914 TO 1918\r\n"},
           Row{"AWAR", "1 EVEN\r\n2 TYPE Award\r\n2 DATE 1917\r\n"},
           Row{"CITN", "1 EVEN\r\n2 TYPE Citizenship\r\n2 DATE 1920\r\n"},
           Row{"DEED", "1 EVEN\r\n2 TYPE Deed\r\n2 DATE 1921\r\n"},
           Row{"DEGR", "1 EVEN\r\n2 TYPE Degree\r\n2 DATE 1922\r\n"},
           Row{"ELEC", "1 EVEN\r\n2 TYPE Elected\r\n2 DATE 1923\r\n"},
           Row{"HOBB", "1 EVEN\r\n2 TYPE Hobby\r\n2 DATE 1924\r\n"},
           Row{"MEMB", "1 EVEN\r\n2 TYPE Membership\r\n2 DATE 1925\r\n"},
           Row{"MISC", "1 EVEN\r\n2 TYPE Miscellaneous\r\n2 DATE 1926\r\n"},
           Row{"NAMC", "1 EVEN\r\n2 TYPE Name Change\r\n2 DATE 1927\r\n"},
           Row{"ILLN", "1 EVEN\r\n2 TYPE Illness\r\n2 DATE 1928\r\n"},
           Row{"_OWN", "1 EVEN\r\n2 TYPE Family reunion\r\n2 DATE 1930\r\n"},
       }) {
    EXPECT_EQ(occurrences(text, std::string("\r\n") + row.lines), 1u) << row.tag << "\n" << text;
    EXPECT_EQ(occurrences(text, std::string("\r\n1 ") + row.tag), 0u) << row.tag << "\n" << text;
  }
}

// Every line within 255 bytes with its CR LF once "@" is doubled, and no
// "@@" cut in two across lines.
TEST_F(FixtureExport, AtSignsCountTwiceInTheLineLength) {
  const std::string& text = exported("at_signs_line_length.ged").text;
  ASSERT_THAT(text, HasSubstr("@@ @@ @@"));
  size_t pieces = 0;
  for (size_t at = 0, end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    const std::string line = text.substr(at, end - at);
    EXPECT_LE(line.size() + 2, 255u) << line;
    if (line.rfind("2 CONC ", 0) != 0 && line.rfind("2 CONT ", 0) != 0 && line.rfind("1 NOTE ", 0) != 0) continue;
    ++pieces;
    for (size_t a = line.find('@'); a != std::string::npos; a = line.find('@', a)) {
      const size_t run = line.find_first_not_of('@', a);
      EXPECT_EQ(((run == std::string::npos ? line.size() : run) - a) % 2, 0u) << line;
      a = run;
    }
  }
  EXPECT_GE(pieces, 3u);
}

// What the import adds or cannot keep as it was, it lists.
TEST_F(FixtureExport, TheImportListsWhatItAddsOrCannotKeep) {
  struct Row {
    const char* file;
    const char* problem;
  };
  for (const Row& row : {
           Row{"siblings_only.ged",
               "@F1@ FAM names no partner: its children kept as children of two unnamed persons added as their "
               "parents"},
           Row{"only_child_no_partners.ged",
               "@F1@ FAM names no partner: its children kept as children of two unnamed persons added as their "
               "parents"},
           Row{"father_two_families.ged",
               "@F2@ FAM has the same parents as @F1@: its children are kept as children of those parents, not of "
               "this family"},
           Row{"relative_links_not_found.ged",
               "@I1@ INDI.OBJE: file 'photos/ann.jpg' not found beside the GEDCOM file, kept as a link"},
           Row{"step_child_and_custom_tags.ged", "Tag @F1@ FAM.HUSB._BBB omitted"},
           Row{"step_child_and_custom_tags.ged", "Tag @F1@ FAM._AAA omitted"},
           Row{"source_and_citation_text.ged",
               "@I1@ INDI.BIRT.SOUR: the source record's text kept in the citation's note"},
       }) {
    EXPECT_THAT(exported(row.file).problems, Contains(row.problem)) << row.file;
  }
}

// --- end of the second set's families, lines, links and lists ---

// --- Dates: dual years, interpreted dates, a date's note ---

// Each date in a GEDCOM 5.5 value that readers take for the day it names,
// no NOTE under a DATE; what the import cannot read it lists, nothing else.
TEST_F(FixtureExport, DatesAsTheStandardWritesThem) {
  const struct {
    const char* file;
    std::vector<std::string> lines, problems;
  } cases[] = {
      {"dates_dual_four_digits.ged",
       {"\r\n2 DATE 12 MAR 1637/38\r\n", "\r\n2 DATE ABT 1103/04\r\n", "\r\n2 DATE 1815/16\r\n",
        "\r\n2 DATE 2 JAN 1699/00\r\n", "\r\n2 DATE (1815/1817)\r\n"},
       {"@I1@ INDI.CENS.DATE \"1815/1817\" not read as a date, kept in its note"}},
      {"dates_dual_range.ged",
       {"\r\n2 DATE BET 5 APR 1712/13 AND 28 SEP 1714/15\r\n", "\r\n2 DATE FROM 3 JAN 1720/21 TO 1730\r\n"},
       {}},
      {"dates_interpreted.ged",
       {"\r\n2 DATE INT 1850 (about then)\r\n", "\r\n2 DATE INT 31 DEC 1997 (a test)\r\n"},
       {}},
      {"dates_note_beside_event.ged",
       {"\r\n2 DATE 12 MAR 1850\r\n2 NOTE Date note: at noon\r\n2 NOTE Born at home.\r\n",
        "\r\n3 DATA\r\n4 DATE 14 MAR 1850\r\n3 NOTE Date note: two days later\r\n",
        "\r\n2 DATE @#DJULIAN@ 1 MAY 1700\r\n2 NOTE Date note: old style\r\n"},
       {}},
      // GEDCOM 5.5 has no dual year in the Julian calendar: the Julian date
      // of the later year is the same day, the dual year goes beside it.
      {"dates_julian_dual.ged",
       {"\r\n2 DATE @#DJULIAN@ 10 FEB 1751\r\n2 NOTE Date note: 10 FEB 1750/51\r\n",
        "\r\n2 DATE @#DJULIAN@ 12 MAR 1638\r\n2 NOTE Date note: 12 MAR 1637/38\r\n",
        "\r\n2 DATE ABT @#DJULIAN@ JAN 1771\r\n2 NOTE Date note: ABT JAN 1770/71\r\n"},
       {}},
  };
  for (const auto& c : cases) {
    const Done& done = exported(c.file);
    for (const std::string& line : c.lines) EXPECT_THAT(done.text, HasSubstr(line)) << c.file;
    EXPECT_EQ(done.problems, c.problems) << c.file;
  }
}

// --- end of dates ---

INSTANTIATE_TEST_SUITE_P(
    Findings, FixtureRoundTrip,
    ::testing::Values(
        // The first birth and marriage stay the preferred ones.
        Case{"two_births.ged",
             "born=Maggie|Coleman||Maggie Coleman unknown BIRT 1889-05-05 |||Fayette||West Virginia, USA|"},
        Case{"two_marriages.ged",
             "wedding=couple John|Smith||John Smith male & Mary|Jones||Mary Jones female MARR 1900-06-01"},
        // Each part of a place in its own field.
        Case{"place_jurisdictions.ged", "BIRT 1900-01-01 ||London|||England|"},
        Case{"place_jurisdictions.ged", "DEAT 1950-02-02 ||Springfield||||"},
        // A link outside the store stays as it was written.
        Case{"windows_path.ged", "file=C:\\Media\\ann.jpg|C:\\Media\\ann.jpg|yes"},
        // A name's prefix and title, a date kept only as text.
        Case{"title_link_date.ged", "name0=Victoria Hanover|Victoria|Hanover||Queen Queen of England|"},
        Case{"title_link_date.ged", "datenote=STILLBORN"},
        // The citation's own page, date and text; the repository's phone.
        Case{"citation_date.ged",
             "source=Parish register|Parish of Oxford|||p. 12|Entry 42 of the register|1900-12-31"},
        Case{"citation_date.ged", "repo=County Archive|+44 1865 000000"},
        // A child of his birth family, not adopted by his own father.
        Case{"birth_and_adopted.ged", "father=Robert|Williams||Robert Williams male "},
        // Brothers and sisters without known parents stay siblings.
        Case{"siblings_only.ged", "mother=(unnamed) female "},
        // A family of one child without partners keeps its divorce and note,
        // and its child, between two unnamed partners.
        Case{"family_without_partners.ged",
             "C (unnamed) female & (unnamed) male Only a divorce is known| wedding= divorce=couple (unnamed) female & "
             "(unnamed) male DIV \xE2\x80\x94"},
        // Attributes once, a description as such, a burial's cause.
        Case{"attributes.ged", "physd=DSCR|||Grey eyes"},
        Case{"attributes.ged", "SSN  |||||||||| title= datenote= ||123-45-6789|"},
        Case{"attributes.ged", "BURI 1960 |||||||||| title= datenote= Storm|"},
        // A picture without a note of its own; a nationality with its date and place.
        Case{"import_silent.ged", "NATI 1950 ||Boston|||||||| title= datenote= ||American|"},
        Case{"import_silent.ged", "file=a\\an\\ann\\ann.jpg|Ann in 1943|", {"photos/ann.jpg"}},
        // --- Citations of names, titles and notes; other names; dates; attributes.
        // Each citation on the event that carries it, the title's too.
        Case{"name_title_note_citations.ged",
             "title=Title Mayor of Easton datenote= |||||||||| links=Ella|Webb||Ella Webb unknown; "
             "source=1880 Census||||Roll 409|"},
        Case{"name_title_note_citations.ged",
             "title=Name: Ella Webb datenote= |||||||||| links=Ella|Webb||Ella Webb unknown; "
             "source=1880 Census||||Roll 408|"},
        Case{"name_title_note_citations.ged",
             "title=Note datenote= |||||||||| links=Ella|Webb||Ella Webb unknown; source=1880 Census||||Roll 410|"},
        // Other names keep their text, without name parts, and their kind.
        Case{"other_names.ged", "name1=Janie|||||nickname"}, Case{"other_names.ged", "name2=Smith|||||Married Name"},
        Case{"other_names.ged", "name3=Jo|||||alias"},
        // A dual year keeps its first year and its text; a date before Christ
        // its text; a day that only its month lacks is a date.
        Case{"dates_dual_bc_invalid_day.ged", "BAPM 1601-02-02 |||||||||| title= datenote=2 FEB 1601/02 "},
        Case{"dates_dual_bc_invalid_day.ged", "NATU  |||||||||| title= datenote=5 AUG 1100 B.C. "},
        Case{"dates_dual_bc_invalid_day.ged", "born=Amy|Twig||Amy Twig unknown BIRT 1900-02-31 "},
        // An attribute's value as its value, beside its date; a description
        // without a type stays without one.
        Case{"attributes_with_dates.ged", "CAST 1997-12-31 |||||||||| title= datenote= ||Cast name|"},
        Case{"attributes_with_dates.ged", "DSCR 1920 |||||||||| title= datenote= ||Tall|"},
        Case{"attributes_with_dates.ged", "physd=|||Grey eyes"},
        // --- Families, long lines, links and what the import lists (second set) ---
        // Each child of a father with two families alone stays his child.
        Case{"father_two_families.ged", "P Clara|Castro||Clara Castro unknown father=Pedro|Castro||Pedro Castro male "},
        // A note of "@" signs and long pieces.
        Case{"at_signs_line_length.ged", "person A\n@ @ @ @ @ @ @ @ @ @xxxx"},
        // A relative link not found stays as written.
        Case{"relative_links_not_found.ged", "file=photos/ann.jpg|photos/ann.jpg|yes"},
        Case{"relative_links_not_found.ged", "file=My Pictures\\ann.jpg|My Pictures\\ann.jpg|yes"},
        // An only child of a family without partners keeps it, with its marriage.
        Case{"only_child_no_partners.ged", "P Mat|Kos||Mat Kos unknown father=(unnamed) male "},
        Case{"only_child_no_partners.ged",
             "C (unnamed) female & (unnamed) male | wedding=couple (unnamed) female & "
             "(unnamed) male MARR ..1773.."},
        // The source record's own text beside the citation's.
        Case{"source_and_citation_text.ged", "source=Parish register||||42|Entry 42|||Text of the whole register|"},
        // A step father beside a natural mother.
        Case{"step_child_and_custom_tags.ged", "P Sue|Hill||Sue Hill female father=Tom|Lane||Tom Lane male step"},
        Case{"step_child_and_custom_tags.ged", "P Sue|Hill||Sue Hill female mother=Mary|Hill||Mary Hill female "},
        // --- Places as other programs show them, a child of a couple and of his
        // father alone, the citations of a person himself ---
        Case{"places_four_levels.ged", "BIRT 1801-05-01 ||Boston|Suffolk, Massachusetts||USA|"},
        Case{"places_four_levels.ged", "GRAD  ||Old North Church|Boston, Suffolk||Massachusetts, USA|"},
        Case{"places_four_levels.ged", "IMMI  ||Boston|||USA|"},
        Case{"places_four_levels.ged", "NATU  |12 Main Street|Boston|Suffolk, Massachusetts||USA|"},
        Case{"places_own_form.ged", "BIRT 1880-02-02 ||Szeged|Csongrad||Hungary|"},
        Case{"places_own_form.ged", "CONF  Dom||||||"},
        Case{"places_own_form.ged", "GRAD  ||Boston|Suffolk||Massachusetts, USA|"},
        Case{"places_own_form.ged", "NATU  Felsovaros|Kossuth utca 5|Szeged|Csongrad|6720|Hungary|"},
        // A part that holds a comma: a city, a country, a place name.
        Case{"places_comma_parts.ged", "BIRT 1871-03-03 ||Springfield, East||||"},
        Case{"places_comma_parts.ged", "DEAT 1930-09-09 ||Wellston|Jackson||Ohio, USA|"},
        Case{"places_comma_parts.ged", "BURI  Old Mill, Springfield||East|Sangamon||Illinois, USA|"},
        Case{"child_of_couple_and_father.ged", "P Bela|Kerek||Bela Kerek male mother=Rozsa|Szabo||Rozsa Szabo female "},
        Case{"child_of_couple_and_father.ged",
             "P Ilona|Kerek||Ilona Kerek female father=Lajos|Kerek||Lajos Kerek male "},
        Case{"person_citations.ged", "source=Vale family bible||||p. 5|"},
        // --- Dates: dual years with their later year in two digits, both
        // ends of a range, an interpreted date, a date's own note, a Julian
        // date with a dual year.
        Case{"dates_dual_four_digits.ged", "BIRT 1637-03-12 |||||||||| title= datenote=12 MAR 1637/38 "},
        Case{"dates_dual_four_digits.ged", "CHR ..1103.. |||||||||| title= datenote=ABT 1103/04 "},
        Case{"dates_dual_four_digits.ged", "BURI 1699-01-02 |||||||||| title= datenote=2 JAN 1699/00 "},
        Case{"dates_dual_four_digits.ged", "CENS  |||||||||| title= datenote=1815/1817 "},
        Case{"dates_dual_range.ged", "datenote=BET 5 APR 1712/13 AND 28 SEP 1714/15 "},
        Case{"dates_interpreted.ged", "BIRT 1850 |||||||||| title= datenote=INT 1850 (about then) "},
        Case{"dates_note_beside_event.ged", "BIRT 1850-03-12 |||||||||| title= datenote=at noon "},
        Case{"dates_note_beside_event.ged", "DEAT 1700-05-01J |||||||||| title= datenote=old style "},
        Case{"dates_julian_dual.ged", "BIRT 1750-02-10J |||||||||| title= datenote=10 FEB 1750/51 "},
        Case{"dates_julian_dual.ged", "DEAT ..1770-01-..J |||||||||| title= datenote=ABT JAN 1770/71 "},
        // A note of another program's that begins like our date's note is
        // the event's or citation's own, and comes back so.
        Case{"note_begins_like_date_note.ged",
             "BIRT 1861-06-04 |||||||||| title= datenote= |Date note: written in the margin|"},
        Case{"note_begins_like_date_note.ged",
             "DEAT 1920-04-01 |||||||||| title= datenote=at dusk |Date note: as the sexton had it|"},
        Case{"note_begins_like_date_note.ged", "source=Parish register||||||1920-04-02||Date note: copied later|"},
        // Types GEDCOM 5.5 lacks, under our tags or as EVEN with words other
        // programs write, back as the same; a plain event of other words
        // keeps them as its title.
        Case{"types_gedcom_lacks.ged",
             "MILT 1914\xE2\x88\x92"
             "1918 ||Portsmouth|Hampshire||England||||| title= datenote= |Served in the navy|"},
        Case{"types_gedcom_lacks.ged", "AWAR 1917 |||||||||| title= datenote= |Distinguished Service Medal|"},
        Case{"types_gedcom_lacks.ged", "CITN 1920 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "DEED 1921 ||Leeds|Yorkshire||England||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "DEGR 1922 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "ELEC 1923 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "HOBB 1924 |||||||||| title= datenote= |Sailing|"},
        Case{"types_gedcom_lacks.ged", "MEMB 1925 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "MISC 1926 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "NAMC 1927 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "ILLN 1928 |||||||||| title= datenote= "},
        Case{"types_gedcom_lacks.ged", "EVEN 1930 |||||||||| title=Family reunion datenote= "},
        // --- Notes, edited names' citations, nothing dropped ---
        // A long note of the person and one of his birth, each in its file
        // beside what it belongs to.
        Case{"long_note.ged", "title=Note datenote= |||||||||| links=Walter|Reeve||Walter Reeve male; doc=NOTE|"},
        Case{"long_note.ged",
             "BIRT 1820 |||||||||| title= datenote= |||||||||| links=Walter|Reeve||Walter Reeve "
             "male; doc=NOTE|"},
        // A file of the user's own named as a long note's is a file.
        Case{"long_note_named_file.ged",
             "doc=Letter of the vicar|n\\no\\not\\_NOTE.TXT|||",
             {"_NOTE.TXT", "notes/_NOTE2.TXT"}},
        Case{"long_note_named_file.ged", "file=n\\no\\not\\_NOTE2.TXT|Transcript|", {"_NOTE.TXT", "notes/_NOTE2.TXT"}},
        // The citations of a name and of a title after a name prefix.
        Case{"name_title_citations_edit.ged",
             "title=Name: Ella Webb datenote= |||||||||| links=Ella|Webb||Ella Webb female; source=Town register||||"
             "Sheet 4|"},
        Case{"name_title_citations_edit.ged", "name0=Ella Webb|Ella|Webb||Rev. Doctor of Music|"},
        // A title that begins the given names stays a title; notes of a line
        // break alone; blanks at the end of a value; a submitter without
        // anything in it is no author.
        Case{"blanks_breaks_submitter.ged", "name0=Constance of_Toulouse|Constance of_Toulouse|||Constance|"},
        Case{"blanks_breaks_submitter.ged", "female person \n||||42  born="},
        Case{"blanks_breaks_submitter.ged", "file=http://example.org/seal.png|Seal of Toulouse |yes"},
        Case{"blanks_breaks_submitter.ged", "|Born at dawn. |"},
        Case{"blanks_breaks_submitter.ged", "Raymond of_Toulouse male \n| wedding="}),
    [](const ::testing::TestParamInfo<Case>& param) {
      std::string name = param.param.file;
      name = name.substr(0, name.find('.')) + "_" + std::to_string(param.index);
      return name;
    });

}  // namespace
}  // namespace gedtest
