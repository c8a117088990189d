// GEDCOM 5.5 date values and the program's dates: the import's reading of a
// value, and the check of a text against the standard's date grammar, which
// the export uses where a date's note holds the value itself.
#pragma once

#include <string>
#include <string_view>

namespace gedcom {

// Dates: the GEDCOM date value as the program's date text and a note.
struct ParsedDate {
  std::string date;
  std::string note;
};
ParsedDate parse_date(std::string_view text);

// Whether the text is a GEDCOM 5.5 date value of the Gregorian or Julian
// calendar in the standard's words (upper case, single blanks): a date, a
// period, a range or an approximated date, each date with its day and month
// or not, a year dual in the Gregorian calendar ("1601/02") and "B.C." after
// it allowed. Interpreted dates and date phrases are not included.
bool is_date_value(std::string_view text);

}  // namespace gedcom
