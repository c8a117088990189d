// String functions shared by every subsystem. Byte strings hold UTF-8,
// wide strings UTF-16 (char16_t).
#pragma once

#include <string>
#include <string_view>

namespace strutil {

// Byte-order comparison of two terminated strings as unsigned bytes:
// -1 when a sorts first, 1 when b does, 0 when equal. Neither may be null.
int compare(const char* a, const char* b);

// UTF-8 <-> UTF-16. An invalid sequence becomes U+FFFD. Null gives "".
std::u16string utf8_to_wide(std::string_view s);
std::u16string utf8_to_wide(const char* s);
std::string wide_to_utf8(std::u16string_view s);
std::string wide_to_utf8(const char16_t* s);

}  // namespace strutil
