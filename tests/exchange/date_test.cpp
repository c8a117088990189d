// GEDCOM date values into the program's date syntax and a note.
#include <gtest/gtest.h>

#include "exchange/gedcom_context.h"

namespace {

TEST(GedcomDate, EveryFormOfTheDateTable) {
  const struct {
    const char* text;
    const char* date;
    const char* note;
  } cases[] = {
      {"12 MAR 1850", "1850-03-12", ""},
      {"MAR 1850", "1850-03-", ""},
      {"1850", "1850", ""},
      {"12 mar 1850", "1850-03-12", ""},
      {"??? MAR 1850", "1850-03-", ""},
      {"ABT 1850", "..1850..", ""},
      {"C. 1850", "1850??", ""},
      {"CA 1850", "1850??", ""},
      {"CA.1850", "1850??", ""},
      {"EST 1850", "1850??", ""},
      {"CAL 1850", "1850?", ""},
      {"B. 1850", "..1850", ""},
      {"BEF 1900", "..1900", ""},
      {"AFT 1 JAN 1900", "1900-01-01..", ""},
      {"BET 1850 AND 1860", "1850..1860", ""},
      {"BET. 1850 AND 1860", "1850..1860", ""},
      {"1850-1860", "1850..1860", ""},
      {"ABT 1850-1860", "1850..1860", ""},
      {"FROM 1850 TO 1860", "1850\xE2\x88\x92" "1860", ""},
      {"FROM 1850", "1850\xE2\x88\x92", ""},
      {"TO 1860", "\xE2\x88\x92" "1860", ""},
      {"@#DJULIAN@ 1 JAN 1700", "1700-01-01J", ""},
      {"@#DGREGORIAN@ 1 JAN 1700", "1700-01-01", ""},
      {"FROM @#DJULIAN@ 1700 TO 1710", "1700\xE2\x88\x92" "1710J", ""},
      {"BET @#DJULIAN@ 1700 AND 1710", "1700..1710J", ""},
      {"ABT @#DJULIAN@ 1700", "..1700..J", ""},
      {"INT 1850 (about then)", "", "INT 1850 (about then)"},
      {"(sometime)", "", "(sometime)"},
      {"@#DHEBREW@ 5600", "", "@#DHEBREW@ 5600"},
      {"12 MAR 1850 at noon", "1850-03-12", "at noon"},
      {"MAR 1850 at noon", "", "MAR 1850 at noon"},
      {"44 B.C.", "", "44 B.C."},
      {"ANDREW 1850", "", "ANDREW 1850"},
      {"1 ERR 1850", "", "1 ERR 1850"},  // "ERR" is no month, even though "DECJAN" holds "ECJ"
      {"FROM nothing", "", "FROM nothing"},
      {"", "", ""},
  };
  for (const auto& c : cases) {
    const gedcom::ParsedDate d = gedcom::parse_date(c.text);
    EXPECT_EQ(d.date, c.date) << c.text;
    EXPECT_EQ(d.note, c.note) << c.text;
  }
}

}  // namespace
