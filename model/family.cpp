#include "model/family.h"

#include "model/family_internal.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace family {

Database::Database() : doc(0x40000) {}

Database::~Database() { release_mmfiles_cursor(); }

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
}

Database& current() {
  // Never destroyed: the worker and static destructors may still look at it
  // while the process ends.
  static Database* open = new Database();
  return *open;
}

}  // namespace family

xml& g_family_doc = family::current().doc;
std::u16string& g_family_path = family::current().path;
std::u16string& g_mmfiles_dir = family::current().mmfiles_dir;
XmlCursorHandle& g_mmfiles_cursor = family::current().mmfiles_cursor;
int& g_next_inner_id = family::current().next_inner_id;
ChartGraph& g_chart_graph = family::current().graph;

std::unique_ptr<worker::WorkerThread> g_save_thread;
std::unique_ptr<StrBuf> g_save_snapshot;

namespace family {

bool is_open() { return current().is_open(); }

int set_authors(xml& authors) {
  if (!authors.exists(0, "authors")) return err::fail(err::bad_parameter);
  // A copy that fails after the removal leaves no authors section, which
  // reads as no authors.
  return g_family_doc.remove(0, "Family/authors") || g_family_doc.append(0, "Family/authors") ||
         g_family_doc.copy(0, "Family/authors", authors, 0, "authors");
}

int set_description(const char16_t* text) {
  return g_family_doc.set_text_w(0, "Family/description", text ? text : u"");
}

int new_id() { return current().new_id(); }

int peek_id() { return current().peek_id(); }

void release_mmfiles_cursor() { current().release_mmfiles_cursor(); }

void reset_state() {
  wait_for_save();
  clear_save_status();
  g_save_snapshot.reset();
  current().clear();
}

}  // namespace family
