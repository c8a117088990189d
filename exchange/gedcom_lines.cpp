#include "exchange/gedcom_lines.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

#include "exchange/gedcom_date.h"
#include "exchange/gedcom_text.h"
#include "model/date_value.h"
#include "model/lookup.h"
#include "model/node_read.h"
#include "model/place_value.h"
#include "model/schema.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace gedcom {

namespace {

using noderead::child;
using noderead::view;

// The text of a child element or attribute of that name.
std::string_view field(const XmlNode* node, std::string_view name) { return view(child(node, name)); }

// Whether anything below the element carries text.
bool has_any_text(const XmlNode* node) {
  if (!node) return false;
  if (!view(node).empty()) return true;
  return any_below(node, [](const XmlNode* n) { return !view(n).empty(); });
}

void append_number(std::string& out, long n) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  out.append(digits, end);
}

bool begins_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

}  // namespace

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The bytes of the line that fit in room once every "@" is doubled.
size_t fitting(std::string_view line, size_t room) {
  size_t used = 0, n = 0;
  for (; n < line.size(); ++n) {
    used += line[n] == '@' ? 2 : 1;
    if (used > room) break;
  }
  return n;
}

// Where a line longer than the limit is cut: inside a word, between two
// bytes that are not blanks and before the first byte of a character, as
// near the limit as can be; else at the last character boundary.
size_t cut_position(std::string_view line, size_t limit) {
  for (size_t k = limit; k > limit / 2; --k) {
    if ((static_cast<unsigned char>(line[k]) & 0xC0) == 0x80) continue;
    if (!is_blank(line[k]) && !is_blank(line[k - 1])) return k;
  }
  const size_t n = cut_utf8(line, limit).size();
  return n ? n : limit;  // not UTF-8: cut anyway rather than loop
}

}  // namespace

bool only_blanks(std::string_view text) { return text.find_first_not_of(" \t") == std::string_view::npos; }

std::vector<TextPiece> split_text(std::string_view text, size_t first_limit, size_t limit) {
  std::vector<TextPiece> out;
  if (only_blanks(text) || limit == 0 || first_limit == 0) return out;
  bool cont = false;
  size_t pos = 0;
  for (;;) {
    const size_t eol = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, (eol == std::string_view::npos ? text.size() : eol) - pos);
    bool first = true;
    do {
      const size_t fit = std::max<size_t>(fitting(line, out.empty() ? first_limit : limit), 1);
      const size_t n = fit < line.size() ? cut_position(line, fit) : line.size();
      out.push_back({first && cont, line.substr(0, n)});
      line.remove_prefix(n);
      first = false;
    } while (!line.empty());
    if (eol == std::string_view::npos) break;
    pos = eol + (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? 2 : 1);
    cont = true;
    // A break at the very end still gives its (empty) line.
    if (pos == text.size()) {
      out.push_back({true, {}});
      break;
    }
  }
  return out;
}

std::string escape_at(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    out += c;
    if (c == '@') out += '@';
  }
  return out;
}

std::string gedcom_date(std::string_view date) {
  if (date.empty()) return {};
  const std::u16string wide = strutil::utf8_to_wide(date);
  char16_t buffer[128];
  date::to_gedcom(wide.c_str(), buffer, sizeof buffer / sizeof buffer[0]);
  std::string text = strutil::wide_to_utf8(buffer);
  static constexpr std::string_view kJulian = "@#DJULIAN@ ";
  if (!begins_with(text, kJulian)) return text;
  // GEDCOM 5.5 puts the escape before each date, after FROM, BET or ABT.
  static constexpr const char* kWords[] = {"CAL", "ABT", "EST", "BEF", "AFT", "FROM", "TO", "BET", "AND"};
  const auto is_word = [](std::string_view token) {
    for (const char* w : kWords)
      if (token == w) return true;
    return false;
  };
  std::string out;
  std::string_view rest = std::string_view(text).substr(kJulian.size());
  bool after_word = true;
  while (!rest.empty()) {
    const size_t blank = rest.find(' ');
    const std::string_view token = rest.substr(0, blank);
    const bool word = is_word(token);
    if (!out.empty()) out += ' ';
    if (!word && after_word) out += kJulian;
    out += token;
    after_word = word;
    rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
  }
  return out;
}

bool Place::empty() const {
  for (const std::string_view part : parts)
    if (!part.empty()) return false;
  return true;
}

Place read_place(const XmlNode* place) {
  Place out;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) out.parts[i] = field(place, schema::kPlaceParts[i]);
  return out;
}

std::string format_place(const Place& place, std::string* form) {
  form->clear();
  static constexpr int kLevels[] = {PlaceValue::kPlaceName, PlaceValue::kCity, PlaceValue::kRegion,
                                    PlaceValue::kCountry};
  static constexpr std::string_view kWords[] = {"Place", "City", "Region", "Country"};
  int first = 4, filled = 0;
  bool commas = false;
  for (int k = 3; k >= 0; --k) {
    const std::string_view part = place.parts[kLevels[k]];
    if (part.empty()) continue;
    first = k;
    ++filled;
    commas = commas || part.find(',') != std::string_view::npos;
  }
  std::string out;
  if (first == 4) return out;
  // The parts from the first on fill the form's last levels: the header's
  // form reads them from the country end.
  if (!commas && filled == 4 - first) {
    for (int k = first; k < 4; ++k) {
      if (k != first) out += ", ";
      out += place.parts[kLevels[k]];
    }
    return out;
  }
  // With a place name every level is written, an empty one kept by its
  // comma: readers that match the levels to the form show the parts alone.
  if (!commas && first == 0) {
    for (int k = 0; k < 4; ++k) {
      if (k != 0) out += place.parts[kLevels[k]].empty() ? "," : ", ";
      out += place.parts[kLevels[k]];
    }
    return out;
  }
  // Otherwise the parts alone, and a form of the place's own that names the
  // level of each position.
  if (!commas) {
    for (int k = first; k < 4; ++k) {
      const std::string_view part = place.parts[kLevels[k]];
      if (part.empty()) continue;
      if (!out.empty()) out += ", ";
      out += part;
      if (!form->empty()) *form += ", ";
      *form += kWords[k];
    }
    return out;
  }
  // A part that holds a comma fills several positions, each named once: the
  // part's word, then the word with kPlaceFormPart and its number, which our
  // import joins back into the one part. The words are not the ones readers
  // that give each position a field of their own (a city, a country) know,
  // so that they keep such a place as it is written.
  for (int k = first; k < 4; ++k) {
    const std::string_view part = place.parts[kLevels[k]];
    if (part.empty()) continue;
    if (!out.empty()) out += ", ";
    out += part;
    const auto positions = 1 + std::count(part.begin(), part.end(), ',');
    for (long n = 1; n <= positions; ++n) {
      if (!form->empty()) *form += ", ";
      *form += kPlaceFormWords[k];
      if (n > 1) {
        *form += kPlaceFormPart;
        append_number(*form, n);
        *form += ')';
      }
    }
  }
  return out;
}

bool has_plac_part(const Place& place) {
  for (const int i :
       {PlaceValue::kPlaceName, PlaceValue::kCity, PlaceValue::kRegion, PlaceValue::kCountry, PlaceValue::kNote})
    if (!place.parts[i].empty()) return true;
  return false;
}

void first_children(const XmlNode* node, std::span<const std::string_view> names, std::span<const XmlNode*> found) {
  for (const XmlNode* c = node ? node->first_child() : nullptr; c; c = c->next_sibling()) {
    const std::string_view name(c->local_name(), NameTable::length(c->name_number));
    if (name.empty()) continue;
    // The first byte tells most names apart without a call to compare.
    for (size_t k = 0; k < names.size(); ++k)
      if (!found[k] && name.size() == names[k].size() && name[0] == names[k][0] && name == names[k]) found[k] = c;
  }
}

bool is_plain_tag(std::string_view tag) {
  if (tag.empty() || tag.size() > 4) return false;
  for (const char c : tag)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  return true;
}

void LineBuilder::head(int level, std::string_view tag) {
  append_number(out_, level);
  out_ += ' ';
  out_ += tag;
}

void LineBuilder::line(int level, std::string_view tag) {
  head(level, tag);
  out_ += "\r\n";
}

void LineBuilder::record(std::string_view xref, std::string_view tag) {
  out_ += "0 ";
  out_ += xref;
  out_ += ' ';
  out_ += tag;
  out_ += "\r\n";
}

void LineBuilder::record_text(std::string_view xref, std::string_view tag, std::string_view value) {
  std::string line(xref);
  line += ' ';
  line += tag;
  head(0, line);
  pieces(0, line, value, kNoteLimit);
}

void LineBuilder::raw(int level, std::string_view tag, std::string_view value) {
  head(level, tag);
  out_ += ' ';
  out_ += value;
  out_ += "\r\n";
}

void LineBuilder::escaped(std::string_view text) {
  for (size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@')) {
    out_.append(text.data(), at + 1);
    out_ += '@';
    text.remove_prefix(at + 1);
  }
  out_ += text;
}

void LineBuilder::pieces(int level, std::string_view tag, std::string_view value, size_t limit) {
  // Each line with its CR LF within the 255 characters GEDCOM 5.5 allows.
  const auto room = [&](int at, size_t tag_size) {
    const size_t used = (at < 10 ? 1 : std::to_string(at).size()) + tag_size + 2;
    return std::min(limit, kLineLimit > used + 1 ? kLineLimit - used : size_t{1});
  };
  const size_t first_room = room(level, tag.size());
  // "@" is written twice.
  size_t written = value.size();
  bool breaks = false;
  for (const char c : value) {
    written += c == '@';
    breaks = breaks || c == '\r' || c == '\n';
  }
  if (written <= first_room && !breaks) {
    // One piece, as split_text would give it: most texts are short lines.
    if (!only_blanks(value)) {
      out_ += ' ';
      escaped(value);
    }
    out_ += "\r\n";
    return;
  }
  const std::vector<TextPiece> parts = split_text(value, first_room, room(level + 1, 4));
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out_ += "\r\n";
      head(level + 1, parts[i].cont ? "CONT" : "CONC");
    }
    if (!parts[i].text.empty()) {
      out_ += ' ';
      escaped(parts[i].text);
    }
  }
  out_ += "\r\n";
}

void LineBuilder::text(int level, std::string_view tag, std::string_view value, size_t limit) {
  if (only_blanks(value)) return;
  text_always(level, tag, value, limit);
}

void LineBuilder::text_always(int level, std::string_view tag, std::string_view value, size_t limit) {
  head(level, tag);
  pieces(level, tag, value, limit);
}

std::string_view LineBuilder::date(int level, std::string_view date, std::string_view note) {
  // A note that is the GEDCOM value of a date the program cannot hold as it
  // was (a dual year, a year before Christ, an interpreted date), as the
  // import keeps it: that value again, which every reader understands.
  if (!note.empty() && is_date_value(note)) {
    const ParsedDate back = parse_date(note);
    if (back.date == date && back.note == note) {
      raw(level, "DATE", note);
      return {};
    }
    // The same with a Julian date: GEDCOM 5.5 has dual years in the
    // Gregorian calendar only, so the value is the Julian date of the later
    // year, the same day, and the dual year goes with the date's note.
    if (back.note == note && !back.date.empty() && date.size() == back.date.size() + 1 && date.back() == 'J' &&
        date.starts_with(back.date)) {
      if (std::string later = later_year_date(note); !later.empty()) {
        raw(level, "DATE", gedcom_date(later + 'J'));
        return note;
      }
    }
  }
  const std::string value = gedcom_date(date);
  if (value.empty() && trim(note).empty()) return {};
  if (value.empty()) {
    // A date kept only as text: GEDCOM's date phrase, which readers keep.
    text_always(level, "DATE", "(" + std::string(note) + ")");
    return {};
  }
  raw(level, "DATE", value);
  return note;
}

void LineBuilder::date_note(int level, std::string_view note) {
  if (trim(note).empty()) return;
  std::string marked(kDateNoteMark);
  marked += note;
  text(level, "NOTE", marked);
}

void LineBuilder::address(int level, const Place& place) {
  if (place.empty()) return;
  line(level, "ADDR");
  text(level + 1, "ADR1", place.parts[PlaceValue::kStreet], kStreetLimit);
  text(level + 1, "CITY", place.parts[PlaceValue::kCity]);
  text(level + 1, "STAE", place.parts[PlaceValue::kRegion]);
  text(level + 1, "POST", place.parts[PlaceValue::kPostalCode]);
  text(level + 1, "CTRY", place.parts[PlaceValue::kCountry]);
}

void LineBuilder::link(int level, const XmlNode* reference) {
  const XmlNode* rname_node = child(reference, "rname");
  const std::string_view rname = view(rname_node);
  if (rname.empty()) return;
  for (const char* scheme : {"http:", "https:", "ftp:", "mailto:", "file:"}) {
    if (istarts_with(rname, scheme)) {
      raw(level, "FORM", "URL");
      text(level, "FILE", rname);
      return;
    }
  }
  const size_t separator = rname.find_last_of("\\/");
  const std::string_view name = separator == std::string_view::npos ? rname : rname.substr(separator + 1);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) text(level, "FORM", name.substr(dot + 1));
  // A link outside the store is written as it stands; a stored file by its
  // path from the GEDCOM file's folder.
  if (field(rname_node, "virtual") == "yes" || field(reference, "virtual") == "yes") {
    text(level, "FILE", rname);
    return;
  }
  std::string path = ctx_.store_folder;
  if (!path.empty() && path.back() != '/') path += '/';
  path += rname;
  for (char& c : path)
    if (c == '\\') c = '/';
  text(level, "FILE", path);
}

namespace {

bool is_long_note_file(std::string_view rname) {
  // The store's name of the import's file: its stem with a number perhaps.
  const size_t separator = rname.find_last_of("\\/");
  const std::string_view name = separator == std::string_view::npos ? rname : rname.substr(separator + 1);
  const std::string_view stem = kLongNoteFile.substr(0, kLongNoteFile.rfind('.'));
  const std::string_view extension = kLongNoteFile.substr(stem.size());
  return istarts_with(name, stem) && name.size() >= stem.size() + extension.size() &&
         iequals(name.substr(name.size() - extension.size()), extension);
}

}  // namespace

bool is_long_note(const XmlNode* doc) {
  const XmlNode* rname = child(doc, "rname");
  if (field(rname, "virtual") == "yes" || field(doc, "virtual") == "yes") return false;
  if (const XmlNode* mark = child(rname, kLongNoteMark)) return view(mark) == "yes";
  return field(doc, "title") == kLongNoteTitle && is_long_note_file(view(rname));
}

bool read_long_note(std::string_view store_path, std::string_view rname, std::string* text) {
  if (store_path.empty() || rname.empty()) return false;
  std::string path(store_path);
  if (path.back() != '/') path += '/';
  path += rname;
  std::replace(path.begin(), path.end(), '\\', '/');
  const KeepLastError keep;  // a file that cannot be read goes out as an object
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  if (fileutil::read_all(strutil::utf8_to_wide(path).c_str(), data, &size)) return false;
  text->assign(data.get(), static_cast<size_t>(size));
  return true;
}

std::string_view LineBuilder::long_note(const XmlNode* doc) const {
  if (!ctx_.long_notes || !is_long_note(doc)) return {};
  const auto found = ctx_.long_notes->find(field(doc, "rname"));
  return found == ctx_.long_notes->end() ? std::string_view() : std::string_view(found->second);
}

void LineBuilder::each_of(int level, std::string_view tag, std::string_view list) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    text(level, tag, list.substr(0, comma));
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
}

void LineBuilder::fields(int level, const XmlNode* node, std::span<const TagRow> table, unsigned need,
                         unsigned refuse) {
  for (const TagRow& row : table) {
    if ((row.flags & need) != need || (row.flags & refuse)) continue;
    if (row.flags & kCommaList) each_of(level, row.tag, field(node, row.field));
    else text(level, row.tag, field(node, row.field));
  }
}

namespace {

// The children of an event that its structure reads, the details last.
enum EventChild {
  kEventType,
  kEventTitle,
  kEventDate,
  kEventValue,
  kEventQualification,
  kEventOccupation,
  kEventIllness,
  kEventPlace,
  kEventNote,
  kEventDocs,
  kEventSources,
  kEventDetails
};
constexpr auto kEventChildren = [] {
  std::array<std::string_view, kEventDetails + std::size(kEventDetailTags)> names = {
      "type", "title", "date", "value", "qualification", "occupation", "illness", "place", "note", "docs", "sources"};
  for (size_t k = 0; k < std::size(kEventDetailTags); ++k) names[kEventDetails + k] = kEventDetailTags[k].field;
  return names;
}();

// The children of an event's place: its parts, then these.
enum PlaceChild { kPlaceLongitude = PlaceValue::kPartCount, kPlaceLatitude, kPlacePhone, kPlaceEmail, kPlaceChildren };
const std::array<std::string_view, kPlaceChildren>& place_children() {
  static const auto names = [] {
    std::array<std::string_view, kPlaceChildren> n = {};
    for (int i = 0; i < PlaceValue::kPartCount; ++i) n[static_cast<size_t>(i)] = schema::kPlaceParts[i];
    n[kPlaceLongitude] = "longitude";
    n[kPlaceLatitude] = "latitude";
    n[kPlacePhone] = "phone";
    n[kPlaceEmail] = "email";
    return n;
  }();
  return names;
}

// The tags of GEDCOM 5.5 attributes and of the facts that need a value:
// without one the event goes out as EVEN with its tag as TYPE.
bool needs_value(std::string_view tag) {
  static constexpr std::string_view kTags[] = {"CAST", "DSCR", "EDUC", "IDNO", "NATI", "NCHI", "NMR",
                                               "OCCU", "PROP", "RELI", "SSN",  "TITL", "FACT"};
  for (const std::string_view t : kTags)
    if (t == tag) return true;
  return false;
}

}  // namespace

void LineBuilder::event(int level, const XmlNode* event) {
  const XmlNode* parts[kEventChildren.size()] = {};
  first_children(event, kEventChildren, parts);
  const std::string_view type = view(parts[kEventType]);
  const std::string_view title = view(parts[kEventTitle]);
  const EvenType* even_type = find_even_type(type);
  std::string_view tag = !even_type && is_plain_tag(type) ? type : std::string_view("EVEN");
  const XmlNode* date = parts[kEventDate];
  std::string_view date_text = view(date);
  const std::string_view date_text_note = field(date, "note");
  std::string_view value = view(parts[kEventValue]);
  // The markers of died, married and divorced without a date.
  const bool marker = begins_with(date_text, "+") || begins_with(date_text, "\xE2\x80\xA0") ||
                      begins_with(date_text, "oo") || begins_with(date_text, "\xE2\x80\x94");
  if (marker) {
    value = "Y";
    date_text = {};
  } else if (tag == "EDUC") {
    value = view(parts[kEventQualification]);
  } else if (tag == "OCCU") {
    value = view(parts[kEventOccupation]);
  } else if (type == "ILLN") {
    value = view(parts[kEventIllness]);
  }
  if (trim(value).empty() && needs_value(tag)) tag = "EVEN";
  if (trim(value).empty()) line(level, tag);
  else text_always(level, tag, value);
  if (tag == "EVEN" && (type.empty() || type == "EVEN")) {
    // A plain event's label is its TYPE, where readers look for it.
    text(level + 1, "TYPE", title);
  } else {
    // A type GEDCOM 5.5 lacks by the word the import knows it by.
    if (tag != type) text(level + 1, "TYPE", even_type ? even_type->word : type);
    text(level + 1, "TITL", title);
  }
  // Long notes as the notes they came in as, before the event's own: of two
  // notes too long together the import makes the longer a file, the first
  // of two as long. An own note that begins like a date's note goes before
  // the date, where our import does not take it for one.
  const std::string_view note = view(parts[kEventNote]);
  const bool notes_first = note.starts_with(kDateNoteMark);
  const auto notes = [&] {
    noderead::each(parts[kEventDocs], "doc", [&](const XmlNode* doc) {
      if (const std::string_view xref = long_note(doc); !xref.empty()) raw(level + 1, "NOTE", xref);
    });
    text(level + 1, "NOTE", note);
  };
  if (notes_first) notes();
  date_note(level + 1, this->date(level + 1, date_text, date_text_note));

  const XmlNode* place_parts[kPlaceChildren] = {};
  first_children(parts[kEventPlace], place_children(), place_parts);
  Place place;
  for (int i = 0; i < PlaceValue::kPartCount; ++i) place.parts[i] = view(place_parts[i]);
  const std::string_view longitude = view(place_parts[kPlaceLongitude]);
  const std::string_view latitude = view(place_parts[kPlaceLatitude]);
  if (has_plac_part(place) || !longitude.empty() || !latitude.empty()) {
    std::string form;
    text_always(level + 1, "PLAC", format_place(place, &form));
    text(level + 2, "FORM", form);
    if (!longitude.empty() || !latitude.empty()) {
      line(level + 2, "MAP");
      text(level + 3, "LONG", longitude);
      text(level + 3, "LATI", latitude);
    }
    text(level + 2, "NOTE", place.parts[PlaceValue::kNote]);
  }
  Place address = place;
  address.parts[PlaceValue::kPlaceName] = {};
  address.parts[PlaceValue::kNote] = {};
  if (type != "RESI") {
    // Elsewhere the address adds only what PLAC does not carry.
    for (const int i : {PlaceValue::kCity, PlaceValue::kRegion, PlaceValue::kCountry}) address.parts[i] = {};
  }
  this->address(level + 1, address);
  if (type == "RESI") {
    text(level + 1, "PHON", view(place_parts[kPlacePhone]));
    text(level + 1, "EMAI", view(place_parts[kPlaceEmail]));
  }
  if (!notes_first) notes();
  // As fields() writes the table: none of its rows is a list.
  static_assert(std::ranges::none_of(kEventDetailTags, [](const TagRow& row) { return row.flags & kCommaList; }));
  for (size_t k = 0; k < std::size(kEventDetailTags); ++k)
    text(level + 1, kEventDetailTags[k].tag, view(parts[kEventDetails + k]));
  noderead::each(parts[kEventDocs], "doc", [&](const XmlNode* doc) {
    if (!long_note(doc).empty()) return;
    line(level + 1, "OBJE");
    text(level + 2, "TITL", field(doc, "title"));
    text(level + 2, "NOTE", field(doc, "note"));
    link(level + 2, doc);
  });
  noderead::each(parts[kEventSources], "source", [&](const XmlNode* source) { citation(level + 1, source); });
}

namespace {

// The texts of a source record (not of the citation); equal ones give one
// record. Empty when the citation names no source.
std::string source_key(const XmlNode* source) {
  std::string key;
  bool any = false;
  const auto add = [&](std::string_view text) {
    any = any || !text.empty();
    key += text;
    key += '\x1F';
  };
  for (const TagRow& row : kSourceTags)
    if (row.flags & kOfRecord) add(field(source, row.field));
  const XmlNode* repository = child(source, "repo");
  const bool has_repository = has_any_text(repository);
  if (has_repository) {
    for (const char* name : {"name", "phone", "email", "www", "caln", "media", "note"}) add(field(repository, name));
    const Place address = read_place(child(repository, "address"));
    for (const std::string_view part : address.parts) add(part);
  }
  return any || has_repository ? key : std::string();
}

}  // namespace

const std::string& ExportContext::source_xref(std::string key, const XmlNode* source) {
  auto [found, made] = source_by_texts.try_emplace(std::move(key));
  if (made) {
    std::string xref = "@S";
    append_number(xref, next_source++);
    xref += '@';
    found->second = xref;
    sources.emplace_back(std::move(xref), source);
  }
  return found->second;
}

void LineBuilder::citation(int level, const XmlNode* source) {
  std::string key = source_key(source);
  if (key.empty()) {
    line(level, "SOUR");
  } else if (ctx_.deferred) {
    head(level, "SOUR");
    out_ += ' ';
    ctx_.deferred->push_back({out_.size(), std::move(key), source});
    out_ += "\r\n";
  } else {
    raw(level, "SOUR", ctx_.source_xref(std::move(key), source));
  }
  // What belongs to this citation stays with it, where readers look for it.
  fields(level + 1, source, kSourceTags, 0, kOfRecord);
  // A note that begins like a date's note goes before the date, as an
  // event's does.
  const std::string_view note = field(source, "note");
  const bool note_first = note.starts_with(kDateNoteMark);
  if (note_first) text(level + 1, "NOTE", note);
  const std::string_view citation = field(source, "citation");
  const XmlNode* date = child(source, "date");
  std::string_view left;
  if (!trim(citation).empty() || !view(date).empty() || !trim(field(date, "note")).empty()) {
    line(level + 1, "DATA");
    left = this->date(level + 2, view(date), field(date, "note"));
    text(level + 2, "TEXT", citation);
  }
  if (!field(source, "rname").empty()) {
    line(level + 1, "OBJE");
    link(level + 2, source);
  }
  // DATA has no NOTE: the date's note goes with the citation's.
  date_note(level + 1, left);
  if (!note_first) text(level + 1, "NOTE", note);
}

void LineBuilder::source_record(std::string_view xref, const XmlNode* source) {
  if (xref.empty()) return;
  record(xref, "SOUR");
  fields(1, source, kSourceTags, kOfRecord);
  if (const XmlNode* repository = child(source, "repo"); has_any_text(repository)) repository_reference(1, repository);
}

void LineBuilder::repository_reference(int level, const XmlNode* repository) {
  const bool record = !field(repository, "name").empty() || has_any_text(child(repository, "address")) ||
                      !field(repository, "phone").empty() || !field(repository, "email").empty() ||
                      !field(repository, "www").empty();
  if (record) {
    std::string xref = "@R";
    append_number(xref, ctx_.next_repository++);
    xref += '@';
    raw(level, "REPO", xref);
    ctx_.repositories.emplace_back(std::move(xref), repository);
  } else {
    line(level, "REPO");
    text(level + 1, "NOTE", field(repository, "note"));
  }
  const std::string_view call_number = field(repository, "caln");
  if (trim(call_number).empty()) return;
  text(level + 1, "CALN", call_number);
  text(level + 2, "MEDI", field(repository, "media"));
}

void LineBuilder::repository_record(std::string_view xref, const XmlNode* repository) {
  if (xref.empty()) return;
  record(xref, "REPO");
  fields(1, repository, kRepositoryTags);
  address(1, read_place(child(repository, "address")));
  text(1, "NOTE", field(repository, "note"));
}

}  // namespace gedcom
