#include "model/calendar.h"

#include <cstdint>
#include <limits>

namespace date {

namespace {

// The arithmetic runs in 64 bits so that no argument overflows it; a result
// outside int is pinned to its limits.
int to_int(int64_t v) {
  if (v > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (v < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

// Shared start of both calendars: the year shift and the March-based month.
struct MarchYear {
  int64_t y;
  int64_t m;
};

MarchYear march_year(int year, int month) {
  int64_t yr = year;
  if (yr < 0) ++yr;  // no year 0
  const int64_t a = (14 - static_cast<int64_t>(month)) / 12;
  return {yr + 4800 - a, month + 12 * a - 3};
}

}  // namespace

int gregorian_to_jdn(int year, int month, int day) {
  const MarchYear t = march_year(year, month);
  return to_int(day + (153 * t.m + 2) / 5 + 365 * t.y + t.y / 4 - t.y / 100 + t.y / 400 - 32045);
}

int julian_to_jdn(int year, int month, int day) {
  const MarchYear t = march_year(year, month);
  return to_int(day + (153 * t.m + 2) / 5 + 365 * t.y + t.y / 4 - 32083);
}

void jdn_to_gregorian(int jdn, int* year, int* month, int* day) {
  const int64_t a = static_cast<int64_t>(jdn) + 32044;
  const int64_t b = (4 * a + 3) / 146097;
  const int64_t c = a - 146097 * b / 4;
  const int64_t d = (4 * c + 3) / 1461;
  const int64_t e = c - 1461 * d / 4;
  const int64_t m = (5 * e + 2) / 153;
  if (day) *day = to_int(e - (153 * m + 2) / 5 + 1);
  if (month) *month = to_int(m + 3 - 12 * (m / 10));
  if (year) *year = to_int(100 * b + d - 4800 + m / 10);
}

int weekday(int year, int month, int day) {
  int64_t y = year;
  int64_t m = month;
  if (m == 1 || m == 2) {
    m += 12;
    --y;
  }
  int64_t r = ((13 * m - 2) / 5 + y / 400 - y / 100 + y / 4 + y + day + 1) % 7;
  if (r < 0) r += 7;  // years before 1 still give 1..7
  return static_cast<int>(r) + 1;
}

int julian_weekday(int year, int month, int day) {
  int y = 0, m = 0, d = 0;
  jdn_to_gregorian(julian_to_jdn(year, month, day), &y, &m, &d);
  return weekday(y, m, d);
}

}  // namespace date
