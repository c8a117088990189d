// Small readers of the model's documents, shared by its units; not for
// other callers.
#pragma once

#include <string>

#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace model {

// A new cursor rooted at the path (from cursor 0); kNoCursor when the path
// names nothing. The caller releases it.
inline XmlCursorHandle open_or_none(xml& doc, const char* path) {
  XmlCursorHandle cursor = xml::kNoCursor;
  if (doc.open_cursor(&cursor, 0, path)) return xml::kNoCursor;
  return cursor;
}

// The stored text of an element or attribute; null when there is none (or
// no cursor).
inline const char* text_at(xml& doc, XmlCursorHandle cursor, const char* path) {
  if (cursor == xml::kNoCursor) return nullptr;
  const char* text = nullptr;
  if (doc.get_text_ptr(cursor, path, &text)) return nullptr;
  return text;
}

// Text of an element or value of an attribute; "" when missing or when the
// element holds elements. Reading never changes g_last_error.
inline std::string read(xml& doc, XmlCursorHandle c, const std::string& path) {
  KeepLastError keep;
  const char* text = nullptr;
  if (doc.get_text_ptr(c, path.c_str(), &text) || !text) return std::string();
  return text;
}

// A decimal number at the start of the text (after blanks, with a sign), by
// the store's one rule: long digit runs from damaged or imported files
// saturate instead of overflowing. 0 for null.
inline int read_number(const char* text) { return strutil::read_int(text); }

// An id written as text; 0 (none) for anything not positive.
inline int read_id(const char* text) {
  const int id = read_number(text);
  return id > 0 ? id : 0;
}

}  // namespace model
