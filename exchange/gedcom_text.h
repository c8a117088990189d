// The bottom layer of the GEDCOM reader: the file's character set decoded
// into one UTF-8 text whose lines end with a single LF, the logical-line
// reader over views of that text, and the small text routines the record
// readers share.
#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace gedcom {

// A problem found while reading, with the 1-based line it concerns (0: none).
struct Problem {
  int line = 0;
  std::string text;
};
using Problems = std::vector<Problem>;

enum class Charset { utf16le, utf16be, utf8, ansi, ansel };

// The code page that an "ANSI" file is read with: 1250 while the interface is
// Hungarian (language id 1038), 1251 while it is Russian (1049), else 1252.
int code_page_for_language(int language_id);

// Decodes a whole file into text (UTF-8, every line ended by one LF, no
// control characters but TAB and LF). An "ANSI" file whose CHAR line has a
// VERS of a Windows code page (1250 to 1258) is read with that code page,
// others with code_page. 1 for a file shorter than 12 bytes or
// UTF-16 of odd size; 2 (and no text) when stop was set meanwhile; 0
// otherwise. Undecodable input is dropped or replaced and reported with its
// line in problems (when given).
int decode_file(std::string_view bytes, int code_page, std::string* text, Charset* charset = nullptr,
                Problems* problems = nullptr, const std::atomic<bool>* stop = nullptr);

// ANSEL bytes to UTF-16 in NFC: each mark goes with the letter after it,
// composed where Unicode has the letter with the mark, else as a combining
// mark after it; marks without a letter take their spacing forms. Unknown
// bytes give U+FFFF (dropped by decode_file).
std::u16string decode_ansel(std::string_view bytes);

// One logical line. The views point into the text or into storage, and stay
// valid until the line is read into again.
struct GedcomLine {
  int level = -1;  // -1: no line (the end of the text)
  std::string_view xref;
  std::string_view tag;
  std::string_view raw_tag;  // the tag as the file wrote it, before aliases and cutting, for messages
  std::string_view value;
  std::string_view text;     // the whole first physical line, for messages
  bool has_level = true;     // false when the line did not start with a level number
  bool pointer = false;  // the raw value was a pointer "@...@", decided before "@@" is reduced
  int number = 0;        // the line's 1-based number in the text

  GedcomLine() = default;
  GedcomLine(const GedcomLine&) = delete;
  GedcomLine& operator=(const GedcomLine&) = delete;

  std::string storage;  // the value when it had to be rewritten
};

// Reads logical lines forward from a start offset of the text.
class LineReader {
 public:
  // Starts at the first decimal digit at or after start. Short lines are
  // reported into problems when given.
  LineReader(std::string_view text, Problems* problems = nullptr);
  // The next line; false with level -1 at the end of the text.
  bool read(GedcomLine& line);
  // Passes over everything up to the next line of level 0 (a line that does
  // not start with a digit reads as level 0 too), without reading the lines.
  void skip_to_level0();
  size_t offset() const { return pos_; }
  size_t size() const { return text_.size(); }

 private:
  void skip_blank();
  void short_line(size_t end);
  std::string_view text_;
  size_t pos_ = 0;
  int number_ = 1;  // the line at pos_
  Problems* problems_;
};

// Appends text to buffer: after a blank line (CR LF CR LF) when the separator
// is LF, after the separator otherwise (unless the buffer ends with it);
// nothing for an empty text. Lone LFs of the text become CR LF.
void append_text(char separator, std::string_view text, std::string& buffer);
// Trims white space and collapses every inner run to its first character.
std::string collapse_blanks(std::string_view text);
// Trims white space at both ends.
std::string_view trim(std::string_view text);
// Equal texts, ASCII letter case ignored.
bool iequals(std::string_view a, std::string_view b);
bool istarts_with(std::string_view text, std::string_view prefix);
// The part found anywhere in the text, ASCII letter case ignored.
bool icontains(std::string_view text, std::string_view part);
// Line breaks (CR, LF) made blanks.
std::string breaks_to_blanks(std::string_view text);
// The text cut to at most n bytes, never inside a UTF-8 character.
std::string_view cut_utf8(std::string_view text, size_t n);
// Whether a value is a pointer: 3 to 63 bytes, "@" first and last.
bool looks_like_pointer(std::string_view value);
// A message made from a printf format with up to two string arguments.
std::string format_message(const char* format, std::string_view a = {}, std::string_view b = {});
// A message of the import's own in the interface language: the text of the
// id with its "%s" filled. Messages that concern a line leave the line to
// the list, which labels it.
std::string own_message(int text_id, std::string_view a = {}, std::string_view b = {});

}  // namespace gedcom
