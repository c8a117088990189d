/*
 * Keeps the bookmark list in memory between a load from the document and a store back to it.
 * Loading and adding both build a row through make_row and test for duplicates with find, so a
 * person appears once and has a node in the index. Changes to the list reach the document only
 * with store.
 */
#include "editing/bookmarks.h"

#include "editing/form_text.h"
#include "editing/person_search.h"
#include "model/changes.h"
#include "model/database.h"
#include "model/doc_read.h"
#include "model/options.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace bookmarks {

bool make_row(family::Database& db, int person, Row* row) {
  // Ids of zero or below are not looked up; they take the same way out as an unknown person.
  const int node = person > 0 ? db.graph.id_map.find(person) : -1;
  if (node < 0 || node >= db.graph.node_count()) return false;
  const ChartNode& n = db.graph.nodes[node];
  row->person = person;
  row->name = n.name;
  row->lived = search::lived_text(n, g_chart_options.value());
  row->places.clear();
  KeepLastError keep;
  const std::string path = xml::format_path("Family/persons/person[id=%d]/accessories/cities_names", person);
  if (const char* places = model::text_at(db.doc, 0, path.c_str()))
    row->places = std::u16string(editing::first_units(strutil::utf8_to_wide(places), 255));
  return true;
}

void List::load(family::Database& db) {
  rows_.clear();
  KeepLastError keep;
  int n = 0;
  if (db.doc.count(0, "Family/bookmarks/person", &n)) return;
  for (int i = 0; i < n; ++i) {
    const int id =
        model::read_id(model::text_at(db.doc, 0, xml::format_path("Family/bookmarks/person[%d]", i).c_str()));
    Row row;
    // The first of repeated bookmarks wins; the list keeps its document order.
    if (find(id) < 0 && make_row(db, id, &row)) rows_.push_back(std::move(row));
  }
}

bool List::add(family::Database& db, int person) {
  Row row;
  if (find(person) >= 0 || !make_row(db, person, &row)) return false;
  rows_.push_back(std::move(row));
  return true;
}

void List::remove(int row) {
  // An index outside the list, such as -1 for no row, is ignored.
  if (row >= 0 && row < static_cast<int>(rows_.size())) rows_.erase(rows_.begin() + row);
}

int List::find(int person) const {
  for (size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].person == person) return static_cast<int>(i);
  return -1;
}

int List::store(family::Database& db) const {
  {
    KeepLastError keep;
    // The old element goes first, since the rows are appended and would otherwise follow the
    // stored ones.
    if (db.doc.exists(0, "Family/bookmarks") && db.doc.remove(0, "Family/bookmarks")) {
      keep.dismiss();
      return 1;
    }
  }
  // A cursor of its own: cursor 0 stays on the root.
  XmlCursorHandle c = xml::kNoCursor;
  if (!rows_.empty() && db.doc.clone_cursor(&c, 0)) return 1;
  int failed = 0;
  for (const Row& row : rows_) {
    failed = db.doc.append(c, "Family/bookmarks/person") ||
             db.doc.set_text(c, "Family/bookmarks/person", std::to_string(row.person).c_str());
    if (failed) break;
  }
  // Reached after a failed append too, so the cursor is released either way.
  if (c != xml::kNoCursor) db.doc.release_cursor(c);
  if (failed) return 1;
  // Announced only once every row is written; an emptied list is announced as well.
  family::announce(db, family::ChangeKind::Bookmarks);
  return 0;
}

}  // namespace bookmarks
