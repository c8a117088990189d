// Helpers shared by the date and place conversions: a bounded writer into a
// caller's buffer and the choice of the output buffer.
// Internal to model/.
#pragma once

#include <cstddef>
#include <string_view>

namespace date_text {

// Appends into a buffer of `size` characters; what does not fit is dropped,
// and the buffer is always terminated. A null buffer or a size of 0 takes
// nothing.
class TextOut {
 public:
  TextOut(char16_t* buffer, size_t size) : buffer_(size ? buffer : nullptr), size_(buffer ? size : 0) {
    if (buffer_) buffer_[0] = 0;
  }

  void put(char16_t c) {
    if (!buffer_ || length_ + 1 >= size_) return;
    buffer_[length_++] = c;
    buffer_[length_] = 0;
  }
  void put(std::u16string_view s) {
    for (char16_t c : s) put(c);
  }
  void put(const char16_t* s) {
    if (s) put(std::u16string_view(s));
  }
  void put_ascii(const char* s) {
    while (*s) put(static_cast<char16_t>(*s++));
  }
  // "%d", or "%02d" with two_digits; for values 0 and above.
  void number(int value, bool two_digits = false);
  // A blank between tokens: none at the start, none doubled.
  void separate() {
    if (length_ && buffer_[length_ - 1] != u' ') put(u' ');
  }
  // Removes white space below code 128 at the end.
  void trim_end();

  size_t length() const { return length_; }
  char16_t* data() const { return buffer_; }

 private:
  char16_t* buffer_;
  size_t size_;
  size_t length_ = 0;
};

// The buffer a conversion writes to: the caller's, or a piece of short-lived
// memory of `temp_chars` characters when the caller gives none, one without
// room, or the input itself. The result is always terminated.
struct Target {
  char16_t* buffer;
  size_t size;
};
Target choose_target(const char16_t* input, char16_t* out, size_t size, size_t temp_chars);

// Saturating decimal read of the digits at *p (moved past all of them): after
// nine digits further ones are skipped without counting, so the value stays
// below 10^9. Returns -1 when no digit stands at *p.
template <typename Char>
int read_number(const Char*& p) {
  if (*p < '0' || *p > '9') return -1;
  int value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (digits < 9) value = value * 10 + (*p - '0');
    ++digits;
  }
  return value;
}

inline bool is_digit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace date_text
