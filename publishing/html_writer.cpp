// The writing helpers of the person pages.
#include "publishing/html_writer.h"

#include <climits>

#include "model/date_value.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "publishing/html_page.h"
#include "publishing/record_reader.h"
#include "store/strutil.h"

namespace html {

namespace {

bool is_blank_or_break(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }

char16_t lower_ascii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

// Only the text is folded, not the prefix, so a prefix has to be given in lower case or it can
// never match.
bool starts_with_nocase(std::u16string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (lower_ascii(text[i]) != static_cast<char16_t>(prefix[i])) return false;
  }
  return true;
}

bool is_ascii_letter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

// The text begins with a URL scheme of two or more characters ("app:",
// "javascript:"); a drive letter ("C:") is no scheme.
bool has_scheme(std::u16string_view text) {
  if (text.empty() || !is_ascii_letter(text[0])) return false;
  for (size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u':') return i >= 2;
    // Any other character, such as a slash or a blank, ends the search, so "docs/a:b" has no
    // scheme although it holds a colon.
    if (!is_ascii_letter(c) && !(c >= u'0' && c <= u'9') && c != u'+' && c != u'-' && c != u'.') return false;
  }
  return false;
}

// The length of a line break at i (CR LF or a lone LF), 0 when there is none.
size_t break_at(std::u16string_view text, size_t i) {
  if (i >= text.size()) return 0;
  if (text[i] == u'\n') return 1;
  // A CR without an LF is no break of its own: append_multiline passes it on as a plain character,
  // unless it directly follows a counted break and is skipped with the rest of that run.
  if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') return 2;
  return 0;
}

// The text with blanks and breaks at its ends dropped, and the blanks that
// stand before a CR or an LF.
std::u16string tidy(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_blank_or_break(text[begin])) ++begin;
  while (end > begin && is_blank_or_break(text[end - 1])) --end;
  std::u16string out;
  out.reserve(end - begin);
  for (size_t i = begin; i < end; ++i) {
    const char16_t c = text[i];
    // Blanks are taken back from the output once a break arrives, so "a  \n  \nb" becomes
    // "a\n\nb". append_multiline relies on this: blanks left between two breaks would hide from it
    // that they belong to one run.
    if (c == u'\r' || c == u'\n') {
      while (!out.empty() && out.back() == u' ') out.pop_back();
    }
    out.push_back(c);
  }
  return out;
}

// The date and place texts of one end of a life.
struct LifeEnd {
  std::u16string date;
  std::u16string place;
};

LifeEnd read_life_end(const XmlNode* end_node, int place_context, int mode, bool main_person) {
  LifeEnd end;
  DateValue date = date_of(child_of(end_node, "date"));
  date.note.clear();  // a date of a note alone shows nothing
  const bool death = place_context == place::kDeathPlace;
  // The full modes show the whole formatted date, while mode 1 reduces the stored text to its year
  // through year_form, where a death date without a number can still give "?".
  if (mode & kFullModes) {
    char16_t buffer[date::kTempChars];
    end.date = date::format_value(date, 0, buffer, date::kTempChars);
  } else if (!date.date.empty()) {
    end.date = year_form(cut(date.date.c_str(), kMaxDateChars), death);
  }
  PlaceValue place = place_of(child_of(end_node, "place"));
  place.parts[PlaceValue::kNote].clear();
  if (main_person) {
    for (int part : {PlaceValue::kPlaceName, PlaceValue::kStreet, PlaceValue::kRegion, PlaceValue::kPostalCode,
                     PlaceValue::kCountry}) {
      place.parts[part].clear();
    }
  }
  end.place = format_place(place, place_context);
  // append_life_span looks at the dates alone to decide what to write, so a known place needs this
  // "?" or it would be dropped along with the missing date.
  if (end.date.empty() && !end.place.empty()) end.date = u"?";
  return end;
}

}  // namespace

void HtmlOut::append_ascii(std::string_view literal) {
  const size_t at = text_.size();
  // The text grows once and is then filled in place. Each byte becomes one UTF-16 unit, which is
  // right for ASCII only; stored UTF-8 has to go through append_escaped_utf8.
  text_.resize(at + literal.size());
  for (size_t i = 0; i < literal.size(); ++i) text_[at + i] = static_cast<unsigned char>(literal[i]);
}

namespace {

// The entity of a markup character, null for any other.
const char* entity_of(char16_t c) {
  // The apostrophe is not among these, so an escaped text fits an attribute only between double
  // quotes, which is how the tags here are written.
  switch (c) {
    case u'"': return "&quot;";
    case u'&': return "&amp;";
    case u'<': return "&lt;";
    case u'>': return "&gt;";
    default: return nullptr;
  }
}

}  // namespace

void HtmlOut::append_escaped(std::u16string_view text) {
  append_mapped(text, [](char16_t c) { return entity_of(c); });
}

void HtmlOut::append_joined(std::u16string_view a, std::string_view separator, std::u16string_view b) {
  append_escaped(a);
  if (!a.empty() && !b.empty()) append_ascii(separator);
  append_escaped(b);
}

void HtmlOut::append_escaped_utf8(std::string_view text) { append_escaped(strutil::utf8_to_wide(text)); }

void HtmlOut::append_int(int value) { append_ascii(std::to_string(value)); }

bool has_content(std::u16string_view text) {
  for (char16_t c : text) {
    if (!is_blank_or_break(c)) return true;
  }
  return false;
}

void append_multiline(HtmlOut& out, std::u16string_view text) {
  if (!has_content(text)) return;
  const std::u16string t = tidy(text);
  // piece is the start of the text not yet written and i the place being looked at. For
  // "a\r\n\r\n\r\nb" the first break writes "a" and "<BR>", the second adds one more "<BR>", the
  // third is skipped, and "b" follows after the loop.
  size_t piece = 0;
  size_t i = 0;
  while (i < t.size()) {
    const size_t line_break = break_at(t, i);
    if (!line_break) {
      ++i;
      continue;
    }
    out.append_escaped(std::u16string_view(t).substr(piece, i - piece));
    out.append_ascii("<BR>");
    i += line_break;
    // One look at the next break settles whether there is an empty line; the loop below then
    // swallows the whole run, however long, so there are never more than two.
    if (break_at(t, i)) out.append_ascii("<BR>");
    while (i < t.size() && (t[i] == u'\r' || t[i] == u'\n')) ++i;
    piece = i;
  }
  out.append_escaped(std::u16string_view(t).substr(piece));
}

void append_quoted_note(HtmlOut& out, std::u16string_view text) {
  out.append_raw(u"\u00AB ");
  append_multiline(out, text);
  out.append_raw(u" \u00BB");
}

void append_person_link(HtmlOut& out, int id, std::u16string_view name, int mode) {
  if (id == 0 || mode == kPersonSheet || !(mode & (kInfoPane | kPublishedPage))) {
    out.append_escaped(name);
    return;
  }
  out.append_ascii("<A class=MENU href=\"");
  // The mode is compared as a whole here, not as a bit, so a combination such as 5 would take the
  // "app:" form.
  if (mode == kPublishedPage) {
    out.append_ascii("I");
    out.append_int(id);
    out.append_ascii(".html");
  } else {
    out.append_ascii("app:");
    out.append_int(id);
  }
  out.append_ascii("\">");
  out.append_escaped(name);
  out.append_ascii("</A>");
}

bool is_web_address(std::u16string_view path) {
  for (const char* prefix : {"http:", "https:", "ftp:", "mailto:", "file:"}) {
    if (starts_with_nocase(path, prefix)) return true;
  }
  return false;
}

namespace {

// A path as a URL: "\" as "/", the characters that would end or change a
// path percent-encoded; with file_prefix, "file:" before a rooted path.
void append_path_url(HtmlOut& out, std::u16string_view path, bool file_prefix) {
  // With file_prefix "\pics\a#1.jpg" becomes "file:/pics/a%231.jpg", while the relative
  // "note:1.jpg" becomes "./note:1.jpg". "C:\a.jpg" is neither rooted nor a scheme and only has
  // its backslash turned.
  const bool rooted = !path.empty() && (path[0] == u'/' || path[0] == u'\\');
  if (rooted && file_prefix) {
    out.append_ascii("file:");
  } else if (!rooted && has_scheme(path)) {
    out.append_ascii("./");
  }
  out.append_mapped(path, [](char16_t c) -> const char* {
    switch (c) {
      case u'\\': return "/";
      // The percent sign is encoded as well, so a file really named "a%20b" keeps its name when
      // the URL is decoded. All replacements happen in one pass, so the signs added here are not
      // encoded again.
      case u'%': return "%25";
      case u'#': return "%23";
      case u'?': return "%3F";
      default: return entity_of(c);
    }
  });
}

// An address or outside path as it stands, but never under a scheme of its
// own other than the web's.
void append_address(HtmlOut& out, std::u16string_view address) {
  if (!is_web_address(address) && has_scheme(address)) out.append_ascii("./");
  out.append_escaped(address);
}

}  // namespace

void append_url(HtmlOut& out, std::u16string_view path) {
  // In a web address '%', '?' and '#' already have their URL meaning, so it is escaped for the
  // attribute only; encoding them would change the address.
  if (is_web_address(path)) {
    out.append_escaped(path);
  } else {
    append_path_url(out, path, true);
  }
}

void append_file_link(HtmlOut& out, bool is_virtual, std::u16string_view path) {
  // The same choice governs the target and the shown text: an address kept as it stands is also
  // shown whole, a store path is shown by its name.
  const bool as_is = is_virtual || is_web_address(path);
  out.append_ascii("<A class=MENU href=\"");
  if (as_is) {
    append_address(out, path);
  } else {
    append_path_url(out, path, false);
  }
  out.append_ascii("\">");
  if (as_is) {
    out.append_escaped(path);
  } else {
    // Walks back to just after the last separator, so "docs\scan.pdf" shows "scan.pdf". A path
    // without a separator is shown whole.
    size_t name = path.size();
    while (name > 0 && path[name - 1] != u'\\' && path[name - 1] != u'/' && path[name - 1] != u':') --name;
    out.append_escaped(path.substr(name));
  }
  out.append_ascii("</A>");
}

void append_picture(HtmlOut& out, std::u16string_view path, int mode) {
  // Has to name the same modes as the two branches below that open a link, since it decides
  // whether "</A>" is written.
  const bool linked = mode == kInfoPane || mode == kPublishedPage;
  if (mode == kPublishedPage) {
    out.append_ascii("<A href=\"");
    // The link target gets no "file:" even when the path is rooted, unlike the image source below,
    // which goes through append_url.
    append_path_url(out, path, false);
    out.append_ascii("\">");
  } else if (mode == kInfoPane) {
    out.append_ascii("<A href=\"app:");
    append_path_url(out, path, false);
    out.append_ascii("\">");
  }
  out.append_ascii("<img src=\"");
  append_url(out, path);
  out.append_ascii("\" height=\"");
  out.append_int(mode & kFullModes ? 150 : 100);
  out.append_ascii("\" />");
  if (linked) out.append_ascii("</A>\r\n");
}

void append_sex_icon(HtmlOut& out, std::string_view sex, int mode, const SexIcons& icons) {
  if (!(mode & kFullModes)) return;
  // A null pointer means a sex without an icon and gives a blank; an empty string still counts as
  // an icon and writes the image tag with an empty source.
  const std::u16string* icon = nullptr;
  if (sex == schema::kMale) icon = &icons.male;
  if (sex == schema::kFemale) icon = &icons.female;
  if (!icon) {
    out.append_ascii("&nbsp;");
    return;
  }
  out.append_ascii("&nbsp;<img src=\"");
  append_url(out, *icon);
  out.append_ascii("\" height=\"16\" style=\"margin-bottom: -3px;\" />&nbsp;");
}

int year_of(std::u16string_view stored, std::u16string_view* mark) {
  size_t i = 0;
  while (i < stored.size() && !(stored[i] >= u'0' && stored[i] <= u'9')) ++i;
  long long year = 0;
  for (; i < stored.size() && stored[i] >= u'0' && stored[i] <= u'9'; ++i) {
    year = year * 10 + (stored[i] - u'0');
    // Held at INT_MAX in the wider type, so a digit run of any length neither overflows the sum
    // nor the conversion to int at the end.
    if (year > INT_MAX) year = INT_MAX;
  }
  if (mark) {
    if (stored.find(u"??") != std::u16string_view::npos) {
      *mark = u"??";
    } else if (stored.find(u'?') != std::u16string_view::npos || stored.find(u"..") != std::u16string_view::npos) {
      *mark = u"?";
    } else {
      *mark = u"";
    }
  }
  return static_cast<int>(year);
}

std::u16string year_form(std::u16string_view stored, bool death) {
  if (stored.empty()) return {};
  std::u16string_view mark;
  const int year = year_of(stored, &mark);
  // A death date of the mark alone tells that the person died, though not when, hence "?"; a
  // birth, or a date without the mark, shows nothing.
  if (year == 0) return death && stored[0] == u'\u2020' ? u"?" : u"";
  std::u16string text = strutil::utf8_to_wide(std::to_string(year));
  text.append(mark);
  return text;
}

void append_life_span(HtmlOut& out, const XmlNode* person, int mode, bool main_person) {
  const XmlNode* accessories = child_of(person, "accessories");
  const LifeEnd born = read_life_end(child_of(accessories, "born"), place::kBirthPlace, mode, main_person);
  const LifeEnd dead = read_life_end(child_of(accessories, "dead"), place::kDeathPlace, mode, main_person);
  // Testing the dates is enough, since read_life_end never returns a place with an empty date.
  if (born.date.empty() && dead.date.empty()) return;
  out.append_ascii(" ( ");
  // A missing birth is held open with "?", so a death alone reads " ( ? - 1900 )". A missing death
  // leaves out its dash as well: " ( 1850 )".
  out.append_joined(born.date.empty() ? u"?" : born.date, ", ", born.place);
  if (!dead.date.empty()) {
    out.append_ascii(" - ");
    out.append_joined(dead.date, ", ", dead.place);
  }
  out.append_ascii(" )");
}

}  // namespace html
