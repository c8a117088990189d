// File times and their fields. A file time counts 100-ns units since
// 1 January 1601 UTC; 0 means "not set". Conversions are our own calendar
// arithmetic, so every field value gives a defined time.
#pragma once

#include <cstdint>
#include <string>

using FileTime = uint64_t;

struct DateTimeFields {
  uint16_t year = 0;
  uint8_t month = 0;    // 1..12
  uint8_t weekday = 0;  // 0 = Sunday
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint16_t milliseconds = 0;
};

namespace datetime {

bool is_set(FileTime t);

// The current UTC time, also stored in *out when given.
FileTime now(FileTime* out = nullptr);

// -1, 0 or 1; a null argument counts as the zero time.
int compare(const FileTime* a, const FileTime* b);

// a - b in whole milliseconds.
int64_t diff_ms(FileTime a, FileTime b);

// The UTC fields of a time.
DateTimeFields to_fields(FileTime t, DateTimeFields* out = nullptr);

// Clamps the fields into a valid date from 1900 to 60055 (days per month by the
// every-fourth-year leap rule; hour 24 means 00:00 of the next day) and
// converts them; the weekday is ignored. A 29 February that the calendar does
// not have (1900, 2100) becomes 1 March.
FileTime from_fields(const DateTimeFields& f, FileTime* out = nullptr);

// Converts *t from UTC to local time in place and returns t (null gives
// null; an unset time stays unset).
FileTime* to_local(FileTime* t);

// Sets the time of day of *t to 00:00:00.000.
void midnight(FileTime* t);

// The current UTC date at 00:00:00.000.
FileTime today(FileTime* out = nullptr);

// Adds n days (n may be negative) keeping the time of day; the result is
// never before 1 January 1900.
void add_days(FileTime* t, int n);

// Writes a time by a pattern (null: "yyyy-mm-ddThh:ii:ssZ"). A pattern
// holding "date", "shorttime" or "time" gives the user's locale forms;
// otherwise y m d h i s c take the field digits from the right. The zero
// time gives "".
std::string format(FileTime t, const char* pattern = nullptr);

// Reads the digits of a text as YYYYMMDDhhmmssccc (missing digits are 0),
// clamped as from_fields does. Null reads as "".
FileTime parse(const char* text, FileTime* out = nullptr);

}  // namespace datetime
