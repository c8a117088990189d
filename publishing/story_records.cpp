// The store records a story's addresses name.
#include "publishing/story_records.h"

#include <algorithm>

#include "model/database.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace story {

StoreRecords::StoreRecords(family::Database& db) : doc_(db.doc) {
  // A lookup that finds nothing must not disturb the caller's last error.
  KeepLastError keep;
  const xml::Cursor* root = doc_.cursor_state(0);
  // Without a root or the mmfiles element cursor_ stays kNoCursor, and find then reports no record
  // for any name instead of failing.
  if (!root || !root->root || !doc_.exists(0, "Family/mmfiles")) return;
  XmlCursorHandle c = xml::kNoCursor;
  if (doc_.open_cursor(&c, 0, "Family/mmfiles") == 0) cursor_ = c;
}

StoreRecords::~StoreRecords() {
  if (cursor_ != xml::kNoCursor) doc_.release_cursor(cursor_);
}

// Leaves the cursor on the record it finds; note and set_note work from that position, so both
// must call this first.
bool StoreRecords::find(std::u16string_view store_name) {
  if (cursor_ == xml::kNoCursor || store_name.empty()) return false;
  std::u16string rname(store_name);
  // The records keep "\", so "a/b" is looked up as "a\b".
  std::replace(rname.begin(), rname.end(), u'/', u'\\');
  KeepLastError keep;
  return doc_.find(cursor_, "mmfiles/file", "rname", strutil::wide_to_utf8(rname).c_str()) == 0;
}

std::optional<std::u16string> StoreRecords::note(std::u16string_view store_name) {
  if (!find(store_name)) return std::nullopt;
  const char* text = nullptr;
  KeepLastError keep;
  // A record without a readable note gives "", not nullopt: prepare_sync stores a picture's text
  // as the note only when a record exists.
  if (doc_.get_text_ptr(cursor_, "mmfiles/file/note", &text) || !text) return std::u16string();
  return strutil::utf8_to_wide(text);
}

int StoreRecords::set_note(std::u16string_view store_name, std::u16string_view note) {
  // Unlike in find, the last error is left set here for the caller.
  if (!find(store_name)) return err::fail(err::not_exist);
  return doc_.set_text(cursor_, "mmfiles/file/note", strutil::wide_to_utf8(note).c_str());
}

}  // namespace story
