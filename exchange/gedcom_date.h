// GEDCOM 5.5 date values and the program's dates: the import's reading of a
// value, and the check of a text against the standard's date grammar, which
// the export uses where a date's note holds the value itself.
#pragma once

#include <string>
#include <string_view>

namespace gedcom {

// Dates: the GEDCOM date value as the program's date text and a note. A
// value the program's dates cannot hold as it is, a dual year ("1637/38")
// or an interpreted date ("INT 1850 (about then)"), keeps the date it names
// and the value in the standard's words as its note.
struct ParsedDate {
  std::string date;
  std::string note;
};
ParsedDate parse_date(std::string_view text);

// The date of a value with its dual years read as the years after them
// ("10 FEB 1750/51": 1751-02-10); empty when it holds no dual year.
std::string later_year_date(std::string_view value);

// Whether the text is a GEDCOM 5.5 date value of the Gregorian or Julian
// calendar in the standard's words (upper case, single blanks): a date, a
// period, a range, an approximated date or an interpreted date with its
// phrase (which holds no "@"), each date with its day and month or not, a
// year dual in the Gregorian calendar ("1601/02") and "B.C." after it
// allowed. Date phrases alone are not included.
bool is_date_value(std::string_view text);

// The start of a NOTE that holds a date's note beside its DATE line, where
// GEDCOM 5.5 allows one (under the event or the citation), the first NOTE
// after the date: the import of our own files reads it back into the
// date's note. A note of the event's or citation's own that begins so goes
// before the date.
constexpr std::string_view kDateNoteMark = "Date note: ";

}  // namespace gedcom
