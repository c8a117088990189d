// The fixed tables of the language dialogs: the Windows languages a new user
// language can be made for, and the flags shown beside the languages.
#pragma once

#include <span>
#include <vector>

namespace langtable {

// One language Windows knows: its English name, its short tag (the new
// language file is named after it) and its Windows language id.
struct WindowsLanguage {
  const char* name;  // UTF-8
  const char* tag;
  int id;
};

// The 133 languages in the order the new-language list shows them.
std::span<const WindowsLanguage> windows_languages();

// The languages of the table whose id is none of the given ids, in table order.
std::vector<WindowsLanguage> offered_languages(std::span<const int> existing_ids);

// A flag picture and the Windows language id it stands for.
struct Flag {
  int bitmap;
  int language_id;
};

// The 27 flags, bitmaps 21540 to 21566 in order.
std::span<const Flag> flags();

// The flag picture of a language: the one whose id equals the language's id
// exactly; 0 when none.
int flag_bitmap(int language_id);

}  // namespace langtable
