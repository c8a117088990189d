/*
 * Finds the "%" placeholders of a text and fills in its "%s". The two public functions share no
 * state and do not call each other: placeholders lists what placeholder_length recognises, in text
 * order, while substitute acts only on "%%" and "%s" and copies the rest, so "%d" or "%5s" comes
 * out as written.
 */
#include "texts/text_format.h"

namespace textformat {

namespace {

bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool one_of(char16_t c, std::u16string_view set) { return set.find(c) != std::u16string_view::npos; }

// Length of the placeholder starting at text[i] (a "%"), 0 when there is none.
size_t placeholder_length(std::u16string_view text, size_t i) {
  size_t j = i + 1;
  if (j >= text.size()) return 0;
  if (text[j] == u'%') return 2;
  // A numbered insert "%1".."%99".
  if (is_digit(text[j]) && text[j] != u'0') {
    size_t k = j;
    while (k < text.size() && is_digit(text[k]) && k - j < 2) ++k;
    // An insert ends where its one or two digits end: "%12 x" gives 3. When the next character
    // could continue a printf conversion, as in "%5d" or "%1$s", the scan starts again below from
    // j.
    if (k >= text.size() || !one_of(text[k], u"$.diouxXeEfFgGaAcspn")) return k - i;
  }
  // printf: flags, width, precision, length, conversion. A blank is not taken
  // as a flag, so "50 % sure" stays text.
  while (j < text.size() && one_of(text[j], u"-+#0")) ++j;
  while (j < text.size() && (is_digit(text[j]) || text[j] == u'*' || text[j] == u'$')) ++j;
  if (j < text.size() && text[j] == u'.') {
    ++j;
    while (j < text.size() && (is_digit(text[j]) || text[j] == u'*')) ++j;
  }
  while (j < text.size() && one_of(text[j], u"hlLqjzt")) ++j;
  if (j < text.size() && one_of(text[j], u"diouxXeEfFgGaAcspn")) return j + 1 - i;
  return 0;
}

}  // namespace

std::vector<std::u16string> placeholders(std::u16string_view text) {
  std::vector<std::u16string> found;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != u'%') continue;
    const size_t n = placeholder_length(text, i);
    if (n == 0) continue;
    found.emplace_back(text.substr(i, n));
    // Skips the rest of the placeholder, so that the second "%" of "%%" does not start another
    // one.
    i += n - 1;
  }
  return found;
}

std::u16string substitute(std::u16string_view text, const char16_t* first, const char16_t* second) {
  std::u16string out;
  out.reserve(text.size() + 64);
  int used = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'%' && i + 1 < text.size()) {
      if (text[i + 1] == u'%') {
        out += u'%';
        ++i;
        continue;
      }
      if (text[i + 1] == u's') {
        const char16_t* value = used == 0 ? first : used == 1 ? second : nullptr;
        ++used;
        if (value) out += value;
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace textformat
