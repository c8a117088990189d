// Unicode simple case folding of UTF-16 text, for comparisons that ignore
// letter case in every language the program speaks.
//
// Covered: Basic Latin, Latin-1, Latin Extended-A and -B, IPA's combining
// ypogegrammeni, Greek and Coptic, Cyrillic and its supplement
// (U+0000-U+052F), Armenian, Latin Extended Additional and the fullwidth
// Latin capitals. Every other code unit, surrogates included, folds to
// itself. Simple folding maps one unit to one unit, so a folded text keeps
// its length: "ß" stays "ß" (it has no simple fold to "ss").
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace strutil {

// The simple case fold of c (a small letter for most capitals).
char16_t fold_case_w(char16_t c);
// The UTF-16 text of a UTF-8 one (as utf8_to_wide gives it) with every
// code unit folded, into out, whose room is used again: a text folded once
// and then searched exactly (a find of the folded pattern in it finds what
// find_fold_w finds), in a pass over many records.
void fold_utf8(std::string_view utf8, std::u16string& out);

// -1, 0 or 1 comparing the folded code units of a and b in order.
int compare_fold_w(std::u16string_view a, std::u16string_view b);
bool equals_fold_w(std::u16string_view a, std::u16string_view b);

// Whether text begins with prefix, both folded.
bool starts_with_fold_w(std::u16string_view text, std::u16string_view prefix);

// Position of the first occurrence of pattern in text, both folded;
// npos when there is none. An empty pattern is found at 0.
size_t find_fold_w(std::u16string_view text, std::u16string_view pattern);

}  // namespace strutil
