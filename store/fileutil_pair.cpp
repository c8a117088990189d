// A file and the folder that goes with it replaced as one.
#include "store/fileutil_pair.h"

#include "store/fileutil.h"
#include "store/fileutil_native.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "store/trace.h"

namespace fileutil {

namespace {

std::u16string fresh(const std::u16string& path) { return path + u".~new"; }
std::u16string earlier(const std::u16string& path) { return path + u".~old"; }

// Renames over an existing file (fileutil::rename never replaces).
int replace_file(const std::u16string& from, const std::u16string& to) {
  std::string f, t;
  if (!native::path(from.c_str(), f) || !native::path(to.c_str(), t)) return err::fail(err::bad_parameter);
  if (native::sys_rename(f.c_str(), t.c_str()) != 0) return err::fail(err::rename);
  return 0;
}

}  // namespace

int finish_pair(const char16_t* file, const char16_t* folder) {
  if (!is_valid_path(file) || !is_valid_path(folder)) return err::fail(err::bad_parameter);
  const std::u16string f = file, d = folder;
  const std::u16string new_file = fresh(f), new_folder = fresh(d), old_folder = earlier(d);
  if (!is_valid_path(new_folder.c_str()) || !is_valid_path(old_folder.c_str()) || !is_valid_path(new_file.c_str()))
    return err::fail(err::bad_parameter);
  // The new file is written last: with it there the new pair is complete,
  // and it takes the place of the earlier one, folder first.
  if (exists(new_file.c_str())) {
    if (is_directory(new_folder.c_str())) {
      if (exists(folder)) {
        if (remove_tree(old_folder.c_str()) || rename(folder, old_folder.c_str())) return 1;
      }
      if (rename(new_folder.c_str(), folder)) return 1;
    }
    if (replace_file(new_file, f)) return 1;
  }
  // The temporary file of a new file whose writer was killed, an unfinished
  // new folder, the earlier folder of a finished replacement.
  std::u16string parent;
  if (split_path(file, &parent, nullptr, nullptr) == 0 && !parent.empty())
    AtomicFile::remove_stale(parent.c_str(), name_part(new_file.c_str()));
  return remove_tree(new_folder.c_str()) || remove_tree(old_folder.c_str());
}

PairReplacement::~PairReplacement() { discard(); }

int PairReplacement::open(const char16_t* file, const char16_t* folder) {
  discard();
  if (finish_pair(file, folder)) return 1;
  file_ = file;
  folder_ = folder;
  new_folder_ = fresh(folder_);
  if (create_directories(new_folder_.c_str())) return 1;
  open_ = true;
  return 0;
}

int PairReplacement::commit(const std::function<int(const char16_t* path)>& write) {
  if (!open_) return err::fail(err::bad_parameter);
  const std::u16string new_file = fresh(file_);
  if (write(new_file.c_str())) {
    // A write whose last step, the folder's flush, failed has made the new
    // file all the same: the pair is complete, and goes in.
    KeepLastError keep;
    if (!exists(new_file.c_str())) {
      discard();
      return 1;
    }
  }
  open_ = false;
  // From here on the new pair is the result: what cannot be put in place now
  // is put there by the next replacement or opening of the file.
  KeepLastError keep;
  if (finish_pair(file_.c_str(), folder_.c_str()))
    trace::error("fileutil", "the replacement of %s is finished later", strutil::wide_to_utf8(file_).c_str());
  return 0;
}

void PairReplacement::discard() {
  if (!open_) return;
  open_ = false;
  KeepLastError keep;
  if (remove_tree(new_folder_.c_str()))
    trace::error("fileutil", "%s stayed behind", strutil::wide_to_utf8(new_folder_).c_str());
}

}  // namespace fileutil
