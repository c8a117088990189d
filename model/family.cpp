#include "model/family.h"

#include "model/family_internal.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace family {

Database::Database() : doc(0x40000) {}

Database::~Database() {
  forget_saves_of(*this);
  release_mmfiles_cursor();
}

bool Database::is_open() const {
  const xml::Cursor* c = doc.cursor_state(0);
  return c && c->root;
}

void Database::release_mmfiles_cursor() {
  if (mmfiles_cursor == xml::kNoCursor) return;
  doc.release_cursor(mmfiles_cursor);
  mmfiles_cursor = xml::kNoCursor;
}

void Database::clear() {
  release_mmfiles_cursor();
  graph.clear();
  doc.clear();
  path.clear();
  mmfiles_dir.clear();
  next_inner_id = 1;
  saved_edits = kUnsaved;
}

Database& current() {
  // Never destroyed: the worker and static destructors may still look at it
  // while the process ends.
  static Database* open = new Database();
  return *open;
}

bool is_current(const Database& db) { return &db == &current(); }

}  // namespace family

std::unique_ptr<worker::WorkerThread> g_save_thread;
std::unique_ptr<StrBuf> g_save_snapshot;

namespace family {

int set_authors(Database& db, xml& authors) {
  if (!authors.exists(0, "authors")) return err::fail(err::bad_parameter);
  // A copy that fails after the removal leaves no authors section, which
  // reads as no authors.
  return db.doc.remove(0, "Family/authors") || db.doc.append(0, "Family/authors") ||
         db.doc.copy(0, "Family/authors", authors, 0, "authors");
}

int set_description(Database& db, const char16_t* text) {
  return db.doc.set_text_w(0, "Family/description", text ? text : u"");
}

void reset_state(Database& db) {
  wait_for_save();
  clear_save_status();
  g_save_snapshot.reset();
  db.clear();
}

}  // namespace family
