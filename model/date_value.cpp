// The date value itself and its place in a document.
#include "model/date_value.h"

#include <string>
#include <string_view>
#include <vector>

#include "model/date_text.h"
#include "store/last_error.h"

using date_text::copy_or_null;
using date_text::is_blank;
using date_text::view;

void DateValue::assign(const DateValue& other) {
  if (&other == this) return;
  date = copy_or_null(other.date.get());
  note = copy_or_null(other.note.get());
}

bool DateValue::equals(const DateValue& other) const {
  return view(date) == view(other.date) && view(note) == view(other.note);
}

bool DateValue::is_empty() const { return is_blank(date.get()) && is_blank(note.get()); }

namespace date {

namespace {

std::string note_path(const char* path) { return std::string(path ? path : "") + "/note"; }

// Reads up to kMaxValueChars characters; a failed read (nothing there) leaves it empty.
template <typename Reader>
std::unique_ptr<char16_t[]> read_part(Reader read) {
  std::vector<char16_t> buffer(kMaxValueChars + 1);
  KeepLastError keep;
  if (read(buffer.data(), buffer.size())) return nullptr;
  return copy_or_null(buffer.data());
}

}  // namespace

void read_value(xml& doc, XmlCursorHandle cursor, const char* path, DateValue* value) {
  if (!value) return;
  value->date.reset();
  value->note.reset();
  if (!path || !*path) return;
  const std::string attr = note_path(path);
  value->date = read_part([&](char16_t* b, size_t n) { return doc.get_text_w(cursor, path, b, n); });
  value->note = read_part([&](char16_t* b, size_t n) { return doc.get_attr_w(cursor, attr.c_str(), b, n); });
}

int write_value(xml& doc, XmlCursorHandle cursor, const char* path, const DateValue& value) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  const std::string attr = note_path(path);
  if (!is_blank(value.date.get())) {
    if (doc.set_text_w(cursor, path, value.date.get())) return 1;
  } else if (doc.remove(cursor, path)) {
    return 1;
  }
  if (!is_blank(value.note.get())) return doc.set_attr_w(cursor, attr.c_str(), value.note.get());
  return doc.remove(cursor, attr.c_str());
}

int write_value_mark_diff(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                          const char* path, const DateValue& value) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  const std::string attr = note_path(path);
  const char16_t* date = value.date ? value.date.get() : u"";
  const char16_t* note = value.note ? value.note.get() : u"";
  if (doc.set_text_w_mark_diff(cursor, path, compare, compare_cursor, date)) return 1;
  if (doc.set_attr_w_mark_diff(cursor, attr.c_str(), compare, compare_cursor, note)) return 1;
  return *note ? 0 : doc.remove(cursor, attr.c_str());
}

}  // namespace date
