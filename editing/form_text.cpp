/*
 * Text helpers for the value forms, working on single UTF-16 units. Case folding maps one unit to
 * one unit, so folded text keeps its length and positions.
 */
#include "editing/form_text.h"

namespace editing {

namespace {

char16_t fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;                    // Latin-1
  if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149) {  // Latin Extended-A
    // In these two stretches capitals have odd codes (0x139 folds to 0x13A); elsewhere in the
    // block they are even.
    const bool odd_pairs = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    if (odd_pairs ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
    return c;
  }
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;  // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  return c;
}

}  // namespace

std::u16string kept_note(const std::u16string& note, const std::u16string& loaded, size_t limit) {
  return note == loaded ? note : note.substr(0, limit);
}

std::u16string_view first_units(std::u16string_view text, size_t n) {
  if (text.size() <= n) return text;
  // A high surrogate in the last kept place would lose its partner, so one unit fewer comes back.
  if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] < 0xDC00) --n;
  return text.substr(0, n);
}

std::u16string fold_case(std::u16string_view text) {
  std::u16string out(text);
  for (char16_t& c : out) c = fold(c);
  return out;
}

std::u16string collapse_blanks(std::u16string_view text) {
  std::u16string out;
  bool blank = false;
  for (char16_t c : text) {
    if (c == u' ') {
      // A blank is only noted and written before the next character, so leading and trailing ones
      // vanish.
      blank = !out.empty();
      continue;
    }
    if (blank) out += u' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace editing
