// The place value itself and its place in a document.
#include "model/place_value.h"

#include <string>
#include <string_view>
#include <vector>

#include "store/last_error.h"

namespace {

// Holds the seven texts of a place and moves them between memory and the attributes of one
// document element. The accessors check the index, so one out of range reads as empty and changes
// nothing when set. The document functions walk the parts in index order and derive each
// attribute's path from the index; both writers stop at the first refusal.
bool in_range(int index) { return index >= 0 && index < PlaceValue::kPartCount; }

}  // namespace

bool PlaceValue::is_empty() const {
  for (const auto& part : parts) {
    if (!part.empty()) return false;
  }
  return true;
}

bool PlaceValue::is_part_empty(int index) const { return !in_range(index) || parts[index].empty(); }

// The pointer refers to the part's own storage, so it holds only until that part changes or the
// value is destroyed.
const char16_t* PlaceValue::part_or_empty(int index) const { return in_range(index) ? parts[index].c_str() : u""; }

bool PlaceValue::equals(const PlaceValue& other) const {
  for (int i = 0; i < kPartCount; ++i) {
    if (parts[i] != other.parts[i]) return false;
  }
  return true;
}

void PlaceValue::set_part(int index, const char16_t* text) {
  if (in_range(index)) parts[index] = text ? text : u"";
}

namespace place {

namespace {

// The index is not checked here and must lie in 0..6; the loops of the callers ensure it.
std::string attribute_path(const char* path, int index) { return std::string(path) + "/" + schema::kPlaceParts[index]; }

}  // namespace

void read_value(xml& doc, XmlCursorHandle cursor, const char* path, PlaceValue* value) {
  if (!value) return;
  // Cleared before the path is checked, so a null or empty path yields an empty value and not the
  // previous contents.
  for (auto& part : value->parts) part.clear();
  if (!path || !*path) return;
  std::vector<char16_t> buffer(kMaxValueChars + 1);
  KeepLastError keep;  // a missing attribute is an empty part, not a failure
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    // A failed read must skip the copy, since the buffer is shared by all parts and may still hold
    // the text of an earlier one.
    if (doc.get_attr_w(cursor, attribute_path(path, i).c_str(), buffer.data(), buffer.size())) continue;
    value->parts[i] = buffer.data();
  }
}

int write_value(xml& doc, XmlCursorHandle cursor, const char* path, const PlaceValue& value) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    const std::string attr = attribute_path(path, i);
    const int failed = value.is_part_empty(i) ? doc.remove(cursor, attr.c_str())
                                              : doc.set_attr_w(cursor, attr.c_str(), value.parts[i].c_str());
    // Parts handled before the refused one stay changed in the document; nothing is rolled back
    // here.
    if (failed) return 1;
  }
  return 0;
}

int write_value_mark_diff(xml& doc, XmlCursorHandle cursor, xml& compare, XmlCursorHandle compare_cursor,
                          const char* path, const PlaceValue& value) {
  if (!path || !*path) return err::fail(err::bad_parameter);
  for (int i = 0; i < PlaceValue::kPartCount; ++i) {
    const std::string attr = attribute_path(path, i);
    if (doc.set_attr_w_mark_diff(cursor, attr.c_str(), compare, compare_cursor, value.part_or_empty(i))) return 1;
  }
  return 0;
}

}  // namespace place
