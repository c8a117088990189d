// The GEDCOM 5.5 wording of a date text.
#include "model/date_text.h"
#include "model/date_value.h"

namespace date {

namespace {

using date_text::TextOut;

constexpr char kMonths[] = "JANFEBMARAPRMAYJUNJULAUGSEPOCTNOVDEC";

void put_word(TextOut& out, const char* word) {
  out.separate();
  out.put_ascii(word);
}

// Day, month and year, each only when known. A month beyond 12 comes only
// from damaged text; it has no name, and its day then means nothing either.
void put_date(TextOut& out, int year, int month, int day) {
  if (month > 12) month = day = 0;
  if (day > 0) {
    out.separate();
    out.number(day);
  }
  if (month > 0) {
    out.separate();
    for (int i = 0; i < 3; ++i) out.put(static_cast<char16_t>(kMonths[(month - 1) * 3 + i]));
  }
  if (year > 0) {
    out.separate();
    out.number(year);
  }
}

}  // namespace

char16_t* to_gedcom(const char16_t* text, char16_t* out, size_t size) {
  int q = 0, calendar = 0, y = 0, m = 0, d = 0, y2 = 0, m2 = 0, d2 = 0;
  parse_numbers(text, &q, &calendar, &y, &m, &d, &y2, &m2, &d2);
  const date_text::Target target = date_text::choose_target(text, out, size, kTempChars);
  TextOut o(target.buffer, target.size);
  const bool marker = q & (kDied | kMarried | kDivorced);
  const bool has_numbers = y > 0 || m > 0 || d > 0 || y2 > 0 || m2 > 0 || d2 > 0;
  if (marker || !has_numbers) return target.buffer;

  if (calendar == kJulian) put_word(o, "@#DJULIAN@");
  if (q == kCalculated) put_word(o, "CAL");
  if (q == kAbout) put_word(o, "ABT");
  if (q == kEstimated) put_word(o, "EST");
  if (q == kBefore) put_word(o, "BEF");
  if (q == kAfter) put_word(o, "AFT");
  const bool ranged = q & kRange;
  const bool period = q & kPeriodBit;
  if (ranged) {
    if (y > 0) {
      put_word(o, period ? "FROM" : "BET");
    } else if (!period) {
      put_word(o, "BEF");
    }
  }
  put_date(o, y, m, d);
  // A period or range without an end is written without "TO" / "AND", which
  // alone would not be a GEDCOM date.
  if (ranged && (y2 > 0 || m2 > 0 || d2 > 0)) {
    if (period) {
      put_word(o, "TO");
    } else if (y > 0) {
      put_word(o, "AND");
    }
    put_date(o, y2, m2, d2);
  }
  o.trim_end();
  return target.buffer;
}

}  // namespace date
