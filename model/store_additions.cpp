#include "model/store_additions.h"

#include <memory>
#include <string>
#include <vector>

#include "model/database.h"
#include "model/mmfiles.h"
#include "model/mmfiles_internal.h"
#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace mmfiles {

namespace {

std::u16string list_path(const family::Database& db) {
  if (db.mmfiles_dir.empty() || db.path.empty()) return {};
  return fileutil::join_path(db.mmfiles_dir.c_str(),
                             (std::u16string(fileutil::name_part(db.path.c_str())) + u".~added").c_str());
}

// Removes a stored file that no record names, with what goes with it.
int remove_unrecorded(const std::u16string& folder, const std::u16string& rname) {
  const std::u16string path = file_path(folder.c_str(), rname.c_str());
  if (path.empty()) return 0;  // not a name of the store: nothing of ours
  std::u16string parent;
  if (fileutil::split_path(path.c_str(), &parent, nullptr, nullptr) == 0 && fileutil::is_directory(parent.c_str()))
    fileutil::AtomicFile::remove_stale(parent.c_str(), fileutil::name_part(path.c_str()));
  if (!fileutil::exists(path.c_str()) || fileutil::is_directory(path.c_str())) return 0;
  std::u16string companion = path;
  if (fileutil::find_companion_folder(companion) == 0 && !companion.empty() && fileutil::remove_tree(companion.c_str()))
    return 1;
  set_attributes_or_trace(path, 0);
  return fileutil::remove(path.c_str());
}

}  // namespace

int note_addition(const family::Database& db, const std::u16string& rname) {
  const std::u16string list = list_path(db);
  if (list.empty() || rname.empty() || rname.find(u'\n') != std::u16string::npos) return err::fail(err::bad_parameter);
  const std::string line = strutil::wide_to_utf8(backslashes(rname)) + "\n";
  fileutil::Handle h = fileutil::kInvalidHandle;
  if (!fileutil::exists(list.c_str())) {
    if (fileutil::create_write(&h, list.c_str())) return 1;
  } else if (fileutil::open_read(&h, list.c_str(), 0) || fileutil::seek(h, 0, fileutil::kSeekEnd)) {
    fileutil::close_read(&h);
    return err::fail(err::write);
  }
  const int written = fileutil::write_string(h, line.c_str());
  const int closed = fileutil::close(&h);
  return written || closed;
}

void clear_additions(const family::Database& db) {
  const std::u16string list = list_path(db);
  KeepLastError keep;
  if (!list.empty() && fileutil::remove(list.c_str()))
    trace::error("mmfiles", "the list of added files stayed; the next opening goes through it");
}

namespace {

// The listed names, in order; false when there is no list that can be read.
bool read_list(const std::u16string& list, std::vector<std::string>* names) {
  if (list.empty() || !fileutil::exists(list.c_str())) return false;
  std::unique_ptr<char[]> data;
  uint64_t size = 0;
  // A list too large to be ours is not read.
  constexpr uint64_t kLargest = 64u << 20;
  if (fileutil::read_all(list.c_str(), data, &size, kLargest + 1) || size > kLargest) return false;
  const std::string text(data.get(), static_cast<size_t>(size));
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string rname = text.substr(at, end - at);
    at = end + 1;
    // A line that is not a name as written (damaged bytes) names nothing of ours.
    if (!rname.empty() && strutil::wide_to_utf8(strutil::utf8_to_wide(rname)) == rname)
      names->push_back(std::move(rname));
  }
  return true;
}

// Removes the listed files that keep() does not keep, then the list.
template <class Keep>
int remove_listed(const family::Database& db, Keep keep) {
  const std::u16string list = list_path(db);
  KeepLastError kept;
  std::vector<std::string> names;
  if (!read_list(list, &names)) return 0;
  int left = 0;
  for (const std::string& rname : names) {
    if (keep(rname) || remove_unrecorded(db.mmfiles_dir, strutil::utf8_to_wide(rname)) == 0) continue;
    trace::error("mmfiles", "%s stayed in the store without a record", rname.c_str());
    left = 1;
  }
  if (left) return 1;
  if (fileutil::remove(list.c_str())) trace::error("mmfiles", "the list of added files stayed");
  return 0;
}

}  // namespace

int discard_additions(const family::Database& db) {
  return remove_listed(db, [](const std::string&) { return false; });
}

int settle_additions(family::Database& db) {
  RecordCursor records(db);
  // Without the records nothing can be told apart: the list waits.
  if (!records.ok()) return err::fail(err::not_exist);
  return remove_listed(db, [&records](const std::string& rname) { return records.find(rname) == 0; });
}

}  // namespace mmfiles
