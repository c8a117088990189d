// The store records (Family/mmfiles/file) a story's addresses name, read and
// updated through a cursor of this object's own on the given database.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "store/xml.h"

namespace family {
class Database;
}

namespace story {

class StoreRecords {
 public:
  explicit StoreRecords(family::Database& db);
  ~StoreRecords();
  StoreRecords(const StoreRecords&) = delete;
  StoreRecords& operator=(const StoreRecords&) = delete;

  // The note of the record of that store name ("/" or "\" separators): ""
  // when it has none; nullopt without a record.
  std::optional<std::u16string> note(std::u16string_view store_name);
  // Whether a record has that store name.
  bool exists(std::u16string_view store_name) { return find(store_name); }
  // Sets the note of the record: 0, or 1 without a record or when it cannot
  // be written.
  [[nodiscard]] int set_note(std::u16string_view store_name, std::u16string_view note);

 private:
  bool find(std::u16string_view store_name);

  xml& doc_;
  XmlCursorHandle cursor_ = xml::kNoCursor;
};

}  // namespace story
