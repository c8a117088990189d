// The one-string place of older databases: the parts in one text, separated
// by commas and U+00A0 (or, in the oldest files, by commas alone). Only the
// format upgrade reads it; nothing stores it any more.
#include <string_view>

#include "model/date_text.h"
#include "model/place_value.h"

namespace place {

namespace {

using date_text::TextOut;

constexpr char16_t kNbsp = u'\u00A0';

bool is_one_of(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

std::u16string_view trim_end(std::u16string_view s, std::u16string_view set) {
  while (!s.empty() && is_one_of(s.back(), set)) s.remove_suffix(1);
  return s;
}

std::u16string_view trim_both(std::u16string_view s, std::u16string_view set) {
  while (!s.empty() && is_one_of(s.front(), set)) s.remove_prefix(1);
  return trim_end(s, set);
}

std::u16string_view view(const char16_t* s) { return s ? std::u16string_view(s) : std::u16string_view(); }

// Writes s cut to the capacity of the buffer (terminator included), without
// the characters of `set` at the end of what was kept.
void put_cut_trimmed(char16_t* buffer, size_t size, std::u16string_view s, std::u16string_view set) {
  if (!buffer || size == 0) return;
  if (s.size() > size - 1) s = s.substr(0, size - 1);
  TextOut(buffer, size).put(trim_end(s, set));
}

// Writes a, or "a, b" when b is given, cut to the capacity of the buffer.
void put_joined(char16_t* buffer, size_t size, std::u16string_view a, const std::u16string_view* b) {
  TextOut o(buffer, size);
  o.put(a);
  if (b) {
    o.put(u", ");
    o.put(*b);
  }
}

}  // namespace

char16_t* to_legacy_string(char16_t* out, size_t size, const char16_t* street, const char16_t* city,
                           const char16_t* region, const char16_t* postal_code, const char16_t* country) {
  if (!out || size == 0) return out;
  constexpr std::u16string_view kPartTrim = u" ,;";
  const std::u16string_view s = trim_both(view(street), kPartTrim);
  const std::u16string_view k = trim_both(view(country), kPartTrim);
  TextOut o(out, size);
  if (!s.empty()) {
    o.put(s);
    o.put(u',');
  }
  o.put(kNbsp);
  o.put(trim_both(view(city), kPartTrim));
  o.put(u",\u00A0");
  o.put(trim_both(view(region), kPartTrim));
  o.put(kNbsp);
  o.put(trim_both(view(postal_code), kPartTrim));
  o.put(u",\u00A0");
  o.put(k);

  // The separators of the empty parts at the end go.
  const std::u16string_view end_trim = k.empty() ? std::u16string_view(u"\u00A0,") : kPartTrim;
  size_t n = o.length();
  while (n && is_one_of(out[n - 1], end_trim)) out[--n] = 0;
  return out;
}

void parse_legacy_string(const char16_t* text, char16_t* street, size_t street_size, char16_t* city, size_t city_size,
                         char16_t* region, size_t region_size, char16_t* postal_code, size_t postal_code_size,
                         char16_t* country, size_t country_size) {
  struct Output {
    char16_t* buffer;
    size_t size;
  };
  const Output outputs[5] = {{street, street_size},
                             {city, city_size},
                             {region, region_size},
                             {postal_code, postal_code_size},
                             {country, country_size}};
  for (const Output& o : outputs) TextOut(o.buffer, o.size);  // all start empty
  const std::u16string_view t = view(text);
  constexpr size_t npos = std::u16string_view::npos;

  if (t.find(kNbsp) != npos) {
    // Five fields in order; whatever follows a fifth separator is not a part.
    size_t start = 0;
    for (const Output& o : outputs) {
      const size_t end = t.find(kNbsp, start);
      const std::u16string_view field = t.substr(start, end == npos ? npos : end - start);
      put_cut_trimmed(o.buffer, o.size, field, u" ,");
      if (end == npos) break;
      start = end + 1;
    }
    return;
  }

  // The oldest form: up to six comma-separated parts.
  std::u16string_view parts[6];
  size_t count = 0;
  size_t start = 0;
  while (count < 6) {
    if (count > 0) {
      while (start < t.size() && t[start] == u' ') ++start;
    }
    const size_t comma = t.find(u',', start);
    parts[count++] = t.substr(start, comma == npos ? npos : comma - start);
    if (comma == npos) break;
    start = comma + 1;
  }

  size_t next = 0;
  if (count == 6) {
    put_joined(street, street_size, parts[0], &parts[1]);
    next = 2;
  } else if (count == 5) {
    put_joined(street, street_size, parts[0], nullptr);
    next = 1;
  }
  put_joined(city, city_size, parts[next++], nullptr);
  if (next < count) put_joined(region, region_size, parts[next++], nullptr);
  if (next < count) put_joined(country, country_size, parts[next], next + 1 < count ? &parts[next + 1] : nullptr);
}

}  // namespace place
