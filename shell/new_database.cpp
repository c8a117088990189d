/*
 * Turns a typed name and folder into the path of a new family file, reports what stands in the
 * way, and writes the empty document. Both the line shown while typing and the path that check()
 * hands back go through file_name(), so the user sees the name that will be used.
 * create_database() does not ask about an existing file, so the caller settles Check::Exists
 * first. No state is kept between calls.
 */
#include "shell/new_database.h"

#include <sys/stat.h>

#include "model/database_pair.h"
#include "model/mmfiles.h"
#include "store/datetime.h"
#include "store/fileutil.h"
#include "store/strutil.h"
#include "store/xml.h"
#include "texts/uitext.h"

namespace newdb {

namespace {

// The result points into text and must not outlive it.
std::u16string_view limited(std::u16string_view text, size_t max) { return text.substr(0, max); }

// Two paths name the same existing file.
bool same_file(const std::u16string& a, std::u16string_view b) {
  if (b.empty()) return false;
  if (a == b) return true;
  struct stat sa {}, sb {};
  // Device and inode decide, so a link or another spelling of the path still matches. If either
  // stat fails, as for a target not yet created, the answer is false.
  return stat(strutil::wide_to_utf8(a).c_str(), &sa) == 0 &&
         stat(strutil::wide_to_utf8(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool ok_enabled(std::u16string_view name, std::u16string_view folder) {
  return !limited(name, kMaxNameChars).empty() && !limited(folder, kMaxFolderChars).empty();
}

std::u16string file_name(std::u16string_view name) {
  const std::u16string title(limited(name, kMaxNameChars));
  if (title.empty()) return {};
  char16_t file[129] = {};
  if (!mmfiles::safe_file_name(file, 129, title.c_str(), u"qvn")) return {};
  return file;
}

std::u16string file_name_line(std::u16string_view name) {
  const std::u16string file = file_name(name);
  return file.empty() ? std::u16string() : uitext::format_text(kFileNameShown, file.c_str(), nullptr);
}

std::u16string target_path(std::u16string_view name, std::u16string_view folder) {
  const std::u16string file = file_name(name);
  if (file.empty()) return {};
  std::u16string path(limited(folder, kMaxFolderChars));
  while (path.size() > 1 && path.back() == u'/') path.pop_back();
  // The root folder "/" already ends in the separator; "/data//" was trimmed to "/data" and gets
  // one back.
  if (path != u"/") path += u'/';
  path += file;
  return path.size() > fileutil::kMaxPath ? std::u16string() : path;
}

Check check(std::u16string_view name, std::u16string_view folder, std::u16string_view open_database,
            std::u16string* path) {
  path->clear();
  const std::u16string dir(limited(folder, kMaxFolderChars));
  if (!fileutil::is_directory(dir.c_str())) return Check::FolderMissing;
  *path = target_path(name, folder);
  if (path->empty()) return Check::PathTooLong;
  // Must come before the exists test: the open database exists too and would otherwise be offered
  // for overwriting.
  if (same_file(*path, open_database)) return Check::IsOpen;
  if (fileutil::exists(path->c_str())) return Check::Exists;
  return Check::Ready;
}

err::Result create_database(const std::u16string& path) {
  // Written only at the name, the file would otherwise land beside the
  // half-replaced pair, and a later put-back give it the other's store.
  if (err::Result settled = family::settle_pair(path); settled.failed()) return settled;
  xml doc;
  XmlCursorHandle root = xml::kNoCursor;
  const std::string created = datetime::format(datetime::now());
  // The chain stops at the first failing step, and save comes last, so an incomplete document is
  // not saved.
  if (doc.create(&root, "Family") || doc.set_attr(root, "Family/creation_date", created.c_str()) ||
      doc.set_attr(root, "Family/version", "2.5.0") || doc.save(root, path.c_str(), 1))
    return err::Result::last(message(kCannotCreate, path));
  return {};
}

std::u16string message(int text_id, const std::u16string& argument) {
  return uitext::format_text(text_id, argument.c_str(), nullptr);
}

}  // namespace newdb
