// UTF-8 to UTF-16 as every conversion of the store reads it: an invalid or
// truncated sequence, an overlong form or a surrogate gives U+FFFD.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace strutil::detail {

// Calls put(unit) for each UTF-16 code unit of s, in order.
template <class Put>
void decode_utf8(std::string_view s, Put put) {
  constexpr char16_t kReplacement = 0xFFFD;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      put(static_cast<char16_t>(c));
      ++i;
      continue;
    }
    int extra;
    uint32_t cp;
    uint32_t min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      put(kReplacement);
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= n || (p[i + j] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (p[i + j] & 0x3F);
    }
    if (j <= static_cast<size_t>(extra)) {
      // Truncated sequence: replace what was read and go on after it.
      put(kReplacement);
      i += j;
      continue;
    }
    i += j;
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      put(kReplacement);
    } else if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<char16_t>(0xD800 + (cp >> 10)));
      put(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      put(static_cast<char16_t>(cp));
    }
  }
}

}  // namespace strutil::detail
