// Reading many fields of many records by walking the document's nodes
// read-only, where a path lookup per field would cost more than the work
// itself (the derived data and the person index of a whole database). Each
// reader gives exactly what the path-based reader of model/doc_optional.h
// and model/doc_read.h gives for the same path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string_view>
#include <vector>

#include "store/strutil.h"
#include "store/xml_node.h"

namespace noderead {

// The first child (attribute or element) of the name, as a path component
// finds it; null when node is null or has none.
inline const XmlNode* child(const XmlNode* node, std::string_view name) {
  return node ? node->child_named(name) : nullptr;
}

// The node a relative path of plain names reaches ("names", "name").
inline const XmlNode* at(const XmlNode* node, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) node = child(node, name);
  return node;
}

// The stored text of an attribute or of an element holding text, as
// `xml::get_text_ptr` gives it; null otherwise.
inline const char* text(const XmlNode* node) { return node ? node->text_or_null() : nullptr; }

inline std::string_view view(const XmlNode* node) {
  const char* t = text(node);
  return t ? std::string_view(t) : std::string_view();
}

namespace detail {
// The number at the start of the first `limit` bytes of the text, as the
// engine's copy into a buffer of limit + 1 bytes and the number reader give it.
inline int number_in_prefix(const char* t, size_t limit) {
  if (!t) return 0;
  char buffer[128];
  const size_t n = std::min({std::strlen(t), limit, sizeof buffer - 1});
  std::memcpy(buffer, t, n);
  buffer[n] = 0;
  return strutil::read_int(buffer);
}
}  // namespace detail

// The number of an element, 0 when it is missing, an attribute, or holds
// elements and no text (`model::int_or_zero`).
inline int int_of(const XmlNode* element) {
  if (!element || element->is_attribute()) return 0;
  if (!element->has_text()) return 0;  // no text: "" or elements, both 0
  return detail::number_in_prefix(element->text_or_null(), 127);
}

// The number of an attribute, 0 when it is missing or an element
// (`model::attr_int_or_zero`).
inline int attr_int_of(const XmlNode* attribute) {
  if (!attribute || !attribute->is_attribute()) return 0;
  return detail::number_in_prefix(attribute->text_or_null(), 15);
}

// The number at the start of the text of an attribute or of an element
// holding text, whole; 0 for anything else (the commit's `read_int`).
inline int number(const XmlNode* node) {
  const char* t = text(node);
  return t ? strutil::read_int(t) : 0;
}

// Calls fn for every child of the name (attribute or element), in order.
template <class Fn>
void each(const XmlNode* parent, std::string_view name, Fn fn) {
  if (!parent) return;
  for (const XmlNode* ch = parent->first_child(); ch; ch = ch->next_sibling()) {
    ch->prefetch_following();
    if (ch->name_is(name)) fn(ch);
  }
}

// The children of the name (attributes too, as each() meets them), in order:
// the list of records a pass over many of them works through. Read ahead.
inline std::vector<const XmlNode*> records(xml& doc, const XmlNode* parent, std::string_view name) {
  std::vector<const XmlNode*> out;
  doc.records_named(parent, doc.pool().find_number(name), &out, true);
  return out;
}

// How many records ahead a walk over such a list asks for them, and the
// asking: the record and what follows it, where a parsed record keeps its
// first children.
constexpr size_t kReadAhead = 16;
inline void prefetch_record(const XmlNode* record) {
  __builtin_prefetch(record);
  __builtin_prefetch(reinterpret_cast<const char*>(record) + 64);
}

// The number of children of the name (`model::count_or_zero`).
inline int count(const XmlNode* parent, std::string_view name) {
  int n = 0;
  each(parent, name, [&n](const XmlNode*) { ++n; });
  return n;
}

// The key a kept index or a key search (xml::find_int) matches a record by:
// the text of its first child of the key's name, when that child carries
// text. True with *value when the text is the decimal form of an int (as
// find_int writes the number it looks for); false for a record that no
// find_int can find.
inline bool int_key(const XmlNode* record, std::string_view key, int* value) {
  const XmlNode* k = child(record, key);
  if (!k || !(k->is_attribute() || k->has_text())) return false;
  const char* t = k->text_or_null();
  if (!t || !*t) return false;
  const bool negative = *t == '-';
  const char* d = negative ? t + 1 : t;
  // No sign but "-", no leading zero, no "-0", nothing after the digits.
  if (*d < '0' || *d > '9' || (*d == '0' && (negative || d[1]))) return false;
  long long v = 0;
  for (; *d; ++d) {
    if (*d < '0' || *d > '9') return false;
    v = v * 10 + (*d - '0');
    if (v > 2147483648LL) return false;
  }
  if (negative) v = -v;
  if (v > 2147483647LL) return false;
  *value = static_cast<int>(v);
  return true;
}

// The names a walk looks for among the children of many records, given
// small numbers (their order in the list). A name is compared by its text
// only the first time a node of it is met; after that by its interned
// pointer, one per name within a document. One object per thread and
// document: it learns as it goes.
class NameIndex {
 public:
  NameIndex(std::initializer_list<std::string_view> names) : names_(names), slots_(64) {}
  // The names of a shared list (schema::kPlaceParts), in its order.
  template <size_t N>
  explicit NameIndex(const char* const (&names)[N]) : names_(std::begin(names), std::end(names)), slots_(64) {}
  size_t size() const { return names_.size(); }

  // The number of the node's name; -1 for any other name.
  int number(const XmlNode* node) {
    const char* name = node->local_name();
    size_t i = hash(name);
    for (;; i = (i + 1) & (slots_.size() - 1)) {
      if (slots_[i].name == name) return slots_[i].number;
      if (!slots_[i].name) break;
    }
    int n = -1;
    for (size_t k = 0; k < names_.size() && n < 0; ++k) {
      if (node->name_is(names_[k])) n = static_cast<int>(k);
    }
    if (2 * (used_ + 1) > slots_.size()) grow();
    insert(name, n);
    return n;
  }

  // The first child of each name into out[number] (null for none): what
  // child() gives for each, in one walk over the children.
  void first_children(const XmlNode* node, const XmlNode** out) {
    for (size_t k = 0; k < names_.size(); ++k) out[k] = nullptr;
    if (!node) return;
    for (const XmlNode* ch = node->first_child(); ch; ch = ch->next_sibling()) {
      const int n = number(ch);
      if (n >= 0 && !out[n]) out[n] = ch;
    }
  }

 private:
  struct Slot {
    const char* name = nullptr;
    int number = -1;
  };
  size_t hash(const char* name) const {
    return static_cast<size_t>((reinterpret_cast<uintptr_t>(name) >> 3) * 0x9E3779B97F4A7C15ull >> 40) &
           (slots_.size() - 1);
  }
  void insert(const char* name, int number) {
    size_t i = hash(name);
    while (slots_[i].name) i = (i + 1) & (slots_.size() - 1);
    slots_[i] = {name, number};
    ++used_;
  }
  void grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    used_ = 0;
    for (const Slot& s : old) {
      if (s.name) insert(s.name, s.number);
    }
  }

  std::vector<std::string_view> names_;
  std::vector<Slot> slots_;  // a power of two in size, at most half used
  size_t used_ = 0;
};

}  // namespace noderead

namespace model {

// A cursor that follows a walk over the nodes of one record path (such as
// "persons/person" below a cursor on Family/persons), moved only when a
// record needs a path write: a walk that writes little pays for no cursor
// steps, and one that writes often pays one step per record.
class RecordCursor {
 public:
  RecordCursor(xml& doc, XmlCursorHandle cursor, const char* path) : doc_(doc), cursor_(cursor), path_(path) {}
  // Puts the cursor on the record, which comes later in the list than the
  // last one reached. 0, or 1 when the walk passed the end of the list.
  [[nodiscard]] int reach(const XmlNode* record) {
    if (!started_) {
      if (doc_.select(cursor_, path_)) return 1;
      started_ = true;
    }
    while (doc_.find_node(cursor_, path_) != record) {
      if (doc_.next(cursor_, path_)) return 1;
    }
    return 0;
  }
  XmlCursorHandle handle() const { return cursor_; }

 private:
  xml& doc_;
  XmlCursorHandle cursor_;
  const char* path_;
  bool started_ = false;
};

}  // namespace model
