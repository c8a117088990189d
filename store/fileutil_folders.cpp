// Renaming, deleting, file facts, folders, the temporary tree and listings.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>
#include <vector>

#include "store/fileutil.h"
#include "store/fileutil_native.h"
#include "store/last_error.h"
#include "store/strutil.h"

namespace fileutil {

namespace {

// Renames, links, deletes, describes and lists files and folders by path. An operation first turns
// its UTF-16 path into the on-disk form, then asks the system, and reports a failure through
// err::fail with a non-zero result. Renames, links and unlinks go through the native::sys_
// wrappers so that the test hook can make them fail. Tree deletion works from an open parent
// folder downwards, so that it stays on the entries it looked at. A listing is opened with
// find_open, read with find_next until that fails with no_data, and released with find_close.
constexpr int kImmediateAttempts = 9;

// Moves a path to a name that must not exist yet. Without support for the
// no-replace flag a file is linked and unlinked, and only a folder is
// renamed after a check.
bool move_no_replace(const std::string& from, const std::string& to) {
  // The kernel checks for the target and moves in one step, so nothing can create the target in
  // between.
  if (native::sys_renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  // These three errors say that the flag or the call is not supported. Any other is the real
  // answer and stays in errno, where rename looks for EXDEV.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return false;
  if (!S_ISDIR(st.st_mode)) {
    // link fails when the target name exists, which keeps the no-replace rule without the flag.
    if (native::sys_link(from.c_str(), to.c_str()) == 0) {
      native::sys_unlink(from.c_str());
      return true;
    }
    // Either error can mean that hard links are not to be had here; then a file, too, goes on to
    // the check and plain rename below.
    if (errno != EPERM && errno != EOPNOTSUPP) return false;
  }
  // lstat also finds a symbolic link that points nowhere, which a plain rename would replace.
  if (::lstat(to.c_str(), &st) == 0) return false;
  return native::sys_rename(from.c_str(), to.c_str()) == 0;
}

bool is_regular_file(const std::string& p) {
  struct stat st {};
  return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Deletes everything inside the folder `name` of the open folder `parent`,
// never following a symbolic link. False at the first failure.
bool empty_tree_at(int parent, const char* name) {
  // With O_NOFOLLOW the open fails if the name has become a symbolic link since the caller looked
  // at it.
  int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 && errno == EACCES) {
    // A folder made read-only or closed to its owner: open it up first.
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode))
      return false;
    ::fchmodat(parent, name, (st.st_mode & 07777) | S_IRWXU, 0);
    fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd < 0) return false;
  struct stat st {};
  // Listing needs the read bit, and unlinking entries needs write and search. A folder of mode
  // 0555 opens without trouble but would keep its entries, so it becomes 0755 here.
  if (::fstat(fd, &st) == 0 && (st.st_mode & S_IRWXU) != S_IRWXU)
    ::fchmod(fd, (st.st_mode & 07777) | S_IRWXU);
  // From here the DIR owns fd and closedir closes it; only when fdopendir fails is fd still ours
  // to close.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), &::closedir);
  if (!dir) {
    ::close(fd);
    return false;
  }
  // Names first: deleting while reading the folder may skip entries.
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(dir.get())) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(n);
  }
  for (const std::string& n : names) {
    if (::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that someone else deleted meanwhile is as good as deleted.
      if (errno == ENOENT) continue;
      return false;
    }
    if (S_ISDIR(st.st_mode)) {
      // The contents go first, since AT_REMOVEDIR removes only an empty folder. Each level of
      // nesting keeps its folder open until it is done.
      if (!empty_tree_at(fd, n.c_str()) || native::sys_unlinkat(fd, n.c_str(), AT_REMOVEDIR) != 0) return false;
    } else if (native::sys_unlinkat(fd, n.c_str(), 0) != 0 && errno != ENOENT) {
      return false;
    }
  }
  return true;
}

timespec to_timespec(const statx_timestamp& t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(t.tv_sec);
  ts.tv_nsec = static_cast<long>(t.tv_nsec);
  return ts;
}

}  // namespace

// --- Renaming and deleting ---------------------------------------------------------

int rename(const char16_t* from, const char16_t* to) {
  std::string a;
  std::string b;
  if (!is_valid_path(from) || !is_valid_path(to) || !native::path(from, a) ||
      !native::path(to, b))
    return err::fail(err::bad_parameter);
  // The attempts follow one another without a pause, and an existing target fails all nine of
  // them.
  for (int attempt = 0; attempt < kImmediateAttempts; ++attempt) {
    if (move_no_replace(a, b)) return 0;
    if (errno == EXDEV) {
      // Another file system: a file is copied and the original deleted.
      struct stat st {};
      // copy would replace an existing target, so the no-replace rule is checked here again.
      // Folders and symbolic links are not moved between file systems.
      if (!is_regular_file(a) || ::lstat(b.c_str(), &st) == 0) break;
      if (copy(from, to) != 0) break;
      // If the original cannot be deleted the copy is taken away again, so that a failed rename
      // does not leave two files.
      if (remove(from) != 0) {
        static_cast<void>(remove(to));  // the failure to report is the original's
        break;
      }
      return 0;
    }
  }
  return err::fail(err::rename);
}

// Swaps two existing entries in one step. There is no fallback: where the kernel or file system
// lacks RENAME_EXCHANGE the call fails, and errno tells the caller why.
int exchange(const char16_t* a, const char16_t* b) {
  std::string x;
  std::string y;
  if (!is_valid_path(a) || !is_valid_path(b) || !native::path(a, x) || !native::path(b, y))
    return err::fail(err::bad_parameter);
  if (native::sys_renameat2(AT_FDCWD, x.c_str(), AT_FDCWD, y.c_str(), RENAME_EXCHANGE) == 0) return 0;
  // Saved and put back around err::fail, so that the caller finds the system's own reason in
  // errno.
  const int reason = errno;
  err::fail(err::rename);
  errno = reason;
  return 1;
}

int make_link(const char16_t* target, const char16_t* path) {
  std::string t;
  std::string p;
  // Only the link's own path has to pass is_valid_path. The target must merely be non-empty and
  // convertible, as a symbolic link may name something that does not exist.
  if (!target || !*target || !is_valid_path(path) || !native::path(target, t) || !native::path(path, p))
    return err::fail(err::bad_parameter);
  if (native::sys_symlink(t.c_str(), p.c_str()) == 0) return 0;
  const int reason = errno;
  err::fail(err::create);
  errno = reason;
  return 1;
}

int remove(const char16_t* path) {
  // The variable shares its name with the namespace; native::path still means the namespace,
  // because a name before :: is never looked up as a variable.
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  // The file's own write permission does not matter to unlink: nothing to clear.
  struct stat st {};
  if (::lstat(native.c_str(), &st) != 0) {
    // A missing file, or a missing folder on the way to it, counts as removed.
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    return err::fail(err::remove);
  }
  // lstat does not follow links, so a symbolic link to a folder passes this test and the link
  // itself is unlinked.
  if (S_ISDIR(st.st_mode)) return err::fail(err::remove);
  for (int attempt = 0; attempt < kImmediateAttempts; ++attempt)
    if (native::sys_unlink(native.c_str()) == 0 || errno == ENOENT) return 0;
  return err::fail(err::remove);
}

// --- File facts ----------------------------------------------------------------------

namespace {

// stat of a path, with its on-disk form: 10102 for a bad path or output,
// `missing` when it cannot be read.
int stat_path(const char16_t* path, const void* out, struct stat& st, int missing,
              std::string& native) {
  // out is only tested for null and never written; the setters pass the address of their own
  // argument to satisfy it.
  if (!out || !native::path(path, native)) return err::fail(err::bad_parameter);
  // stat follows symbolic links, so the facts are those of the file a link names.
  if (::stat(native.c_str(), &st) != 0) return err::fail(missing);
  return 0;
}

}  // namespace

int get_size(const char16_t* path, uint64_t* size) {
  struct stat st {};
  std::string native;
  if (stat_path(path, size, st, err::no_data, native) != 0) return 1;
  *size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  return 0;
}

int get_time(const char16_t* path, FileTime* time) {
  struct stat st {};
  std::string native;
  if (stat_path(path, time, st, err::no_data, native) != 0) return 1;
  *time = native::file_time(st.st_mtim);
  return 0;
}

int set_time(const char16_t* path, FileTime time) {
  struct stat st {};
  std::string native;
  if (stat_path(path, &time, st, err::no_data, native) != 0) return 1;
  // A time of 0 leaves the file as it is, though an unreadable path has already failed above.
  if (time == 0) return 0;
  // The first entry is the access time, which is left alone; the second is the modification time.
  const timespec times[2] = {{0, UTIME_OMIT}, native::to_timespec(time)};
  if (::utimensat(AT_FDCWD, native.c_str(), times, 0) != 0) return err::fail(err::no_data);
  return 0;
}

int get_attributes(const char16_t* path, uint32_t* bits) {
  struct stat st {};
  std::string native;
  if (stat_path(path, bits, st, err::no_data, native) != 0) return 1;
  *bits = (S_ISDIR(st.st_mode) ? kAttrFolder : 0) | ((st.st_mode & S_IWUSR) ? 0 : kAttrReadOnly);
  return 0;
}

int set_attributes(const char16_t* path, uint32_t bits) {
  struct stat st {};
  std::string native;
  if (stat_path(path, &bits, st, err::modify, native) != 0) return 1;
  // Setting read-only clears all three write bits, but clearing it gives back only the owner's:
  // 0664 becomes 0444 and then 0644.
  mode_t mode = st.st_mode & 07777;
  if (bits & kAttrReadOnly)
    mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
  else
    mode |= S_IWUSR;
  // An unchanged mode needs no chmod, which would fail on a file of another owner.
  if (mode != (st.st_mode & 07777) && ::chmod(native.c_str(), mode) != 0)
    return err::fail(err::modify);
  return 0;
}

// --- Folders -------------------------------------------------------------------------

int create_directories(const char16_t* path) {
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  // Failures along the way show when the last folder is made.
  for (size_t i = 1; i < native.size(); ++i) {
    // A prefix ends before the first slash of a run. For "/a//b" only i = 2 makes one, "/a"; the
    // full path is left to the call after the loop.
    if (native[i] != '/' || native[i - 1] == '/') continue;
    const std::string prefix = native.substr(0, i);
    struct stat st {};
    if (::stat(prefix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) native::make_folder(prefix);
  }
  if (native::make_folder(native) != 0) return err::fail(err::create);
  return 0;
}

int remove_directory(const char16_t* path) {
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  struct stat st {};
  // A missing path, a file or a symbolic link is a success with nothing done. A folder that still
  // has entries fails in rmdir.
  if (::lstat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return 0;
  if (::rmdir(native.c_str()) != 0) return err::fail(err::remove);
  return 0;
}

namespace {

// Removes the entry `name` of the open folder `parent`: a folder with
// everything in it, a file, or a symbolic link (never followed). A missing
// entry is a success; 10306 at the first failure.
int remove_entry_at(int parent, const std::string& name, bool files_too) {
  struct stat st {};
  if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? 0 : err::fail(err::remove);
  if (S_ISLNK(st.st_mode))  // the link goes, never what it points to
    return native::sys_unlinkat(parent, name.c_str(), 0) == 0 ? 0 : err::fail(err::remove);
  if (!S_ISDIR(st.st_mode)) {
    // A file is left in place and still reported as success; remove_temp_tree asks for this.
    if (!files_too) return 0;
    return native::sys_unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT ? 0 : err::fail(err::remove);
  }
  if (!empty_tree_at(parent, name.c_str()) || native::sys_unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0)
    return err::fail(err::remove);
  return 0;
}

// remove_entry_at for an on-disk path.
int remove_entry(std::string native, bool files_too) {
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  const size_t slash = native.rfind('/');
  const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);
  // "/" leaves an empty name here, and "." and ".." are no entries that could be removed from a
  // parent, so all three are refused.
  if (name.empty() || name == "." || name == "..") return err::fail(err::bad_parameter);
  const std::string folder = native::folder_of(native);
  const int parent = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Without a parent folder the entry is missing too, which is a success.
  if (parent < 0) return errno == ENOENT ? 0 : err::fail(err::remove);
  const int result = remove_entry_at(parent, name, files_too);
  ::close(parent);
  return result;
}

}  // namespace

int remove_temp_tree(const char16_t* path) {
  std::string native;
  std::string base;
  std::string resolved;
  // The resolved path is both checked and deleted, and it must lie strictly below the base, so the
  // base itself is refused.
  if (!native::path(path, native) || !native::temp_base(base) ||
      !native::resolve(native, false, resolved) || !native::strictly_below(resolved, base))
    return err::fail(err::bad_parameter);
  return remove_entry(resolved, false);
}

int remove_tree(const char16_t* path) {
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  return remove_entry(native, true);
}

// --- Listings ------------------------------------------------------------------------

struct FileFind {
  std::unique_ptr<DIR, int (*)(DIR*)> dir{nullptr, &::closedir};  // null: nothing to list
  std::u16string base;                                             // ends with "/"
  std::u16string wildcard;
  uint32_t mask = 0;
};

// FileFind is defined only here, so its deletion is too; it closes the folder through the dir
// member.
void FileFindDeleter::operator()(FileFind* f) const { delete f; }

int find_open(FileFindPtr& listing, const char16_t* folder, const char16_t* wildcard,
              uint32_t flags) {
  listing.reset();
  std::string native;
  if (!is_valid_path(folder) || !native::path(folder, native))
    return err::fail(err::bad_parameter);
  try {
    FileFindPtr f(new FileFind);
    f->base = strutil::utf8_to_wide(native) + u"/";
    // No wildcard means "*", which find_next accepts without calling the matcher.
    f->wildcard = wildcard && *wildcard ? wildcard : u"*";
    f->mask = flags;
    // A folder that cannot be opened is no error here: dir stays null and the first find_next
    // reports no_data.
    f->dir.reset(::opendir(native.c_str()));
    listing = std::move(f);
  } catch (const std::bad_alloc&) {
    return err::fail(err::memory);
  }
  return 0;
}

int find_next(FileFind* listing, std::u16string* path, FileInfo* info) {
  if (!listing) return err::fail(err::bad_parameter);
  if (!listing->dir) return err::fail(err::no_data);
  const int fd = ::dirfd(listing->dir.get());
  while (const dirent* e = ::readdir(listing->dir.get())) {
    const std::string n = e->d_name;
    std::u16string name;
    if (n == "." || n == ".." || !native::to_wide(n, name)) continue;
    struct statx sx {};
    constexpr unsigned kWanted = STATX_BASIC_STATS | STATX_BTIME;
    // The first call describes what a link points to; the second describes the link itself when
    // its target is missing.
    if (::statx(fd, n.c_str(), 0, kWanted, &sx) != 0 &&
        ::statx(fd, n.c_str(), AT_SYMLINK_NOFOLLOW, kWanted, &sx) != 0)
      continue;  // gone meanwhile
    const uint32_t attributes = (S_ISDIR(sx.stx_mode) ? kAttrFolder : 0) |
                                ((sx.stx_mode & S_IWUSR) ? 0 : kAttrReadOnly);
    // One shared bit is enough: a mask of both attributes lists folders and read-only files alike,
    // and 0 lists everything.
    if (listing->mask != 0 && (attributes & listing->mask) == 0) continue;
    if (listing->wildcard != u"*" &&
        !strutil::match_wildcard_w(name.c_str(), listing->wildcard.c_str(), 0))
      continue;
    if (path) *path = listing->base + name;
    if (info) {
      info->attributes = attributes;
      info->size = S_ISDIR(sx.stx_mode) ? 0 : sx.stx_size;
      // The kernel sets this bit only where a creation time was supplied; otherwise it is reported
      // as 0.
      info->created = (sx.stx_mask & STATX_BTIME) ? native::file_time(to_timespec(sx.stx_btime)) : 0;
      info->accessed = native::file_time(to_timespec(sx.stx_atime));
      info->written = native::file_time(to_timespec(sx.stx_mtime));
      strutil::copy_w(info->name, kPathBuffer, name.c_str());
    }
    return 0;
  }
  return err::fail(err::no_data);
}

void find_close(FileFindPtr& listing) { listing.reset(); }

}  // namespace fileutil
