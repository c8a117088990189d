/*
 * Converts, compares, searches, edits and formats zero-terminated text in bytes and in UTF-16
 * units. Copying, searching without case, trimming and replacing each have one template behind
 * their char and char16_t forms, so a change there alters both. Folding and sorting of accented
 * letters look up one table, ordered by character at compile time. Numbers are formatted as digit
 * strings, from clean_number through rounding to group_digits, with the current locale's
 * separators. Functions that fill a buffer take its size in characters, the terminator included.
 */
#include "store/strutil.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "store/locale.h"
#include "store/utf8_decode.h"

namespace strutil {

// Compares as unsigned bytes, so bytes of 0x80 and above sort after ASCII even where char is
// signed. Neither pointer may be null.
int compare(const char* a, const char* b) {
  const auto* pa = reinterpret_cast<const unsigned char*>(a);
  const auto* pb = reinterpret_cast<const unsigned char*>(b);
  while (*pa && *pa == *pb) {
    ++pa;
    ++pb;
  }
  if (*pa == *pb) return 0;
  return *pa < *pb ? -1 : 1;
}

namespace {
constexpr char16_t kReplacement = 0xFFFD;
}  // namespace

std::u16string utf8_to_wide(std::string_view s) {
  // A byte gives at most one unit: the units are written in place.
  std::u16string out(s.size(), u'\0');
  char16_t* at = out.data();
  detail::decode_utf8(s, [&at](char16_t unit) { *at++ = unit; });
  // Sequences of several bytes give fewer units than bytes, so the unused end is cut off.
  out.resize(static_cast<size_t>(at - out.data()));
  return out;
}

std::u16string utf8_to_wide(const char* s) {
  return s ? utf8_to_wide(std::string_view(s)) : std::u16string();
}

namespace {

// The code point at s[i] and the units it takes; a lone surrogate reads as
// U+FFFD.
uint32_t code_point_at(std::u16string_view s, size_t i, size_t* units) {
  const uint32_t cp = s[i];
  *units = 1;
  if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    *units = 2;
    // Each half of the pair carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    return 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
  }
  return cp >= 0xD800 && cp <= 0xDFFF ? kReplacement : cp;
}

size_t utf8_length(uint32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

}  // namespace

// Both passes read the text through code_point_at, and the ranges in utf8_length must match the
// branches below: the second pass writes without a bounds check into exactly the bytes the first
// one counted.
std::string wide_to_utf8(std::u16string_view s) {
  // The length first, then the bytes written in place.
  size_t bytes = 0;
  size_t units = 0;
  for (size_t i = 0; i < s.size(); i += units) bytes += utf8_length(code_point_at(s, i, &units));
  std::string out(bytes, '\0');
  char* at = out.data();
  for (size_t i = 0; i < s.size(); i += units) {
    const uint32_t cp = code_point_at(s, i, &units);
    if (cp < 0x80) {
      *at++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
      *at++ = static_cast<char>(0xC0 | (cp >> 6));
      *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      *at++ = static_cast<char>(0xE0 | (cp >> 12));
      *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      *at++ = static_cast<char>(0xF0 | (cp >> 18));
      *at++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      *at++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      *at++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::string wide_to_utf8(const char16_t* s) {
  return s ? wide_to_utf8(std::u16string_view(s)) : std::string();
}


namespace {

template <class Ch>
size_t str_len(const Ch* s) {
  return s ? std::char_traits<Ch>::length(s) : 0;
}

// Fills the whole buffer: what the source does not use becomes zeros, and a source too long is cut
// to size - 1 characters. A null source gives an empty text.
template <class Ch>
Ch* bounded_copy(Ch* buf, size_t size, const Ch* src) {
  if (!buf || size == 0) return buf;
  size_t i = 0;
  if (src) {
    for (; i < size && src[i]; ++i) buf[i] = src[i];
  }
  std::fill(buf + i, buf + size, Ch(0));
  buf[size - 1] = 0;
  return buf;
}

int ascii_lower(int c) { return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c; }

// Only the letters A to Z lose their case; accented letters such as É and é stay different here.
template <class Ch>
bool agree_nocase(Ch a, Ch b) {
  return a == b || ascii_lower(static_cast<int>(a)) == ascii_lower(static_cast<int>(b));
}

// Goes through the unsigned type so that a byte of 0x80 or above does not turn into a negative
// number.
template <class Ch>
int code(Ch c) {
  return static_cast<int>(static_cast<std::make_unsigned_t<Ch>>(c));
}

// Tries the pattern at each position in turn and returns a pointer into text. An empty pattern is
// never found.
template <class Ch>
const Ch* find_nocase_impl(const Ch* text, const Ch* pattern) {
  if (!text || !pattern || !*pattern) return nullptr;
  for (; *text; ++text) {
    size_t i = 0;
    while (pattern[i] && text[i] && agree_nocase(text[i], pattern[i])) ++i;
    if (!pattern[i]) return text;
    if (!text[i]) break;  // the rest of the text is shorter than the pattern
  }
  return nullptr;
}

// Trailing space is always cut, by writing a terminator into s. Leading space is only stepped
// over, so the result may point inside s, and an owner must keep the original pointer to release
// it.
template <class Ch>
Ch* trim_impl(Ch* s, bool skip_leading) {
  if (!s) return nullptr;
  size_t n = std::char_traits<Ch>::length(s);
  while (n > 0 && is_space_ascii(code(s[n - 1]))) --n;
  s[n] = 0;
  if (skip_leading) {
    while (*s && is_space_ascii(code(*s))) ++s;
  }
  return s;
}

// Needs no length check: the terminator of a shorter s differs from the prefix character and ends
// the loop.
template <class Ch>
bool starts_with(const Ch* s, const Ch* prefix) {
  for (; *prefix; ++s, ++prefix) {
    if (*s != *prefix) return false;
  }
  return true;
}

// Copies from left to right and does not search the inserted text again, so a replacement may
// contain the search text. An empty or null search leaves a plain copy, and a null replacement
// deletes the matches.
template <class Ch>
Ch* replace_impl(const Ch* src, const Ch* search, const Ch* replacement, Ch* output,
                 size_t size) {
  if (!output || size == 0) return nullptr;
  const size_t limit = size - 1;
  const size_t search_len = str_len(search);
  const size_t repl_len = str_len(replacement);
  size_t out = 0;
  for (const Ch* p = src; p && *p && out < limit;) {
    if (search_len && starts_with(p, search)) {
      // A replacement that does not fit is cut, and the loop then ends because out has reached
      // limit.
      const size_t n = std::min(repl_len, limit - out);
      std::copy(replacement, replacement + n, output + out);
      out += n;
      p += search_len;
    } else {
      output[out++] = *p++;
    }
  }
  output[out] = 0;
  return output;
}

}  // namespace

// --- Copies, lengths and tests ---------------------------------------------

size_t length(const char* s) { return str_len(s); }

char* copy(char* buf, size_t size, const char* src) { return bounded_copy(buf, size, src); }

char16_t* copy_w(char16_t* buf, size_t size, const char16_t* src) {
  return bounded_copy(buf, size, src);
}

// Looks for the end of the old text within the first size - 1 units only. If they hold no
// terminator, nothing is appended and the last unit is set to 0.
char16_t* append_w(char16_t* buf, size_t size, const char16_t* src) {
  if (!buf || size == 0) return buf;
  size_t n = 0;
  while (n < size - 1 && buf[n]) ++n;
  if (src) {
    for (; n < size - 1 && *src; ++n, ++src) buf[n] = *src;
  }
  buf[n] = 0;
  buf[size - 1] = 0;
  return buf;
}

// Reads leading space, one sign and the digits up to the first other character; without digits the
// result is 0. Values out of range stop at the nearest int, so "-2147483649" gives -2147483648.
int read_int(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_space_ascii(static_cast<unsigned char>(text[i]))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // One past INT_MAX, the size of INT_MIN: beyond it every value saturates.
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<int>::max()) + 1;
  long long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    // Capping at every digit keeps the product far inside long long, however many digits follow.
    value = std::min(value * 10 + (text[i] - '0'), kLimit);
  }
  if (negative) return static_cast<int>(-value);
  // The positive range is one shorter than the negative one, so the cap drops to INT_MAX here.
  return static_cast<int>(std::min(value, kLimit - 1));
}

int read_int(const char* text) { return text ? read_int(std::string_view(text)) : 0; }

bool is_alpha_ascii(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_space_ascii(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// --- Joining -----------------------------------------------------------------

std::string concat(const char* a, const char* b, const char* c, const char* d, const char* e,
                   const char* f) {
  std::string out;
  // Null parts are skipped, and the parts after them are still joined.
  for (const char* s : {a, b, c, d, e, f}) {
    if (s) out += s;
  }
  return out;
}

std::u16string concat_w(const char16_t* a, const char16_t* b, const char16_t* c,
                        const char16_t* d, const char16_t* e, const char16_t* f) {
  std::u16string out;
  for (const char16_t* s : {a, b, c, d, e, f}) {
    if (s) out += s;
  }
  return out;
}

// --- Searching and comparing -------------------------------------------------

const char* find_nocase(const char* text, const char* pattern) {
  return find_nocase_impl(text, pattern);
}

const char16_t* find_nocase_w(const char16_t* text, const char16_t* pattern) {
  return find_nocase_impl(text, pattern);
}

namespace {

struct AccentRow {
  char16_t ch;
  char16_t base;  // of the character's own case
  int weight;     // orders the variants of one base letter
};

// The accented letters. U+0093 and U+0096 stand for o and u in old data.
constexpr AccentRow kAccents[] = {
    {u'Á', 'A', 1}, {u'á', 'a', 1}, {u'Ą', 'A', 2}, {u'ą', 'a', 2}, {u'Ã', 'A', 3},
    {u'ã', 'a', 3}, {u'Ä', 'A', 4}, {u'ä', 'a', 4}, {u'Æ', 'A', 5}, {u'æ', 'a', 5},
    {u'Å', 'A', 6}, {u'å', 'a', 6}, {u'À', 'A', 7}, {u'à', 'a', 7}, {u'Â', 'A', 8},
    {u'â', 'a', 8}, {u'Ă', 'A', 9}, {u'ă', 'a', 9},
    {u'Ç', 'C', 1}, {u'ç', 'c', 1}, {u'Ć', 'C', 2}, {u'ć', 'c', 2}, {u'Č', 'C', 3},
    {u'č', 'c', 3},
    {u'Đ', 'D', 1}, {u'đ', 'd', 1}, {u'ð', 'd', 2}, {u'ď', 'd', 3},
    {u'Ę', 'E', 1}, {u'ę', 'e', 1}, {u'É', 'E', 2}, {u'é', 'e', 2}, {u'Ë', 'E', 3},
    {u'Ě', 'E', 4}, {u'ě', 'e', 4}, {u'È', 'E', 5}, {u'è', 'e', 5}, {u'Ê', 'E', 6},
    {u'ê', 'e', 6}, {u'ë', 'e', 7},
    {u'Ğ', 'G', 1}, {u'ğ', 'g', 1}, {u'Ĝ', 'G', 2}, {u'ĝ', 'g', 2}, {u'Ġ', 'G', 3},
    {u'ġ', 'g', 3},
    {u'Ĥ', 'H', 1}, {u'ĥ', 'h', 1},
    {u'Í', 'I', 1}, {u'í', 'i', 1}, {u'Î', 'I', 2}, {u'î', 'i', 2}, {u'İ', 'I', 3},
    {u'ı', 'i', 3}, {u'Ì', 'I', 4}, {u'ì', 'i', 4}, {u'ï', 'i', 5},
    {u'Ĵ', 'J', 1}, {u'ĵ', 'j', 1},
    {u'Ł', 'L', 1}, {u'ł', 'l', 1}, {u'Ľ', 'L', 2}, {u'ľ', 'l', 2}, {u'Ĺ', 'L', 3},
    {u'Ń', 'N', 1}, {u'ń', 'n', 1}, {u'Ñ', 'N', 2}, {u'ñ', 'n', 2}, {u'Ň', 'N', 3},
    {u'ň', 'n', 3},
    {u'Ó', 'O', 1}, {u'ó', 'o', 1}, {u'Ö', 'O', 2}, {u'ö', 'o', 2}, {u'Œ', 'O', 3},
    {u'œ', 'o', 3}, {u'Ø', 'O', 4}, {u'ø', 'o', 4}, {u'Õ', 'O', 5}, {u'õ', 'o', 5},
    {u'Ő', 'O', 6}, {u'ő', 'o', 6}, {u'Ô', 'O', 7}, {u'ô', 'o', 7}, {u'\u0093', 'o', 8},
    {u'ò', 'o', 8},
    {u'Ř', 'R', 1}, {u'ř', 'r', 1}, {u'Ŕ', 'R', 2}, {u'ŕ', 'r', 2},
    {u'Ś', 'S', 1}, {u'ś', 's', 1}, {u'Š', 'S', 2}, {u'š', 's', 2}, {u'Ş', 'S', 3},
    {u'ş', 's', 3}, {u'ß', 's', 4},
    {u'Ţ', 'T', 1}, {u'ţ', 't', 1}, {u'Þ', 'T', 2},
    {u'Ú', 'U', 1}, {u'ú', 'u', 1}, {u'Ù', 'U', 2}, {u'ù', 'u', 2}, {u'Ü', 'U', 3},
    {u'ü', 'u', 3}, {u'Ů', 'U', 4}, {u'ů', 'u', 4}, {u'Ű', 'U', 5}, {u'ű', 'u', 5},
    {u'Û', 'U', 6}, {u'û', 'u', 6}, {u'Ŭ', 'U', 7}, {u'ŭ', 'u', 7}, {u'\u0096', 'u', 8},
    {u'Ý', 'Y', 1}, {u'ý', 'y', 1},
    {u'Ż', 'Z', 1}, {u'ż', 'z', 1}, {u'Ź', 'Z', 2}, {u'ź', 'z', 2}, {u'Ž', 'Z', 3},
    {u'ž', 'z', 3},
};
// Changes with the table: adding or dropping a row without this count stops the build.
static_assert(std::size(kAccents) == 123);

// The same rows ordered by character, for a binary search.
constexpr auto kAccentsByChar = [] {
  // Keeps kAccents grouped by letter for reading while find_accent gets the order its binary
  // search needs. A character must have only one row, or the row found would depend on the sort.
  std::array<AccentRow, std::size(kAccents)> rows{};
  std::copy(std::begin(kAccents), std::end(kAccents), rows.begin());
  std::sort(rows.begin(), rows.end(),
            [](const AccentRow& a, const AccentRow& b) { return a.ch < b.ch; });
  return rows;
}();

// The table holds no ASCII character, so plain text skips the search. The row returned lies in the
// constant table and stays valid.
const AccentRow* find_accent(char16_t c) {
  if (c < 0x80) return nullptr;
  auto it = std::lower_bound(kAccentsByChar.begin(), kAccentsByChar.end(), c,
                             [](const AccentRow& r, char16_t ch) { return r.ch < ch; });
  return (it != kAccentsByChar.end() && it->ch == c) ? &*it : nullptr;
}

// The sort value of a character: accented letters after their base letter by
// weight, letters without regard to case.
int accent_value(char16_t c) {
  // The factor 10 leaves room for the weights, which must stay below 10: a is 970, á 971, ä 974
  // and b 980, so the accented forms fall between a and b.
  if (const AccentRow* row = find_accent(c)) return 10 * ascii_lower(row->base) + row->weight;
  return 10 * ascii_lower(c);
}

}  // namespace

// Gives the base letter in the same case and returns the weight, 0 for a character without a row,
// which is passed through unchanged. out may be null when only the weight is wanted.
int fold_accent_w(char16_t c, char16_t* out) {
  const AccentRow* row = find_accent(c);
  if (out) *out = row ? row->base : c;
  return row ? row->weight : 0;
}

// The first pair with different sort values decides. Pairs that differ only in case, such as A and
// a or Á and á, have equal values and the loop goes on, so the result can be 0 for texts that are
// not identical. Null counts as empty.
int compare_noaccent_w(const char16_t* a, const char16_t* b) {
  if (!a) a = u"";
  if (!b) b = u"";
  for (;; ++a, ++b) {
    if (*a == *b) {
      if (!*a) return 0;
      continue;
    }
    // A text that ends first sorts before the longer one, whatever character follows there.
    if (!*a) return -static_cast<int>(*b);
    if (!*b) return static_cast<int>(*a);
    const int va = accent_value(*a);
    const int vb = accent_value(*b);
    if (va != vb) return va - vb;
  }
}

// The pattern must cover the whole text. "*" stands for any run of characters, and ":" skips to
// the next white space or the end of the text, possibly over nothing. So "J: S*" matches "John
// Smith": ":" takes "ohn" and the final "*" takes "mith".
bool match_wildcard_w(const char16_t* text, const char16_t* pattern, int flags) {
  const bool nocase = flags & kWildcardNoCase;
  // An empty or null text matches a null pattern, an empty one, or one made only of "*".
  if (!text || !*text) {
    if (!pattern) return true;
    while (*pattern == u'*') ++pattern;
    return !*pattern;
  }
  if (!pattern || !*pattern) return false;

  auto agree = [nocase](char16_t t, char16_t p) {
    return t == p || (nocase && agree_nocase(t, p));
  };
  auto to_word_end = [](const char16_t* t) {
    while (*t && !is_space_ascii(*t)) ++t;
    return t;
  };

  // Greedy match with a return to the last "*": each step moves the text
  // forward, so an earlier start of the rest never ends later.
  const char16_t* t = text;
  const char16_t* p = pattern;
  const char16_t* star_p = nullptr;  // pattern after the last "*"
  const char16_t* star_t = nullptr;  // where the rest is tried next
  for (;;) {
    if (*p == u'*') {
      while (*p == u'*') ++p;
      if (!*p) return true;
      star_p = p;
      star_t = t;
      while (*star_t && !agree(*star_t, *p)) ++star_t;
      t = star_t;
      continue;
    }
    if (*p == u':') {
      ++p;
      t = to_word_end(t);
      continue;
    }
    if (!*p) {
      // The pattern is used up, so the text must be too, apart from white space at its end when
      // the flag allows it. Otherwise control falls through to the retry below.
      const char16_t* rest = t;
      if (flags & kWildcardTrailingSpace) {
        while (*rest && is_space_ascii(*rest)) ++rest;
      }
      if (!*rest) return true;
    } else if (*t && agree(*t, *p)) {
      ++t;
      ++p;
      continue;
    }
    // Mismatch: try the rest after the last "*" one character further on.
    if (!star_p || !*star_t) return false;
    // For "*ab" on "aab" the first try fails at the second a; the retry starts there and matches.
    // p goes back to star_p so that the whole rest is compared again.
    ++star_t;
    while (*star_t && !agree(*star_t, *star_p)) ++star_t;
    t = star_t;
    p = star_p;
  }
}

// Compares up to four numbers separated by dots, each by value, so "1.10" is above "1.9". Missing
// numbers count as 0, which makes "1.2" equal to "1.2.0", and a null text reads as all zeros.
// Anything but a digit or dot stops the reading: "1.2b3" counts as 1.2.0.0.
int compare_versions(const char* a, const char* b) {
  auto parse = [](const char* s) {
    std::array<unsigned long long, 4> parts{};
    if (!s) return parts;
    for (auto& part : parts) {
      while (*s >= '0' && *s <= '9') {
        // Saturate: an absurdly long number must not wrap round.
        const unsigned long long digit = static_cast<unsigned long long>(*s - '0');
        constexpr auto kMax = std::numeric_limits<unsigned long long>::max();
        // The test comes before the multiplication because the unsigned product would wrap
        // unnoticed. Once at the maximum, a part stays there for all further digits.
        part = part > (kMax - digit) / 10 ? kMax : part * 10 + digit;
        ++s;
      }
      if (*s == '.') ++s;
    }
    return parts;
  };
  const auto pa = parse(a);
  const auto pb = parse(b);
  if (pa == pb) return 0;
  // Arrays compare element by element from the front, so an earlier number outweighs all later
  // ones.
  return pa < pb ? -1 : 1;
}

// --- Editing in place or into a buffer ---------------------------------------

char* trim(char* s, bool skip_leading) { return trim_impl(s, skip_leading); }

char16_t* trim_w(char16_t* s, bool skip_leading) { return trim_impl(s, skip_leading); }

char* replace(const char* src, const char* search, const char* replacement, char* output,
              size_t size) {
  return replace_impl(src, search, replacement, output, size);
}

char16_t* replace_w(const char16_t* src, const char16_t* search, const char16_t* replacement,
                    char16_t* output, size_t size) {
  return replace_impl(src, search, replacement, output, size);
}

// Works in place: out never gets ahead of in, so no unit is overwritten before it is read. A zero
// c would mean the terminator, so s is returned as it is.
char16_t* remove_char_w(char16_t* s, char16_t c) {
  if (!s || !c) return s;
  char16_t* out = s;
  for (const char16_t* in = s; *in; ++in) {
    if (*in != c) *out++ = *in;
  }
  *out = 0;
  return s;
}

// --- Locale numbers ----------------------------------------------------------

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The digits stay text, so rounding is done in decimal and long numbers do not overflow.
struct CleanNumber {
  bool negative = false;
  std::string int_digits;
  std::string frac_digits;
};

// Keeps the sign, the integer digits and the fraction digits of a number text
// (at most 127 characters in all); everything else is dropped.
CleanNumber clean_number(const char* s) {
  constexpr size_t kMaxClean = 127;
  CleanNumber n;
  if (!s) s = "";
  while (*s && !is_digit(*s) && *s != '+' && *s != '-' && *s != '.') ++s;
  // Counts down the characters still allowed, with sign and point included. Digits beyond it are
  // dropped, not rounded.
  size_t room = kMaxClean;
  if (*s == '+') {
    ++s;
  } else if (*s == '-') {
    n.negative = true;
    --room;
    ++s;
  }
  // Separators in the input are passed over: "1,234.5" gives the digits 1234 and 5.
  for (; *s && *s != '.'; ++s) {
    if (is_digit(*s) && room > 2) {  // keep room for "." and one digit
      n.int_digits += *s;
      --room;
    }
  }
  if (n.int_digits.empty()) {
    // Later steps rely on at least one integer digit, so ".5" is read as 0 and 5.
    n.int_digits.push_back('0');
    --room;
  }
  if (*s == '.') {
    --room;
    for (++s; *s; ++s) {
      if (is_digit(*s) && room > 0) {
        n.frac_digits += *s;
        --room;
      }
    }
  }
  return n;
}

// Adds one unit in the last place of a digit string; true when it carries out.
bool increment_digits(std::string& digits) {
  for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
    if (*it != '9') {
      ++*it;
      return false;
    }
    *it = '0';
  }
  // "99" has become "00" here. An empty string also carries out, which lets format_number round
  // straight into the integer digits when the locale has no fraction digits.
  return true;
}

// Cuts groups from the right, using one size per level and repeating the last size for the rest.
// With sizes 3 and 2, "1234567" gives 567, 34 and 12, joined as 12, 34, 567 with the locale's
// separator.
std::string group_digits(const std::string& digits, const locale_info::LocaleData& loc) {
  std::string out;
  size_t end = digits.size();
  size_t level = 0;
  std::vector<std::string> groups;
  while (end > 0) {
    int size = loc.grouping.empty()
                   ? 0
                   : loc.grouping[std::min(level, loc.grouping.size() - 1)];
    // A size of 0 or less ends the grouping, and the digits left over form one group; so does a
    // size that covers them all, which avoids a separator at the front.
    if (size <= 0 || static_cast<size_t>(size) >= end) {
      groups.push_back(digits.substr(0, end));
      break;
    }
    groups.push_back(digits.substr(end - size, size));
    end -= size;
    ++level;
  }
  for (auto it = groups.rbegin(); it != groups.rend(); ++it) {
    if (!out.empty()) out += loc.thousands_separator;
    out += *it;
  }
  return out;
}

}  // namespace

// Returns output, or null when there is no buffer to write to. A null number is formatted as 0.
char* format_number(const char* number, char* output, size_t size) {
  if (!output || size == 0) return nullptr;
  const locale_info::LocaleData& loc = locale_info::current();
  CleanNumber n = clean_number(number);
  const size_t digits = static_cast<size_t>(std::clamp(loc.fraction_digits, 0, 9));

  // Round half away from zero to the locale's fraction digits.
  std::string frac = n.frac_digits;
  // Must look at the first dropped digit before resize cuts it off.
  const bool round_up = frac.size() > digits && frac[digits] >= '5';
  frac.resize(digits, '0');
  // The order of the tests carries from right to left: 9.996 with two fraction digits turns 99
  // into 00, then 9 into 0, and the inserted 1 gives 10.00.
  if (round_up && increment_digits(frac) && increment_digits(n.int_digits)) {
    n.int_digits.insert(n.int_digits.begin(), '1');
  }
  // Drops leading zeros, keeping one for a number that has no other digit.
  const size_t first = n.int_digits.find_first_not_of('0');
  n.int_digits = first == std::string::npos ? "0" : n.int_digits.substr(first);
  // Judged after rounding, so that -0.001 with two fraction digits loses its minus sign.
  const bool zero = n.int_digits == "0" && frac.find_first_not_of('0') == std::string::npos;

  // A whole number is written without the locale's fraction.
  const bool show_fraction = digits > 0 && !n.frac_digits.empty();
  std::string out = (n.negative && !zero) ? "-" : "";
  // A locale without a leading zero writes 0.5 as a separator and 5. With no fraction to show the
  // 0 is kept, or nothing would be written.
  if (n.int_digits != "0" || loc.leading_zero || !show_fraction) {
    out += group_digits(n.int_digits, loc);
  }
  if (show_fraction) out += loc.decimal_separator + frac;
  return copy(output, size, out.c_str());
}

char* format_int(int n, char* output, size_t size) {
  // The longest value, -2147483648, takes 11 characters and a terminator.
  char text[16];
  std::snprintf(text, sizeof text, "%d", n);
  return format_number(text, output, size);
}

}  // namespace strutil
