// Reading the records of a Family document for the pages: persons, couples
// and events found by id, texts cut to the lengths a page shows, the id
// lists of a person, and the display texts of dates and places; by path
// from a cursor, or from a record's node (model/node_read.h) where a page
// reads many fields of one record.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "model/date_value.h"
#include "model/place_value.h"
#include "store/xml.h"

// Only the readers' sources see the node's fields: the header stays fit for
// files that also see Qt's keywords.
struct XmlNode;

namespace html {

// Longest texts a page shows, in UTF-16 units.
constexpr size_t kMaxNameChars = 240;
constexpr size_t kMaxDateChars = 80;
constexpr size_t kMaxPlaceChars = 247;
constexpr size_t kMaxTitleChars = 120;
constexpr size_t kMaxLongChars = 8192;

// The text cut to at most max units, never inside a surrogate pair.
std::u16string cut(std::u16string_view text, size_t max);

// The stored UTF-8 text at the path; "" when it is missing (the last error
// stays as it was).
std::string_view text_at(xml& doc, XmlCursorHandle cursor, const char* path);
// The same as UTF-16, cut to max units.
std::u16string wide_at(xml& doc, XmlCursorHandle cursor, const char* path, size_t max);
// The id or number at the path; 0 when missing or not positive.
int id_at(xml& doc, XmlCursorHandle cursor, const char* path);

// One entry of a person's list: the id it names and its type attribute.
struct ListEntry {
  int id = 0;
  std::string type;
};
// The entries of a list ("person/children/child"), in order.
std::vector<ListEntry> list_at(xml& doc, XmlCursorHandle cursor, const char* path);
// The number of entries of a list.
int count_at(xml& doc, XmlCursorHandle cursor, const char* path);

// An attribute read as a boolean: "y", "yes" and "true" in any case.
bool flag_at(xml& doc, XmlCursorHandle cursor, const char* path);
// The same for a stored text.
bool is_yes(std::string_view text);

// Calls f(c) with a cursor standing on each element of the path in turn
// (below the cursor's current position); the cursor given stays.
template <typename F>
void for_each_at(xml& doc, XmlCursorHandle cursor, const char* path, F&& f) {
  if (cursor == xml::kNoCursor) return;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc.clone_cursor(&c, cursor)) return;
  ScopedCursor scoped(doc, c);
  if (doc.select(c, path)) return;
  do {
    f(c);
  } while (doc.next(c, path) == 0);
}

// The same read from the node a path reaches (null: none), each giving what
// its path reader gives at that path.
std::string_view text_of(const XmlNode* node);
std::u16string wide_of(const XmlNode* node, size_t max);
int id_of(const XmlNode* node);
bool flag_of(const XmlNode* node);
// The entries of the children of the name below a list element
// (list_at(".../children/child") reads child(".../children"), "child").
std::vector<ListEntry> list_of(const XmlNode* list, std::string_view name);
// The first child of the name, and the one a relative path of plain names
// reaches; null when there is none.
const XmlNode* child_of(const XmlNode* node, std::string_view name);
const XmlNode* node_at(const XmlNode* node, std::initializer_list<std::string_view> names);
// The next sibling of the node's name; null when there is none.
const XmlNode* next_named(const XmlNode* node);
// Calls f(n) for each child of the name (attributes too), in order.
template <typename F>
void for_each_child(const XmlNode* parent, std::string_view name, F&& f) {
  for (const XmlNode* n = child_of(parent, name); n; n = next_named(n)) f(n);
}

// Display texts, at most 80 and 247 units.
std::u16string format_date(const DateValue& date);
std::u16string format_place(const PlaceValue& place, int context);
std::u16string date_text_at(xml& doc, XmlCursorHandle cursor, const char* path);
std::u16string place_text_at(xml& doc, XmlCursorHandle cursor, const char* path, int context);
// date::read_value and place::read_value at the path that reaches the node.
DateValue date_of(const XmlNode* date);
PlaceValue place_of(const XmlNode* place);
std::u16string date_text_of(const XmlNode* date);
std::u16string place_text_of(const XmlNode* place, int context);

// The persons, couples and events of a Family document, found by id. The
// cursors passed in are used as they are; the others are opened on the
// sections and released at the end, their look-ups served by the
// document's kept indexes.
class RecordCursors {
  // Which of the cursors below were opened here (declared first: the
  // constructor's openings set it).
  bool owned_[3] = {false, false, false};

 public:
  RecordCursors(xml& doc, XmlCursorHandle persons, XmlCursorHandle couples, XmlCursorHandle events);
  ~RecordCursors();
  RecordCursors(const RecordCursors&) = delete;
  RecordCursors& operator=(const RecordCursors&) = delete;

  // Moves the section's cursor onto the record; false for id 0 and when
  // there is none. Paths then read "persons/person/...",
  // "couples/couple/...", "events/event/...".
  bool find_person(int id) { return find(persons, "persons/person", id); }
  bool find_couple(int id) { return find(couples, "couples/couple", id); }
  bool find_event(int id) { return find(events, "events/event", id); }
  // The record itself, found as find does, through the kept index alone
  // where it can tell (the cursor then stays); null when there is none.
  const XmlNode* person(int id) { return node(0, "person", id); }
  const XmlNode* couple(int id) { return node(1, "couple", id); }
  const XmlNode* event(int id) { return node(2, "event", id); }

  xml& doc;
  XmlCursorHandle persons;
  XmlCursorHandle couples;
  XmlCursorHandle events;

 private:
  bool find(XmlCursorHandle cursor, const char* path, int id);
  const XmlNode* node(int slot, std::string_view record, int id);
  // The sections' elements, where the cursors are rooted (null: none).
  const XmlNode* sections_[3] = {nullptr, nullptr, nullptr};
  XmlCursorHandle open_section(XmlCursorHandle given, const char* section, const char* records, int slot);
};

}  // namespace html
