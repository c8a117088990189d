// The database's bookmarks: Family/bookmarks/person, the text a person id,
// in the order of the list. The window keeps its rows while it is open and
// writes them back when it closes; the save after that stores them.
#pragma once

#include <string>
#include <vector>

namespace family {
class Database;
}

namespace bookmarks {

struct Row {
  int person = 0;
  std::u16string name;
  std::u16string lived;
  std::u16string places;
};

// The row of a person with a node in the person index; false without one.
bool make_row(family::Database& db, int person, Row* row);

class List {
 public:
  // The stored bookmarks whose person has a node, in document order.
  void load(family::Database& db);
  // Appends the person; false when he is there already or has no node.
  bool add(family::Database& db, int person);
  void remove(int row);
  // The row of the person, -1 when none.
  int find(int person) const;
  const std::vector<Row>& rows() const { return rows_; }

  // Rewrites Family/bookmarks from the rows (no element for an empty list).
  // 0, or 1 when the document could not be written.
  [[nodiscard]] int store(family::Database& db) const;

 private:
  std::vector<Row> rows_;
};

}  // namespace bookmarks
