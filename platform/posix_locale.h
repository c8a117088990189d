// The user's locale read from the C library: the LC_TIME date and time
// formats turned into the picture letters of the date displays, the month and
// day names, and the LC_NUMERIC separators.
#pragma once

#include <string>
#include <string_view>

#include "store/locale.h"

namespace posix_locale {

// The current C locale (as set by setlocale) as locale data, texts in UTF-8.
locale_info::LocaleData read();

// Maps a strftime format to a picture: %d -> dd, %e -> d, %m -> MM,
// %y -> yy, %Y -> yyyy, %b -> MMM, %B -> MMMM, %a -> ddd, %A -> dddd,
// %H -> HH, %k -> H, %I -> hh, %l -> h, %M -> mm, %S -> ss, %p -> tt;
// %D %F %T %R expand, %r expands to ampm_format. The "-" and "_" flags
// drop the leading zero. Other conversions are dropped; literal text that
// holds picture letters or quotes is quoted.
std::string strftime_to_picture(std::string_view format,
                                std::string_view ampm_format = "%I:%M:%S %p");

// The time picture without seconds.
std::string short_time_picture(std::string_view time_format,
                               std::string_view ampm_format = "%I:%M:%S %p");

// The long date picture made from the format the locale gives for date(1)
// (date and time): the time parts are removed, abbreviated names are written
// in full; a numeric month stays numeric.
std::string long_date_picture(std::string_view date_time_format,
                              std::string_view ampm_format = "%I:%M:%S %p");

}  // namespace posix_locale
