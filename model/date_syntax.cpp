// Reading and composing the date syntax, and the day number of a date text.
#include <algorithm>
#include <cstring>

#include "model/date_text.h"
#include "model/date_value.h"

namespace date {

namespace {

using date_text::is_digit;
using date_text::TextOut;

constexpr char16_t kDagger = u'\u2020';
constexpr char16_t kEmDash = u'\u2014';
constexpr char16_t kMinus = u'\u2212';

// The digits of one piece, at most `max` of them, copied into a small field.
struct Piece {
  char16_t text[5] = {};
  int length = 0;
  void clear() {
    length = 0;
    text[0] = 0;
  }
};

// Stops at max even when more digits follow and leaves p there, so "18500315" splits into 1850, 03
// and 15 without separators. max must not exceed 4, or the field overflows.
void take_digits(const char16_t*& p, Piece& piece, int max) {
  piece.clear();
  while (piece.length < max && is_digit(*p)) piece.text[piece.length++] = *p++;
  piece.text[piece.length] = 0;
}

bool starts_with_dots(const char16_t* p) { return p[0] == u'.' && p[1] == u'.'; }

// "-", or a "." that does not begin "..".
void skip_separator(const char16_t*& p) {
  // Skipping the first dot of ".." would break a range: "1850..1860" would lose both dots as
  // separators around an empty month and give the day 18.
  if (*p == u'-' || (*p == u'.' && p[1] != u'.')) ++p;
}

struct Parsed {
  int qualifier = kExact;
  int calendar = kGregorian;
  Piece part[6];  // year, month, day, second year, month, day
};

// Reads from left to right and never fails: text it does not recognise is left unread, and pieces
// not found stay empty. A null text reads as an empty one.
Parsed split(const char16_t* text) {
  Parsed r;
  const char16_t* p = text ? text : u"";
  if (starts_with_dots(p)) {
    r.qualifier = kBefore;
    p += 2;
  }
  take_digits(p, r.part[0], 4);
  skip_separator(p);
  take_digits(p, r.part[1], 2);
  skip_separator(p);
  take_digits(p, r.part[2], 2);
  if (p[0] == u'?' && p[1] == u'?') {
    r.qualifier = kEstimated;
    p += 2;
  }
  if (*p == u'?') {
    r.qualifier = kCalculated;
    ++p;
  }
  if (starts_with_dots(p)) {
    r.qualifier = r.qualifier == kBefore ? kAbout : kAfter;
    p += 2;
  }
  if (*p == kMinus) {
    r.qualifier = kPeriod;
    ++p;
  }
  // Only a digit after the dots tells "1850..1860" from "1850..".
  if (r.qualifier == kAfter && is_digit(*p)) r.qualifier = kRange;
  if ((r.qualifier & kRange) && is_digit(*p)) {
    take_digits(p, r.part[3], 4);
    if (*p == u'.' || *p == u'-') ++p;
    take_digits(p, r.part[4], 2);
    if (*p == u'.' || *p == u'-') ++p;
    take_digits(p, r.part[5], 2);
  }
  // A marker replaces the date: the first three pieces are emptied, so "1850+" yields kDied
  // without a year.
  const auto marker = [&](int qualifier, int length) {
    r.qualifier = qualifier;
    p += length;
    for (int i = 0; i < 3; ++i) r.part[i].clear();
  };
  if (*p == u'+' || *p == kDagger) marker(kDied, 1);
  if (*p == u'o') marker(kMarried, p[1] == u'o' ? 2 : 1);
  if (*p == kEmDash) marker(kDivorced, 1);
  if (*p == u'G') ++p;
  if (*p == u'J') r.calendar = kJulian;
  return r;
}

// A piece has at most four digits, so nothing overflows; an empty one gives 0, the same as a
// written zero.
int piece_number(const Piece& piece) {
  int v = 0;
  for (int i = 0; i < piece.length; ++i) v = v * 10 + (piece.text[i] - u'0');
  return v;
}

bool empty(const char16_t* s) { return !s || !*s; }

// Both separators are written even when a piece is empty, so that split finds the day in its
// place: 1850 with no month and the day "05" gives "1850--05".
void put_month_day(TextOut& out, const char16_t* month, const char16_t* day) {
  out.put(u'-');
  out.put(month);
  out.put(u'-');
  out.put(day);
}

}  // namespace

Parts parse(const char16_t* text) {
  const Parsed r = split(text);
  Parts out;
  out.qualifier = r.qualifier;
  out.calendar = r.calendar;
  std::u16string* const pieces[6] = {&out.year, &out.month, &out.day, &out.year2, &out.month2, &out.day2};
  for (int i = 0; i < 6; ++i) pieces[i]->assign(r.part[i].text, static_cast<size_t>(r.part[i].length));
  return out;
}

void parse_numbers(const char16_t* text, int* qualifier, int* calendar, int* year, int* month, int* day,
                   int* year2, int* month2, int* day2) {
  const Parsed r = split(text);
  if (qualifier) *qualifier = r.qualifier;
  if (calendar) *calendar = r.calendar;
  int* const numbers[6] = {year, month, day, year2, month2, day2};
  for (int i = 0; i < 6; ++i) {
    if (numbers[i]) *numbers[i] = piece_number(r.part[i]);
  }
}

// Writes the pieces in the order split reads them. Null pieces count as empty, and a month or day
// without its year is dropped. The pieces must not lie in out, which is emptied before they are
// read.
char16_t* build(char16_t* out, size_t size, int qualifier, int calendar, const char16_t* year,
                const char16_t* month, const char16_t* day, const char16_t* year2, const char16_t* month2,
                const char16_t* day2) {
  TextOut o(out, size);
  if (qualifier & kDied) {
    o.put(kDagger);
  } else if (qualifier & kMarried) {
    o.put(u"oo");
  } else if (qualifier & kDivorced) {
    o.put(kEmDash);
  } else {
    if (qualifier == kBefore || qualifier == kAbout) o.put(u"..");
    if (!empty(year)) {
      o.put(year);
      if (!empty(month) || !empty(day)) put_month_day(o, month, day);
    }
    if (qualifier == kAfter || qualifier == kAbout) o.put(u"..");
    if (qualifier == kEstimated) o.put(u"??");
    if (qualifier == kCalculated) o.put(u'?');
    if (qualifier & kRange) {
      if (!empty(year) || !empty(year2)) {
        if (qualifier & kPeriodBit) {
          o.put(kMinus);
        } else {
          o.put(u"..");
        }
      }
      if (!empty(year2)) {
        o.put(year2);
        if (!empty(month2) || !empty(day2)) put_month_day(o, month2, day2);
      }
    }
    // Gregorian is split's default and gets no letter.
    if (calendar == kJulian && (!empty(year) || !empty(year2))) o.put(u'J');
  }
  return out;
}

char16_t* build_from_numbers(char16_t* out, size_t size, int qualifier, int calendar, int year, int month,
                             int day, int year2, int month2, int day2) {
  // Each piece: at most 4 digits and the terminator.
  char16_t texts[6][5];
  const int values[6] = {year, month, day, year2, month2, day2};
  for (int i = 0; i < 6; ++i) {
    // The constructor terminates the text, so a value of 0 or below leaves an empty piece.
    TextOut t(texts[i], sizeof texts[i] / sizeof texts[i][0]);
    const int v = values[i];
    if (v <= 0) continue;
    switch (i % 3) {
      // Clamping keeps the year within the four characters that fit: 12345 becomes 9999, not a cut
      // 1234.
      case 0: t.number(std::min(v, 9999)); break;
      case 1: t.number(std::min(v, 12), true); break;
      default: t.number(std::min(v, 31), true); break;
    }
  }
  return build(out, size, qualifier, calendar, texts[0], texts[1], texts[2], texts[3], texts[4], texts[5]);
}

namespace {

bool is_marker_text(const char16_t* p) {
  return (p[0] == u'o' && p[1] == u'o') || p[0] == kEmDash || p[0] == u'+' || p[0] == kDagger;
}

// A number read as far as its digits go (saturating); `fallback` when none.
template <typename Char>
int number_or(const Char*& p, int fallback) {
  const int v = date_text::read_number(p);
  return v < 0 ? fallback : v;
}

bool usable(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31;
}

}  // namespace

// A missing month or day counts as 1: "1850" gives the day number of 1 January 1850, and a range
// gives that of its start. 0 means no usable date. Unlike in split, digit runs are read whole, so
// "18500315" is a year out of range and gives 0.
int to_jdn(const char16_t* text) {
  if (empty(text) || is_marker_text(text)) return 0;
  const char16_t* p = text;
  if (*p == kMinus) ++p;  // a period without a start
  if (starts_with_dots(p)) p += 2;
  const int year = number_or(p, 1);
  skip_separator(p);
  const int month = number_or(p, 1);
  skip_separator(p);
  const int day = number_or(p, 1);
  // Damaged or imported digit runs give no usable date rather than a wrong one.
  if (!usable(year, month, day)) return 0;
  bool julian = false;
  // The calendar letter stands after a second date too, as in "1850..1860J", so the whole rest is
  // searched.
  for (; *p; ++p) julian |= *p == u'J';
  return julian ? julian_to_jdn(year, month, day) : gregorian_to_jdn(year, month, day);
}

// Accepts one full date only and returns -1 otherwise, where to_jdn would fill in missing pieces.
// The length check asks for at least the ten characters of "1850-03-15".
int to_jdn_strict(const char* text) {
  if (!text || std::strlen(text) < 10 || std::strchr(text, '?') || std::strstr(text, "..")) return -1;
  const char* p = text;
  int numbers[3];
  for (int& n : numbers) {
    n = number_or(p, 0);
    if (*p == '.' || *p == '-') ++p;
  }
  if (*p == 'G') ++p;
  const bool julian = *p == 'J';
  if (julian) ++p;
  if (*p || !usable(numbers[0], numbers[1], numbers[2])) return -1;
  return julian ? julian_to_jdn(numbers[0], numbers[1], numbers[2])
                : gregorian_to_jdn(numbers[0], numbers[1], numbers[2]);
}

// Empty texts come first, "oo" before the em dash, and other texts, plain dates included, last and
// equal to each other.
int compare_markers(const char16_t* a, const char16_t* b) {
  const auto rank = [](const char16_t* s) -> int {
    if (empty(s)) return 0;
    if (s[0] == u'o' && s[1] == u'o') return 0x1FFFFFFD;
    if (s[0] == kEmDash) return 0x1FFFFFFE;
    if (s[0] == u'+' || s[0] == kDagger) return to_jdn(s);
    return 0x1FFFFFFF;
  };
  // Ranks lie between 0 and 0x1FFFFFFF, so the difference cannot overflow.
  return rank(a) - rank(b);
}

}  // namespace date
