// The person picker's rules: find as you type, the person made in the new
// row, the results handed back, and the kept dialog size.
#include "shell/person_picker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/database.h"
#include "model/family.h"
#include "platform/regstore.h"
#include "store/last_error.h"
#include "store/xml.h"
#include "tests/model/family_builder.h"
#include "tests/shell/shell_fixture.h"

namespace {

// Gives the text at a path, or an empty string when the lookup fails or yields no text. A missing
// element and an empty one look alike here, so tests for absence use exists instead.
std::string text_at(xml& doc, const std::string& path) {
  const char* text = nullptr;
  if (doc.get_text_ptr(0, path.c_str(), &text) || !text) return {};
  return text;
}

class PersonPicker : public ::testing::Test {
 protected:
  // family::current() is shared between the tests, so each one has to leave it reset. The table
  // was filled from that family's document and is emptied first.
  void TearDown() override {
    table.clear();
    family::reset_state(family::current());
  }

  // Declared first, so it is set up before the builder and the table and destroyed after them.
  ShellScratch scratch;
  FamilyBuilder b;
  persons::PersonsTable table;
};

TEST_F(PersonPicker, FindAsYouTypeTakesTheFirstRowInDisplayOrder) {
  const int kovacs_anna = b.person("Anna Kovacs", "female");
  const int kiss_bela = b.person("Bela Kiss", "male");
  const int kovacs_bela = b.person("Bela Kovacs", "male");
  // A row without a name is in the table for all the searches below, yet is never an expected
  // result, not even for empty text.
  const int nameless = b.person("", "male");
  static_cast<void>(nameless);
  // The rows come from the document, so the table is filled after the persons have been built.
  table.fill(family::current().doc);
  picker::NameSearch search;

  struct Case {
    const char16_t* typed;
    int skip;
    int expected;  // person id, 0: no row
  } cases[] = {
      {u"kov", 0, kovacs_anna},                // the first word of "Kovacs, Anna"
      {u"KOV BEL", 0, kovacs_bela},            // two words in order, any case
      {u"bel", 0, 0},                          // "Bela" is never the first word
      {u"ki", 0, kiss_bela},
      {u"kov", kovacs_anna, kovacs_bela},      // the context person is passed over
      {u"", 0, 0},                             // nothing typed: nothing found
      {u"zzz", 0, 0},
  };
  for (const Case& c : cases) {
    // A negative row means no match. It must not reach person_id, so it is turned into 0, the
    // value the cases use for no row.
    const int row = search.find(table, c.typed, c.skip);
    EXPECT_EQ(row < 0 ? 0 : table.person_id(row), c.expected) << std::string(c.typed, c.typed + std::char_traits<char16_t>::length(c.typed));
  }

  // Display order is the sort order: sorted by name descending, the later
  // Kovacs comes first.
  table.sort(persons::kName, false);
  // The same search object is used again after the sort, so its answer has to follow the new row
  // order and not an earlier result.
  EXPECT_EQ(table.person_id(search.find(table, u"kov", 0)), kovacs_bela);
}

TEST_F(PersonPicker, FindOnAnEmptyDatabaseFindsNothing) {
  table.fill(family::current().doc);
  picker::NameSearch search;
  EXPECT_EQ(search.find(table, u"a", 0), -1);
}

TEST_F(PersonPicker, NewPersonDocumentAndCommit) {
  const int before = family::current().peek_id();
  picker::NewPerson person;
  // The full name is stored as given, beside its separate parts. The last field means surname
  // first and ends up as "yes" in sg.
  person.name = {u"Dr. Kovacs Anna", u"Dr.", u"Anna", u"Kovacs", u"", true};
  person.sex_text_id = picker::kFemale;
  int id = 0;
  PersonChangeList changes;
  ASSERT_EQ(picker::commit_new_person(family::current(), person, &id, &changes), 0);
  // Only a lower bound is checked, so the commit is free to use up other ids before the person's
  // own.
  EXPECT_GE(id, before);
  EXPECT_EQ(changes.ids, std::vector<int32_t>{id});

  const std::string path = xml::format_path("Family/persons/person[id=%d]", id);
  EXPECT_EQ(text_at(family::current().doc, path + "/names/name"), "Dr. Kovacs Anna");
  EXPECT_EQ(text_at(family::current().doc, path + "/names/name/titl"), "Dr.");
  EXPECT_EQ(text_at(family::current().doc, path + "/names/name/givn"), "Anna");
  EXPECT_EQ(text_at(family::current().doc, path + "/names/name/surn"), "Kovacs");
  EXPECT_EQ(text_at(family::current().doc, path + "/names/name/sg"), "yes");
  EXPECT_EQ(text_at(family::current().doc, path + "/sex"), "female");
  EXPECT_TRUE(check_family_invariants(family::current().doc).empty());

  // Without a chosen sex none is written, and given-name-first leaves no sg.
  picker::NewPerson plain;
  plain.name = {u"Bela Kiss", u"", u"Bela", u"Kiss", u"", false};
  // The change list is optional: null is accepted and the person is still made.
  ASSERT_EQ(picker::commit_new_person(family::current(), plain, &id, nullptr), 0);
  const std::string second = xml::format_path("Family/persons/person[id=%d]", id);
  EXPECT_FALSE(family::current().doc.exists(0, (second + "/sex").c_str()));
  EXPECT_FALSE(family::current().doc.exists(0, (second + "/names/name/sg").c_str()));
}

TEST_F(PersonPicker, ANewPersonWithoutANameIsNeverMade) {
  b.person("Anna Kovacs", "female");
  int count_before = 0;
  ASSERT_EQ(family::current().doc.count(0, "Family/persons/person", &count_before), 0);
  // A name made only of blanks counts as no name.
  for (const char16_t* name : {u"", u"   "}) {
    picker::NewPerson person;
    person.name.full = name;
    person.sex_text_id = picker::kMale;
    // Starts at -1 so that the 0 expected below proves that the failed call sets the id itself. A
    // caller never keeps an old id after a failure.
    int id = -1;
    EXPECT_EQ(picker::commit_new_person(family::current(), person, &id, nullptr), 1);
    EXPECT_EQ(id, 0);
  }
  int count_after = 0;
  ASSERT_EQ(family::current().doc.count(0, "Family/persons/person", &count_after), 0);
  // The refusal must come without a trace: no person element may be left in the document.
  EXPECT_EQ(count_after, count_before);
}

TEST_F(PersonPicker, NewPersonWithoutAnOpenDatabaseFails) {
  // The reset leaves the current family without an open database, the state in which a commit has
  // to fail even with a proper name.
  family::reset_state(family::current());
  picker::NewPerson person;
  person.name.full = u"Anna";
  int id = -1;
  EXPECT_EQ(picker::commit_new_person(family::current(), person, &id, nullptr), 1);
  EXPECT_EQ(id, 0);
}

TEST_F(PersonPicker, Results) {
  const int anna = b.person("Anna Kovacs", "female");
  const int bela = b.person("Bela Kiss", "");
  ASSERT_EQ(family::current().doc.set_text(0, (b.person_path(anna) + "/accessories/born/date").c_str(), "1900-05-01"),
            0);

  // The last argument is the date as the row shows it. The result takes its date from the document
  // instead, so "1 May 1900" comes back as "1900-05-01".
  const picker::Result a = picker::result_for(family::current().doc, anna, persons::Sex::Female, u"1 May 1900");
  EXPECT_EQ(a.person_id, anna);
  EXPECT_EQ(a.sex_text_id, picker::kFemale);
  EXPECT_EQ(a.full_name, u"Anna Kovacs");
  EXPECT_EQ(a.birth_date, u"1900-05-01");
  EXPECT_FALSE(a.birth_placeholder);

  // No birth date: empty, no flag; a row made in the picker: empty, flag.
  const picker::Result none = picker::result_for(family::current().doc, bela, persons::Sex::None, u"");
  EXPECT_EQ(none.sex_text_id, picker::kUnknown);
  EXPECT_TRUE(none.birth_date.empty());
  EXPECT_FALSE(none.birth_placeholder);
  // Bela is stored without a sex, yet the result is male: the sex comes from the argument, not
  // from the document. The placeholder text only raises the flag and is never handed back as a
  // date.
  const picker::Result made =
      picker::result_for(family::current().doc, bela, persons::Sex::Male, picker::kDatePlaceholder);
  EXPECT_EQ(made.sex_text_id, picker::kMale);
  EXPECT_TRUE(made.birth_date.empty());
  EXPECT_TRUE(made.birth_placeholder);
}

TEST_F(PersonPicker, Captions) {
  EXPECT_EQ(picker::caption(0), u"Select person");
  // The number is the id of a text that is added in brackets; 0 asks for no suffix.
  EXPECT_EQ(picker::caption(21380), u"Select person (Father)");
  EXPECT_EQ(picker::caption(21358), u"Select person");  // a suffix without text
  EXPECT_EQ(picker::caption2(u"Merge persons"), u"Merge persons - Select person");
  // With an empty prefix the " - " is left out as well.
  EXPECT_EQ(picker::caption2(u""), u"Select person");
}

TEST_F(PersonPicker, KeptSizeComesBackOnlyWhenLarger) {
  picker::Size saved;
  // With nothing saved yet the call reports false, so a caller has to test the result before using
  // the size.
  EXPECT_FALSE(picker::saved_size(&saved));
  // The first save makes the settings document.
  ASSERT_EQ(picker::save_size({700, 300}), 0);
  ASSERT_TRUE(picker::saved_size(&saved));
  EXPECT_EQ(saved.width, 700);
  EXPECT_EQ(saved.height, 300);

  struct Case {
    picker::Size own, saved, expected;
  } cases[] = {
      {{640, 440}, {700, 300}, {700, 440}},
      {{640, 440}, {500, 400}, {640, 440}},  // smaller than the template: refused
      {{640, 440}, {800, 600}, {800, 600}},
  };
  for (const Case& c : cases) {
    // Width and height are judged separately, and the larger value wins for each. A saved 700 by
    // 300 against the dialog's own 640 by 440 gives 700 by 440.
    const picker::Size s = picker::restored_size(c.own, c.saved);
    EXPECT_EQ(s.width, c.expected.width);
    EXPECT_EQ(s.height, c.expected.height);
  }

  int x = 0;
  int y = 0;
  // The grown dialog is centred and then raised by 20: x is (1000 - 600) / 2 = 200, y is (800 -
  // 400) / 2 - 20 = 180.
  picker::place_grown(1000, 800, {600, 400}, &x, &y);
  EXPECT_EQ(x, 200);
  EXPECT_EQ(y, 200 - 20);
}

TEST_F(PersonPicker, AnUnreadableSettingsValueIsNotOverwritten) {
  // Puts text that is not XML where the settings document is kept. Saving a size has to work on
  // that document, so it must give up here before writing, or the old value would be lost.
  ASSERT_EQ(regstore::write_string(u"Settings", u"not a document"), 0);
  EXPECT_EQ(picker::save_size({700, 500}), 1);
  char16_t kept[64] = {};
  // The size is given in characters, not bytes, and matches the length of the buffer.
  ASSERT_EQ(regstore::read_string(u"Settings", kept, 64), 0);
  EXPECT_EQ(std::u16string(kept), u"not a document");
}

}  // namespace
