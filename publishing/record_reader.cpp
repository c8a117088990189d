// Reading the records of a Family document for the pages.
#include "publishing/record_reader.h"

#include <cstdio>

#include "store/last_error.h"
#include "store/strutil.h"

namespace html {

std::u16string cut(std::u16string_view text, size_t max) {
  if (text.size() <= max) return std::u16string(text);
  size_t end = max;
  // A high surrogate at the end would lose its partner.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return std::u16string(text.substr(0, end));
}

std::string_view text_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  if (cursor == xml::kNoCursor) return {};
  KeepLastError keep;
  const char* text = nullptr;
  if (doc.get_text_ptr(cursor, path, &text) || !text) return {};
  return text;
}

std::u16string wide_at(xml& doc, XmlCursorHandle cursor, const char* path, size_t max) {
  const std::string_view text = text_at(doc, cursor, path);
  if (text.empty()) return {};
  return cut(strutil::utf8_to_wide(text), max);
}

int id_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  const int id = strutil::read_int(text_at(doc, cursor, path));
  return id > 0 ? id : 0;
}

std::vector<ListEntry> list_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  std::vector<ListEntry> entries;
  KeepLastError keep;
  const std::string type_path = std::string(path) + "/type";
  for_each_at(doc, cursor, path, [&](XmlCursorHandle c) {
    ListEntry e;
    e.id = id_at(doc, c, path);
    e.type = text_at(doc, c, type_path.c_str());
    entries.push_back(std::move(e));
  });
  return entries;
}

bool flag_at(xml& doc, XmlCursorHandle cursor, const char* path) { return is_yes(text_at(doc, cursor, path)); }

bool is_yes(std::string_view text) {
  for (std::string_view yes : {"y", "yes", "true"}) {
    if (text.size() != yes.size()) continue;
    bool same = true;
    for (size_t i = 0; i < yes.size(); ++i) {
      if ((text[i] | 0x20) != yes[i]) same = false;
    }
    if (same) return true;
  }
  return false;
}

int count_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  if (cursor == xml::kNoCursor) return 0;
  KeepLastError keep;
  int n = 0;
  if (doc.count(cursor, path, &n)) return 0;
  return n;
}

std::u16string format_date(const DateValue& date) {
  char16_t buffer[kMaxDateChars + 1];
  return date::format_value(date, 0, buffer, kMaxDateChars + 1);
}

std::u16string format_place(const PlaceValue& place, int context) {
  char16_t buffer[kMaxPlaceChars + 1];
  return place::format_value(place, context, buffer, kMaxPlaceChars + 1);
}

std::u16string date_text_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  DateValue date;
  date::read_value(doc, cursor, path, &date);
  return format_date(date);
}

std::u16string place_text_at(xml& doc, XmlCursorHandle cursor, const char* path, int context) {
  PlaceValue place;
  place::read_value(doc, cursor, path, &place);
  return format_place(place, context);
}

RecordCursors::RecordCursors(xml& d, XmlCursorHandle p, XmlCursorHandle c, XmlCursorHandle e)
    : doc(d), persons(open_section(p, "Family/persons", "person", 0)),
      couples(open_section(c, "Family/couples", "couple", 1)), events(open_section(e, "Family/events", "event", 2)) {}

RecordCursors::~RecordCursors() {
  const XmlCursorHandle handles[3] = {persons, couples, events};
  for (int i = 0; i < 3; ++i) {
    if (owned_[i]) doc.release_cursor(handles[i]);
  }
}

XmlCursorHandle RecordCursors::open_section(XmlCursorHandle given, const char* section, const char* record, int slot) {
  if (given != xml::kNoCursor) return given;
  KeepLastError keep;
  XmlCursorHandle cursor = xml::kNoCursor;
  if (doc.open_cursor(&cursor, 0, section)) return xml::kNoCursor;
  owned_[slot] = true;
  // The open database keeps these indexes already; another document gets
  // them now, or at least an index of this cursor, so that no look-up walks
  // the whole list.
  const std::string records = std::string(section) + "/" + record;
  if (doc.keep_index(0, records.c_str(), "id")) {
    const char* plain = section + sizeof "Family/" - 1;
    const std::string relative = std::string(plain) + "/" + record;
    if (doc.build_index(cursor, relative.c_str(), "id")) {
      // Without an index the look-ups scan: slower, the same result.
    }
  }
  return cursor;
}

bool RecordCursors::find(XmlCursorHandle cursor, const char* path, int id) {
  if (id <= 0 || cursor == xml::kNoCursor) return false;
  KeepLastError keep;
  char value[16];
  std::snprintf(value, sizeof value, "%d", id);
  return doc.find(cursor, path, "id", value) == 0;
}

}  // namespace html
