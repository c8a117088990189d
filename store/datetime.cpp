/*
 * Converts between 100-ns counts from 1601 and calendar fields, and builds the clock, formatting
 * and parsing functions on that. The two day-number functions do the calendar work, counting from
 * 1970, and days_1601_to_1970 moves between the two origins. Fields coming in pass through
 * from_fields, which clamps them instead of failing, so midnight, add_days and parse inherit its
 * limits. Time 0 is a marker for "not set", which to_local and format test for before converting.
 */
#include "store/datetime.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string_view>

#include "store/locale.h"

namespace datetime {

namespace {

constexpr uint64_t units_per_ms = 10'000;
constexpr uint64_t units_per_second = 10'000'000;
constexpr uint64_t units_per_day = 86'400 * units_per_second;
// The 369 years hold 89 leap days: 369 * 365 + 89 = 134774.
constexpr int64_t days_1601_to_1970 = 134'774;
constexpr uint64_t max_time = std::numeric_limits<uint64_t>::max();
// The 64-bit count ends in 60056: later years would wrap round.
constexpr uint16_t last_whole_year = 60055;

// Days from 1970-01-01 to a proleptic Gregorian date. A day past the end of
// its month simply runs on into the next month, which is how 29 February of
// a non-leap year becomes 1 March.
int64_t days_from_civil(int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, which puts the leap day last, so January and February
  // belong to the year before. For 1 January 1970 this gives year 1969, era 4, yoe 369, doy 306
  // and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  y -= m <= 2;
  // Division rounds toward zero, so negative years are moved down first to keep yoe within 0 to
  // 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

struct Civil {
  int64_t year;
  unsigned month;
  unsigned day;
};

// The inverse of days_from_civil, through the same March-based years. Day 0 becomes 719468, era 4,
// doe 135080, yoe 369, doy 306 and mp 10, which is January; the year then gets 1 added back,
// giving 1970.
Civil civil_from_days(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // The leap days are taken out before dividing by 365. On the last day of an era, 146096 - 100 +
  // 4 - 1 = 145999 gives year 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {static_cast<int64_t>(yoe) + era * 400 + (m <= 2), m, d};
}

// Days of a month by the every-fourth-year rule used for clamping.
unsigned month_days(unsigned year, unsigned month) {
  static constexpr unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return days[month - 1];
}

FileTime store(FileTime t, FileTime* out) {
  if (out) *out = t;
  return t;
}

// Moves t by a signed number of 100-ns units, saturating at the ends.
FileTime shift(FileTime t, int64_t units) {
  if (units >= 0) {
    const uint64_t u = static_cast<uint64_t>(units);
    // Compares against the room left above t, because t + u could already have wrapped.
    return u > max_time - t ? max_time : t + u;
  }
  // Negating as unsigned also works for the lowest int64_t value, whose positive counterpart does
  // not fit in the signed type.
  const uint64_t u = uint64_t{0} - static_cast<uint64_t>(units);
  return u > t ? 0 : t - u;
}

}  // namespace

bool is_set(FileTime t) { return t != 0; }

FileTime now(FileTime* out) {
  using units = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;
  const auto since_1970 =
      std::chrono::duration_cast<units>(std::chrono::system_clock::now().time_since_epoch()).count();
  return store(shift(static_cast<uint64_t>(days_1601_to_1970) * units_per_day, since_1970), out);
}

int compare(const FileTime* a, const FileTime* b) {
  const FileTime x = a ? *a : 0;
  const FileTime y = b ? *b : 0;
  return x < y ? -1 : (x > y ? 1 : 0);
}

int64_t diff_ms(FileTime a, FileTime b) {
  // The difference of two 64-bit unsigned values, divided before the sign is
  // applied so that it cannot overflow.
  if (a >= b) return static_cast<int64_t>((a - b) / units_per_ms);
  // Rounds toward zero like the branch above: 15,000 units earlier gives -1, not -2.
  return -static_cast<int64_t>((b - a) / units_per_ms);
}

DateTimeFields to_fields(FileTime t, DateTimeFields* out) {
  const uint64_t days = t / units_per_day;
  uint64_t rest = t % units_per_day;
  const Civil c = civil_from_days(static_cast<int64_t>(days) - days_1601_to_1970);
  DateTimeFields f;
  f.year = static_cast<uint16_t>(c.year);  // at most 60056 for any 64-bit time
  f.month = static_cast<uint8_t>(c.month);
  f.day = static_cast<uint8_t>(c.day);
  f.weekday = static_cast<uint8_t>((days + 1) % 7);  // 1 January 1601 was a Monday
  f.hour = static_cast<uint8_t>(rest / (3600 * units_per_second));
  rest %= 3600 * units_per_second;
  f.minute = static_cast<uint8_t>(rest / (60 * units_per_second));
  rest %= 60 * units_per_second;
  f.second = static_cast<uint8_t>(rest / units_per_second);
  rest %= units_per_second;
  // What remains below a millisecond is dropped, so a trip through the fields and back can lose up
  // to 9,999 units.
  f.milliseconds = static_cast<uint16_t>(rest / units_per_ms);
  if (out) *out = f;
  return f;
}

FileTime from_fields(const DateTimeFields& in, FileTime* out) {
  DateTimeFields f = in;
  if (f.year < 1900) f.year = 1900;
  if (f.year > last_whole_year) f.year = last_whole_year;
  // The month must be within 1 to 12 before month_days uses it as an index, and the year must be
  // final before the leap rule is applied.
  if (f.month > 12) f.month = 12;
  if (f.month == 0) f.month = 1;
  const unsigned last = month_days(f.year, f.month);
  if (f.day > last) f.day = static_cast<uint8_t>(last);
  if (f.day == 0) f.day = 1;
  if (f.hour >= 24) {
    f.hour = 24;  // runs on to 00:00 of the next day below
    f.minute = f.second = 0;
    f.milliseconds = 0;
  } else {
    if (f.minute > 59) f.minute = 59;
    if (f.second > 59) f.second = 59;
    if (f.milliseconds > 999) f.milliseconds = 999;
  }
  const uint64_t days =
      static_cast<uint64_t>(days_from_civil(f.year, f.month, f.day) + days_1601_to_1970);
  // Hour 24 makes 86,400 seconds here, exactly one day more, so the date needs no adjusting of its
  // own.
  const uint64_t seconds = uint64_t{f.hour} * 3600 + uint64_t{f.minute} * 60 + f.second;
  return store(days * units_per_day + seconds * units_per_second + f.milliseconds * units_per_ms,
               out);
}

FileTime* to_local(FileTime* t) {
  if (!t || *t == 0) return t;  // an unset time stays unset
  const int64_t utc_seconds = static_cast<int64_t>(*t / units_per_second);
  const std::time_t unix_seconds = static_cast<std::time_t>(utc_seconds - days_1601_to_1970 * 86'400);
  std::tm local{};
  if (!localtime_r(&unix_seconds, &local)) return t;
  // The local clock fields are counted as if they were UTC, so the difference from utc_seconds is
  // the zone's offset at that moment. Noon UTC shown as 14:00 gives 7200 seconds. Shifting the
  // original value by it keeps the fraction of a second.
  const int64_t local_seconds =
      (days_from_civil(int64_t{local.tm_year} + 1900, static_cast<unsigned>(local.tm_mon + 1),
                       static_cast<unsigned>(local.tm_mday)) +
       days_1601_to_1970) *
          86'400 +
      local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec;
  *t = shift(*t, (local_seconds - utc_seconds) * static_cast<int64_t>(units_per_second));
  return t;
}

// Going through from_fields applies its year limits as well: a time before 1900, the zero time
// included, comes out in 1900.
void midnight(FileTime* t) {
  if (!t) return;
  DateTimeFields f = to_fields(*t);
  f.hour = f.minute = f.second = 0;
  f.milliseconds = 0;
  from_fields(f, t);
}

FileTime today(FileTime* out) {
  FileTime t = now();
  midnight(&t);
  return store(t, out);
}

void add_days(FileTime* t, int n) {
  if (!t) return;
  // Whole days on the time line: stepping through months by the
  // every-fourth-year rule would stall or skip at 29 February 2100.
  const FileTime base = from_fields(to_fields(*t));
  // The day number and the time of day are handled apart, so clamping the day leaves the time
  // alone. One day after 28 February 2100 is simply the next number, 1 March.
  const uint64_t time_of_day = base % units_per_day;
  const int64_t first_day = days_from_civil(1900, 1, 1) + days_1601_to_1970;
  // The last day on which this time of day still fits in 64 bits; a later one would wrap in the
  // final sum.
  const int64_t last_day = static_cast<int64_t>((max_time - time_of_day) / units_per_day);
  int64_t day = static_cast<int64_t>(base / units_per_day) + n;
  if (day < first_day) day = first_day;
  if (day > last_day) day = last_day;
  *t = static_cast<uint64_t>(day) * units_per_day + time_of_day;
}

std::string format(FileTime t, const char* pattern) {
  if (t == 0) return {};
  const std::string_view pat = pattern ? pattern : "yyyy-mm-ddThh:ii:ssZ";
  const DateTimeFields f = to_fields(t);
  std::string text;
  if (pat.find("date") != std::string_view::npos) {
    const locale_info::LocaleData& loc = locale_info::current();
    text = locale_info::format_date(loc.short_date, f.year, f.month, f.day, f.weekday);
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  // "shorttime" contains "time", so it has to be looked for separately to choose the short form. A
  // pattern with both "date" and "time" gives the date, a space and the time.
  const bool short_time = pat.find("shorttime") != std::string_view::npos;
  if (short_time || pat.find("time") != std::string_view::npos) {
    const locale_info::LocaleData& loc = locale_info::current();
    const std::string tm =
        locale_info::format_time(short_time ? loc.short_time : loc.time, f.hour, f.minute, f.second);
    if (!text.empty()) text += ' ';
    text += tm;
  }
  // When the locale forms yield no text, the pattern is filled letter by letter instead.
  if (!text.empty()) return text;

  // The digits of each field, consumed from the right as the pattern is
  // filled from its end.
  char digits[7][8];
  std::snprintf(digits[0], sizeof digits[0], "%04u", unsigned{f.year});
  std::snprintf(digits[1], sizeof digits[1], "%02u", unsigned{f.month});
  std::snprintf(digits[2], sizeof digits[2], "%02u", unsigned{f.day});
  std::snprintf(digits[3], sizeof digits[3], "%02u", unsigned{f.hour});
  std::snprintf(digits[4], sizeof digits[4], "%02u", unsigned{f.minute});
  std::snprintf(digits[5], sizeof digits[5], "%02u", unsigned{f.second});
  std::snprintf(digits[6], sizeof digits[6], "%03u", unsigned{f.milliseconds});
  size_t left[7];
  for (int i = 0; i < 7; ++i) left[i] = std::char_traits<char>::length(digits[i]);
  static constexpr std::string_view letters = "ymdhisc";

  text.assign(pat);
  // Going from the end gives a short run the low digits: "yy" for 2024 becomes "24". A run that is
  // too long is filled on its left, so "yyyyy" gives a space before 2024 and other fields give
  // zeros. Each of these lowercase letters is replaced wherever it stands, while the capital T and
  // Z of the default pattern stay.
  for (size_t pos = text.size(); pos-- > 0;) {
    const size_t field = letters.find(text[pos]);
    if (field == std::string_view::npos) continue;
    if (left[field] > 0)
      text[pos] = digits[field][--left[field]];
    else
      text[pos] = field == 0 ? ' ' : '0';
  }
  return text;
}

FileTime parse(const char* text, FileTime* out) {
  char d[17];
  size_t n = 0;
  // Separators are skipped and digits after the seventeenth are ignored. "2024-05" leaves the day
  // as 00, which from_fields raises to 1, giving 1 May 2024 at midnight; a text without digits
  // gives 1 January 1900.
  for (const char* p = text ? text : ""; *p && n < sizeof d; ++p)
    if (*p >= '0' && *p <= '9') d[n++] = *p;
  while (n < sizeof d) d[n++] = '0';
  auto num = [&d](int at, int count) {
    unsigned v = 0;
    for (int i = at; i < at + count; ++i) v = v * 10 + static_cast<unsigned>(d[i] - '0');
    return v;
  };
  DateTimeFields f;
  f.year = static_cast<uint16_t>(num(0, 4));
  f.month = static_cast<uint8_t>(num(4, 2));
  f.day = static_cast<uint8_t>(num(6, 2));
  f.hour = static_cast<uint8_t>(num(8, 2));
  f.minute = static_cast<uint8_t>(num(10, 2));
  f.second = static_cast<uint8_t>(num(12, 2));
  f.milliseconds = static_cast<uint16_t>(num(14, 3));
  // The clamping of the digits is exactly that of from_fields.
  return from_fields(f, out);
}

}  // namespace datetime
