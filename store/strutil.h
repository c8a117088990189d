// String functions shared by every subsystem. Byte strings hold UTF-8,
// wide strings UTF-16 (char16_t).
#pragma once

#include <cstddef>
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

// --- Copies, lengths and tests -------------------------------------------

// Length in bytes; 0 for null.
size_t length(const char* s);

// Bounded copies: at most size characters, zero-filled behind a shorter
// source, always terminated at size - 1. Null source copies "". Returns buf.
char* copy(char* buf, size_t size, const char* src);
char16_t* copy_w(char16_t* buf, size_t size, const char16_t* src);

// Appends as much of src as the buffer of size characters has room for; the
// last character of the buffer is always the terminator. Returns buf.
char16_t* append_w(char16_t* buf, size_t size, const char16_t* src);

// --- Numbers ----------------------------------------------------------------

// The one reading of a whole number in a text, for every integer the program
// stores as text: ASCII white space at the start is skipped, then one "+" or
// "-" may stand, then the run of digits is read whatever its length, and
// anything after it is ignored. A value beyond the range of int saturates at
// INT_MAX or INT_MIN (a damaged file never wraps round). No digits, or a null
// text, read as 0.
int read_int(std::string_view text);
int read_int(const char* text);

// ASCII-only classes: false for every code outside 0..127.
bool is_alpha_ascii(int c);
bool is_space_ascii(int c);  // space, \t, \n, \v, \f, \r

// --- Joining (null pieces count as empty) ---------------------------------

std::string concat(const char* a, const char* b, const char* c = nullptr,
                   const char* d = nullptr, const char* e = nullptr, const char* f = nullptr);
std::u16string concat_w(const char16_t* a, const char16_t* b, const char16_t* c = nullptr,
                        const char16_t* d = nullptr, const char16_t* e = nullptr,
                        const char16_t* f = nullptr);

// --- Searching and comparing ----------------------------------------------

// First occurrence of pattern in text, ASCII letters in either case agreeing;
// null when either is null or the pattern is empty.
const char* find_nocase(const char* text, const char* pattern);
const char16_t* find_nocase_w(const char16_t* text, const char16_t* pattern);

// Negative, 0 or positive, ignoring letter case and accents: the variants of
// one letter sort by the weight of their mark. Null counts as "".
int compare_noaccent_w(const char16_t* a, const char16_t* b);

// Puts the base letter of an accented character (of its own case) in *out,
// or c itself for any other character; returns the mark's weight (1..9), or
// 0 when c is not an accented letter. out may be null.
int fold_accent_w(char16_t c, char16_t* out);

// Wildcard flags.
constexpr int kWildcardNoCase = 2;         // ASCII letters in either case agree
constexpr int kWildcardTrailingSpace = 4;  // white space at the end of the text is ignored

// "*" matches any run of characters; ":" matches the rest of the current
// word (up to the next ASCII white space or the end).
bool match_wildcard_w(const char16_t* text, const char16_t* pattern, int flags);

// -1, 0 or 1 comparing dotted versions of up to four numbers; missing
// numbers count as 0.
int compare_versions(const char* a, const char* b);

// --- Editing in place or into a buffer ------------------------------------

// Cuts ASCII white space at the end in place; with skip_leading returns the
// position after the white space at the start, else s. Null gives null.
char* trim(char* s, bool skip_leading);
char16_t* trim_w(char16_t* s, bool skip_leading);

// Every occurrence of search replaced by replacement (null: removed), written
// into output of size bytes / characters including the terminator, cut when
// full. An empty or null search copies the source; a null source gives "".
// A null output or a size of 0 gives null; otherwise returns output.
char* replace(const char* src, const char* search, const char* replacement, char* output,
              size_t size);
char16_t* replace_w(const char16_t* src, const char16_t* search, const char16_t* replacement,
                    char16_t* output, size_t size);

// Removes every c from s in place. Returns s.
char16_t* remove_char_w(char16_t* s, char16_t c);

// --- Locale numbers ---------------------------------------------------------

// Formats a number text with the installed locale's grouping, separators and
// fraction digits; an input without fraction digits is written without them.
// The result is cut to size bytes. A null output or a size of 0 gives null;
// otherwise returns output.
char* format_number(const char* number, char* output, size_t size);
char* format_int(int n, char* output, size_t size);

}  // namespace strutil
