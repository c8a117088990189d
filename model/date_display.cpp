// Display texts of dates: the locale's date pictures, the GEDCOM wording
// without its calendar escape, the raw syntax, and the first line of a note.
#include <string>
#include <string_view>

#include "model/date_text.h"
#include "model/date_value.h"
#include "store/locale.h"
#include "store/strutil.h"

OptionWord g_date_format_options{date::kShowRaw};

namespace date {

namespace {

using date_text::TextOut;

constexpr size_t kMaxPicture = 32;
constexpr size_t kMaxAbbrevMonth = 4;
constexpr size_t kMaxMonthName = 13;
constexpr size_t kNoteLine = 20;

// At most n UTF-16 units, never half of a surrogate pair.
std::u16string_view cut(std::u16string_view s, size_t n) {
  if (s.size() <= n) return s;
  if (n > 0 && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return s.substr(0, n);
}

bool is_one_of(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

// The extent of a quoted literal starting at i (a quote): the position after
// its closing quote, or the end.
size_t quoted_end(std::u16string_view p, size_t i) {
  for (++i; i < p.size(); ++i) {
    if (p[i] != u'\'') continue;
    if (i + 1 < p.size() && p[i + 1] == u'\'') {
      ++i;
      continue;
    }
    return i + 1;
  }
  return p.size();
}

// The literal text of a quoted stretch [i, end): "''" stands for one quote.
void put_quoted(TextOut& out, std::u16string_view p, size_t i, size_t end) {
  if (end - i == 2 && p[i + 1] == u'\'') {  // '' outside quotes
    out.put(u'\'');
    return;
  }
  for (size_t k = i + 1; k < end; ++k) {
    if (p[k] != u'\'') {
      out.put(p[k]);
    } else if (k + 1 < end && p[k + 1] == u'\'') {
      out.put(u'\'');
      ++k;
    }
  }
}

void put_month(TextOut& out, int month, size_t run) {
  if (run <= 2) {
    out.number(month, run == 2);
    return;
  }
  std::u16string name;
  if (month <= 12) {
    const locale_info::LocaleData& loc = locale_info::current();
    name = strutil::utf8_to_wide(run == 3 ? loc.month_abbrevs[month - 1] : loc.month_names[month - 1]);
  }
  if (name.empty()) {
    out.number(month, true);
  } else {
    out.put(cut(name, run == 3 ? kMaxAbbrevMonth : kMaxMonthName));
  }
}

const std::string& picture_of(int picture_kind) {
  const locale_info::LocaleData& loc = locale_info::current();
  return picture_kind == LOCALE_SLONGDATE ? loc.long_date : loc.short_date;
}

}  // namespace

char16_t* format_locale_picture(char16_t* out, size_t size, const char16_t* picture, int year, int month,
                                int day) {
  TextOut o(out, size);
  if (year <= 0) return out;
  if (month <= 0 && day <= 0) {
    o.number(year);
    return out;
  }
  const std::u16string_view p = picture ? picture : u"";
  std::u16string_view dropping_until;  // while not empty: skip up to one of these letters
  size_t i = 0;
  while (i < p.size()) {
    const char16_t c = p[i];
    if (!dropping_until.empty() && !is_one_of(c, dropping_until)) {
      i = c == u'\'' ? quoted_end(p, i) : i + 1;
      continue;
    }
    dropping_until = {};
    if (c == u'\'') {
      const size_t end = quoted_end(p, i);
      put_quoted(o, p, i, end);
      i = end;
      continue;
    }
    size_t run = 1;
    while (i + run < p.size() && p[i + run] == c) ++run;
    if (c == u'M' || c == u'm') {
      if (month > 0) {
        put_month(o, month, run);
      } else {
        dropping_until = u"dy";
      }
    } else if (c == u'd') {
      if (run >= 3) {
        // A weekday name is not shown; the day number after it still is.
        dropping_until = u"Mmdy";
      } else if (day > 0) {
        o.number(day, run == 2);
      } else {
        dropping_until = u"Mmy";
      }
    } else if (c == u'g') {
      dropping_until = u"Mmdy";
    } else if (c == u'y') {
      o.number(year);
    } else {
      o.put(p.substr(i, run));
    }
    i += run;
  }
  return out;
}

char16_t* to_locale_text(const char16_t* text, int picture_kind, char16_t* out, size_t size) {
  int q = 0, y = 0, m = 0, d = 0, y2 = 0, m2 = 0, d2 = 0;
  parse_numbers(text, &q, nullptr, &y, &m, &d, &y2, &m2, &d2);
  const date_text::Target target = date_text::choose_target(text, out, size, kTempChars);
  TextOut o(target.buffer, target.size);
  if (q & (kDied | kMarried | kDivorced)) return target.buffer;

  const std::u16string picture(cut(strutil::utf8_to_wide(picture_of(picture_kind)), kMaxPicture));
  char16_t piece[kTempChars];
  const auto put_date = [&](int year, int month, int day) {
    o.put(format_locale_picture(piece, kTempChars, picture.c_str(), year, month, day));
  };
  if (q == kBefore || q == kAbout) o.put(u".. ");
  put_date(y, m, d);
  if (q == kAfter || q == kAbout) o.put(u" ..");
  if (q == kCalculated) o.put(u" ?");
  if (q == kEstimated) o.put(u" ??");
  if (q & kRange) {
    o.put(u' ');
    o.put((q & kPeriodBit) ? u"\u2212" : u"..");
    o.put(u' ');
    put_date(y2, m2, d2);
  }
  return target.buffer;
}

namespace {

// The first line of a note, at most 20 characters, "..." when more follows.
const char16_t* note_line(const char16_t* text, char16_t* out, size_t size) {
  const date_text::Target target = date_text::choose_target(text, out, size, kTempChars);
  const char16_t* p = text;
  while (*p == u' ') ++p;
  size_t n = 0;
  while (n < kNoteLine && p[n] && p[n] != u'\r' && p[n] != u'\n') ++n;
  const char16_t* rest = p + n;
  while (n && strutil::is_space_ascii(p[n - 1])) --n;
  while (*rest == u' ' || *rest == u'\t') ++rest;
  const bool more = *rest && *rest != u'\r' && *rest != u'\n';
  // Composed aside first: the output may overlap the note.
  char16_t line[kNoteLine + 4];
  TextOut l(line, sizeof line / sizeof line[0]);
  l.put(std::u16string_view(p, n));
  if (more) l.put(u"...");
  TextOut o(target.buffer, target.size);
  o.put(line);
  return target.buffer;
}

}  // namespace

const char16_t* format(const char16_t* text, int mode, char16_t* out, size_t size) {
  if (!text || !*text || (out && size == 0)) {
    TextOut o(out, size);
    return out && size ? out : u"";
  }
  if (mode < 0) return note_line(text, out, size);
  const uint8_t options = static_cast<uint8_t>(g_date_format_options.value);
  if (options & kShowShortDate) return to_locale_text(text, LOCALE_SSHORTDATE, out, size);
  if (options & kShowLongDate) return to_locale_text(text, LOCALE_SLONGDATE, out, size);
  if (options & kShowGedcom) {
    char16_t* g = to_gedcom(text, out, size);
    if (g[0] == u'@') {
      // The calendar escape is for files, not for the eye.
      size_t k = 1;
      while (g[k] && g[k] != u'@') ++k;
      if (g[k]) ++k;
      while (g[k] == u' ') ++k;
      size_t j = 0;
      while ((g[j] = g[k + j]) != 0) ++j;
    }
    return g;
  }
  if (!out) return text;
  TextOut o(out, size);
  o.put(text);
  return out;
}

const char16_t* format_value(const DateValue& value, int mode, char16_t* out, size_t size) {
  TextOut o(out, size);
  if (!value.date.empty()) return format(value.date.c_str(), mode, out, size);
  if (!value.note.empty()) return format(value.note.c_str(), -1, out, size);
  return out && size ? out : u"";
}

}  // namespace date
