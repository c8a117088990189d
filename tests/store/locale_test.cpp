/*
 * Checks how date and time pictures turn into text. The formatters take their names from the
 * locale last installed, which is shared state, so the fixture installs its own before each test
 * and puts the English defaults back afterwards. The tables pair a picture and its values with the
 * exact text expected.
 */
#include "store/locale.h"

#include <gtest/gtest.h>

namespace {

class LocalePictures : public ::testing::Test {
 protected:
  void SetUp() override {
    locale_info::LocaleData d = locale_info::english_defaults();
    // A multibyte mark shows that a single t takes the first character, not the first byte.
    d.am = "午前";
    d.pm = "PM";
    locale_info::install(d);
  }
  void TearDown() override { locale_info::install(locale_info::english_defaults()); }
};

}  // namespace

TEST_F(LocalePictures, FormatDate) {
  struct Case {
    const char* picture;
    int year, month, day, weekday;
    const char* expected;
  };
  // Weekdays count from 0 for Sunday, so 5 is Friday. A lone y drops the century and the leading
  // zero: 2005 gives 5. A doubled quote gives one quote, inside quoted text or out.
  const Case cases[] = {
      {"dd.MM.yyyy", 2024, 5, 6, 1, "06.05.2024"},
      {"d/M/yy", 2005, 1, 2, 0, "2/1/05"},
      {"y", 2005, 1, 2, 0, "5"},
      {"yyyyy", 2024, 1, 2, 0, "2024"},
      {"ddd, MMM d", 2024, 5, 6, 1, "Mon, May 6"},
      {"dddddd MMMMMM", 2024, 9, 6, 5, "Friday September"},
      {"yyyy. MMMM d.", 2024, 5, 6, 1, "2024. May 6."},
      {"d 'de' MMMM 'de' yyyy", 2024, 5, 6, 1, "6 de May de 2024"},
      {"'It''s' d", 2024, 5, 6, 1, "It's 6"},
      {"d''M", 2024, 5, 6, 1, "6'5"},
      {"d 'open text", 2024, 5, 6, 1, "6 open text"},
      {"gg d, hh:mm", 2024, 5, 6, 1, "gg 6, hh:mm"},  // not date letters
      // Values with no name: the number, or nothing for the weekday.
      {"MMMM dddd|", 2024, 13, 6, 9, "13 |"},
      {"", 2024, 5, 6, 1, ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locale_info::format_date(c.picture, c.year, c.month, c.day, c.weekday), c.expected)
        << c.picture;
}

TEST_F(LocalePictures, FormatTime) {
  struct Case {
    const char* picture;
    int hour, minute, second;
    const char* expected;
  };
  // Lower-case h runs on a 12-hour clock: 0 gives 12, and 13 gives 01.
  const Case cases[] = {
      {"h:mm:ss tt", 0, 5, 9, "12:05:09 午前"},
      {"h:mm:ss t", 11, 5, 9, "11:05:09 午"},
      {"hh:mm tt", 13, 0, 0, "01:00 PM"},
      {"h:m:s", 12, 7, 3, "12:7:3"},
      {"HH:mm:ss", 7, 8, 9, "07:08:09"},
      {"H.mm 'Uhr'", 7, 8, 9, "7.08 Uhr"},
      {"HHH'h'", 23, 0, 0, "23h"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(locale_info::format_time(c.picture, c.hour, c.minute, c.second), c.expected)
        << c.picture;

  locale_info::LocaleData d = locale_info::english_defaults();
  // An empty mark adds nothing, but the space before it stays.
  d.am.clear();
  locale_info::install(d);
  EXPECT_EQ(locale_info::format_time("HH:mm tt", 9, 30, 0), "09:30 ");
}
