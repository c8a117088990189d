/*
 * Turns numbers into digits for the bounded writer and picks the buffer a conversion writes to.
 */
#include "model/date_text.h"

#include "store/memutil.h"
#include "store/strutil.h"

namespace date_text {

void TextOut::number(int value, bool two_digits) {
  char digits[12];
  int n = 0;
  unsigned v = value > 0 ? static_cast<unsigned>(value) : 0;
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  // Digits are collected lowest first, so the zero added last comes out first: 7 gives "07".
  if (two_digits && n < 2) digits[n++] = '0';
  while (n) put(static_cast<char16_t>(digits[--n]));
}

void TextOut::trim_end() {
  while (length_ && strutil::is_space_ascii(buffer_[length_ - 1])) buffer_[--length_] = 0;
}

Target choose_target(const char16_t* input, char16_t* out, size_t size, size_t temp_chars) {
  // Writing into the input would clear it before it is read, as TextOut terminates its buffer at
  // once.
  if (!out || out == input || size == 0) {
    return {static_cast<char16_t*>(memutil::temp_alloc(temp_chars * sizeof(char16_t))), temp_chars};
  }
  return {out, size};
}

}  // namespace date_text
