#include "exchange/gedcom_lines.h"

#include <charconv>
#include <cstring>

#include "exchange/gedcom_text.h"
#include "model/date_value.h"
#include "model/lookup.h"
#include "model/node_read.h"
#include "model/place_value.h"
#include "store/strutil.h"

namespace gedcom {

namespace {

using noderead::child;
using noderead::view;

bool is_white(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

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

std::vector<TextPiece> split_text(std::string_view text, size_t limit) {
  while (!text.empty() && is_white(text.back())) text.remove_suffix(1);
  while (!text.empty() && (text.front() == '\r' || text.front() == '\n')) text.remove_prefix(1);
  std::vector<TextPiece> out;
  if (text.empty() || limit == 0) return out;
  bool cont = false;
  size_t pos = 0;
  for (;;) {
    const size_t eol = text.find_first_of("\r\n", pos);
    std::string_view line = text.substr(pos, (eol == std::string_view::npos ? text.size() : eol) - pos);
    bool first = true;
    do {
      size_t n = line.size();
      if (n > limit) {
        n = 0;
        // A blank among the last ten positions starts the next piece.
        for (size_t k = limit; k + 10 > limit && k > 0; --k) {
          if (line[k] == ' ') {
            n = k;
            break;
          }
        }
        if (n == 0) n = cut_utf8(line, limit).size();
        if (n == 0) n = limit;  // not UTF-8: cut anyway rather than loop
      }
      out.push_back({first && cont, line.substr(0, n)});
      line.remove_prefix(n);
      first = false;
    } while (!line.empty());
    if (eol == std::string_view::npos) break;
    pos = eol + (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n' ? 2 : 1);
    cont = true;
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
  for (int i = 0; i < PlaceValue::kPartCount; ++i) out.parts[i] = field(place, place::kAttributeNames[i]);
  return out;
}

std::string format_place(const Place& place) {
  std::string out(place.parts[PlaceValue::kPlaceName]);
  for (const int i : {PlaceValue::kCity, PlaceValue::kRegion, PlaceValue::kCountry}) {
    if (place.parts[i].empty()) continue;
    out += ", ";
    out += place.parts[i];
  }
  return std::string(cut_utf8(out, kPlaceLimit));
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

void LineBuilder::raw(int level, std::string_view tag, std::string_view value) {
  head(level, tag);
  out_ += ' ';
  out_ += value;
  out_ += "\r\n";
}

void LineBuilder::pieces(int level, std::string_view value, size_t limit) {
  const std::vector<TextPiece> parts = split_text(value, limit);
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) {
      out_ += "\r\n";
      head(level + 1, parts[i].cont ? "CONT" : "CONC");
    }
    if (!parts[i].text.empty()) {
      out_ += ' ';
      for (const char c : parts[i].text) {
        out_ += c;
        if (c == '@') out_ += '@';
      }
    }
  }
  out_ += "\r\n";
}

void LineBuilder::text(int level, std::string_view tag, std::string_view value, size_t limit) {
  if (split_text(value, limit).empty()) return;
  text_always(level, tag, value, limit);
}

void LineBuilder::text_always(int level, std::string_view tag, std::string_view value, size_t limit) {
  head(level, tag);
  pieces(level, value, limit);
}

void LineBuilder::date(int level, std::string_view date, std::string_view note) {
  const std::string value = gedcom_date(date);
  if (value.empty() && note.empty()) return;
  raw(level, "DATE", value);
  text(level + 1, "NOTE", note, kDateNoteLimit);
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
  const std::string_view rname = field(reference, "rname");
  if (rname.empty()) return;
  for (const char* scheme : {"http:", "ftp:", "mailto:", "file:"}) {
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
  std::string path;
  if (field(reference, "virtual") != "yes") {
    path = ctx_.store_folder;
    if (!path.empty() && path.back() != '/') path += '/';
  }
  path += rname;
  for (char& c : path)
    if (c == '\\') c = '/';
  text(level, "FILE", path);
}

void LineBuilder::event(int level, const XmlNode* event) {
  const std::string_view type = field(event, "type");
  const std::string_view tag = type != "ILLN" && is_plain_tag(type) ? type : std::string_view("EVEN");
  const XmlNode* date = child(event, "date");
  std::string_view date_text = view(date);
  const std::string_view date_note = field(date, "note");
  std::string_view value;
  std::string_view note = field(event, "note");
  // The markers of died, married and divorced without a date.
  const bool marker = begins_with(date_text, "+") || begins_with(date_text, "\xE2\x80\xA0") ||
                      begins_with(date_text, "oo") || begins_with(date_text, "\xE2\x80\x94");
  if (marker) {
    value = "Y";
    date_text = {};
  } else if (tag == "SSN") {
    const size_t lf = note.find('\n');
    value = note.substr(0, lf);
    if (!value.empty() && value.back() == '\r') value.remove_suffix(1);
    note = lf == std::string_view::npos ? std::string_view() : note.substr(lf);
    while (!note.empty() && (note.front() == '\n' || note.front() == ' ')) note.remove_prefix(1);
  } else if (tag == "RELI" && note.find('\n') == std::string_view::npos && note.size() <= 90) {
    value = note;
    note = {};
  } else if (tag == "EDUC") {
    value = field(event, "qualification");
  } else if (tag == "OCCU") {
    value = field(event, "occupation");
  } else if (type == "ILLN") {
    value = field(event, "illness");
  }
  if (split_text(value, kNoteLimit).empty()) line(level, tag);
  else text_always(level, tag, value);
  if (tag != type) text(level + 1, "TYPE", type);
  text(level + 1, "TITL", field(event, "title"));
  this->date(level + 1, date_text, date_note);

  const XmlNode* place_node = child(event, "place");
  const Place place = read_place(place_node);
  const std::string place_text = format_place(place);
  // A residence's place goes in PLAC too, when there is more than its
  // address: the address alone would lose the place name.
  if (!place.empty() &&
      (type != "RESI" || !place_text.empty() || !place.parts[PlaceValue::kNote].empty())) {
    text_always(level + 1, "PLAC", place_text);
    const std::string_view longitude = field(place_node, "longitude");
    const std::string_view latitude = field(place_node, "latitude");
    if (!longitude.empty() || !latitude.empty()) {
      line(level + 2, "MAP");
      text(level + 3, "LONG", longitude);
      text(level + 3, "LATI", latitude);
    }
    text(level + 2, "NOTE", place.parts[PlaceValue::kNote]);
  }
  if (type == "RESI") {
    Place address = place;
    address.parts[PlaceValue::kPlaceName] = {};
    address.parts[PlaceValue::kNote] = {};
    this->address(level + 1, address);
    text(level + 1, "PHON", field(place_node, "phone"));
    text(level + 1, "EMAI", field(place_node, "email"));
  }
  text(level + 1, "NOTE", note);
  static constexpr std::pair<const char*, const char*> kDetails[] = {
      {"STAT", "stat"}, {"AGNC", "agnc"}, {"AGE", "age"}, {"QUAY", "quay"}, {"TEMP", "temp"}};
  for (const auto& [line_tag, name] : kDetails) text(level + 1, line_tag, field(event, name));
  if (type == "DEAT") text(level + 1, "CAUS", field(event, "cause"));
  noderead::each(child(event, "docs"), "doc", [&](const XmlNode* doc) {
    line(level + 1, "OBJE");
    text(level + 2, "TITL", field(doc, "title"));
    text(level + 2, "NOTE", field(doc, "note"));
    link(level + 2, doc);
  });
  noderead::each(child(event, "sources"), "source", [&](const XmlNode* source) { citation(level + 1, source); });
}

void LineBuilder::citation(int level, const XmlNode* source) {
  const bool record = !field(source, "author").empty() || !field(source, "title").empty() ||
                      !field(source, "abbr").empty() || !field(source, "publ").empty() ||
                      has_any_text(child(source, "repo"));
  if (record) {
    std::string xref = "@S";
    append_number(xref, ctx_.next_source++);
    xref += '@';
    raw(level, "SOUR", xref);
    ctx_.sources.emplace_back(std::move(xref), source);
    text(level + 1, "PAGE", field(source, "page"));
    return;
  }
  line(level, "SOUR");
  text(level + 1, "PAGE", field(source, "page"));
  const std::string_view citation = field(source, "citation");
  if (!split_text(citation, kNoteLimit).empty()) {
    line(level + 1, "DATA");
    text(level + 2, "TEXT", citation);
    const XmlNode* date = child(source, "date");
    this->date(level + 1, view(date), field(date, "note"));
  }
  text(level + 1, "QUAY", field(source, "quay"));
  if (!field(source, "rname").empty()) {
    line(level + 1, "OBJE");
    link(level + 2, source);
  }
  text(level + 1, "NOTE", field(source, "note"));
}

void LineBuilder::source_record(std::string_view xref, const XmlNode* source) {
  if (xref.empty()) return;
  record(xref, "SOUR");
  text(1, "TITL", field(source, "title"));
  text(1, "ABBR", field(source, "abbr"));
  text(1, "PUBL", field(source, "publ"));
  text(1, "AUTH", field(source, "author"));
  const std::string_view citation = field(source, "citation");
  if (!split_text(citation, kNoteLimit).empty()) {
    line(1, "DATA");
    text(2, "TEXT", citation);
    const XmlNode* date = child(source, "date");
    this->date(1, view(date), field(date, "note"));
  }
  text(1, "QUAY", field(source, "quay"));
  text(1, "NOTE", field(source, "note"));
  if (const XmlNode* repository = child(source, "repo"); has_any_text(repository))
    repository_reference(1, repository);
  if (!field(source, "rname").empty()) {
    line(1, "OBJE");
    link(2, source);
  }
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
  if (split_text(call_number, kNoteLimit).empty()) return;
  text(level + 1, "CALN", call_number);
  text(level + 2, "MEDI", field(repository, "media"));
}

void LineBuilder::repository_record(std::string_view xref, const XmlNode* repository) {
  if (xref.empty()) return;
  record(xref, "REPO");
  text(1, "NAME", field(repository, "name"));
  address(1, read_place(child(repository, "address")));
  text(1, "NOTE", field(repository, "note"));
}

}  // namespace gedcom
