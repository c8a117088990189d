// Date values: a date in the program's compact date syntax plus a free note.
//
// Date syntax (UTF-16):
//   markers without a date: U+2020 died ("+" is read too), "oo" married,
//   U+2014 divorced;
//   otherwise, in this order, each piece optional, at least one year:
//   ".." (before, about), year (1-4 digits), "-" MM "-" DD (DD may be empty:
//   "1900-05-"), ".." (after, about), "??" estimated or "?" calculated, the
//   separator of a range ".." or of a period U+2212 followed by the second
//   date, and "J" for the Julian calendar.
//
// Output buffers are given with their capacity in characters; every write is
// bounded and terminated. Where a null output buffer or one equal to the
// input is allowed, the result lives in short-lived memory
// (memutil::temp_alloc) and must be used or copied at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/calendar.h"
#include "model/options.h"
#include "store/xml.h"

// The user's date display: 1 raw syntax, 2 GEDCOM wording, 4 short locale
// date, 8 long locale date. Set from the settings; read by date::format.
extern OptionWord g_date_format_options;

// A value: copied, compared and moved as a whole.
struct DateValue {
  std::u16string date;  // empty: no date
  std::u16string note;  // empty: no note

  // Both strings equal character by character.
  bool equals(const DateValue& other) const { return date == other.date && note == other.note; }
  bool is_empty() const { return date.empty() && note.empty(); }
};

namespace date {

// Qualifiers.
constexpr int kExact = 1;
constexpr int kCalculated = 2;
constexpr int kEstimated = 4;
constexpr int kBefore = 8;
constexpr int kAfter = 0x10;
constexpr int kAbout = 0x20;
constexpr int kRange = 0x40;
constexpr int kPeriodBit = 0x400;
constexpr int kPeriod = kRange | kPeriodBit;
constexpr int kDied = 0x80;
constexpr int kMarried = 0x100;
constexpr int kDivorced = 0x200;

// Calendars.
constexpr int kGregorian = 0;
constexpr int kJulian = 1;

// Picture kinds of to_locale_text.
constexpr int LOCALE_SSHORTDATE = 0x1F;
constexpr int LOCALE_SLONGDATE = 0x20;

// Display option bits.
constexpr uint8_t kShowRaw = 1;
constexpr uint8_t kShowGedcom = 2;
constexpr uint8_t kShowShortDate = 4;
constexpr uint8_t kShowLongDate = 8;

constexpr size_t kTempChars = 81;        // short-lived result of the conversions
constexpr size_t kMaxValueChars = 8192;  // of a date or note read from a document

// A date text split: its qualifier, its calendar and the digits of its six
// pieces (a year at most 4, a month or day at most 2; empty when missing).
struct Parts {
  int qualifier = kExact;
  int calendar = kGregorian;
  std::u16string year, month, day;
  std::u16string year2, month2, day2;  // the second date of a range or period
};
// Splits a date text (null reads as empty).
Parts parse(const char16_t* text);
// The same with the six parts as numbers (empty = 0).
void parse_numbers(const char16_t* text, int* qualifier, int* calendar, int* year, int* month, int* day,
                   int* year2, int* month2, int* day2);

// Composes a date text from its parts (null parts count as empty). Returns out.
char16_t* build(char16_t* out, size_t size, int qualifier, int calendar, const char16_t* year,
                const char16_t* month, const char16_t* day, const char16_t* year2, const char16_t* month2,
                const char16_t* day2);
// The same from numbers: 0 or less is left out; years are limited to 9999,
// months to 12, days to 31.
char16_t* build_from_numbers(char16_t* out, size_t size, int qualifier, int calendar, int year, int month, int day,
                             int year2, int month2, int day2);

// Whether digits written after "year/" name the year that follows it, as
// many of its last digits as were written ("1637/38", "1637/1638",
// "1699/00"): a dual year.
template <typename Char>
bool names_next_year(int year, std::basic_string_view<Char> digits) {
  if (digits.empty() || digits.size() > 4) return false;
  int written = 0, modulus = 1;
  for (const Char ch : digits) {
    if (ch < Char('0') || ch > Char('9')) return false;
    written = written * 10 + (ch - Char('0'));
    modulus *= 10;
  }
  return written == (year + 1) % modulus;
}

// Day number of the first date; a missing month or day counts as 1. 0 for
// no date, a marker, or a year outside 1..9999, a month outside 1..12 or a
// day outside 1..31.
int to_jdn(const char16_t* text);
// Day number of a complete "yyyy-mm-dd" date (UTF-8, optionally "G" and/or
// "J" after it); -1 for anything else.
int to_jdn_strict(const char* text);
// Order of the marker texts in date grid cells: rank of a minus rank of b.
int compare_markers(const char16_t* a, const char16_t* b);

// GEDCOM 5.5 date value; out may be null or the input.
char16_t* to_gedcom(const char16_t* text, char16_t* out, size_t size);
// The date through the installed locale's short or long date picture; out
// may be null or the input.
char16_t* to_locale_text(const char16_t* text, int picture_kind, char16_t* out, size_t size);
// Fills a date picture with a year, month and day (0 or less = unknown).
char16_t* format_locale_picture(char16_t* out, size_t size, const char16_t* picture, int year, int month,
                                int day);

// Display text. Mode 0 or above: a date text in the form g_date_format_options
// selects; below 0: the first line of a note. out may be null.
const char16_t* format(const char16_t* text, int mode, char16_t* out, size_t size);
// The date's display text, else the first line of the note; "" when both are
// empty. Returns the text written (out when given).
const char16_t* format_value(const DateValue& value, int mode, char16_t* out, size_t size);

// The element's text and its attribute "note" (each up to 8192 characters);
// missing or empty parts read as null.
void read_value(xml& doc, XmlCursorHandle cursor, const char* path, DateValue* value);
// A non-empty date becomes the element's text, else the element is removed;
// a non-empty note becomes its attribute "note", else the attribute goes.
// 0, or 1 with g_last_error when the document refuses.
[[nodiscard]] int write_value(xml& doc, XmlCursorHandle cursor, const char* path, const DateValue& value);
// Writes through the change markers against the same path of the comparison
// document (the unchanged copy).
[[nodiscard]] int write_value_mark_diff(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                          const char* path, const DateValue& value);

}  // namespace date
