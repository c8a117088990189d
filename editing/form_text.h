// Small text rules the value forms share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace editing {

// The note OK stores: a stored note the user left as it was comes back
// whole, however long; an edited one is cut to the limit.
std::u16string kept_note(const std::u16string& note, const std::u16string& loaded, size_t limit);

// Letter case folded for comparison (Latin, Greek and Cyrillic letters).
std::u16string fold_case(std::u16string_view text);

// The first n UTF-16 units of the text, a surrogate pair never split.
std::u16string_view first_units(std::u16string_view text, size_t n);

// Leading and trailing blanks removed, runs of blanks made one.
std::u16string collapse_blanks(std::u16string_view text);

}  // namespace editing
