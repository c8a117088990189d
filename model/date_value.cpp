// The date value itself and its place in a document.
#include "model/date_value.h"

#include <string>
#include <string_view>
#include <vector>

#include "store/last_error.h"

namespace date {

namespace {

// For example, "birth/date" gives "birth/date/note", so the attribute is addressed as one more
// step of the element's path.
std::string note_path(const char* path) { return std::string(path ? path : "") + "/note"; }

// Reads up to kMaxValueChars characters; a failed read (nothing there) leaves it empty.
template <typename Reader>
std::u16string read_part(std::vector<char16_t>& buffer, Reader read) {
  // A missing date or note is normal, so the error code of a failed read must not reach the
  // caller.
  KeepLastError keep;
  if (read(buffer.data(), buffer.size())) return {};
  // Converting from the pointer stops at the first terminator, so leftovers of a longer earlier
  // read in the shared buffer stay out.
  return buffer.data();
}

}  // namespace

void read_value(xml& doc, XmlCursorHandle cursor, const char* path, DateValue* value) {
  if (!value) return;
  // Cleared before the path is tested, so a null or empty path yields an empty value, not the
  // previous one.
  value->date.clear();
  value->note.clear();
  if (!path || !*path) return;
  const std::string attr = note_path(path);
  std::vector<char16_t> buffer(kMaxValueChars + 1);
  value->date = read_part(buffer, [&](char16_t* b, size_t n) { return doc.get_text_w(cursor, path, b, n); });
  value->note = read_part(buffer, [&](char16_t* b, size_t n) { return doc.get_attr_w(cursor, attr.c_str(), b, n); });
}

int write_value(xml& doc, XmlCursorHandle cursor, const char* path, const DateValue& value) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  const std::string attr = note_path(path);
  // The date goes first: removing the element takes its attributes with it, so a note written
  // earlier would be lost.
  if (!value.date.empty()) {
    if (doc.set_text_w(cursor, path, value.date.c_str())) return 1;
  } else if (doc.remove(cursor, path)) {
    return 1;
  }
  if (!value.note.empty()) return doc.set_attr_w(cursor, attr.c_str(), value.note.c_str());
  return doc.remove(cursor, attr.c_str());
}

int write_value_mark_diff(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                          const char* path, const DateValue& value) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  const std::string attr = note_path(path);
  const char16_t* date = value.date.c_str();
  const char16_t* note = value.note.c_str();
  if (doc.set_text_w_mark_diff(cursor, path, compare, compare_cursor, date)) return 1;
  if (doc.set_attr_w_mark_diff(cursor, attr.c_str(), compare, compare_cursor, note)) return 1;
  // An empty note was just written as an empty attribute, which is removed here; an empty date,
  // unlike in write_value, leaves the element in place.
  return *note ? 0 : doc.remove(cursor, attr.c_str());
}

}  // namespace date
