// Placeholders of the texts and the safe formatting of a text with two
// strings. Texts can come from a user's language file, so they are never
// handed to printf: only "%s" is filled in.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace textformat {

// The placeholders of a text in order: "%%", printf conversions such as
// "%s", "%d", "%5.2f", "%lu", and numbered inserts "%1".."%99". A "%" that
// starts none of these ("100 %", "(pixel or %)") is plain text.
std::vector<std::u16string> placeholders(std::u16string_view text);

// The text with its first "%s" replaced by first, the second by second and
// any later one by ""; "%%" becomes "%"; every other "%" stays as it is.
// Null strings count as "".
std::u16string substitute(std::u16string_view text, const char16_t* first, const char16_t* second);

}  // namespace textformat
