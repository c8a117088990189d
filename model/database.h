// A family database: its Family document, its file and store folder, its
// inner-id counter and its person index. The open database of the program is
// one process-wide instance (current() below), which the application holds
// and gives its windows; the import, the own-format export and the merge
// build or read others through the same operations, never touching the open
// one.
#pragma once

#include <cstdint>
#include <string>

#include "model/chart_graph.h"
#include "store/xml.h"

namespace family {

class Database {
 public:
  Database();
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  // A document is loaded: cursor 0 has a root.
  bool is_open() const;

  // The counter's value, then incremented. Every new person, couple, event,
  // settlement, file record, to-do note and story node takes its id here.
  int new_id() { return next_inner_id++; }
  int peek_id() const { return next_inner_id; }

  // Releases mmfiles_cursor when it is open.
  void release_mmfiles_cursor();
  // Forgets the document, the paths, the store cursor and the person index;
  // the counter goes back to 1. No save is involved.
  void clear();

  // The Family document.
  xml doc;
  // The database file ("" while none); the store folder: the file's path with
  // "_mmfiles" appended, "/" separators, no trailing separator. It holds the
  // multimedia store and the backups.
  std::u16string path;
  std::u16string mmfiles_dir;
  // A cursor on Family/mmfiles while the database is open, else kNoCursor.
  XmlCursorHandle mmfiles_cursor = xml::kNoCursor;
  // The next inner id to hand out.
  int next_inner_id = 1;
  // The person index of this database.
  ChartGraph graph;
  // doc.edits() when the file last took in the document (a save that
  // succeeded, or an opening that changed nothing a save would write);
  // kUnsaved when unknown. Equal: the close has nothing to save.
  static constexpr uint64_t kUnsaved = ~uint64_t{0};
  uint64_t saved_edits = kUnsaved;
  bool saved_as_is() const { return saved_edits != kUnsaved && saved_edits == doc.edits(); }
};

// The open database of the program: the application's, which it gives its
// windows when it makes them.
Database& current();
// Whether the database is the program's open one (its file is saved in the
// background, the views are told of its changes).
bool is_current(const Database& db);

}  // namespace family
