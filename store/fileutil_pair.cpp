// A file and the folder that goes with it replaced as one.
#include "store/fileutil_pair.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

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

// The new folder and then the new file take the places of the earlier ones,
// the earlier folder going aside as folder + ".~old"; the file's move is the
// last, and with it the new pair is the result. An earlier file without its
// folder first gets an empty one, as its opening would make it: while the
// new folder is in place and the new file is not, the earlier folder waits
// aside, unless there was no earlier pair at all.
int put_in_place(const std::u16string& file, const std::u16string& folder) {
  const std::u16string new_folder = fresh(folder), old_folder = earlier(folder);
  if (exists(file.c_str()) && !exists(folder.c_str()) && create_directories(folder.c_str())) return 1;
  if (exists(folder.c_str()) && rename(folder.c_str(), old_folder.c_str())) return 1;
  if (rename(new_folder.c_str(), folder.c_str())) return 1;
  return replace_file(fresh(file), file);
}

// Flushes a folder's entries to the disk, so that names made or moved in it
// survive a power cut. A file system that cannot flush folders at all
// (EINVAL) keeps names by itself.
int flush_folder(const std::u16string& folder) {
  std::string f;
  if (!native::path(folder.c_str(), f)) return err::fail(err::bad_parameter);
  const int fd = native::sys_open(f.empty() ? "." : f.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return err::fail(err::write);
  const bool flushed = native::sys_fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return flushed ? 0 : err::fail(err::write);
}

// A folder without entries; a file, or a folder that cannot be read, is not.
bool is_empty_folder(const std::u16string& folder) {
  std::string f;
  if (!native::path(folder.c_str(), f)) return false;
  DIR* dir = ::opendir(f.c_str());
  if (!dir) return false;
  bool empty = true;
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(dir);
  return empty;
}

std::u16string parent_of(const std::u16string& path) {
  std::u16string parent;
  if (split_path(path.c_str(), &parent, nullptr, nullptr)) return std::u16string();
  return parent.empty() ? u"." : parent;
}

}  // namespace

int finish_pair(const char16_t* file, const char16_t* folder, PairLeft* left) {
  PairLeft unused;
  PairLeft& out = left ? *left : unused;
  out = PairLeft::aside;
  if (!is_valid_path(file) || !is_valid_path(folder)) return err::fail(err::bad_parameter);
  const std::u16string f = file, d = folder;
  const std::u16string new_file = fresh(f), new_folder = fresh(d), old_folder = earlier(d);
  if (!is_valid_path(new_folder.c_str()) || !is_valid_path(old_folder.c_str()) || !is_valid_path(new_file.c_str()))
    return err::fail(err::bad_parameter);
  if (exists(new_file.c_str())) {
    // A new file not yet in place: the replacement did not finish, and the
    // earlier pair goes back. The folder under the name is the new one when
    // its new name is free and the earlier folder waits aside, or there is
    // no earlier file either; else it is the earlier one and stays. The new
    // file goes only once the earlier folder is back, and before the new
    // folder: until then it tells which folder is which.
    const bool new_in_place =
        !exists(new_folder.c_str()) && exists(folder) && (exists(old_folder.c_str()) || !exists(file));
    if (new_in_place && rename(folder, new_folder.c_str())) return 1;
    // A folder under the name beside both the new and the earlier one is
    // neither: something made it after the replacement stopped. Empty, it
    // goes; with anything in it, nothing is guessed.
    if (exists(folder) && exists(old_folder.c_str()) && exists(new_folder.c_str())) {
      if (!is_empty_folder(d)) {
        out = PairLeft::blocked;
        return err::fail(err::already_exist);
      }
      if (remove_directory(folder)) return 1;
    }
    if (!exists(folder) && exists(old_folder.c_str()) && rename(old_folder.c_str(), folder)) return 1;
    out = PairLeft::whole;
    if (remove(new_file.c_str())) return 1;
  } else if (!exists(folder) && exists(old_folder.c_str())) {
    // An earlier folder without a folder under the name holds the only
    // stored files there are: it comes back rather than going.
    if (rename(old_folder.c_str(), folder)) return 1;
  }
  out = PairLeft::whole;
  // The temporary file of a new file whose writer was killed, an unfinished
  // new folder, the earlier folder of a finished replacement.
  const std::u16string parent = parent_of(f);
  if (!parent.empty()) AtomicFile::remove_stale(parent.c_str(), name_part(new_file.c_str()));
  return remove_tree(new_folder.c_str()) || remove_tree(old_folder.c_str());
}

PairReplacement::~PairReplacement() { discard(); }

int PairReplacement::open(const char16_t* file, const char16_t* folder) {
  discard();
  in_place_ = false;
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
  open_ = false;
  // The new folder's names reach the disk before it takes the earlier
  // one's place. A write whose last step, the folder's flush, failed may
  // have left the new file: it goes with the rest.
  const bool failed = flush_folder(new_folder_) || write(fresh(file_).c_str()) || put_in_place(file_, folder_);
  if (!failed) {
    in_place_ = true;
    // Until the moves are on the disk a power cut may bring back any part
    // of the earlier pair: that stays aside for the next finish_pair.
    if (flush_folder(parent_of(file_))) {
      trace::error("fileutil", "the new %s is not known to be on the disk", strutil::wide_to_utf8(file_).c_str());
      return 1;
    }
  }
  KeepLastError keep;
  if (finish_pair(file_.c_str(), folder_.c_str()))
    trace::error("fileutil", failed ? "the earlier %s is put back later" : "the earlier store of %s goes later",
                 strutil::wide_to_utf8(file_).c_str());
  return failed ? 1 : 0;
}

void PairReplacement::discard() {
  if (!open_) return;
  open_ = false;
  KeepLastError keep;
  if (remove_tree(new_folder_.c_str()))
    trace::error("fileutil", "%s stayed behind", strutil::wide_to_utf8(new_folder_).c_str());
}

}  // namespace fileutil
