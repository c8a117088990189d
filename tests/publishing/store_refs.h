// The reference count of every record of a database's multimedia store, for
// the tests that check them after saving stories.
#pragma once

#include <map>
#include <string>

#include "model/database.h"
#include "store/xml.h"

namespace storerefs {

// rname ("\" separators) -> ref.
inline std::map<std::string, int> refs(family::Database& db) {
  std::map<std::string, int> out;
  XmlCursorHandle c = xml::kNoCursor;
  if (db.doc.open_cursor(&c, 0, "Family/mmfiles")) return out;
  if (db.doc.select(c, "mmfiles/file") == 0) {
    do {
      const char* rname = nullptr;
      int ref = 0;
      if (db.doc.get_text_ptr(c, "mmfiles/file/rname", &rname) == 0 && rname &&
          db.doc.get_int(c, "mmfiles/file/ref", &ref) == 0)
        out[rname] = ref;
    } while (db.doc.next(c, "mmfiles/file") == 0);
  }
  db.doc.release_cursor(c);
  return out;
}

}  // namespace storerefs
