// Notes, the citations of names and titles, and values with blanks or line
// breaks alone, as the export writes them back: a long note as a NOTE with
// its text whole, a citation under the name or title it belongs to after the
// person window edited that name, nothing of a value dropped.
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "editing/person_edit_session.h"
#include "editing/person_page_models.h"
#include "exchange/gedcom_tags.h"
#include "exchange/gedcom_writer.h"
#include "model/family.h"
#include "model/node_read.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/exchange/export_fixture.h"
#include "tests/exchange/gedcom_fixture.h"

namespace gedtest {
namespace {

namespace fs = std::filesystem;
using noderead::child;
using noderead::view;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

class NotesNamesExport : public ImportTest {
 protected:
  std::u16string import_fixture(const std::string& file, const std::string& folder = "db") {
    fs::create_directories(dir_.n("in"));
    fs::copy_file(fs::path(QV_EXCHANGE_FIXTURES) / file, dir_.n("in/") + file, fs::copy_options::overwrite_existing);
    return import_into(dir_.p("in/") + strutil::utf8_to_wide(file), folder, nullptr);
  }
  // The open database exported: its text.
  std::string export_open(const std::string& name) {
    gedcom::ExportOptions out;
    out.path = dir_.p(name);
    EXPECT_EQ(gedcom::export_file(family::current(), out).code, 0);
    return testfs::read_file(dir_.n(name));
  }
  static std::unique_ptr<xml> load(const std::u16string& path) {
    auto doc = std::make_unique<xml>();
    EXPECT_EQ(doc->load(nullptr, path.c_str()), 0);
    return doc;
  }
  // The long notes' files of a database by their stored names, with their bytes.
  static std::map<std::string, std::string> long_notes(const std::u16string& database) {
    std::map<std::string, std::string> out;
    const auto doc = load(database);
    const std::string store = strutil::wide_to_utf8(database) + "_mmfiles/";
    noderead::each(child(doc->find_node(0, "Family"), "events"), "event", [&](const XmlNode* e) {
      noderead::each(child(e, "docs"), "doc", [&](const XmlNode* d) {
        if (view(child(d, "title")) != "NOTE") return;
        std::string path = store + std::string(view(child(d, "rname")));
        std::replace(path.begin(), path.end(), '\\', '/');
        out[std::string(view(child(d, "rname")))] = testfs::read_file(path);
      });
    });
    return out;
  }
};

// Each long note goes out as the NOTE record it came in as, pointed at where
// it belongs, its text whole: line breaks, empty lines, blanks at the end of
// lines and of the text, "@" doubled; the re-import's files hold the same
// bytes.
TEST_F(NotesNamesExport, ALongNoteGoesOutAsANoteWithItsTextWhole) {
  const std::u16string first = import_fixture("long_note.ged");
  ASSERT_EQ(family::open_database(family::current(), first.c_str()).code, 0) << g_last_error;
  const std::string text = export_open("export.ged");
  family::reset_state(family::current());
  EXPECT_THAT(exptest::syntax_problems(text), IsEmpty());
  EXPECT_THAT(text, Not(HasSubstr("1 EVEN")));
  EXPECT_THAT(text, Not(HasSubstr("OBJE")));
  EXPECT_THAT(text, HasSubstr("2 DATE 1820\r\n2 NOTE @N4@\r\n1 NOTE @N5@\r\n1 NOTE Kept beside the long one.\r\n"))
      << "each where it was, before the note kept in the field";
  EXPECT_THAT(text, HasSubstr("\r\n0 @N4@ NOTE Entry 0: mill "));
  EXPECT_THAT(text, HasSubstr("\r\n0 @N5@ NOTE Entry 0: ledger "));
  EXPECT_THAT(text, HasSubstr("\r\n1 CONT Mail to clerk@@parish.example, copy to @@vestry@@ \r\n1 CONT\r\n"));
  EXPECT_THAT(text, HasSubstr("\r\n1 CONT Written @@@@ twice and once @@ here.\r\n"));
  EXPECT_THAT(text, HasSubstr("smithy  \r\n0 ")) << "the blanks at the very end";

  std::vector<std::string> errors;
  const std::u16string back = import_into(dir_.p("export.ged"), "back", &errors);
  EXPECT_THAT(errors, IsEmpty());
  const std::map<std::string, std::string> before = long_notes(first), after = long_notes(back);
  ASSERT_EQ(before.size(), 2u);
  EXPECT_EQ(after, before);
  for (const auto& [name, bytes] : before) EXPECT_GT(bytes.size(), 6000u) << name;
}

// The import marks the docs of its long notes; those of an older import,
// unmarked, are known by their title and their file's name as before. A
// marked one goes out as a note whatever its title became.
TEST_F(NotesNamesExport, LongNotesOfOlderImportsAndRetitledOnes) {
  const std::u16string first = import_fixture("long_note.ged");
  const std::string database = strutil::wide_to_utf8(first);
  const std::string marked = testfs::read_file(database);
  const std::string mark = std::string(" ") + gedcom::kLongNoteMark + "=\"yes\"";
  size_t marks = 0;
  for (size_t at = marked.find(mark); at != std::string::npos; at = marked.find(mark, at + 1)) ++marks;
  ASSERT_EQ(marks, 2u) << "the import marks both long notes";
  const struct {
    const char* what;
    std::string database;
  } cases[] = {
      {"older import", std::regex_replace(marked, std::regex(mark), "")},
      {"retitled", std::regex_replace(marked, std::regex("<title>NOTE</title>"), "<title>Letter</title>")},
  };
  for (const auto& c : cases) {
    testfs::write_file(database, c.database);
    ASSERT_EQ(family::open_database(family::current(), first.c_str()).code, 0) << g_last_error;
    const std::string text = export_open("export.ged");
    family::reset_state(family::current());
    EXPECT_THAT(text, HasSubstr("2 DATE 1820\r\n2 NOTE @N4@\r\n1 NOTE @N5@\r\n")) << c.what;
    EXPECT_THAT(text, Not(HasSubstr("OBJE"))) << c.what;
  }
}

// A long note whose file is gone from the store still goes out, as the
// object it is.
TEST_F(NotesNamesExport, ALongNoteWithoutItsFileGoesOutAsItsObject) {
  const std::u16string first = import_fixture("long_note.ged");
  for (const auto& [name, bytes] : long_notes(first)) {
    std::string path = strutil::wide_to_utf8(first) + "_mmfiles/" + name;
    std::replace(path.begin(), path.end(), '\\', '/');
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
    fs::remove(path);
  }
  ASSERT_EQ(family::open_database(family::current(), first.c_str()).code, 0) << g_last_error;
  const std::string text = export_open("export.ged");
  family::reset_state(family::current());
  EXPECT_THAT(text, HasSubstr("2 OBJE\r\n3 TITL NOTE\r\n"));
  EXPECT_THAT(text, Not(HasSubstr("NOTE @N")));
}

// What the import kept as it was read goes out so that it reads back the
// same, in the standard's own structure.
TEST_F(NotesNamesExport, TitlesNotesOfALineBreakAndBlanksAtTheEnd) {
  const std::u16string first = import_fixture("blanks_breaks_submitter.ged");
  ASSERT_EQ(family::open_database(family::current(), first.c_str()).code, 0) << g_last_error;
  const std::string text = export_open("export.ged");
  family::reset_state(family::current());
  EXPECT_THAT(exptest::syntax_problems(text), IsEmpty());
  for (const char* line : {"1 NAME Constance of_Toulouse //\r\n1 SEX F\r\n", "1 TITL Constance\r\n",
                           "2 NOTE Born at dawn. \r\n", "1 REFN 42 \r\n2 TYPE user \r\n", "1 NOTE\r\n2 CONT\r\n",
                           "2 TITL Seal of Toulouse \r\n", "1 WIFE @I1@\r\n1 NOTE\r\n2 CONT\r\n"})
    EXPECT_THAT(text, HasSubstr(line));
  EXPECT_THAT(text, Not(HasSubstr("NPFX")));
  // The empty submitter made no author: the header's is the stand-in for none.
  EXPECT_THAT(text, HasSubstr("0 @S1@ SUBM\r\n1 NAME Quorvane\r\n"));
  EXPECT_EQ(load(first)->find_node(0, "Family/authors"), nullptr);
}

// A title in front of other given names than the first name's goes in
// front of them in the NAME value, so that the reader takes that copy out.
TEST_F(NotesNamesExport, AnOtherNamesTitleThatBeginsItsGivenNames) {
  testfs::write_file(dir_.n("titled.ged"),
                     "0 HEAD\n1 SOUR T\n1 GEDC\n2 VERS 5.5\n1 CHAR UTF-8\n0 @I1@ INDI\n1 NAME Ann /Lee/\n"
                     "1 NAME Lady Lady Mary /Lee/\n2 NPFX Lady\n0 TRLR\n");
  const std::u16string first = import_into(dir_.p("titled.ged"), "db", nullptr);
  const auto doc = load(first);
  ASSERT_EQ(std::string(view(doc->find_node(0, "Family/persons/person/names/name[1]/givn"))), "Lady Mary");
  ASSERT_EQ(family::open_database(family::current(), first.c_str()).code, 0) << g_last_error;
  const std::string text = export_open("export.ged");
  family::reset_state(family::current());
  EXPECT_THAT(text, HasSubstr("1 NAME Lady Lady Mary /Lee/\r\n2 NPFX Lady\r\n2 GIVN Lady Mary\r\n"));
  const std::u16string back = import_into(dir_.p("export.ged"), "back", nullptr);
  EXPECT_THAT(exptest::differences(exptest::records(*doc), exptest::records(*load(back))), IsEmpty()) << text;
}

class NoWindow : public editing::PersonWindowHost {};

// The person window commits an edited name or title: the citations read
// under it go out under it, the edited one, and no event carries them.
TEST_F(NotesNamesExport, ANamesAndATitlesCitationsFollowTheirEdit) {
  const struct {
    const char* what;
    const char16_t* full;
    const char16_t* given;
    const char16_t* title;
    std::vector<std::string> lines;
  } cases[] = {
      {"the name",
       u"Ellen Webb",
       u"Ellen",
       u"Rev. Doctor of Music",
       {"1 NAME Ellen /Webb/\r\n2 NPFX Rev.\r\n2 SOUR @S2@\r\n3 PAGE Sheet 4\r\n",
        "1 TITL Doctor of Music\r\n2 SOUR @S2@\r\n3 PAGE Sheet 5\r\n"}},
      {"the title's words with citations",
       u"Ella Webb",
       u"Ella",
       u"Rev. Doctor of Arts",
       {"1 NAME Ella /Webb/\r\n2 NPFX Rev.\r\n2 SOUR @S2@\r\n3 PAGE Sheet 4\r\n",
        "1 TITL Doctor of Arts\r\n2 SOUR @S2@\r\n3 PAGE Sheet 5\r\n"}},
      {"both, the prefix too",
       u"Ellen Webb",
       u"Ellen",
       u"Doctor of Arts",
       {"1 NAME Ellen /Webb/\r\n2 SOUR @S2@\r\n3 PAGE Sheet 4\r\n",
        "1 TITL Doctor of Arts\r\n2 SOUR @S2@\r\n3 PAGE Sheet 5\r\n"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::u16string first = import_fixture("name_title_citations_edit.ged", "db" + std::to_string(n++));
    ASSERT_EQ(family::open_database(family::current(), first.c_str()).code, 0) << g_last_error;
    const int id = noderead::attr_int_of(child(family::current().doc.find_node(0, "Family/persons/person"), "id"));
    {
      NoWindow window;
      editing::PersonEditSession session(family::current(), id, window);
      editing::NamesPageModel names(session);
      session.add_page(&names);
      names.refill_page();
      ASSERT_EQ(names.names.size(), 2u);
      ASSERT_EQ(names.names[0].name.full, u"Ella Webb");
      names.names[0].name.full = c.full;
      names.names[0].name.given = c.given;
      names.names[0].name.title = c.title;
      session.apply_changes();
    }
    const std::string text = export_open("export.ged");
    family::reset_state(family::current());
    EXPECT_THAT(exptest::syntax_problems(text), IsEmpty()) << text;
    for (const std::string& line : c.lines) EXPECT_THAT(text, HasSubstr(line));
    EXPECT_THAT(text, Not(HasSubstr("1 EVEN")));
    EXPECT_THAT(text, HasSubstr("1 NAME Ella /Stone/\r\n1 SEX F\r\n")) << "the other name has none";
  }
}

}  // namespace
}  // namespace gedtest
