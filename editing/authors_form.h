// The database's authors (Family/authors/author: name, address, phone,
// e-mail, web page) and its description, as the Authors dialog edits them:
// the rows are compared by position with the authors read when it opened,
// and only what changed is handed to the family document on OK.
#pragma once

#include <string>
#include <vector>

namespace family {
class Database;
}

namespace authors {

struct Author {
  std::u16string name, address, phone, email, webpage;
  bool operator==(const Author&) const = default;
};

// Cell limits of rows read from the document (characters).
constexpr size_t kNameChars = 240;
constexpr size_t kAddressChars = 247;
constexpr size_t kPhoneChars = 32;
constexpr size_t kEmailChars = 80;
constexpr size_t kWebpageChars = 1024;
constexpr size_t kDescriptionChars = 8192;

struct Form {
  std::vector<Author> unchanged;
  std::vector<Author> rows;  // the grid
  std::u16string description_read;
  std::u16string description;  // as last stored from the edit
  std::u16string database_path;

  void load(family::Database& db);
  // Whether OK would write the authors: a row added, removed or changed.
  bool authors_changed() const;
  // Exact comparison with the text read.
  bool description_changed() const;
  // OK: writes what changed. 0, or 1 when a write failed.
  struct Written {
    bool authors = false;
    bool description = false;
  };
  [[nodiscard]] int apply(family::Database& db, Written* written = nullptr) const;
};

}  // namespace authors
