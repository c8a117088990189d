// The pieces the person pages and the family group sheet are written with:
// a growing page text, escaping, notes with line breaks, person and file
// links, pictures, sex icons and the life span in parentheses.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "store/xml.h"

struct XmlNode;

namespace html {

// The page text as it grows.
class HtmlOut {
 public:
  // Markup of our own (ASCII).
  void append_ascii(std::string_view literal);
  // A text of our own that needs no escaping (an entity, a guillemet).
  void append_raw(std::u16string_view text) { text_.append(text); }
  void append_raw(char16_t c) { text_.push_back(c); }
  // A text with '"', '&', '<' and '>' written as entities.
  void append_escaped(std::u16string_view text);
  void append_escaped_utf8(std::string_view text);
  // The text with each character that map gives a replacement for (ASCII)
  // replaced by it; map(c) is null for a character kept as it is.
  template <typename Map>
  void append_mapped(std::u16string_view text, Map map) {
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const char* replacement = map(text[i]);
      if (!replacement) continue;
      text_.append(text.substr(plain, i - plain));
      append_ascii(replacement);
      plain = i + 1;
    }
    text_.append(text.substr(plain));
  }
  // a and b escaped, with the separator between them when both are there.
  void append_joined(std::u16string_view a, std::string_view separator, std::u16string_view b);
  void append_int(int value);

  void reserve(size_t units) { text_.reserve(units); }
  size_t size() const { return text_.size(); }
  const std::u16string& text() const { return text_; }
  std::u16string take() { return std::move(text_); }

 private:
  std::u16string text_;
};

// The icon paths of a page (empty: no picture file).
struct SexIcons {
  std::u16string male;
  std::u16string female;
};

// A note: blanks and line breaks at the ends and blanks before a line break
// dropped, escaped, each line break (CR LF or LF) as "<BR>" and any run of
// empty lines as exactly two. Nothing for a text of blanks and breaks only.
void append_multiline(HtmlOut& out, std::u16string_view text);
// The note through append_multiline between guillemets: "« note »".
void append_quoted_note(HtmlOut& out, std::u16string_view text);
// The note has more than blanks, CRs and LFs.
bool has_content(std::u16string_view text);

// The escaped name as a link of the mode: "app:<id>" (1), "I<id>.html" (4),
// none in mode 2 or for id 0.
void append_person_link(HtmlOut& out, int id, std::u16string_view name, int mode);

// A link to a document or file of a published page: a store file as its
// store-relative path with "/" separators, shown by its file name; a
// virtual file or a web address as it stands, shown whole.
void append_file_link(HtmlOut& out, bool is_virtual, std::u16string_view path);

// The picture, 100 high in mode 1 and 150 otherwise, linked in modes 1 and 4.
void append_picture(HtmlOut& out, std::u16string_view path, int mode);

// The icon for a sex value ("male", "female"; anything else a blank) in the
// full modes; nothing in mode 1.
void append_sex_icon(HtmlOut& out, std::string_view sex, int mode, const SexIcons& icons);

// The birth and death of the person (its "accessories" below the record) as
// " ( born, place - died, place )"; nothing when neither date nor place is
// known. The main person shows the city alone; mode 1 the years only.
void append_life_span(HtmlOut& out, const XmlNode* person, int mode, bool main_person);

// The year form of a stored date: its first number with "??" (estimated)
// or "?" (calculated, or a range with "..") after it; "" when the number is
// 0. For a death, a date without a number that begins with the death mark
// U+2020 gives "?".
std::u16string year_form(std::u16string_view stored, bool death);
// The first number of a stored date (0 when none) and its mark ("??", "?"
// or "").
int year_of(std::u16string_view stored, std::u16string_view* mark);

// The path or address as the value of an href or src attribute: a path
// starting with "/" or "\" gets "file:" before it, "\" becomes "/", and
// '%', '#' and '?' of a path are percent-encoded; a relative path whose first
// segment holds a ":" gets "./" before it, so it can never read as a scheme
// ("javascript:"). Web addresses stay as they are. Escaped for the
// attribute.
void append_url(HtmlOut& out, std::u16string_view path);
// The path begins, in any case, with "http:", "https:", "ftp:", "mailto:"
// or "file:".
bool is_web_address(std::u16string_view path);

}  // namespace html
