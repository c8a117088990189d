#include "store/locale.h"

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
  static LocaleData data = english_defaults();
  return data;
}
}  // namespace

const LocaleData& current() { return installed(); }

void install(LocaleData data) { installed() = std::move(data); }

}  // namespace locale_info
