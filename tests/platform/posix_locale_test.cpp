/*
 * Tests the translation of strftime formats into date and time pictures, and the locale data read
 * with its help. Fixed tables cover the plain, short time and long date translations without
 * touching the process locale. The fixture tests then switch that locale, first to "C" with known
 * results and then to each installed one that can be set, where only general properties can be
 * expected. The locale is process-wide state, so the fixture puts it back after each of them.
 */
#include "platform/posix_locale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Case {
  const char* format;
  const char* picture;
};

// Restores the program's locale after a test switched it.
class PosixLocale : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* now = std::setlocale(LC_ALL, nullptr);
    // The string is copied because a later setlocale call may overwrite the buffer it points to.
    saved_ = now ? now : "C";
  }
  void TearDown() override { std::setlocale(LC_ALL, saved_.c_str()); }
  std::string saved_;
};

// The locales this machine has; "C" is always there.
std::vector<std::string> installed_locales() {
  // "C" comes first and does not depend on the command, so the list is never empty even when popen
  // fails.
  std::vector<std::string> names{"C"};
  if (std::FILE* p = popen("locale -a 2>/dev/null", "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, p)) {
      std::string name(line);
      while (!name.empty() && (name.back() == '\n' || name.back() == '\r')) name.pop_back();
      if (!name.empty() && name != "C") names.push_back(name);
    }
    pclose(p);
  }
  return names;
}

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The lead byte gives the length: 0xE6 shifted right by 4 is 14, so 3 bytes. A stray
    // continuation byte such as 0x80 matches no pattern and gives 0, which is rejected below.
    const size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace

// Quoting depends on the literal: "l'an " holds no picture letter, so only its quote is doubled,
// while "it's " holds a t and is wrapped in quotes as a whole.
TEST(StrftimeToPicture, Table) {
  const Case cases[] = {
      {"%m/%d/%y", "MM/dd/yy"},
      {"%d.%m.%Y", "dd.MM.yyyy"},
      {"%Y. %B %e.", "yyyy. MMMM d."},
      {"%D", "MM/dd/yy"},
      {"%F", "yyyy-MM-dd"},
      {"%-d/%-m/%Y", "d/M/yyyy"},
      {"%e-%b-%y %a %A %h", "d-MMM-yy ddd dddd MMM"},
      {"%0e %_d %Ey %Od", "dd d yy dd"},
      {"%H:%M:%S", "HH:mm:ss"},
      {"%T", "HH:mm:ss"},
      {"%R", "HH:mm"},
      {"%r", "hh:mm:ss tt"},
      {"%l:%M %P", "h:mm tt"},
      {"%k.%-M.%-S", "H.m.s"},
      {"%H時%M分%S秒", "HH時mm分ss秒"},
      // Unknown conversions go; literal text with picture letters or quotes is quoted.
      {"%d %Z%j", "dd "},
      {"%A %d de %B", "dddd dd' de 'MMMM"},
      {"%Y h", "yyyy' h'"},
      {"l'an %Y", "l''an yyyy"},
      {"it's %d", "'it''s 'dd"},
      {"100%%", "100%"},
      {"%d%", "dd"},
      {"%-", ""},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix_locale::strftime_to_picture(c.format), c.picture) << c.format;
  // The second argument is the text that %r stands for; an empty one makes %r vanish.
  EXPECT_EQ(posix_locale::strftime_to_picture("%r", "%p %I:%M"), "tt hh:mm");
  EXPECT_EQ(posix_locale::strftime_to_picture("%r", "%r!"), "!!");  // names itself: stops
  EXPECT_EQ(posix_locale::strftime_to_picture("%r", ""), "");
}

// The seconds take their neighbouring text with them: the separator before them, a unit sign after
// them, or the following space when they come first, as in "%S %H".
TEST(StrftimeToPicture, ShortTimeDropsSeconds) {
  const Case cases[] = {
      {"%H:%M:%S", "HH:mm"},
      {"%T", "HH:mm"},
      {"%r", "hh:mm tt"},
      {"%H.%M.%S", "HH.mm"},
      {"%H時%M分%S秒", "HH時mm分"},
      {"%p %I시 %M분 %S초", "tt hh시 mm분"},
      {"%S %H", "HH"},
      {"%H:%M", "HH:mm"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix_locale::short_time_picture(c.format), c.picture) << c.format;
}

// Time and zone go together with their separators, and short forms are widened: %a becomes dddd,
// %b becomes MMMM and %y becomes yyyy. A numeric month stays numeric.
TEST(StrftimeToPicture, LongDateFromDateCommandFormat) {
  const Case cases[] = {
      {"%a %b %e %H:%M:%S %Z %Y", "dddd MMMM d yyyy"},
      {"%a %b %e %r %Z %Y", "dddd MMMM d yyyy"},
      {"%a %-d. %b %H:%M:%S %Z %Y", "dddd d. MMMM yyyy"},
      {"%Y. %b. %-e., %A, %H:%M:%S %Z", "yyyy. MMMM d., dddd"},
      {"%Y年 %b %e日 %A %H:%M:%S %Z", "yyyy年 MMMM d日 dddd"},
      {"%a %-d.%-m.%Y %H.%M.%S %z", "dddd d.M.yyyy"},
      {"%Y. %m. %d. (%a) %H:%M:%S %Z", "yyyy. MM. dd. (dddd)"},
      {"%H:%M %d/%m/%y", "dd/MM/yyyy"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(posix_locale::long_date_picture(c.format), c.picture) << c.format;
}

TEST_F(PosixLocale, ReadsTheCLocale) {
  ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
  const locale_info::LocaleData d = posix_locale::read();
  EXPECT_EQ(d.short_date, "MM/dd/yy");
  EXPECT_EQ(d.time, "HH:mm:ss");
  EXPECT_EQ(d.short_time, "HH:mm");
  EXPECT_EQ(d.long_date, "dddd MMMM d yyyy");
  EXPECT_EQ(d.month_names[0], "January");
  EXPECT_EQ(d.month_abbrevs[11], "Dec");
  EXPECT_EQ(d.day_names[0], "Sunday");
  EXPECT_EQ(d.day_abbrevs[6], "Sat");
  EXPECT_EQ(d.am, "AM");
  EXPECT_EQ(d.pm, "PM");
  EXPECT_EQ(d.decimal_separator, ".");
  EXPECT_EQ(d.thousands_separator, "");
  EXPECT_TRUE(d.grouping.empty());

  locale_info::install(d);
  // The last argument is the weekday counted from Sunday as 0, so 1 picks Monday.
  EXPECT_EQ(locale_info::format_date(d.long_date, 2024, 5, 6, 1), "Monday May 6 2024");
  // The installed data outlives the test and the fixture restores only the C library's locale, so
  // the English defaults are put back here.
  locale_info::install(locale_info::english_defaults());
}

TEST_F(PosixLocale, EveryInstalledLocaleGivesUsablePictures) {
  for (const std::string& name : installed_locales()) {
    // A listed name that setlocale refuses is skipped, not counted as a failure.
    if (!std::setlocale(LC_ALL, name.c_str())) continue;
    SCOPED_TRACE(name);
    const locale_info::LocaleData d = posix_locale::read();
    for (const std::string* picture : {&d.short_date, &d.long_date})
      for (char letter : {'d', 'M', 'y'})
        EXPECT_NE(picture->find(letter), std::string::npos) << *picture;
    // Either hour letter will do, as locales use 12-hour or 24-hour clocks.
    EXPECT_NE(d.time.find_first_of("hH"), std::string::npos) << d.time;
    EXPECT_EQ(d.short_time.find('s'), std::string::npos) << d.short_time;
    // Some installed locales use charsets other than UTF-8, so this also shows that the names
    // arrive as UTF-8.
    for (const auto& names : {d.month_names, d.month_abbrevs})
      for (const std::string& n : names) EXPECT_TRUE(!n.empty() && valid_utf8(n)) << n;
    for (const auto& names : {d.day_names, d.day_abbrevs})
      for (const std::string& n : names) EXPECT_TRUE(!n.empty() && valid_utf8(n)) << n;
    EXPECT_TRUE(valid_utf8(d.am) && valid_utf8(d.pm) && valid_utf8(d.thousands_separator));
    // The thousands separator may be empty, as it is in "C", but the decimal separator may not.
    EXPECT_FALSE(d.decimal_separator.empty());
  }
}
