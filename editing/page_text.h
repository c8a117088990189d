// Small readers and writers the page models of the person window share:
// texts as the rows hold them (UTF-16, cut to their cells), ids, and writes
// that remove what an empty value would be written to.
#pragma once

#include <string>

#include "model/doc_read.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace editing::page {

inline std::u16string wide(const std::string& s) { return strutil::utf8_to_wide(s); }

inline std::u16string cut(std::u16string s, size_t n) {
  if (s.size() > n) s.resize(n);
  return s;
}

// The text at the path as a row holds it.
inline std::u16string text(xml& doc, const std::string& path, size_t n = std::u16string::npos) {
  return cut(wide(model::read(doc, 0, path)), n);
}

inline int read_int(xml& doc, const std::string& path) {
  return model::read_number(model::read(doc, 0, path).c_str());
}

// Nothing there is as good as removed.
inline void remove_quietly(xml& doc, const std::string& path) {
  KeepLastError keep;
  static_cast<void>(doc.remove(0, path.c_str()));
}

inline int set_or_remove_w(xml& doc, const std::string& path, const std::u16string& value) {
  if (value.empty()) {
    remove_quietly(doc, path);
    return 0;
  }
  return doc.set_text_w(0, path.c_str(), value.c_str());
}

}  // namespace editing::page
