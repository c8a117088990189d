#include "model/family.h"

#include "model/family_internal.h"
#include "store/strutil.h"

xml g_family_doc(0x40000);
std::u16string g_family_path;
std::u16string g_mmfiles_dir;
XmlCursorHandle g_mmfiles_cursor = xml::kNoCursor;
int g_next_inner_id = 1;

std::unique_ptr<worker::WorkerThread> g_save_thread;
std::unique_ptr<xml> g_save_snapshot;

namespace family {

bool is_open() {
  const xml::Cursor* c = g_family_doc.cursor_state(0);
  return c && c->root;
}

int set_authors(xml& authors) {
  g_family_doc.remove(0, "Family/authors");
  g_family_doc.append(0, "Family/authors");
  g_family_doc.copy(0, "Family/authors", authors, 0, "authors");
  return 0;
}

int set_description(const char16_t* text) {
  g_family_doc.set_text_w(0, "Family/description", text ? text : u"");
  return 0;
}

int new_id() { return g_next_inner_id++; }

int peek_id() { return g_next_inner_id; }

void release_mmfiles_cursor() {
  if (g_mmfiles_cursor == xml::kNoCursor) return;
  g_family_doc.release_cursor(g_mmfiles_cursor);
  g_mmfiles_cursor = xml::kNoCursor;
}

void reset_state() {
  wait_for_save();
  clear_save_status();
  g_save_snapshot.reset();
  release_mmfiles_cursor();
  g_family_doc.clear();
  g_family_path.clear();
  g_mmfiles_dir.clear();
  g_next_inner_id = 1;
}

}  // namespace family
