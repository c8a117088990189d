// Base64 with the standard alphabet, "=" padding and no line breaks.
#pragma once

#include <cstddef>

namespace base64 {

// Characters needed for n bytes, without terminator: 4 for every started group of 3.
// SIZE_MAX when that does not fit a size_t.
std::size_t encoded_length(std::size_t n);

// Encodes len bytes into out. More characters than capacity: 10103 and 1.
// The text is terminated when there is room; *out_len (if given) gets its
// length without terminator. 0 on success.
[[nodiscard]] int encode(const void* data, std::size_t len, char* out, std::size_t capacity,
           std::size_t* out_len = nullptr);

// Decodes len characters into out. The length must be a non-zero multiple of
// 4 and every character of the alphabet or "=" (an inner "=" counts as zero
// bits), else 10104. The last group gives 1 byte when its third character is
// "=", 2 when only its fourth is, else 3. When the decoded bytes do not fit
// capacity: 10104. The output is terminated when there is room; *out_len (if
// given) gets the byte count. 0 on success.
[[nodiscard]] int decode(const char* text, std::size_t len, void* out, std::size_t capacity,
           std::size_t* out_len = nullptr);

}  // namespace base64
