// Date texts come from documents, imported files and the date dialog: every
// conversion must read any text without overrunning its buffers, and the
// syntax read and rebuilt must stay stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model/date_value.h"

namespace {

// The pieces of a text rebuilt in the syntax; a year has at most 4 digits,
// a month or day 2.
std::u16string rebuilt(const char16_t* text) {
  const date::Parts p = date::parse(text);
  for (const std::u16string* year : {&p.year, &p.year2}) {
    if (year->size() > 4) std::abort();
  }
  for (const std::u16string* piece : {&p.month, &p.day, &p.month2, &p.day2}) {
    if (piece->size() > 2) std::abort();
  }
  char16_t out[date::kTempChars];
  date::build(out, date::kTempChars, p.qualifier, p.calendar, p.year.c_str(), p.month.c_str(), p.day.c_str(),
              p.year2.c_str(), p.month2.c_str(), p.day2.c_str());
  return out;
}

void check_length(const char16_t* s, size_t capacity) {
  size_t n = 0;
  while (s[n]) ++n;
  if (n >= capacity) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The bytes as UTF-16 text (terminated copy) and as UTF-8 text.
  std::vector<char16_t> wide(size / 2 + 1, 0);
  std::memcpy(wide.data(), data, size / 2 * 2);
  const char16_t* text = wide.data();
  const std::string narrow(reinterpret_cast<const char*>(data), size);

  const std::u16string once = rebuilt(text);
  if (rebuilt(once.c_str()) != once) std::abort();

  int numbers[8];
  date::parse_numbers(text, &numbers[0], &numbers[1], &numbers[2], &numbers[3], &numbers[4], &numbers[5],
                      &numbers[6], &numbers[7]);
  char16_t built[date::kTempChars];
  date::build_from_numbers(built, date::kTempChars, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4],
                           numbers[5], numbers[6], numbers[7]);

  date::to_jdn(text);
  date::to_jdn_strict(narrow.c_str());
  date::compare_markers(text, once.c_str());

  char16_t small[7];
  check_length(date::to_gedcom(text, nullptr, 0), date::kTempChars);
  date::to_gedcom(text, small, sizeof small / sizeof small[0]);
  for (int kind : {date::LOCALE_SSHORTDATE, date::LOCALE_SLONGDATE}) {
    check_length(date::to_locale_text(text, kind, nullptr, 0), date::kTempChars);
    date::to_locale_text(text, kind, small, sizeof small / sizeof small[0]);
  }
  for (uint8_t options : {1, 2, 4, 8}) {
    g_date_format_options = options;
    char16_t out[date::kTempChars];
    date::format(text, 0, out, date::kTempChars);
    date::format(text, 0, small, sizeof small / sizeof small[0]);
  }
  date::format(text, -1, small, sizeof small / sizeof small[0]);
  check_length(date::format(text, -1, nullptr, 0), date::kTempChars);
  // The text as a picture.
  char16_t picture_out[date::kTempChars];
  date::format_locale_picture(picture_out, date::kTempChars, text, 1900, 5, 1);
  date::format_locale_picture(picture_out, date::kTempChars, text, 1900, 0, 1);
  return 0;
}
