/*
 * Keeps one locale for the whole process and writes dates and times by its pictures. The
 * formatters turn their numbers into unsigned values, with negative ones as 0, and pass the
 * picture to a common walker, which deals with quotes and runs of letters and calls back for the
 * text of each run. The locale starts with English texts, and install replaces it as a whole, so
 * it belongs before the first formatting whose result should follow it.
 */
#include "store/locale.h"

#include <cstdio>
#include <utility>

namespace locale_info {

LocaleData english_defaults() {
  LocaleData d;
  d.short_date = "M/d/yyyy";
  d.long_date = "dddd, MMMM d, yyyy";
  d.time = "h:mm:ss tt";
  d.short_time = "h:mm tt";
  d.month_names = {"January", "February", "March",     "April",   "May",      "June",
                   "July",    "August",   "September", "October", "November", "December"};
  d.month_abbrevs = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  d.day_names = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  d.day_abbrevs = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  d.am = "AM";
  d.pm = "PM";
  d.decimal_separator = ".";
  d.thousands_separator = ",";
  d.grouping = {3};
  d.fraction_digits = 2;
  d.leading_zero = true;
  return d;
}

namespace {
LocaleData& installed() {
  // Built at the first call, so the English texts are there even for code that runs before main.
  static LocaleData data = english_defaults();
  return data;
}
}  // namespace

const LocaleData& current() { return installed(); }

// The object is replaced in place: a reference from current() stays valid but shows the new texts,
// and references to single strings inside must not be kept across this call.
void install(LocaleData data) { installed() = std::move(data); }

namespace {

std::string number(unsigned value, bool two_digits) {
  char buf[16];
  std::snprintf(buf, sizeof buf, two_digits ? "%02u" : "%u", value);
  return buf;
}

// Walks a picture: quoted text ('' for a quote, inside quotes or out) is
// copied, every run of one letter is handed to fill, which appends its text
// and returns false for letters it does not know (copied unchanged).
template <typename Fill>
std::string walk(const std::string& picture, Fill fill) {
  std::string out;
  const size_t n = picture.size();
  size_t i = 0;
  while (i < n) {
    const char c = picture[i];
    if (c == '\'') {
      if (i + 1 < n && picture[i + 1] == '\'') {
        out += '\'';
        i += 2;
        continue;
      }
      // Copies up to the closing quote, or to the end of the picture when there is none. With the
      // hour 9, h 'o''clock' gives 9 o'clock: the doubled quote inside becomes one.
      for (++i; i < n; ++i) {
        if (picture[i] != '\'') {
          out += picture[i];
        } else if (i + 1 < n && picture[i + 1] == '\'') {
          out += '\'';
          ++i;
        } else {
          // Steps past the closing quote by hand, because break skips the loop's own increment.
          ++i;
          break;
        }
      }
      continue;
    }
    size_t run = 1;
    while (i + run < n && picture[i + run] == c) ++run;
    // fill must append nothing when it returns false, or the run would appear twice.
    if (!fill(c, static_cast<int>(run), out)) out.append(picture, i, run);
    i += run;
  }
  return out;
}

// The first character (UTF-8 sequence) of a text.
std::string first_char(const std::string& s) {
  // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut never falls inside one. An
  // empty text stays empty.
  size_t len = s.empty() ? 0 : 1;
  while (len < s.size() && (static_cast<unsigned char>(s[len]) & 0xC0) == 0x80) ++len;
  return s.substr(0, len);
}

}  // namespace

std::string format_date(const std::string& picture, int year, int month, int day, int weekday) {
  const LocaleData& loc = current();
  const bool month_ok = month >= 1 && month <= 12;
  const bool weekday_ok = weekday >= 0 && weekday <= 6;
  const unsigned y = year > 0 ? static_cast<unsigned>(year) : 0;
  const unsigned m = month > 0 ? static_cast<unsigned>(month) : 0;
  const unsigned d = day > 0 ? static_cast<unsigned>(day) : 0;
  return walk(picture, [&](char c, int run, std::string& out) {
    switch (c) {
      case 'd':
        if (run <= 2)
          out += number(d, run == 2);
        else if (weekday_ok)
          out += run == 3 ? loc.day_abbrevs[weekday] : loc.day_names[weekday];
        return true;
      case 'M':
        // Month 5 gives "5", "05", "May" and "May" for one to four letters; month 13 has no name
        // and gives "13" for each of them.
        if (run <= 2 || !month_ok)
          out += number(m, run != 1);
        else
          out += run == 3 ? loc.month_abbrevs[month - 1] : loc.month_names[month - 1];
        return true;
      case 'y':
        // The year 2005 gives "5" for y, "05" for yy and "2005" from three letters on.
        out += run <= 2 ? number(y % 100, run == 2) : number(y, false);
        return true;
      default:
        return false;
    }
  });
}

std::string format_time(const std::string& picture, int hour, int minute, int second) {
  const LocaleData& loc = current();
  const unsigned h = hour > 0 ? static_cast<unsigned>(hour) : 0;
  const unsigned m = minute > 0 ? static_cast<unsigned>(minute) : 0;
  const unsigned s = second > 0 ? static_cast<unsigned>(second) : 0;
  // The 12-hour clock has no 0: hours 0 and 12 both give 12, and 13 gives 1.
  const unsigned h12 = h % 12 == 0 ? 12 : h % 12;
  return walk(picture, [&](char c, int run, std::string& out) {
    switch (c) {
      case 'h': out += number(h12, run >= 2); return true;
      case 'H': out += number(h, run >= 2); return true;
      case 'm': out += number(m, run >= 2); return true;
      case 's': out += number(s, run >= 2); return true;
      case 't': {
        // Hours 0 to 11 take the morning mark. A single t writes its first character only, "A" for
        // "AM".
        const std::string& mark = h < 12 ? loc.am : loc.pm;
        out += run == 1 ? first_char(mark) : mark;
        return true;
      }
      default:
        return false;
    }
  });
}

}  // namespace locale_info
