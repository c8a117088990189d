// The language editor's text forms, rows, storing and search, and an editing
// session over real language files.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "store/strutil.h"
#include "store/xml.h"
#include "tests/texts/language_fixture.h"
#include "texts/language_edit.h"
#include "texts/language_set.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace {

using namespace langedit;

const std::u16string kEditPerson =
    u"&Edit person's data\tCtrl+O\nOpens the window of the selected person\nEdit person";
const std::u16string kFileExists = u"The file\r\n\"%s\"\r\nalready exist. Overwrite?";

TEST(LanguageTextForms, DisplayForm) {
  const struct {
    std::u16string stored, shown;
  } cases[] = {
      {kEditPerson, u"&Edit person's data ..."},
      {u"&Open\tCtrl+O", u"&Open ..."},
      {kFileExists, u"The file ..."},
      {u"first\nsecond", u"first ..."},
      {u"Plain text", u"Plain text"},
      {u"", u""},
      {u"\tonly", u" ..."},
      {u"lone\rCR", u"lone\rCR"},
  };
  for (const auto& c : cases) EXPECT_EQ(display_form(c.stored), c.shown) << strutil::wide_to_utf8(c.stored);
}

TEST(LanguageTextForms, EditForm) {
  const struct {
    std::u16string stored, edited;
  } cases[] = {
      // The menu text, prompt and tip on three lines, without the accelerator.
      {kEditPerson, u"&Edit person's data\r\nOpens the window of the selected person\r\nEdit person"},
      {u"&Open\tCtrl+O", u"&Open"},
      {u"&Open \tCtrl+O", u"&Open"},
      {u"one  \n  two \nthree", u"one\r\ntwo\r\nthree"},
      {u"menu\n\ntip", u"menu\r\n\r\ntip"},  // an empty prompt keeps its line
      // Windows line ends and single lines stay as they are.
      {kFileExists, kFileExists},
      {u"Ends in a blank ", u"Ends in a blank "},
      {u"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(edit_form(c.stored), c.edited) << strutil::wide_to_utf8(c.stored);
}

TEST(LanguageTextForms, StoredFormFollowsTheReference) {
  const struct {
    std::u16string edited, reference, stored;
  } cases[] = {
      // A command text gets the reference's accelerator back on its first line.
      {u"Szem\u00e9ly &szerkeszt\u00e9se  \r\nMegnyitja  \r\nSzerkeszt\u00e9s\r\n", kEditPerson,
       u"Szem\u00e9ly &szerkeszt\u00e9se\tCtrl+O\nMegnyitja\nSzerkeszt\u00e9s"},
      {u"  &\u00d6ffnen  ", u"&Open\tCtrl+O  ", u"&\u00d6ffnen\tCtrl+O"},
      {u"Eins  \r\nZwei", u"Line one\nLine two", u"Eins\nZwei"},
      {u"Nur eine", u"Line one\nLine two", u"Nur eine"},
      // A single-line reference makes the entry one line.
      {u"M\u00e9\r\n  gse\t x  ", u"Cancel", u"M\u00e9 gse x"},
      // Plain and Windows-line references keep the entry as typed.
      {u"und", u" and ", u"und "},
      {u"  Abbrechen \r\n", u"Cancel", u"Abbrechen"},
      {u"A f\u00e1jl\r\n\"%s\"\r\nm\u00e1r l\u00e9tezik.", kFileExists, u"A f\u00e1jl\r\n\"%s\"\r\nm\u00e1r l\u00e9tezik."},
      // A command text keeps its accelerator, whatever is entered.
      {u"&Edit\r\nperson", u"&Open\tCtrl+O", u"&Edit person\tCtrl+O"},
      {u"Nur\r\neine", u" and ", u"Nur eine "},
      // A typed TAB would make the text read as a command text.
      {u"a\tb", u"Cancel", u"a b"},
      {u"Zeile\tmit\r\nTab", kEditPerson, u"Zeile mit\tCtrl+O\nTab"},
      {u"a\tb", u"x\ty\r\nz", u"a\tb"},
      // Nothing entered stays nothing.
      {u"", u"&Open\tCtrl+O", u""},
      {u" \r\n", u"Cancel", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(stored_form(c.edited, c.reference), c.stored)
        << strutil::wide_to_utf8(c.edited) << " | " << strutil::wide_to_utf8(c.reference);
  }
}

// Every text of the built-in table survives the trip through the edit box
// unchanged, against its own English text as the reference, whenever the
// translation keeps the English form (lines, accelerator).
TEST(LanguageTextForms, BuiltInTextsRoundTrip) {
  int checked = 0;
  for (size_t i = 0; i < g_text_table_count; ++i) {
    const TextRecord& r = g_text_table[i];
    const std::u16string english = strutil::utf8_to_wide(r.text[kEnglish]);
    for (int column = 0; column < kBuiltinLanguages; ++column) {
      const std::u16string text = strutil::utf8_to_wide(r.text[column]);
      if (text.empty() || text.front() == u' ' || text.back() == u' ') continue;  // edge blanks are trimmed
      const auto accelerator = [](const std::u16string& t) {
        const std::u16string first = t.substr(0, t.find(u'\n'));
        const size_t tab = first.find(u'\t');
        return tab == std::u16string::npos ? std::u16string() : first.substr(tab);
      };
      if (accelerator(text) != accelerator(english)) continue;
      EXPECT_EQ(stored_form(edit_form(text), english), text) << r.id << " column " << column;
      ++checked;
    }
  }
  EXPECT_GT(checked, 2000);
}

std::u16string without_line_indents(std::u16string text) {
  for (size_t at = text.find(u"\n "); at != std::u16string::npos; at = text.find(u"\n ")) text.erase(at + 1, 1);
  return text;
}

// Any text, however its blanks, tabs and line ends fall: the list shows one
// line, the edit box has Windows line ends only, and the stored form keeps
// the reference's shape.
TEST(LanguageTextForms, FormsHoldForAnyText) {
  // As the edit box gives them: line ends CR LF, TABs only pasted.
  const char16_t pieces[] = {u'a', u'b', u' ', u'\t', u'\n', u'&', u'\u00e9'};
  uint32_t seed = 12345;
  const auto random_text = [&] {
    std::u16string text;
    seed = seed * 1103515245u + 12345u;
    const size_t length = (seed >> 16) % 12;
    for (size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += pieces[(seed >> 16) % std::size(pieces)];
    }
    return lf_to_crlf(text);
  };
  const std::u16string references[] = {u"Cancel", u"&Open\tCtrl+O", kEditPerson, kFileExists, u"one\ntwo", u" and "};
  for (int round = 0; round < 3000; ++round) {
    const std::u16string text = random_text();
    const std::u16string shown = display_form(text);
    EXPECT_EQ(shown.find_first_of(u"\t\n"), std::u16string::npos);
    const std::u16string edited = edit_form(text);
    if (edited != text) {
      for (size_t i = 0; i < edited.size(); ++i) {
        if (edited[i] == u'\n') {
          EXPECT_TRUE(i > 0 && edited[i - 1] == u'\r');
        }
        EXPECT_NE(edited[i], u'\t');
      }
    }
    for (const std::u16string& reference : references) {
      const std::u16string stored = stored_form(text, reference);
      if (reference.find(u'\n') == std::u16string::npos) {
        // One line stays one line; a command text ends in its accelerator.
        EXPECT_EQ(stored.find(u'\n'), std::u16string::npos);
        if (reference.find(u'\t') != std::u16string::npos) {
          EXPECT_TRUE(stored.empty() || stored.ends_with(u"\tCtrl+O"));
        }
      } else if (reference.find(u'\r') == std::u16string::npos) {
        EXPECT_EQ(stored.find(u'\r'), std::u16string::npos);
      }
      // Shown again and stored again, nothing changes but blanks that began
      // a line (the edit box leaves them out).
      EXPECT_EQ(without_line_indents(stored_form(edit_form(stored), reference)), without_line_indents(stored))
          << round;
    }
  }
}

TEST(LanguageTextForms, EnterTwiceAndLineEnds) {
  EXPECT_TRUE(ends_with_two_breaks(u"Text\r\n\r\n"));
  EXPECT_TRUE(ends_with_two_breaks(u"\r\n\r\n"));
  EXPECT_FALSE(ends_with_two_breaks(u"Text\r\n"));
  EXPECT_FALSE(ends_with_two_breaks(u"Text\r\n\r\nmore"));
  EXPECT_FALSE(ends_with_two_breaks(u"\n\n"));
  EXPECT_EQ(crlf_to_lf(u"a\r\nb\r\n"), u"a\nb\n");
  EXPECT_EQ(lf_to_crlf(u"a\nb\r\nc\n"), u"a\r\nb\r\nc\r\n");
  EXPECT_EQ(lf_to_crlf(crlf_to_lf(kFileExists)), kFileExists);
}

Language language(int code, std::vector<Entry> entries) { return Language{code, std::move(entries)}; }

std::vector<int> row_ids(const std::vector<Row>& rows) {
  std::vector<int> ids;
  for (const Row& r : rows) ids.push_back(r.id);
  return ids;
}

// Rows come from the reference, in order of id, a repeated id once; texts the
// reference lacks get no row but stay in the edited language and its file.
TEST(LanguageRows, MergeKeepsWhatTheReferenceLacks) {
  const Language reference =
      language(1033, {{26000, u"English"}, {10, u"Ten"}, {5, u"Five"}, {10, u"Ten"}, {12, u"Twelve"}});
  Language edited = language(1100, {{10, u"Zehn"}, {7, u"Sieben"}, {26000, u"Mine"}, {5, u"F\u00fcnf"}, {99, u"x"}});
  const std::vector<Row> rows = merge_rows(edited, reference);
  EXPECT_EQ(row_ids(rows), (std::vector<int>{5, 10, 12, 26000}));
  EXPECT_EQ(edited.entries[rows[0].edited].text, u"F\u00fcnf");
  EXPECT_EQ(edited.entries[rows[1].edited].text, u"Zehn");
  EXPECT_EQ(rows[2].edited, -1);
  EXPECT_EQ(edited.entries[rows[3].edited].text, u"Mine");
  EXPECT_EQ(merge_rows(edited, language(1033, {})).size(), 0u);

  xml doc(0);
  ASSERT_EQ(write_language(edited, doc), 0);
  Language back;
  ASSERT_EQ(read_language(doc, &back), 0);
  EXPECT_EQ(back.code, 1100);
  ASSERT_EQ(back.entries.size(), 5u);
  std::vector<int> ids;
  for (const Entry& e : back.entries) ids.push_back(e.id);
  EXPECT_EQ(ids, (std::vector<int>{5, 7, 10, 99, 26000}));  // written in order of id
}

TEST(LanguageRows, StoringFillsOnlyEmptyRowsWithTheSameReference) {
  const Language reference = language(1033, {{1, u"OK"}, {2, u"OK"}, {3, u"OK"}, {4, u"OK"}, {5, u"Cancel"}});
  Language edited = language(1038, {{2, u"Rendben"}, {4, u""}});
  std::vector<Row> rows = merge_rows(edited, reference);
  EXPECT_EQ(store_translation(edited, reference, rows, 0, u"J\u00f3"), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(edited.entries[rows[0].edited].text, u"J\u00f3");
  EXPECT_EQ(edited.entries[rows[1].edited].text, u"Rendben");  // had its own translation
  EXPECT_EQ(edited.entries[rows[2].edited].text, u"J\u00f3");   // was missing: added
  EXPECT_EQ(edited.entries[rows[3].edited].text, u"J\u00f3");   // was empty
  EXPECT_EQ(rows[4].edited, -1);
  // The row itself always takes the text; the same text again changes nothing.
  EXPECT_EQ(store_translation(edited, reference, rows, 1, u"Oké"), (std::vector<int>{1}));
  EXPECT_TRUE(store_translation(edited, reference, rows, 1, u"Oké").empty());
  // An empty translation is never added where there was none.
  EXPECT_TRUE(store_translation(edited, reference, rows, 4, u"").empty());
  EXPECT_EQ(rows[4].edited, -1);
  EXPECT_EQ(edited.entries.size(), 4u);
}

TEST(LanguageRows, SearchWrapsOnceAndStopsAtItsStart) {
  const Language reference = language(1033, {{1, u"Open"}, {2, u"Close"}, {3, u"Open file"}, {4, u"Save"}});
  const Language edited = language(1049, {{1, u"\u041e\u0442\u043a\u0440\u044b\u0442\u044c"}, {3, u"x"}});
  const std::vector<Row> rows = merge_rows(edited, reference);
  const struct {
    int column;
    std::u16string needle;
    int from, start;
    int row;
    bool reached;
  } cases[] = {
      {kReferenceColumn, u"open", 0, 0, 2, false},   // after the current row, any case
      {kReferenceColumn, u"OPEN", 2, 0, 0, true},    // wrapped back to where it started
      {kReferenceColumn, u"open", 2, 1, 0, false},   // wrapped to an earlier hit
      {kReferenceColumn, u"nothing", 1, 1, 1, true}, // one full round
      {kEditedColumn, u"\u043e\u0422\u041a", 3, 3, 0, false},  // Cyrillic, folded
      {kEditedColumn, u"x", 0, -1, 2, false},
      {kEditedColumn, u"", 0, 0, -1, false},
  };
  for (const auto& c : cases) {
    const SearchHit hit = search(edited, reference, rows, c.column, c.needle, c.from, c.start);
    EXPECT_EQ(hit.row, c.row) << strutil::wide_to_utf8(c.needle) << " from " << c.from;
    EXPECT_EQ(hit.reached_start, c.reached) << strutil::wide_to_utf8(c.needle) << " from " << c.from;
  }
  EXPECT_EQ(search(edited, reference, {}, kReferenceColumn, u"Open", 0, 0).row, -1);
}

TEST(LanguageRows, RedOnlyAgainstTheSameLanguage) {
  EXPECT_TRUE(marks_difference(1033, 1033, u"Colour", u"Color"));
  EXPECT_FALSE(marks_difference(1033, 1033, u"Color", u"Color"));
  EXPECT_FALSE(marks_difference(2057, 1033, u"Colour", u"Color"));
}

// --- An editing session over language files ---------------------------------------------

class LanguageSession : public LanguageTest {
 protected:
  // A user language "Mine" (index 4) with a text the reference lacks.
  void SetUp() override {
    LanguageTest::SetUp();
    path_ = write_language(user(), "Quorvane-xx.lng", 1033,
                           {{26000, "Mine"}, {27001, "Nope"}, {31337, "only mine"}}, xml::kPackCompressCrypt);
    start();
    ASSERT_EQ(uitext::count(), 5);
  }

  Session open_session() {
    Session session(4, [this] { return ++asked, answer; });
    EXPECT_EQ(session.open(), Session::Opened::ok);
    EXPECT_EQ(session.reference_choices(), (std::vector<int>{0, 1, 2, 3}));
    session.choose_reference(0);
    return session;
  }

  int row_of(const Session& s, int id) {
    for (size_t r = 0; r < s.rows().size(); ++r) {
      if (s.rows()[r].id == id) return static_cast<int>(r);
    }
    return -1;
  }

  std::string path_;
  int asked = 0;
  bool answer = true;
};

TEST_F(LanguageSession, EditingStoresAndSavesKeepingUnlistedTexts) {
  Session s = open_session();
  ASSERT_EQ(s.rows().size(), records_.size());
  EXPECT_EQ(s.current_row(), 0);
  const int edit = row_of(s, 20206);
  s.select(edit);
  EXPECT_EQ(s.reference_text(), u"&Edit person's data\r\nEdit the data of the selected person\r\nEdit person");
  EXPECT_EQ(s.edit_text(), u"");
  EXPECT_TRUE(s.buttons().next);
  EXPECT_FALSE(s.buttons().ok);

  // Typing: OK and Cancel on, moving off; Enter twice stores and moves on.
  EXPECT_FALSE(s.type(u"&Bearbeiten\r\nPrompt\r\nTipp"));
  EXPECT_TRUE(s.buttons().ok && s.buttons().cancel);
  EXPECT_FALSE(s.buttons().next || s.buttons().prev || s.buttons().save_close);
  EXPECT_TRUE(s.type(u"&Bearbeiten\r\nPrompt\r\nTipp\r\n\r\n"));
  EXPECT_EQ(s.current_row(), edit + 1);
  EXPECT_FALSE(s.text_changed());
  EXPECT_TRUE(s.document_changed());
  EXPECT_EQ(s.take_changed_rows(), (std::vector<int>{edit}));
  EXPECT_EQ(s.cell(edit, kEditedColumn), u"&Bearbeiten ...");
  EXPECT_EQ(asked, 0);

  // Moving off a changed text asks; No drops it.
  s.type(u"dropped");
  answer = false;
  s.select(0);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(s.take_changed_rows().empty());
  // Cancel puts the stored text back.
  s.select(edit);
  s.type(u"changed");
  s.cancel();
  EXPECT_EQ(s.edit_text(), u"&Bearbeiten\r\nPrompt\r\nTipp");
  EXPECT_FALSE(s.text_changed());

  ASSERT_EQ(s.write(), 0);
  EXPECT_TRUE(s.written());
  xml doc(0);
  XmlCursorHandle c = 0;
  ASSERT_EQ(doc.load_from_encrypted_file(&c, w(path_).c_str(), "rcstrings"), 0);
  Language saved;
  ASSERT_EQ(read_language(doc, &saved), 0);
  std::set<std::pair<int, std::u16string>> texts;
  for (const Entry& e : saved.entries) texts.insert({e.id, e.text});
  EXPECT_TRUE(texts.count({20206, u"&Bearbeiten\tCtrl+O\nPrompt\nTipp"}));
  EXPECT_TRUE(texts.count({31337, u"only mine"}));  // the reference lacks it: kept
  EXPECT_TRUE(texts.count({27001, u"Nope"}));
  EXPECT_EQ(saved.code, 1033);
}

// After saving, the language set and, for the current language, the texts
// follow at once.
TEST_F(LanguageSession, SavedTextsShowAtOnce) {
  uitext::select(4);
  EXPECT_EQ(uitext::get_text(27001), u"Nope");
  Session s = open_session();
  s.select(row_of(s, 27001));
  s.type(u"Abbruch");
  s.ok();
  s.select(row_of(s, 26000));
  s.type(u"Meine");
  s.store();
  ASSERT_EQ(s.write(), 0);
  EXPECT_EQ(uitext::display_name(4), u"Meine");
  EXPECT_EQ(uitext::get_text(27001), u"Abbruch");
  // Nothing changed since: nothing is written.
  fs::remove(path_);
  ASSERT_EQ(s.write(), 0);
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(LanguageSession, RedAgainstTheSameLanguageAndSearchFromTheSession) {
  Session s = open_session();  // the language's id is English's
  EXPECT_TRUE(s.marked(row_of(s, 27001)));    // "Nope" against "Cancel"
  EXPECT_TRUE(s.marked(row_of(s, 27000)));    // missing against "OK"
  s.choose_reference(1);
  EXPECT_FALSE(s.marked(row_of(s, 27001)));
  s.choose_reference(0);

  // Started on row 0: the hit, then back at the start.
  SearchHit hit = s.go(kEditedColumn, u"nope");
  EXPECT_EQ(hit.row, row_of(s, 27001));
  EXPECT_FALSE(hit.reached_start);
  EXPECT_EQ(s.current_row(), hit.row);
  hit = s.go(kEditedColumn, u"nope");
  EXPECT_TRUE(hit.reached_start);
  EXPECT_EQ(s.current_row(), 0);
  // A new search text starts from the row shown.
  s.select(row_of(s, 27001));
  s.restart_search(kEditedColumn);
  hit = s.go(kEditedColumn, u"nope");
  EXPECT_EQ(hit.row, row_of(s, 27001));
  EXPECT_TRUE(hit.reached_start);
  // The other column's search is its own.
  hit = s.go(kReferenceColumn, u"ok");
  EXPECT_EQ(hit.row, row_of(s, 0));
  EXPECT_FALSE(hit.reached_start);
}

TEST_F(LanguageSession, AFileThatNoLongerLoads) {
  // Damaged: the reference texts show, and what is entered is saved.
  write_raw(path_, "damaged");
  {
    Session s(4, [] { return true; });
    EXPECT_EQ(s.open(), Session::Opened::unreadable);
    s.choose_reference(0);
    EXPECT_EQ(s.rows().size(), records_.size());
    EXPECT_EQ(s.cell(row_of(s, 26000), kEditedColumn), u"Mine");  // the name is kept
    s.type(u"Neu");
    s.store();
    ASSERT_EQ(s.write(), 0);
  }
  EXPECT_EQ(langset::check_file(w(path_)), langset::FileState::loadable);
  // Not a language file: not to be edited.
  {
    xml doc(0);
    ASSERT_EQ(doc.create(nullptr, "Family"), 0);
    ASSERT_EQ(doc.save_packed(0, w(path_).c_str(), xml::kPackCrypt), 0);
  }
  Session s(4, [] { return true; });
  EXPECT_EQ(s.open(), Session::Opened::foreign);
}

// --- The language set ----------------------------------------------------------------------

using LanguageSetFiles = LanguageTest;

TEST_F(LanguageSetFiles, FilesThatDoNotLoadAreListedWithTheirReason) {
  write_language(share(), "Quorvane-ok.lng", 1100, {{26000, "Fine"}});
  write_raw(share() + "/Quorvane-bad.lng", "\x01\x02 damaged");
  write_raw(user() + "/Quorvane-half.lng", "<rcstrings icode=\"1\"><str id=\"26000\">Half");
  {
    xml doc(0);
    ASSERT_EQ(doc.create(nullptr, "Family"), 0);
    ASSERT_EQ(doc.save_packed(0, w(user() + "/Quorvane-family.lng").c_str(), xml::kPackCompressCrypt), 0);
  }
  start();
  ASSERT_EQ(uitext::count(), 5);
  std::set<std::pair<std::string, langset::FileState>> found;
  for (const langset::UnloadedFile& f : langset::unloaded_files()) found.insert({u8(f.name), f.state});
  EXPECT_EQ(found, (std::set<std::pair<std::string, langset::FileState>>{
                       {"Quorvane-bad.lng", langset::FileState::unreadable},
                       {"Quorvane-half.lng", langset::FileState::unreadable},
                       {"Quorvane-family.lng", langset::FileState::foreign}}));
  EXPECT_EQ(langset::check_file(w(user() + "/Quorvane-gone.lng")), langset::FileState::missing);
  EXPECT_EQ(langset::check_file(u""), langset::FileState::missing);
  EXPECT_EQ(langset::check_file(w(share() + "/Quorvane-ok.lng")), langset::FileState::loadable);
  EXPECT_EQ(langset::refusal_text(langset::FileState::loadable), 0);
  EXPECT_EQ(langset::refusal_text(langset::FileState::missing), 10511);
  EXPECT_EQ(langset::refusal_text(langset::FileState::unreadable), 10515);
  EXPECT_EQ(langset::refusal_text(langset::FileState::foreign), 21508);
}

TEST_F(LanguageSetFiles, ANewLanguageGoesToTheUsersFolder) {
  fs::remove_all(user() + "/");
  start();
  const langtable::WindowsLanguage french{"French - France", "fr-fr", 1036};
  const std::u16string path = langset::new_file_path(french.tag);
  EXPECT_EQ(u8(path), user() + "/Quorvane-fr-fr.lng");
  ASSERT_EQ(langset::write_new_language(french, path), 0);  // the folder is made
  EXPECT_EQ(read_raw(u8(path)).rfind("<crypt>", 0), 0u);
  ASSERT_EQ(uitext::add_language_file(path.c_str()), 0);
  ASSERT_EQ(uitext::count(), 5);
  EXPECT_EQ(uitext::display_name(4), u"French - France");
  EXPECT_EQ(uitext::code(4), 1036);
  EXPECT_EQ(langset::language_path(4), path);
  EXPECT_EQ(langset::language_ids(), (std::vector<int>{1033, 1038, 1031, 1049, 1036}));
}

}  // namespace
