// Anniversaries in a period: birthdays, birth and death anniversaries and
// wedding anniversaries whose day falls between a start and an end date, and
// the display name of their persons.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace family {
class Database;
}

namespace anniversary {

// A Gregorian calendar day.
struct Day {
  int year = 0;
  int month = 0;
  int day = 0;
};
bool operator<(const Day& a, const Day& b);
inline bool operator>(const Day& a, const Day& b) { return b < a; }

// The day that lies n days after (before, for a negative n) the given one.
Day add_days(const Day& day, int n);

struct Match {
  int month = 0;  // of the anniversary in the period
  int day = 0;
  int years = 0;  // its number: the anniversary's year less the event's
};

// The anniversary of a stored date ("yyyy-mm-dd", "." or "-" between the
// parts, optional "G", or "J" for a Julian date converted to the Gregorian
// calendar) in the period from start to end (both included): first in the
// start's year, else in the end's year, each time only when it lies in the
// period and after the event's own year. A day beyond the month's length
// (30 February) is that month's last day. nullopt for a date shorter than 10
// characters, with "?", "~" or "..", or with a part out of range.
std::optional<Match> match(const Day& start, const Day& end, std::u16string_view date);

// The event of a row, by its text id.
constexpr int kBirthAnniversary = 28793;  // the person has a death date
constexpr int kBirthday = 28794;
constexpr int kDeathAnniversary = 28795;
constexpr int kWedding = 28796;

struct Row {
  int person_id = 0;
  std::u16string name;  // format_name of the person's first name
  int month = 0;
  int day = 0;
  int years = 0;
  int event = 0;  // text id
};

// The rows of the period, person by person in document order: birth, death,
// then each wedding of the person's couples (a wedding is thus listed once
// for each spouse). Empty when start lies after end. Reads db only.
std::vector<Row> rows(family::Database& db, const Day& start, const Day& end);

// The display name: surname, "," (unless surname_first) and " " before the
// given names when both are there, then " " and the suffix and " " and the
// title when not empty. Without given names and surname the full name stands
// for the surname.
std::u16string format_name(std::u16string_view full, std::u16string_view title, std::u16string_view given,
                           std::u16string_view surname, std::u16string_view suffix, bool surname_first);

// The Date cell: the month's name and the day, with two blanks before a day
// below 10.
std::u16string date_text(int month, int day);

}  // namespace anniversary
