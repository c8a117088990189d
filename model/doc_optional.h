// Parts of the model's documents that may be missing: a number that reads as
// 0 when it is not there, and a cursor on an element that may be absent. A
// missing part is no failure; an element that is there but cannot be reached
// (no free cursor) is. For the model's units, not for other callers.
#pragma once

#include "store/last_error.h"
#include "store/xml.h"

namespace model {

// The number of an element or attribute; 0 when it is missing or holds no
// number (ids: none). g_last_error stays.
inline int int_or_zero(xml& doc, XmlCursorHandle cursor, const char* path) {
  KeepLastError keep;
  int value = 0;
  if (doc.get_int(cursor, path, &value)) value = 0;
  return value;
}
inline int attr_int_or_zero(xml& doc, XmlCursorHandle cursor, const char* path) {
  KeepLastError keep;
  int value = 0;
  if (doc.get_attr_int(cursor, path, &value)) value = 0;
  return value;
}

// The number of elements at a path; 0 when their parent is missing too.
inline int count_or_zero(xml& doc, XmlCursorHandle cursor, const char* path) {
  KeepLastError keep;
  int n = 0;
  if (doc.count(cursor, path, &n)) n = 0;
  return n;
}

// Opens `out` on the element the path names from the cursor. 0 when it is
// open, or when the path names nothing (then `out` stays closed and
// g_last_error as it was); 1 when the element is there and no cursor could
// be had.
[[nodiscard]] inline int open_if_present(ScopedCursor& out, XmlCursorHandle from, xml& doc, const char* path) {
  KeepLastError keep;
  if (out.open(from, path) == 0) return 0;
  if (!doc.exists(from, path)) return 0;
  keep.dismiss();
  return 1;
}

}  // namespace model
