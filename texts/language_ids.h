// Windows language ids (as stored in language files) for the user's locale.
#pragma once

#include <string_view>

namespace langid {

constexpr int kEnglish = 1033;
constexpr int kHungarian = 1038;
constexpr int kGerman = 1031;
constexpr int kRussian = 1049;

// The Windows language id of a C library locale name such as "de_AT.UTF-8",
// "hu_HU@euro" or "ru": the language and region first, then the language
// alone; "C" and "POSIX" are English (1033). 0 when the language is unknown.
int from_locale_name(std::string_view name);

// The id of the locale the user runs under: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, as the C library chooses the message language.
int user_default();

}  // namespace langid
