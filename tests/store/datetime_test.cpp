/*
 * Checks the conversion between a 64-bit count of 100-nanosecond units since 1601 and calendar
 * fields, text and local time. Most tests build a value from fields with make and compare it as
 * text through full, so from_fields and format take part in nearly every expectation. The calendar
 * itself is checked against std::chrono instead. Zero stands for an unset time in formatting and
 * local conversion, although to_fields still reads it as the first day of 1601. The last two
 * groups change the process time zone and the installed locale data, and their fixtures put these
 * back after each test.
 */
#include "store/datetime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "store/locale.h"

namespace {

// One day is 86,400 seconds of 10,000,000 units each.
constexpr uint64_t kUnitsPerDay = 864'000'000'000ULL;
// Days from 1 January 1601 to 1 January 1970, which links this count to the Unix epoch used by
// std::chrono.
constexpr int64_t kDays1601To1970 = 134'774;

// The casts only narrow the type; out-of-range values such as month 13 or hour 99 still reach
// from_fields, which is what the clamping cases need.
FileTime make(unsigned y, unsigned mo, unsigned d, unsigned h = 0, unsigned mi = 0, unsigned s = 0,
              unsigned ms = 0) {
  DateTimeFields f;
  f.year = static_cast<uint16_t>(y);
  f.month = static_cast<uint8_t>(mo);
  f.day = static_cast<uint8_t>(d);
  f.hour = static_cast<uint8_t>(h);
  f.minute = static_cast<uint8_t>(mi);
  f.second = static_cast<uint8_t>(s);
  f.milliseconds = static_cast<uint16_t>(ms);
  return datetime::from_fields(f);
}

// Every field has a fixed width here, so a wrong value in any of them shows in the comparison.
// Minutes are "ii" because "mm" is the month.
std::string full(FileTime t) { return datetime::format(t, "yyyy-mm-dd hh:ii:ss.ccc"); }

// Independent of our own calendar code: the standard library's civil calendar.
void expect_matches_civil(std::chrono::sys_days day, uint64_t time_of_day) {
  using namespace std::chrono;
  // Shifts the day number so that 1 January 1601 becomes 0; 1 January 1970 becomes 134,774. The
  // caller must keep time_of_day below one day, or the expected date would be off.
  const int64_t n = day.time_since_epoch().count() + kDays1601To1970;
  const FileTime t = static_cast<uint64_t>(n) * kUnitsPerDay + time_of_day;
  const year_month_day ymd{day};
  const DateTimeFields f = datetime::to_fields(t);
  ASSERT_EQ(f.year, static_cast<int>(ymd.year())) << n;
  ASSERT_EQ(f.month, static_cast<unsigned>(ymd.month())) << n;
  ASSERT_EQ(f.day, static_cast<unsigned>(ymd.day())) << n;
  ASSERT_EQ(f.weekday, weekday{day}.c_encoding()) << n;
  // from_fields raises earlier years to 1900, so the way back can only be compared from that year
  // on.
  if (f.year >= 1900) {
    ASSERT_EQ(datetime::from_fields(f), t) << n;
  }
}

}  // namespace

TEST(DateTime, FieldsAgreeWithCivilCalendar) {
  using namespace std::chrono;
  // Every day from 1601 to 2500 (both Gregorian century rules), then a
  // sparse walk to the end of the 64-bit range.
  const uint64_t tod = (13 * 3600 + 14 * 60 + 15) * 10'000'000ULL + 167 * 10'000ULL;
  // Odd day numbers carry a time of day and even ones are midnight. Before 1970 the remainder of
  // an odd number is -1, which also counts as true.
  for (sys_days d = sys_days{year{1601} / 1 / 1}; d < sys_days{year{2500} / 1 / 1}; d += days{1})
    expect_matches_civil(d, d.time_since_epoch().count() % 2 ? tod : 0);
  // A step of 997 days is three more than a multiple of 7, so the walk passes through all weekdays
  // as well as shifting dates.
  for (sys_days d = sys_days{year{2500} / 1 / 1}; d < sys_days{year{60000} / 1 / 1}; d += days{997})
    expect_matches_civil(d, tod);

  DateTimeFields out;
  // The full 64-bit range ends partway through the year 60056. The optional second argument must
  // receive the same fields as the return value.
  const DateTimeFields last = datetime::to_fields(UINT64_MAX, &out);
  EXPECT_EQ(out.year, last.year);
  EXPECT_EQ(last.year, 60056);
  const DateTimeFields first = datetime::to_fields(0);
  EXPECT_EQ(first.year, 1601);
  EXPECT_EQ(first.weekday, 1);  // a Monday
}

TEST(DateTime, FromFieldsClamps) {
  struct Case {
    unsigned y, mo, d, h, mi, s, ms;
    const char* expected;
  };
  // Each field is limited on its own: 23:60:99.1500 becomes 23:59:59.999 with no carry. February
  // is first limited by the simple four-year rule, so 30 February 2100 becomes the 29th and then,
  // as that day does not exist, 1 March. Hour 24 or more moves to the next midnight and drops the
  // minutes and smaller fields.
  const Case cases[] = {
      {1800, 5, 6, 7, 8, 9, 10, "1900-05-06 07:08:09.010"},
      {2024, 13, 1, 0, 0, 0, 0, "2024-12-01 00:00:00.000"},
      {2024, 0, 15, 0, 0, 0, 0, "2024-01-15 00:00:00.000"},
      {2023, 4, 31, 0, 0, 0, 0, "2023-04-30 00:00:00.000"},
      {2023, 4, 0, 0, 0, 0, 0, "2023-04-01 00:00:00.000"},
      {2024, 2, 30, 0, 0, 0, 0, "2024-02-29 00:00:00.000"},
      {2023, 2, 29, 0, 0, 0, 0, "2023-02-28 00:00:00.000"},
      // Allowed by the every-fourth-year rule, missing from the calendar:
      // carried forward to 1 March.
      {1900, 2, 29, 10, 0, 0, 0, "1900-03-01 10:00:00.000"},
      {2100, 2, 30, 0, 0, 0, 0, "2100-03-01 00:00:00.000"},
      // Hour 24 and above is the start of the next day.
      {2023, 12, 31, 24, 59, 59, 999, "2024-01-01 00:00:00.000"},
      {2024, 2, 28, 99, 30, 0, 0, "2024-02-29 00:00:00.000"},
      {2024, 5, 6, 23, 60, 99, 1500, "2024-05-06 23:59:59.999"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(full(make(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ms)), c.expected) << c.expected;

  FileTime out = 0;
  const FileTime t = datetime::from_fields(datetime::to_fields(make(2024, 5, 6)), &out);
  EXPECT_EQ(out, t);
  // Years the 64-bit count cannot hold are cut to the last whole one.
  const char* five = "yyyyy-mm-dd hh:ii:ss.ccc";
  // The result is the instant that closes 60055, the last year that fits completely. Five y's are
  // needed to show such a year whole.
  EXPECT_EQ(datetime::format(make(65535, 12, 31, 24), five), "60056-01-01 00:00:00.000");
  EXPECT_EQ(datetime::format(make(60055, 12, 31, 23, 59, 59, 999), five), "60055-12-31 23:59:59.999");
}

TEST(DateTime, FormatPatterns) {
  const FileTime t = make(2024, 5, 6, 7, 8, 9, 123);
  struct Case {
    const char* pattern;
    const char* expected;
  };
  // The run length of a letter sets the width: one letter gives no padding and "hhh" pads with
  // zeros, but a year wider than its digits is padded with a space. Capital letters such as T, Z
  // and Y are copied as they are.
  const Case cases[] = {
      {"hh:ii:ss.ccc", "07:08:09.123"},
      {"yyyy-mm-ddThh:ii:ssZ", "2024-05-06T07:08:09Z"},
      {"yyyyy", " 2024"},
      {"yy", "24"},
      {"m/d/yy", "5/6/24"},
      {"hhh ccccc", "007 00123"},
      {"Year: yyyy!", "Year: 2024!"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(datetime::format(t, c.pattern), c.expected) << c.pattern;
  EXPECT_EQ(datetime::format(t), "2024-05-06T07:08:09Z");
  EXPECT_EQ(datetime::format(0), "");
  // An unset time gives empty text even for a pattern that asks for the time of day only.
  EXPECT_EQ(datetime::format(0, "hh:ii:ss.ccc"), "");
  // A pattern far longer than any fixed buffer is written whole.
  const std::string long_pattern(5000, 'x');
  EXPECT_EQ(datetime::format(t, (long_pattern + "yyyy").c_str()), long_pattern + "2024");
}

TEST(DateTime, ParseDigits) {
  struct Case {
    const char* text;
    const char* expected;
  };
  // Digits are taken in order as 4 for the year, 2 each for month, day, hour, minute and second,
  // and 3 for milliseconds; separators do not matter and digits after the 17th are ignored.
  // Missing fields behave like zeros, and the clamping of from_fields then applies: "2024-13-45"
  // becomes 31 December 2024.
  const Case cases[] = {
      {"", "1900-01-01 00:00:00.000"},
      {"no digits", "1900-01-01 00:00:00.000"},
      {"0000", "1900-01-01 00:00:00.000"},
      {"20240230", "2024-02-29 00:00:00.000"},
      {"19000229", "1900-03-01 00:00:00.000"},
      {"2024-05-06T07:08:09Z", "2024-05-06 07:08:09.000"},
      {"2024-05-06 07:08:09.123 and 456", "2024-05-06 07:08:09.123"},
      {"2024-13-45T23:61:61.9999", "2024-12-31 23:59:59.999"},
      {"2024-12-31T25:30:00", "2025-01-01 00:00:00.000"},
      {"2024-00-00", "2024-01-01 00:00:00.000"},
      {"99991231235959999", "9999-12-31 23:59:59.999"},
  };
  for (const Case& c : cases) EXPECT_EQ(full(datetime::parse(c.text)), c.expected) << c.text;
  EXPECT_EQ(full(datetime::parse(nullptr)), "1900-01-01 00:00:00.000");

  FileTime out = 0;
  const FileTime t = make(2024, 5, 6, 7, 8, 9, 123);
  // The default pattern has no milliseconds, so the 123 ms of t are lost on the way through text.
  EXPECT_EQ(datetime::parse(datetime::format(t).c_str(), &out), make(2024, 5, 6, 7, 8, 9));
  EXPECT_EQ(out, make(2024, 5, 6, 7, 8, 9));
}

TEST(DateTime, AddDays) {
  struct Case {
    FileTime from;
    int n;
    const char* expected;
  };
  // The time of day is kept throughout, even when the date is held at the lower limit: 1 January
  // 1900 06:00 minus one day stays 06:00 on that day. An unset start counts from 1 January 1900,
  // so adding 3 gives 4 January.
  const Case cases[] = {
      {make(2023, 12, 31), 1, "2024-01-01 00:00:00.000"},
      {make(2024, 5, 5), -5, "2024-04-30 00:00:00.000"},
      {make(2024, 3, 1), -1, "2024-02-29 00:00:00.000"},
      {make(2024, 2, 28), 1, "2024-02-29 00:00:00.000"},
      {make(2024, 1, 31, 13, 14, 15, 16), 30, "2024-03-01 13:14:15.016"},
      {make(2024, 1, 1), -1, "2023-12-31 00:00:00.000"},
      {make(2024, 1, 1), 366, "2025-01-01 00:00:00.000"},
      {make(2024, 6, 15), 0, "2024-06-15 00:00:00.000"},
      // No 29 February in 2100: one day at a time neither stalls nor skips.
      {make(2100, 2, 28), 1, "2100-03-01 00:00:00.000"},
      {make(2100, 2, 28), 2, "2100-03-02 00:00:00.000"},
      {make(2100, 3, 1), -1, "2100-02-28 00:00:00.000"},
      // Never before 1900, never past the end of the range.
      {make(1900, 1, 1, 6), -1, "1900-01-01 06:00:00.000"},
      {make(2024, 1, 1), INT_MIN, "1900-01-01 00:00:00.000"},
      {0, 3, "1900-01-04 00:00:00.000"},
  };
  for (const Case& c : cases) {
    // add_days changes its argument in place, so it works on a copy and the failure message can
    // still show the starting value.
    FileTime t = c.from;
    datetime::add_days(&t, c.n);
    EXPECT_EQ(full(t), c.expected) << full(c.from) << " + " << c.n;
  }
  FileTime t = make(2024, 1, 1, 12);
  // Only a later date and the unchanged hour are required here; the exact day at which the
  // addition stops is left open.
  datetime::add_days(&t, INT_MAX);
  EXPECT_GT(t, make(2024, 1, 1, 12));
  EXPECT_EQ(datetime::to_fields(t).hour, 12);
  datetime::add_days(nullptr, 1);  // nothing to do
}

TEST(DateTime, CompareAndDiff) {
  const FileTime a = make(2024, 5, 6, 7, 8, 9);
  const FileTime b = make(2024, 5, 6, 7, 8, 10);
  const FileTime zero = 0;
  EXPECT_EQ(datetime::diff_ms(b, a), 1000);
  EXPECT_EQ(datetime::diff_ms(a, b), -1000);
  // A millisecond is 10,000 units, so 15,000 units are 1.5 ms and are cut to 1 or -1 depending on
  // the direction.
  EXPECT_EQ(datetime::diff_ms(a + 15'000, a), 1);  // whole milliseconds, toward zero
  EXPECT_EQ(datetime::diff_ms(a, a + 15'000), -1);
  // The distance in raw units does not fit in a signed 64-bit number, but it does once divided by
  // 10,000. Converting to signed before dividing would break this case and the next.
  EXPECT_EQ(datetime::diff_ms(UINT64_MAX, 0), static_cast<int64_t>(UINT64_MAX / 10'000));
  EXPECT_EQ(datetime::diff_ms(0, UINT64_MAX), -static_cast<int64_t>(UINT64_MAX / 10'000));

  EXPECT_EQ(datetime::compare(&a, &b), -1);
  EXPECT_EQ(datetime::compare(&b, &a), 1);
  EXPECT_EQ(datetime::compare(&a, &a), 0);
  // A null pointer compares like an unset time, so it equals zero and comes before any set time.
  EXPECT_EQ(datetime::compare(nullptr, &zero), 0);
  EXPECT_EQ(datetime::compare(nullptr, &a), -1);
  EXPECT_EQ(datetime::compare(&a, nullptr), 1);
  EXPECT_EQ(datetime::compare(nullptr, nullptr), 0);
  EXPECT_FALSE(datetime::is_set(0));
  EXPECT_TRUE(datetime::is_set(a));
}

TEST(DateTime, NowTodayMidnight) {
  using namespace std::chrono;
  // The bracketing readings are in whole seconds because now is cut to whole seconds below; a
  // finer lower bound could lie above the truncated value.
  const int64_t before_s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  FileTime out = 0;
  const FileTime now = datetime::now(&out);
  const int64_t after_s = duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  EXPECT_EQ(out, now);
  const int64_t now_s = static_cast<int64_t>(now / 10'000'000) - kDays1601To1970 * 86'400;
  EXPECT_GE(now_s, before_s);
  EXPECT_LE(now_s, after_s);

  FileTime day = 0;
  const FileTime today = datetime::today(&day);
  EXPECT_EQ(day, today);
  EXPECT_EQ(today % kUnitsPerDay, 0u);
  // Reads the clock again instead of using now, since midnight may pass between the earlier
  // reading and the call to today.
  EXPECT_LE(today, datetime::now());
  EXPECT_GT(today + kUnitsPerDay, now);

  FileTime t = make(2024, 5, 6, 23, 59, 59, 999);
  datetime::midnight(&t);
  EXPECT_EQ(t, make(2024, 5, 6));
  datetime::midnight(nullptr);
}

// Keeps the TZ variable of the process across each test, because use_zone changes it for
// everything that runs afterwards.
class DateTimeLocal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* tz = std::getenv("TZ")) saved_ = tz;
  }
  void TearDown() override {
    // A variable that was unset must be removed again, not set to empty text. The tzset call that
    // follows makes the C library take up the restored zone.
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  static void use_zone(const char* tz) {
    setenv("TZ", tz, 1);
    tzset();
  }
  // Holds a copy of the text, since the pointer from getenv need not stay valid after setenv;
  // empty when TZ was not set.
  std::optional<std::string> saved_;
};

TEST_F(DateTimeLocal, ConvertsInPlace) {
  const FileTime utc = make(2024, 5, 6, 22, 30, 0, 250);
  use_zone("UTC0");
  FileTime t = utc;
  EXPECT_EQ(datetime::to_local(&t), &t);
  EXPECT_EQ(t, utc);

  // In a POSIX zone string the number is what must be added to local time to reach UTC, so east is
  // negative. With -3, 22:30 UTC becomes 01:30 on the next day, and the milliseconds are kept.
  use_zone("XST-3");  // three hours east of UTC, no daylight saving
  t = utc;
  datetime::to_local(&t);
  EXPECT_EQ(full(t), "2024-05-07 01:30:00.250");

  use_zone("YST5");  // five hours west
  t = utc;
  datetime::to_local(&t);
  EXPECT_EQ(full(t), "2024-05-06 17:30:00.250");

  // An unset time must stay 0 even in a zone with an offset, or it would turn into a real date.
  FileTime unset = 0;
  datetime::to_local(&unset);
  EXPECT_EQ(unset, 0u);
  EXPECT_EQ(datetime::to_local(nullptr), nullptr);
}

// Installed locale data outlives the test that sets it, so the English defaults are put back after
// each one.
class DateTimeLocaleForms : public ::testing::Test {
 protected:
  void TearDown() override { locale_info::install(locale_info::english_defaults()); }
  // Starts from the English defaults and replaces three forms, so month and day names remain
  // English in the expected texts.
  static void use(const char* short_date, const char* short_time, const char* time) {
    locale_info::LocaleData d = locale_info::english_defaults();
    d.short_date = short_date;
    d.short_time = short_time;
    d.time = time;
    locale_info::install(d);
  }
};

TEST_F(DateTimeLocaleForms, DateAndTimeFromLocale) {
  const FileTime t = make(2024, 5, 6, 17, 8, 9, 123);
  struct Case {
    const char* short_date;
    const char* pattern;
    const char* expected;
  };
  // The words date, shorttime and time are replaced by the locale's forms. "shorttime" must be
  // taken as a whole, or the "time" inside it would be replaced by the long form. With an empty
  // date form the word is read as a digit pattern: "d" gives the day 6 and "ate" is copied, hence
  // "6ate".
  const Case cases[] = {
      {"dd.MM.yyyy", "date", "06.05.2024"},
      {"yyyy. MMMM d.", "date", "2024. May 6"},  // the final "." goes
      {"dddd, MMMM d, yyyy", "date", "Monday, May 6, 2024"},
      {"dd.MM.yyyy", "date shorttime", "06.05.2024 17:08"},
      {"dd.MM.yyyy", "date time", "06.05.2024 5:08:09 PM"},
      {"dd.MM.yyyy", "shorttime", "17:08"},
      {"dd.MM.yyyy", "time", "5:08:09 PM"},
      {"", "date", "6ate"},  // an empty locale form leaves the digit pattern
  };
  for (const Case& c : cases) {
    use(c.short_date, "HH:mm", "h:mm:ss tt");
    EXPECT_EQ(datetime::format(t, c.pattern), c.expected) << c.short_date << " / " << c.pattern;
  }
  EXPECT_EQ(datetime::format(0, "date"), "");
}
