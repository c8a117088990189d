// Plain text files of xml documents.
#include <memory>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strbuf.h"
#include "store/xml.h"
#include "store/xml_node.h"

int xml::save(XmlCursorHandle cursor, const char16_t* path, int flags) {
  return save_to_file(cursor, nullptr, flags, path);
}

int xml::write_text(const char16_t* path, const StrBuf& text) {
  if (!path) return err::fail(err::bad_parameter);
  fileutil::AtomicFile file;
  if (file.open(path)) return 1;
  // Written block by block: a database of tens of megabytes is never joined
  // into one buffer.
  int failed = 0;
  text.for_each_piece([&](const char* data, size_t n) {
    if (!failed && n && fileutil::write(file.handle(), data, n)) failed = 1;
  });
  if (failed) {
    file.discard();
    return err::fail(err::write);
  }
  return file.commit();
}

int xml::load(XmlCursorHandle* cursor_out, const char16_t* path) {
  if (!path) return err::fail(err::bad_parameter);
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  if (fileutil::read_all(path, data, &size, 0)) return 1;
  return parse_loaded(cursor_out, data.get(), static_cast<size_t>(size));
}

int xml::parse_loaded(XmlCursorHandle* cursor_out, const char* text, size_t length) {
  // parse raises the pool's growth to suit the text.
  if (parse(cursor_out, text, length, nullptr)) return 1;
  // Where the bytes of its text are stays known: it is still the root's.
  cursors_[0].root->flags &= XmlNode::kInlineText;
  return 0;
}
