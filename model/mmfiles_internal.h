// Pieces shared by the units of the multimedia store; not for other callers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "model/database.h"
#include "store/xml.h"

namespace mmfiles {

// A path split into its folder part (with the last separator), the name's
// stem and its extension (from the last ".", or ".story.html" for a story).
struct NameParts {
  std::u16string_view folder;
  std::u16string_view stem;
  std::u16string_view extension;
};
NameParts split_name(std::u16string_view path);

// A copy with every "/" made "\".
std::u16string backslashes(std::u16string_view s);

// A cursor on Family/mmfiles of a document: the database's own store cursor
// while it is open, otherwise one of its own (Family/mmfiles is created when
// missing), released with the object. Paths start "mmfiles/".
class RecordCursor {
 public:
  explicit RecordCursor(family::Database& db);
  explicit RecordCursor(xml& doc);
  ~RecordCursor();
  RecordCursor(const RecordCursor&) = delete;
  RecordCursor& operator=(const RecordCursor&) = delete;

  bool ok() const { return cursor_ != xml::kNoCursor; }
  xml& doc() { return doc_; }
  XmlCursorHandle cursor() const { return cursor_; }
  // Moves to the record of that store name ("\" separators, UTF-8): 0, or 1
  // with 10301.
  [[nodiscard]] int find(const std::string& rname);

 private:
  void open_own();

  xml& doc_;
  XmlCursorHandle cursor_ = xml::kNoCursor;
  bool owned_ = false;
};

// The record under the cursor gets the stored file's checksum, time and
// size: 1 when the file cannot be looked at or the record not written.
[[nodiscard]] int write_file_fields(xml& doc, XmlCursorHandle c, const char* checksum, const std::u16string& path);

// The checksum of bytes in memory (kChecksumBuffer characters).
[[nodiscard]] int checksum_of(const std::string& bytes, char* out);

// Writes the bytes over the stored story (path in the store folder), noted
// first as written by the program, keeps it read-only and updates its
// record. 10305 when the file still holds its earlier text; a file renamed
// into place whose folder could not be flushed counts as written. 10301
// without a record.
[[nodiscard]] int write_story(family::Database& db, const std::u16string& rname, const std::u16string& path,
                              const std::string& bytes);

// Notes that the program releases the stored file (its record's checksum)
// before the file goes.
void note_released(const family::Database& db, const std::string& rname, const std::string& checksum);

// Sets a stored file's attributes (the read-only flag). Only a convenience:
// a failure goes to the trace log, and g_last_error stays.
void set_attributes_or_trace(const std::u16string& path, uint32_t attributes);

}  // namespace mmfiles
