#include <gtest/gtest.h>

#include <string>

#include "store/last_error.h"
#include "tests/support/env_guard.h"
#include "tests/support/forked_beside.h"
#include "tests/texts/language_fixture.h"
#include "texts/uitext.h"

namespace {

using Uitext = LanguageTest;

TEST_F(Uitext, StartUpLanguageFollowsTheUsersLanguageId) {
  const struct {
    int locale_id;
    int index;
  } cases[] = {
      {1031, 2},  // German
      {3079, 2},  // Austrian German: the primary language matches
      {2055, 2},  // Swiss German
      {1038, 1},  {1049, 3}, {1033, 0},
      {2057, 0},  // British English
      {9999, 0},  // unknown
      {1036, 0},  // French: no such language here
      {0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(start(c.locale_id), c.index) << c.locale_id;
    EXPECT_EQ(uitext::current_index(), c.index) << c.locale_id;
    EXPECT_EQ(uitext::default_index(), c.index) << c.locale_id;
  }
}

TEST_F(Uitext, BuiltinLanguageWinsOverAUserFileWithTheSameId) {
  write_language(share(), "Quorvane-hu2.lng", 1038, {{26000, "Magyar (saj\xC3\xA1t)"}});
  write_language(share(), "Quorvane-fr.lng", 1036, {{26000, "Fran\xC3\xA7" "ais"}, {27001, "Annuler"}});
  EXPECT_EQ(start(1038), 1);
  EXPECT_EQ(uitext::count(), 6);
  // Exact matches first, built-in before user; then the primary language.
  // Files are taken in name order: French 4, the second Hungarian 5.
  EXPECT_EQ(uitext::code(5), 1038);
  EXPECT_EQ(start(1036), 4);
  EXPECT_EQ(uitext::get_text(27001), u"Annuler");  // chosen at start-up with its texts loaded
  EXPECT_EQ(start(3084), 4);                       // Canadian French
  EXPECT_EQ(uitext::index_of_code(1038), 1);
}

TEST_F(Uitext, LanguageComesFromTheLocaleOfTheEnvironment) {
  EnvGuard env{"LC_ALL", "LC_MESSAGES", "LANG"};
  const struct {
    const char* lang;
    int index;
  } cases[] = {{"de_DE.UTF-8", 2}, {"de_AT.UTF-8", 2}, {"hu_HU.UTF-8", 1}, {"ru_RU.UTF-8", 3},
               {"xx_YY.UTF-8", 0}, {"C.UTF-8", 0},     {"fr_FR.UTF-8", 0}};
  for (const auto& c : cases) {
    setenv("LANG", c.lang, 1);
    uitext::shutdown();
    uitext::set_language_folders(w(share()), w(user()));  // the locale source stays the default
    EXPECT_EQ(uitext::init(records_.data(), records_.size()), c.index) << c.lang;
  }
}

TEST_F(Uitext, TextsOfTheBuiltinLanguages) {
  start();
  EXPECT_EQ(uitext::get_text(27001), u"Cancel");
  EXPECT_EQ(uitext::get_text(0), u"OK");
  EXPECT_EQ(uitext::get_text(424242), u"");
  EXPECT_EQ(uitext::get_text(-1), u"");
  EXPECT_EQ(uitext::select(2), 0);
  EXPECT_EQ(uitext::get_text(27001), u"Abbrechen");
  EXPECT_EQ(uitext::get_text(21397), u" und ");  // blanks kept
  EXPECT_EQ(uitext::select(3), 2);
  EXPECT_EQ(uitext::get_text(27001), u"\u041E\u0442\u043C\u0435\u043D\u0430");
  EXPECT_EQ(uitext::display_name(1), u"Magyar");
  EXPECT_EQ(uitext::display_name(3), u"\u0420\u0443\u0441\u0441\u043A\u0438\u0439");
}

TEST_F(Uitext, LookupsLeaveTheLastErrorAlone) {
  write_language(user(), "Quorvane-fr.lng", 1036, {{27001, "Annuler"}});
  start(1036);
  g_last_error = err::open;
  uitext::get_text(424242);   // missing from the user file and the table
  uitext::format_text(10511, u"x", nullptr);
  uitext::get_plain_text(20206);
  EXPECT_EQ(g_last_error, err::open);
}

TEST_F(Uitext, PlainTextOfACommand) {
  start();
  EXPECT_EQ(uitext::get_plain_text(20206), u"Edit person's data");
  EXPECT_EQ(uitext::get_plain_text(27001), u"Cancel");
  EXPECT_EQ(uitext::get_plain_text(424242), u"");
  uitext::select(2);
  EXPECT_EQ(uitext::get_plain_text(20206), u"Personendaten bearbeiten");
}

TEST_F(Uitext, FormatTextFillsOnlyTwoStrings) {
  start();
  EXPECT_EQ(uitext::format_text(10511, u"a.txt", nullptr), u"File \"a.txt\" not exist.");
  EXPECT_EQ(uitext::format_text(10511, nullptr, nullptr), u"File \"\" not exist.");
  EXPECT_EQ(uitext::format_text(29001, u"a", u"b"), u"Copy \"a\" to \"b\"?");
  // A third "%s" gets nothing; "%%" is a percent sign.
  EXPECT_EQ(uitext::format_text(29002, u"x", u"y"), u"x, y and  (100%)");
  // A string holding "%s" is not formatted again.
  EXPECT_EQ(uitext::format_text(29001, u"%s", u"%d"), u"Copy \"%s\" to \"%d\"?");
  EXPECT_EQ(uitext::format_text(424242, u"a", u"b"), u"");
  uitext::select(1);
  EXPECT_EQ(uitext::format_text(10511, u"a.txt", nullptr), u"A(z) \"a.txt\" f\u00E1jl nem l\u00E9tezik.");
  // The German text has a "%d" where English has two "%s": English is used.
  uitext::select(2);
  EXPECT_EQ(uitext::get_text(29001), u"Kopieren: %d");
  EXPECT_EQ(uitext::format_text(29001, u"a", u"b"), u"Copy \"a\" to \"b\"?");
}

TEST_F(Uitext, UserTextsWithOtherPlaceholdersFallBackToEnglish) {
  write_language(user(), "Quorvane-fr.lng", 1036,
                 {{10511, "Le fichier \"%s\" n'existe pas."},
                  {29001, "%s %s %s"},  // one string too many
                  {29002, "%n%s%s%s (100%%)"},
                  {27001, "%d"}});
  start(1036);
  EXPECT_EQ(uitext::format_text(10511, u"a", nullptr), u"Le fichier \"a\" n'existe pas.");
  EXPECT_EQ(uitext::format_text(29001, u"a", u"b"), u"Copy \"a\" to \"b\"?");
  EXPECT_EQ(uitext::format_text(29002, u"a", u"b"), u"a, b and  (100%)");
  EXPECT_EQ(uitext::format_text(27001, u"a", u"b"), u"Cancel");
  EXPECT_EQ(uitext::get_text(27001), u"%d");  // shown as it is, never used as a format
}

TEST_F(Uitext, UserLanguageOverridesSomeTextsAndFallsBackToEnglish) {
  write_language(user(), "Quorvane-fr.lng", 1036,
                 {{26000, "Fran\xC3\xA7" "ais"}, {27001, "Annuler"}, {21397, ""}});
  start();
  ASSERT_EQ(uitext::count(), 5);
  EXPECT_EQ(uitext::display_name(4), u"Fran\u00E7ais");
  EXPECT_EQ(uitext::code(4), 1036);
  EXPECT_EQ(uitext::select(4), 0);
  EXPECT_EQ(uitext::current_code(), 1036);
  EXPECT_EQ(uitext::get_text(27001), u"Annuler");
  EXPECT_EQ(uitext::get_text(27000), u"OK");  // not in the file: English
  EXPECT_EQ(uitext::get_text(20206), u"&Edit person's data\tCtrl+O\nEdit the data of the selected person\nEdit person");
  EXPECT_EQ(uitext::get_text(21397), u"");    // present but empty
  EXPECT_EQ(uitext::get_text(424242), u"");
  EXPECT_EQ(uitext::display_name(uitext::current_index()), u"Fran\u00E7ais");
  uitext::select(2);
  EXPECT_EQ(uitext::get_text(27001), u"Abbrechen");  // back to the built-in table
}

TEST_F(Uitext, SelectByCode) {
  start();
  EXPECT_EQ(uitext::select_by_code(2), 1033);  // an index
  EXPECT_EQ(uitext::current_index(), 2);
  EXPECT_EQ(uitext::select_by_code(1049), 1031);  // a language id
  EXPECT_EQ(uitext::current_index(), 3);
  EXPECT_EQ(uitext::select_by_code(9999), 1049);  // unknown: English
  EXPECT_EQ(uitext::current_index(), 0);
  EXPECT_EQ(uitext::select_by_code(-5), 1033);  // not an index: nothing changes
  EXPECT_EQ(uitext::current_index(), 0);
  // Indexes out of range change nothing.
  uitext::select(1);
  EXPECT_EQ(uitext::select(4), 1);
  EXPECT_EQ(uitext::select(-1), 1);
  EXPECT_EQ(uitext::current_index(), 1);
}

TEST_F(Uitext, LanguagesOutOfRangeAreEnglish) {
  write_language(user(), "Quorvane-fr.lng", 1036, {{26000, "Fran\xC3\xA7" "ais"}});
  start();
  EXPECT_EQ(uitext::display_name(5), u"English");
  EXPECT_EQ(uitext::display_name(-1), u"English");
  EXPECT_EQ(uitext::code(99), 1033);
  EXPECT_EQ(uitext::index_of_code(1031), 2);
  EXPECT_EQ(uitext::index_of_code(1036), 4);
  EXPECT_EQ(uitext::index_of_code(7), 0);
  EXPECT_EQ(uitext::file_name(2), u"");
  EXPECT_EQ(uitext::file_name(5), u"");
  EXPECT_EQ(uitext::file_name(4), u"Quorvane-fr.lng");
  EXPECT_EQ(uitext::find_by_file_name(u"QUORVANE-FR.LNG"), 4);
  EXPECT_EQ(uitext::find_by_file_name(u"Quorvane-de.lng"), -1);
  EXPECT_EQ(uitext::find_by_file_name(nullptr), -1);
}

TEST_F(Uitext, FurtherTablesAreSearchedInOrder) {
  start();
  TextRecord extra[] = {
      {27001, {"Dismiss", "x", "x", "x"}},  // shadowed by the first table
      {30500, {"Extra", "Extra-hu", "Extra-de", "Extra-ru"}},
  };
  EXPECT_EQ(uitext::init(extra, 2), 0);
  EXPECT_EQ(uitext::get_text(27001), u"Cancel");
  EXPECT_EQ(uitext::get_text(30500), u"Extra");
  TextRecord more[] = {{30600, {"More", "", "", ""}}};
  uitext::init(more, 1);
  uitext::init(more, 1);
  TextRecord fifth[] = {{30700, {"Fifth", "", "", ""}}};
  uitext::init(fifth, 1);
  EXPECT_EQ(uitext::get_text(30600), u"More");
  EXPECT_EQ(uitext::get_text(30700), u"");  // at most four tables
  uitext::select(2);
  EXPECT_EQ(uitext::get_text(30500), u"Extra-de");
  // Language files are read by the first start only.
  write_language(user(), "Quorvane-fr.lng", 1036, {{26000, "Fran\xC3\xA7" "ais"}});
  uitext::init(more, 1);
  EXPECT_EQ(uitext::count(), 4);
}

TEST_F(Uitext, RegisteringSortsTheTable) {
  start();
  for (size_t i = 1; i < records_.size(); ++i) EXPECT_LT(records_[i - 1].id, records_[i].id);
}

// A process forked while another thread reads texts (the page writers of a
// web site fork beside the user interface's repaints) reads texts of its
// own: the lock is never left held in the child.
TEST_F(Uitext, ForkedChildReadsTextsWhileThreadsDo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own allocators may be left locked in a child forked
  // while another thread allocates: a hang there says nothing of our lock.
  GTEST_SKIP() << "a sanitizer's allocator is not fork-safe beside allocating threads";
#endif
  start();
  EXPECT_EQ(testfork::stuck_children([] { static_cast<void>(uitext::get_text(27001)); },
                                     [] { return uitext::get_text(27001) == u"Cancel"; }),
            0);
}

}  // namespace
