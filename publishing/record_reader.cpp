// Reading the records of a Family document for the pages.
#include "publishing/record_reader.h"

#include <array>
#include <charconv>
#include <cstdio>

#include "model/node_read.h"
#include "model/schema.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml_node.h"

namespace html {

namespace {

// The length of the text cut to at most max units.
size_t cut_length(std::u16string_view text, size_t max) {
  // With max 3 and a text of two letters and one surrogate pair (4 units), unit 2 is the high
  // half, so the length is 2: the result may be one unit shorter than max.
  if (text.size() <= max) return text.size();
  size_t end = max;
  // A high surrogate at the end would lose its partner.
  if (end > 0 && text[end - 1] >= 0xD800 && text[end - 1] <= 0xDBFF) --end;
  return end;
}

// The UTF-16 form of the text, cut to max units.
std::u16string wide_cut(std::string_view text, size_t max) {
  // The limit counts UTF-16 units, so the text is converted before it is cut; cutting the UTF-8
  // bytes first could split a character.
  std::u16string wide = strutil::utf8_to_wide(text);
  wide.resize(cut_length(wide, max));
  return wide;
}

}  // namespace

std::u16string cut(std::u16string_view text, size_t max) {
  return std::u16string(text.substr(0, cut_length(text, max)));
}

// A missing cursor, a failed read and an empty text all give an empty view, so callers cannot tell
// them apart. The view rests on the pointer the document handed out and is no copy; keep the text
// in a string if it must outlast a change to the document.
std::string_view text_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  if (cursor == xml::kNoCursor) return {};
  KeepLastError keep;
  const char* text = nullptr;
  if (doc.get_text_ptr(cursor, path, &text) || !text) return {};
  return text;
}

std::u16string wide_at(xml& doc, XmlCursorHandle cursor, const char* path, size_t max) {
  return wide_cut(text_at(doc, cursor, path), max);
}

// 0 stands for no record: missing text and negative numbers end there, and RecordCursors::node and
// find refuse it.
int id_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  const int id = strutil::read_int(text_at(doc, cursor, path));
  return id > 0 ? id : 0;
}

// Inside the walk, id and type are read through the cursor the walk passes in, not the caller's,
// with paths that start at the same place as the list's. An entry without a usable id is kept with
// id 0.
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
    // The whole text must match, so "yes " with a blank or "1" is a no.
    if (text.size() != yes.size()) continue;
    bool same = true;
    for (size_t i = 0; i < yes.size(); ++i) {
      // Setting bit 0x20 lower-cases an ASCII letter: 'Y' (0x59) becomes 'y' (0x79).
      if ((text[i] | 0x20) != yes[i]) same = false;
    }
    if (same) return true;
  }
  return false;
}

// A failed count is reported as 0, the same as an empty list.
int count_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  if (cursor == xml::kNoCursor) return 0;
  KeepLastError keep;
  int n = 0;
  if (doc.count(cursor, path, &n)) return 0;
  return n;
}

std::string_view text_of(const XmlNode* node) { return noderead::view(node); }

std::u16string wide_of(const XmlNode* node, size_t max) { return wide_cut(text_of(node), max); }

// Keeps the rule of id_at, so ids read from nodes and through cursors compare alike.
int id_of(const XmlNode* node) {
  const int id = strutil::read_int(text_of(node));
  return id > 0 ? id : 0;
}

bool flag_of(const XmlNode* node) { return is_yes(text_of(node)); }

const XmlNode* child_of(const XmlNode* node, std::string_view name) { return noderead::child(node, name); }

// The node must not be null. Siblings of other names in between are skipped, so a mixed list can
// be walked with it.
const XmlNode* next_named(const XmlNode* node) {
  for (const XmlNode* n = node->next_sibling(); n; n = n->next_sibling()) {
    if (n->same_name(node)) return n;
  }
  return nullptr;
}

const XmlNode* node_at(const XmlNode* node, std::initializer_list<std::string_view> names) {
  return noderead::at(node, names);
}

// The node counterpart of list_at: here too, entries with id 0 stay in the list, and callers must
// expect them.
std::vector<ListEntry> list_of(const XmlNode* list, std::string_view name) {
  std::vector<ListEntry> entries;
  for_each_child(list, name, [&](const XmlNode* entry) {
    entries.push_back({id_of(entry), std::string(text_of(child_of(entry, "type")))});
  });
  return entries;
}

namespace {

// A part of a date or place as the readers of the model give it: at most
// their number of units, up to the first null unit.
std::u16string value_part(const char* text, size_t max) {
  std::u16string part = strutil::utf8_to_wide(text);
  // A plain cut that may part a surrogate pair, unlike cut_length; using that one here could give
  // a value one unit shorter than the model's readers do.
  if (part.size() > max) part.resize(max);
  const size_t end = part.find(u'\0');
  if (end != std::u16string::npos) part.resize(end);
  return part;
}

}  // namespace

DateValue date_of(const XmlNode* date) {
  DateValue value;
  // The date is an element's text, its note an attribute of that element.
  if (date && !date->is_attribute() && date->has_text()) value.date = value_part(date->text(), date::kMaxValueChars);
  const XmlNode* note = child_of(date, "note");
  if (note && note->is_attribute()) value.note = value_part(note->text(), date::kMaxValueChars);
  return value;
}

PlaceValue place_of(const XmlNode* place) {
  // Built once, at the first call. The order is that of schema::kPlaceParts, so parts[i] belongs
  // to the name at the same index.
  static const auto names = [] {
    std::array<std::string_view, PlaceValue::kPartCount> n;
    for (int i = 0; i < PlaceValue::kPartCount; ++i) n[i] = schema::kPlaceParts[i];
    return n;
  }();
  PlaceValue value;
  // Each part is the first child of its name, when that is an attribute:
  // one walk over the children finds them all.
  bool seen[PlaceValue::kPartCount] = {};
  // A null place skips the loop and gives a value whose parts were never set.
  for (const XmlNode* ch = place ? place->first_child() : nullptr; ch; ch = ch->next_sibling()) {
    for (int i = 0; i < PlaceValue::kPartCount; ++i) {
      if (seen[i] || !ch->name_is(names[i])) continue;
      // Marked before the attribute test: if the first child of a name is an element, a later
      // attribute of that name is not taken in its stead.
      seen[i] = true;
      if (ch->is_attribute()) value.parts[i] = value_part(ch->text(), place::kMaxValueChars);
      break;
    }
  }
  return value;
}

std::u16string date_text_of(const XmlNode* date) { return format_date(date_of(date)); }

std::u16string place_text_of(const XmlNode* place, int context) { return format_place(place_of(place), context); }

std::u16string format_date(const DateValue& date) {
  // One unit more than the longest text, for the closing null. The string returned is made before
  // this buffer goes out of scope.
  char16_t buffer[kMaxDateChars + 1];
  return date::format_value(date, 0, buffer, kMaxDateChars + 1);
}

std::u16string format_place(const PlaceValue& place, int context) {
  char16_t buffer[kMaxPlaceChars + 1];
  return place::format_value(place, context, buffer, kMaxPlaceChars + 1);
}

std::u16string date_text_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  DateValue date;
  // The variable does not hide the namespace of the same name: C++ looks up a name before "::"
  // among namespaces and types only. The result is not checked, so what gets formatted is whatever
  // the call left in the value.
  date::read_value(doc, cursor, path, &date);
  return format_date(date);
}

std::u16string place_text_at(xml& doc, XmlCursorHandle cursor, const char* path, int context) {
  PlaceValue place;
  place::read_value(doc, cursor, path, &place);
  return format_place(place, context);
}

// Cursors the caller gives are borrowed, the others are opened here. open_section uses doc and
// sets owned_ while the members are still being initialised, so the class must declare both ahead
// of persons, couples and events; an initialiser of owned_ that ran later would wipe the marks.
RecordCursors::RecordCursors(xml& d, XmlCursorHandle p, XmlCursorHandle c, XmlCursorHandle e)
    : doc(d), persons(open_section(p, "Family/persons", "person", 0)),
      couples(open_section(c, "Family/couples", "couple", 1)), events(open_section(e, "Family/events", "event", 2)) {
  // A cursor's path of one name is its root.
  const XmlCursorHandle cursors[3] = {persons, couples, events};
  for (int i = 0; i < 3; ++i) {
    if (cursors[i] != xml::kNoCursor) sections_[i] = doc.find_node(cursors[i], "section");
  }
}

RecordCursors::~RecordCursors() {
  const XmlCursorHandle handles[3] = {persons, couples, events};
  for (int i = 0; i < 3; ++i) {
    // Only cursors opened here are released; a borrowed one still belongs to the caller.
    if (owned_[i]) doc.release_cursor(handles[i]);
  }
}

XmlCursorHandle RecordCursors::open_section(XmlCursorHandle given, const char* section, const char* record, int slot) {
  if (given != xml::kNoCursor) return given;
  KeepLastError keep;
  XmlCursorHandle cursor = xml::kNoCursor;
  // A section that cannot be opened leaves no cursor and no ownership mark; find then answers
  // false for it.
  if (doc.open_cursor(&cursor, 0, section)) return xml::kNoCursor;
  owned_[slot] = true;
  // The open database keeps these indexes already; another document gets
  // them now, or at least an index of this cursor, so that no look-up walks
  // the whole list.
  const std::string records = std::string(section) + "/" + record;
  if (doc.keep_index(0, records.c_str(), "id")) {
    // sizeof counts the closing null, so this skips the 7 characters of "Family/":
    // "Family/persons" becomes "persons", and the index path "persons/person" starts at the
    // cursor's root.
    const char* plain = section + sizeof "Family/" - 1;
    const std::string relative = std::string(plain) + "/" + record;
    if (doc.build_index(cursor, relative.c_str(), "id")) {
      // Without an index the look-ups scan: slower, the same result.
    }
  }
  return cursor;
}

// Asks the kept index first, which needs no cursor. Only when that fails does it search with the
// slot's cursor, which is moved to the record, so do not count on that cursor's position across a
// call.
const XmlNode* RecordCursors::node(int slot, std::string_view record, int id) {
  if (id <= 0) return nullptr;
  // The largest int has 10 digits, so 16 characters suffice here and in find, closing null
  // included.
  char value[16];
  const auto [end, ec] = std::to_chars(value, value + sizeof value, id);
  const XmlNode* found = nullptr;
  if (ec == std::errc() &&
      doc.kept_member(sections_[slot], record, "id", std::string_view(value, end - value), &found) == 0) {
    // An index that answered is final, even when found is still null; the slower search is not
    // tried then.
    return found;
  }
  const XmlCursorHandle cursors[3] = {persons, couples, events};
  const char* const paths[3] = {"persons/person", "couples/couple", "events/event"};
  return find(cursors[slot], paths[slot], id) ? doc.find_node(cursors[slot], paths[slot]) : nullptr;
}

// On success the cursor stands at the record, which is what lets node fetch it by the same path
// right after.
bool RecordCursors::find(XmlCursorHandle cursor, const char* path, int id) {
  if (id <= 0 || cursor == xml::kNoCursor) return false;
  KeepLastError keep;
  char value[16];
  std::snprintf(value, sizeof value, "%d", id);
  return doc.find(cursor, path, "id", value) == 0;
}

}  // namespace html
