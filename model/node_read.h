// Reading many fields of many records by walking the document's nodes
// read-only, where a path lookup per field would cost more than the work
// itself (the derived data and the person index of a whole database). Each
// reader gives exactly what the path-based reader of model/doc_optional.h
// and model/doc_read.h gives for the same path.
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string_view>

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
    if (ch->name_is(name)) fn(ch);
  }
}

// The number of children of the name (`model::count_or_zero`).
inline int count(const XmlNode* parent, std::string_view name) {
  int n = 0;
  each(parent, name, [&n](const XmlNode*) { ++n; });
  return n;
}

}  // namespace noderead
