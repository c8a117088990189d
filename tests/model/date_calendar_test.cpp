// Day numbers and weekdays checked day by day over years 1 to 9999 against
// std::chrono, which counts days its own way.
#include <gtest/gtest.h>

#include <chrono>
#include <climits>

#include "model/calendar.h"

namespace {

namespace chr = std::chrono;

// Julian day number of the chrono epoch, 1970-01-01.
constexpr long kUnixEpochJdn = 2440588;

// sys_days counts from 1970-01-01, so that day gives 0 + 2440588 and the day before it 2440587.
long jdn_of(chr::sys_days day) { return day.time_since_epoch().count() + kUnixEpochJdn; }

// ISO numbering runs from Monday = 1 to Sunday = 7, the range the calendar functions are checked
// against.
int iso_weekday(chr::sys_days day) { return static_cast<int>(chr::weekday(day).iso_encoding()); }

// There is no exception for centuries: 1900 is a leap year here, though not in the Gregorian
// calendar.
bool julian_leap(int year) { return year % 4 == 0; }

int julian_month_length(int year, int month) {
  static constexpr int kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && julian_leap(year) ? 29 : kLengths[month - 1];
}

TEST(DateCalendar, GregorianDayNumbersAndWeekdaysFromYear1To9999) {
  const chr::sys_days first = chr::year{1} / 1 / 1;
  const chr::sys_days last = chr::year{9999} / 12 / 31;
  // The loop covers over three and a half million days, so a systematic error is counted in full
  // but printed only for the first five.
  long mismatches = 0;
  for (chr::sys_days day = first; day <= last; day += chr::days{1}) {
    const chr::year_month_day ymd{day};
    const int y = static_cast<int>(ymd.year());
    const int m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    const int d = static_cast<int>(static_cast<unsigned>(ymd.day()));
    const long expected = jdn_of(day);
    int ry = 0, rm = 0, rd = 0;
    date::jdn_to_gregorian(static_cast<int>(expected), &ry, &rm, &rd);
    // Each day is checked three ways: date to day number, date to weekday, and day number back to
    // the same date.
    const bool ok = date::gregorian_to_jdn(y, m, d) == expected && date::weekday(y, m, d) == iso_weekday(day) &&
                    ry == y && rm == m && rd == d;
    // The counter moves only when ok is false, because the left operand is tested first.
    if (!ok && ++mismatches <= 5) {
      ADD_FAILURE() << y << "-" << m << "-" << d << ": jdn " << date::gregorian_to_jdn(y, m, d) << " expected "
                    << expected << ", weekday " << date::weekday(y, m, d) << " expected " << iso_weekday(day)
                    << ", back " << ry << "-" << rm << "-" << rd;
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// The Julian calendar walked day by day with its own month lengths, from its
// first day: 1 January 1 (Julian) is 30 December 0 of the proleptic Gregorian
// calendar.
TEST(DateCalendar, JulianDayNumbersAndWeekdaysFromYear1To9999) {
  chr::sys_days day = chr::year{0} / 12 / 30;
  long mismatches = 0;
  for (int y = 1; y <= 9999; ++y) {
    for (int m = 1; m <= 12; ++m) {
      const int length = julian_month_length(y, m);
      // The chrono day advances once for each Julian day, across month and year ends. One wrong
      // month length would therefore shift every later comparison.
      for (int d = 1; d <= length; ++d, day += chr::days{1}) {
        const bool ok = date::julian_to_jdn(y, m, d) == jdn_of(day) &&
                        date::julian_weekday(y, m, d) == iso_weekday(day);
        if (!ok && ++mismatches <= 5) {
          ADD_FAILURE() << y << "-" << m << "-" << d << "J: jdn " << date::julian_to_jdn(y, m, d) << " expected "
                        << jdn_of(day) << ", weekday " << date::julian_weekday(y, m, d) << " expected "
                        << iso_weekday(day);
        }
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

TEST(DateCalendar, KnownDaysAndYearsBeforeOne) {
  EXPECT_EQ(date::gregorian_to_jdn(2000, 1, 1), 2451545);
  EXPECT_EQ(date::weekday(2000, 1, 1), 6);  // a Saturday
  EXPECT_EQ(date::gregorian_to_jdn(1900, 5, 1), 2415141);
  // The same written date falls 13 days later in the Julian calendar: 2415154 - 2415141 = 13.
  EXPECT_EQ(date::julian_to_jdn(1900, 5, 1), 2415154);
  // The Julian 4 October 1582 was followed directly by the Gregorian 15 October.
  EXPECT_EQ(date::julian_to_jdn(1582, 10, 4) + 1, date::gregorian_to_jdn(1582, 10, 15));
  // No year 0: year -1 directly precedes year 1.
  EXPECT_EQ(date::gregorian_to_jdn(-1, 12, 31) + 1, date::gregorian_to_jdn(1, 1, 1));
  EXPECT_EQ(date::julian_to_jdn(-1, 12, 31) + 1, date::julian_to_jdn(1, 1, 1));
  EXPECT_EQ(date::julian_to_jdn(-4713, 1, 1), 0);
  // Year 0 does not exist, yet a caller may pass it; the weekday must still stay in range.
  for (int y : {-400, -1, 0}) {
    for (int m = 1; m <= 12; ++m) {
      const int w = date::weekday(y, m, 1);
      EXPECT_TRUE(w >= 1 && w <= 7) << y << "-" << m;
    }
  }
}

// Damaged callers' numbers: no overflow (the sanitizer build checks the
// arithmetic), results pinned to int, weekdays still 1..7.
TEST(DateCalendar, ExtremeArgumentsStayWithinInt) {
  for (int v : {INT_MIN, -1000000000, 1000000000, INT_MAX}) {
    int y = 0, m = 0, d = 0;
    date::jdn_to_gregorian(v, &y, &m, &d);
    // The month is checked only for positive day numbers. For negative ones the call merely has to
    // get through.
    if (v > 0) {
      EXPECT_TRUE(m >= 1 && m <= 12) << v;
    }
    // The same extreme value serves as year, month and day, so month and day are far out of range
    // too.
    const int w = date::julian_weekday(v, v, v);
    EXPECT_TRUE(w >= 1 && w <= 7) << v;
  }
  // Results beyond the int range are pinned to the nearest limit instead of wrapping round.
  EXPECT_EQ(date::gregorian_to_jdn(INT_MAX, 12, 31), INT_MAX);
  EXPECT_EQ(date::julian_to_jdn(INT_MIN, 1, 1), INT_MIN);
}

}  // namespace
