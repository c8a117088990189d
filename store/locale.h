// The user's locale as the store and the model see it: date and time pictures
// in the picture letters of the date displays (d dd ddd dddd, M MM MMM MMMM,
// y yy yyyy, h hh H HH, m mm, s ss, t tt, text in single quotes), month and
// day names and the number format. The program installs the real one at
// start-up (platform/ reads it from the C library); tests install fixed ones.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace locale_info {

struct LocaleData {
  std::string short_date;  // "M/d/yyyy"
  std::string long_date;   // "dddd, MMMM d, yyyy"
  std::string time;        // with seconds, "h:mm:ss tt"
  std::string short_time;  // without seconds, "h:mm tt"
  std::array<std::string, 12> month_names;
  std::array<std::string, 12> month_abbrevs;
  std::array<std::string, 7> day_names;  // 0 = Sunday
  std::array<std::string, 7> day_abbrevs;
  std::string am;
  std::string pm;
  std::string decimal_separator;
  std::string thousands_separator;
  std::vector<int> grouping;  // group sizes from the right; the last repeats
  int fraction_digits = 2;
  bool leading_zero = true;   // "0.5" rather than ".5"
};

// English defaults, used until a locale is installed.
LocaleData english_defaults();

// The installed locale (English defaults until install is called).
const LocaleData& current();
void install(LocaleData data);

// Fills a date picture (all texts UTF-8). weekday: 0 = Sunday. A month
// without a name is written as a number, a weekday without one as nothing.
std::string format_date(const std::string& picture, int year, int month, int day, int weekday);
// Fills a time picture.
std::string format_time(const std::string& picture, int hour, int minute, int second);

}  // namespace locale_info
