/*
 * Checks how the main frame turns saved values and plain inputs into its state. The middle test
 * calls functions that take what they need as arguments, so it has no set-up. The two around it
 * work on shared state, the current language and the current-user registry, and hold a
 * ShellScratch throughout. The recent-files test reloads the registry between writing and reading,
 * so that it checks what was stored.
 */
#include "shell/frame_settings.h"

#include <gtest/gtest.h>

#include "tests/shell/shell_fixture.h"
#include "texts/uitext.h"

namespace {

TEST(FrameSettings, LanguageValueSelectsTheLanguage) {
  ShellScratch scratch;
  struct Case {
    const char16_t* value;
    int start;     // current index before
    int expected;  // current index after
  } cases[] = {
      {u"1049", 0, 3},         // a language id
      {u"2", 0, 2},            // below 4: an index
      {u"1038 nosuch.lng", 0, 1},  // a user file no longer there: the id counts
      {u"9999", 2, 0},         // an id no language has: English
      {u"", 2, 2},             // nothing saved: unchanged
      {u"garbage", 3, 3},      // unreadable: unchanged
  };
  for (const Case& c : cases) {
    uitext::select(c.start);
    frame::apply_language_setting(c.value);
    EXPECT_EQ(uitext::current_index(), c.expected) << std::string(c.value, c.value + std::char_traits<char16_t>::length(c.value)).size();
  }
  // The setting is saved as a language id, not as an index: index 1 gives "1038", which leads back
  // to 1 in the cases above.
  uitext::select(1);
  EXPECT_EQ(frame::language_setting(), u"1038");
  uitext::select(0);
}

TEST(FrameSettings, ColorTitleHelpAndStartRules) {
  EXPECT_EQ(frame::parse_color_setting(u"1"), 1);
  EXPECT_EQ(frame::parse_color_setting(u"2"), 2);
  // The whole value has to match, so "12" is not taken for 1.
  for (const char16_t* other : {u"0", u"7", u"", u"12", u"x"}) EXPECT_EQ(frame::parse_color_setting(other), 0);

  EXPECT_EQ(frame::window_title(u"/home/a/Family tree.qvn"), u"Quorvane - Family tree.qvn");
  EXPECT_EQ(frame::window_title(u""), u"Quorvane");
  EXPECT_EQ(frame::window_title(u"/home/a/"), u"Quorvane");

  EXPECT_EQ(frame::help_file(u"/opt/q", 1), u"/opt/q/QuorvaneHU.chm");
  for (int index : {0, 2, 3, 4}) EXPECT_EQ(frame::help_file(u"/opt/q/", index), u"/opt/q/QuorvaneEN.chm");

  EXPECT_EQ(frame::start_action(true, 0), frame::StartAction::Opened);
  EXPECT_EQ(frame::start_action(false, 0), frame::StartAction::NewDatabase);
  EXPECT_EQ(frame::start_action(false, 3), frame::StartAction::EmptyWindow);

  // The time left of 3000 ms, held between 0 and 3000: 1000 elapsed leaves 2000, 4000 leaves 0,
  // and -5 counts as no time elapsed.
  EXPECT_EQ(frame::splash_remaining_ms(1000), 2000);
  EXPECT_EQ(frame::splash_remaining_ms(4000), 0);
  EXPECT_EQ(frame::splash_remaining_ms(-5), 3000);
}

TEST(FrameSettings, RecentFilesKeepSixteenMostRecentFirst) {
  ShellScratch scratch;
  EXPECT_EQ(frame::count_recent_files(), 0);
  frame::RecentFiles list;
  // Adds b.qvn to s.qvn. With sixteen kept, b and c fall out and d to s stay, so e is still listed
  // when it is added again.
  for (int i = 1; i <= 18; ++i) list.add(u"/db/" + std::u16string(1, static_cast<char16_t>(u'a' + i)) + u".qvn");
  list.add(u"/db/e.qvn");  // an entry already listed moves up
  // No save call comes before this reload: add has to store the list itself.
  Registry::current_user().reload();
  frame::RecentFiles read;
  read.load();
  ASSERT_EQ(read.entries().size(), 16u);
  EXPECT_EQ(read.entries()[0], u"/db/e.qvn");
  EXPECT_EQ(read.entries()[1], u"/db/s.qvn");
  EXPECT_EQ(std::count(read.entries().begin(), read.entries().end(), u"/db/e.qvn"), 1);
  EXPECT_EQ(frame::count_recent_files(), 16);
  // The count below comes from the store, so remove has to write its change at once too.
  read.remove(u"/db/e.qvn");
  EXPECT_EQ(frame::count_recent_files(), 15);

  EXPECT_EQ(frame::last_database(), u"");
  frame::set_last_database(u"/db/x.qvn");
  Registry::current_user().reload();
  EXPECT_EQ(frame::last_database(), u"/db/x.qvn");
}

}  // namespace
