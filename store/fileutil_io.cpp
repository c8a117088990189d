// Handles, whole-file reads and writes, the atomic replacement of a file and copies.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "store/fileutil.h"
#include "store/fileutil_native.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "store/slices.h"

namespace fileutil {

namespace {

constexpr int kOpenAttempts = 8;
constexpr int kOpenPauseMs = 10;
constexpr int kFailedCallsAllowed = 8;
constexpr size_t kCopyBlock = 8u << 20;  // 8 MiB
// From this size a whole-file read runs on a few threads: most of its time
// is the kernel giving the buffer fresh pages, which threads do side by side.
constexpr size_t kParallelRead = 16u << 20;
constexpr size_t kReadSlice = 8u << 20;

// Opens with the retry rule of the file functions: eight attempts 10 ms apart
// while the failure is one that can pass.
int open_with_retries(const std::string& path, int flags) {
  for (int attempt = 1;; ++attempt) {
    const int fd = native::sys_open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd >= 0 || attempt == kOpenAttempts || !native::may_pass(errno)) return fd;
    native::pause_ms(kOpenPauseMs);
  }
}

// Creates the missing folders of a new file's path; failures show when the
// file itself is created.
void create_parent_folders(const std::string& file) {
  const std::string folder = native::folder_of(file);
  struct stat st {};
  if (folder.empty() || ::stat(folder.c_str(), &st) == 0) return;
  std::u16string wide;
  // A folder that cannot be made shows in the create that follows.
  if (native::to_wide(folder, wide)) static_cast<void>(create_directories(wide.c_str()));
}

std::atomic<unsigned> g_atomic_counter{0};
// Set in a forked child only: the names its parent reserved for it.
std::atomic<int> g_temp_owner{0};  // 0: this process
std::atomic<unsigned> g_temp_first{0};
std::atomic<unsigned> g_temp_count{0};  // 0: names from the counter
constexpr unsigned kTempAttempts = 100;

// A replacement's temporary file is ".<stem>.<pid>_<n>.~~~" beside its
// target: hidden, and the target's name cut so that the whole stays within
// the system's name limit.
constexpr const char* kTempSuffix = ".~~~";
std::string temp_stem(const std::string& name) { return name.substr(0, 64); }

// The process id of a temporary file of a stem ("" matches any); 0 when the
// name is not of that form.
pid_t temp_owner(const std::string& entry, const std::string& stem) {
  const size_t suffix = std::strlen(kTempSuffix);
  if (entry.size() < stem.size() + suffix + 5 || entry[0] != '.' || !entry.ends_with(kTempSuffix) ||
      entry.compare(1, stem.size(), stem) != 0)
    return 0;
  const std::string middle = entry.substr(0, entry.size() - suffix);
  const size_t underscore = middle.rfind('_');
  const size_t dot = middle.rfind('.', underscore);
  if (underscore == std::string::npos || dot == std::string::npos || dot < stem.size() || dot + 1 == underscore ||
      underscore + 1 == middle.size())
    return 0;
  const std::string pid = middle.substr(dot + 1, underscore - dot - 1);
  const std::string n = middle.substr(underscore + 1);
  auto digits = [](const std::string& s) { return s.find_first_not_of("0123456789") == std::string::npos; };
  if (!digits(pid) || !digits(n) || pid.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(pid));
}

// The file a replacement of path writes (a symbolic link stays: the file it
// names is replaced) and the start of its temporary names; false for a bad
// path.
bool replacement_target(const char16_t* path, std::string& target, std::string& stem) {
  if (!native::path(path, target)) return false;
  struct stat st {};
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::string real;
    if (native::resolve(target, true, real)) target = real;
  }
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
  stem = folder + "." + temp_stem(target.substr(folder.size()));
  return true;
}

std::string temp_name(const std::string& stem, unsigned owner, unsigned n) {
  char tail[48];
  std::snprintf(tail, sizeof tail, ".%u_%u%s", owner, n, kTempSuffix);
  return stem + tail;
}

// Moves all n bytes with call (::read or ::write), going on after partial
// transfers; the eighth call that moves nothing fails with code.
template <typename Byte, typename Call>
int transfer(Handle h, Byte* p, size_t n, Call call, int code) {
  for (int failed = 0; n > 0;) {
    const ssize_t done = call(h, p, n);
    if (done > 0) {
      p += done;
      n -= static_cast<size_t>(done);
    } else if (++failed == kFailedCallsAllowed) {
      return err::fail(code);
    }
  }
  return 0;
}

// Reads the first n bytes of the file into buffer, slices of it on threads.
// 1 (the error not set) when the file holds fewer bytes or a read fails.
int read_in_slices(Handle h, char* buffer, size_t n) {
  std::atomic<bool> failed{false};
  slices::run(n, slices::count_for(n, kReadSlice, 4), [&](size_t, size_t begin, size_t end) {
    char* const start = buffer + begin;
    const auto at_offset = [&](Handle fd, char* p, size_t count) {
      return ::pread(fd, p, count, static_cast<off_t>(begin + static_cast<size_t>(p - start)));
    };
    if (transfer(h, start, end - begin, at_offset, err::read) != 0) failed = true;
  });
  return failed ? 1 : 0;
}

}  // namespace

// --- Handles -------------------------------------------------------------------

int open_read(Handle* out, const char16_t* path, int mode) {
  if (!out) return err::fail(err::bad_parameter);
  *out = kInvalidHandle;
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  // Only regular files: opening a pipe would wait for a writer forever, and
  // opening a device may act on it. Checked before the open, and again on
  // what was opened in case the entry changed in between; the open itself
  // never waits.
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return err::fail(err::open);
  const int fd = open_with_retries(native, (mode == kOpenReadOnly ? O_RDONLY : O_RDWR) | O_NONBLOCK);
  if (fd < 0) return err::fail(err::open);
  const int flags = ::fcntl(fd, F_GETFL);
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
      ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return err::fail(err::open);
  }
  *out = fd;
  return 0;
}

int create_write(Handle* out, const char16_t* path) {
  if (!out) return err::fail(err::bad_parameter);
  *out = kInvalidHandle;
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  struct stat st {};
  if (::stat(native.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return err::fail(err::create);
    if (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0)
      ::chmod(native.c_str(), (st.st_mode & 07777) | S_IWUSR);
  } else {
    create_parent_folders(native);
  }
  const int fd = open_with_retries(native, O_RDWR | O_CREAT | O_TRUNC);
  if (fd < 0) return err::fail(err::create);
  *out = fd;
  return 0;
}

int create_fresh(Handle* out, const char16_t* path) {
  if (!out) return err::fail(err::bad_parameter);
  *out = kInvalidHandle;
  std::string native;
  if (!native::path(path, native)) return err::fail(err::bad_parameter);
  int fd = open_with_retries(native, O_RDWR | O_CREAT | O_EXCL);
  if (fd < 0 && errno == ENOENT) {
    create_parent_folders(native);
    fd = open_with_retries(native, O_RDWR | O_CREAT | O_EXCL);
  }
  if (fd < 0 && errno == EEXIST) return create_write(out, path);
  if (fd < 0) return err::fail(err::create);
  *out = fd;
  return 0;
}

int write(Handle h, const void* data, size_t n) {
  if (n == 0) return 0;
  if (h < 0 || !data) return err::fail(err::bad_parameter);
  return transfer(h, static_cast<const char*>(data), n, native::sys_write, err::write);
}

void start_flush(Handle h) {
  if (h < 0) return;
#ifdef __linux__
  KeepLastError keep;
  static_cast<void>(::sync_file_range(h, 0, 0, SYNC_FILE_RANGE_WRITE));
#endif
}

int write_string(Handle h, const char* text) {
  if (!text) return err::fail(err::bad_parameter);
  return write(h, text, std::strlen(text));
}

int read(Handle h, void* buffer, size_t n) {
  if (h < 0 || (!buffer && n > 0)) return err::fail(err::bad_parameter);
  struct stat st {};
  if (::fstat(h, &st) != 0) return err::fail(err::get);
  const off_t pos = ::lseek(h, 0, SEEK_CUR);
  if (pos < 0) return err::fail(err::seek);
  const uint64_t left = st.st_size > pos ? static_cast<uint64_t>(st.st_size - pos) : 0;
  if (n > left) return err::fail(err::read);
  return transfer(h, static_cast<char*>(buffer), n, ::read, err::read);
}

int seek(Handle h, int64_t distance, int origin) {
  const int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
  if (h < 0 || ::lseek(h, static_cast<off_t>(distance), whence) < 0) return err::fail(err::seek);
  return 0;
}

int handle_size(Handle h, uint64_t* size) {
  if (!size) return err::fail(err::bad_parameter);
  struct stat st {};
  if (h < 0 || ::fstat(h, &st) != 0) return err::fail(err::get);
  *size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int handle_time(Handle h, FileTime* time) {
  if (!time) return err::fail(err::bad_parameter);
  *time = 0;
  struct stat st {};
  if (h < 0 || ::fstat(h, &st) != 0) return err::fail(err::bad_parameter);
  *time = native::file_time(st.st_mtim);
  return 0;
}

int close(Handle* h) {
  if (!h || *h < 0) return 0;
  const int fd = *h;
  *h = kInvalidHandle;
  // After close the descriptor is gone whatever the result; EINTR loses nothing.
  if (::close(fd) != 0 && errno != EINTR) return err::fail(err::write);
  return 0;
}

// --- Atomic replacement ------------------------------------------------------------

TemporaryNames reserve_temporaries(unsigned count) {
  if (count == 0) count = 1;
  const int owner = g_temp_owner.load();
  TemporaryNames names;
  names.owner = owner ? owner : static_cast<int>(::getpid());
  names.first = g_atomic_counter.fetch_add(count);
  names.count = count;
  return names;
}

void use_temporaries(const TemporaryNames& names) {
  g_temp_owner.store(names.owner > 0 ? names.owner : 0);
  g_temp_first.store(names.first);
  g_temp_count.store(names.owner > 0 ? names.count : 0);
}

int remove_temporaries(const TemporaryNames& names, const char16_t* path) {
  std::string target, stem;
  if (names.owner <= 0 || !replacement_target(path, target, stem)) return 0;
  int removed = 0;
  for (unsigned k = 0; k < names.count; ++k) {
    const std::string name = temp_name(stem, static_cast<unsigned>(names.owner), names.first + k);
    struct stat st {};
    if (::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode) && native::sys_unlink(name.c_str()) == 0) ++removed;
  }
  return removed;
}

AtomicFile::~AtomicFile() { discard(); }

int AtomicFile::open(const char16_t* path) {
  discard();
  replaced_ = false;
  std::string native, stem;
  if (!replacement_target(path, native, stem)) return err::fail(err::bad_parameter);
  struct stat st {};
  mode_t mode = 0;
  bool keep_mode = false;
  if (::stat(native.c_str(), &st) == 0) {
    // Only a file is replaced: renaming over a device, a pipe or a folder
    // would put a file where the system keeps something else.
    if (!S_ISREG(st.st_mode)) return err::fail(err::create);
    mode = static_cast<mode_t>((st.st_mode & 0777) | S_IWUSR);
    keep_mode = true;
  } else {
    create_parent_folders(native);
  }
  const int owner = g_temp_owner.load();
  const unsigned range = g_temp_count.load();
  const unsigned attempts = range ? range : kTempAttempts;
  for (unsigned attempt = 0; attempt < attempts; ++attempt) {
    const unsigned n = range ? g_temp_first.load() + attempt : g_atomic_counter.fetch_add(1);
    std::string candidate = temp_name(stem, static_cast<unsigned>(owner ? owner : ::getpid()), n);
    // A replacement is created private and only then given the old file's
    // permissions; a new file gets the usual ones at once.
    const int fd = native::sys_open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC,
                                    keep_mode ? 0600 : 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return err::fail(err::create);
    }
    if (keep_mode) ::fchmod(fd, mode);
    fd_ = fd;
    temp_ = std::move(candidate);
    target_ = native;
    return 0;
  }
  return err::fail(err::create);
}

int AtomicFile::commit() {
  if (fd_ < 0) return err::fail(err::create);
  const bool flushed = native::sys_fsync(fd_) == 0;
  const bool closed = ::close(fd_) == 0;
  fd_ = kInvalidHandle;
  if (!flushed || !closed) {
    discard();
    return err::fail(err::write);
  }
  if (native::sys_rename(temp_.c_str(), target_.c_str()) != 0) {
    discard();
    return err::fail(err::create);
  }
  temp_.clear();
  replaced_ = true;
  // The new name must reach the disk too: until the folder is flushed a
  // power cut may bring the old file back, so a failure here is a failed write.
  const std::string folder = native::folder_of(target_);
  const int dir = native::sys_open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return err::fail(err::write);
  // A file system that cannot flush folders at all (EINVAL) keeps names by itself.
  const bool folder_flushed = native::sys_fsync(dir) == 0 || errno == EINVAL;
  ::close(dir);
  return folder_flushed ? 0 : err::fail(err::write);
}

int AtomicFile::remove_stale(const char16_t* folder, const char16_t* name) {
  std::string dir;
  std::string stem;
  if (!native::path(folder, dir) || !name || !native::path(name, stem)) return 0;
  stem = temp_stem(stem);
  std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(dir.c_str()), &::closedir);
  if (!listing) return 0;
  std::vector<std::string> stale;
  while (const dirent* e = ::readdir(listing.get())) {
    const pid_t owner = temp_owner(e->d_name, stem);
    // Only a process that is gone: kill with no signal fails with ESRCH.
    if (owner > 0 && ::kill(owner, 0) != 0 && errno == ESRCH) stale.push_back(dir + "/" + e->d_name);
  }
  int removed = 0;
  for (const std::string& path : stale) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && native::sys_unlink(path.c_str()) == 0) ++removed;
  }
  return removed;
}

void AtomicFile::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = kInvalidHandle;
  if (!temp_.empty()) native::sys_unlink(temp_.c_str());
  temp_.clear();
}

// --- Whole files ---------------------------------------------------------------

int write_all(const char16_t* path, const void* data, size_t n, bool* replaced) {
  if (replaced) *replaced = false;
  if (!path || !data) return err::fail(err::bad_parameter);
  AtomicFile file;
  if (file.open(path) != 0 || write(file.handle(), data, n) != 0) return 1;
  const int failed = file.commit();
  if (replaced) *replaced = file.replaced();
  return failed;
}

int read_all(const char16_t* path, std::unique_ptr<char[]>& data, uint64_t* size,
             uint64_t maximum) {
  data.reset();
  if (size) *size = 0;
  Handle h = kInvalidHandle;
  if (!path) return err::fail(err::bad_parameter);
  if (open_read(&h, path, kOpenReadOnly) != 0) return 1;
  uint64_t length = 0;
  if (handle_size(h, &length) != 0) {
    close_read(&h);
    return err::fail(err::read);
  }
  if (maximum != 0 && maximum < length) length = maximum;
  std::unique_ptr<char[]> buffer;
  if (length <= SIZE_MAX - 2) buffer.reset(new (std::nothrow) char[static_cast<size_t>(length) + 2]);
  if (!buffer) {
    close_read(&h);
    return err::fail(err::memory);
  }
  // A large file is scanned whole (a parse): on small pages each of its
  // pages costs a miss of the address cache, in a virtual machine several
  // times what the scan itself costs.
  if (length >= kParallelRead) memutil::advise_huge_pages(buffer.get(), static_cast<size_t>(length) + 2);
  const int result = length >= kParallelRead ? read_in_slices(h, buffer.get(), static_cast<size_t>(length))
                                             : read(h, buffer.get(), static_cast<size_t>(length));
  close_read(&h);
  if (result != 0) return err::fail(err::read);
  buffer[length] = 0;
  buffer[length + 1] = 0;
  data = std::move(buffer);
  if (size) *size = length;
  return 0;
}

namespace {

// Errors of a file system or kernel that cannot copy that way; others are
// failures of the copy itself.
bool unsupported(int error) {
  return error == EOPNOTSUPP || error == ENOTTY || error == EXDEV || error == EINVAL || error == ENOSYS ||
         error == EBADF;
}

enum class InKernel { copied, unavailable, failed };

// Copies the rest of the file (*left bytes) without passing it through this
// process: as a reflink where the file system shares blocks, else by
// copy_file_range. unavailable, with *left what is still to copy, when the
// kernel can do neither for these files (the copy then goes on by reads).
InKernel copy_in_kernel(Handle in, Handle out, uint64_t* left) {
  if (*left == 0) return InKernel::copied;
  if (native::sys_clone(out, in) == 0) return InKernel::copied;
  if (!unsupported(errno)) {
    err::fail(err::write);
    return InKernel::failed;
  }
  while (*left > 0) {
    const size_t n = *left < kCopyBlock * 8 ? static_cast<size_t>(*left) : kCopyBlock * 8;
    const ssize_t copied = native::sys_copy_file_range(in, out, n);
    if (copied < 0 && errno == EINTR) continue;
    if (copied < 0 && unsupported(errno)) return InKernel::unavailable;
    // 0 before the end: the source became shorter while being copied.
    if (copied <= 0) {
      err::fail(copied == 0 ? err::read : err::write);
      return InKernel::failed;
    }
    *left -= static_cast<uint64_t>(copied);
  }
  return InKernel::copied;
}

}  // namespace

int copy(const char16_t* source, const char16_t* target) {
  if (!is_valid_path(source) || !is_valid_path(target)) return err::fail(err::bad_parameter);
  Handle in = kInvalidHandle;
  if (open_read(&in, source, kOpenReadOnly) != 0) return 1;
  struct Closer {
    Handle& h;
    ~Closer() { close_read(&h); }
  } closer{in};
  // Copying a file onto itself (by any spelling or link) would destroy it.
  std::string native_target;
  native::path(target, native_target);
  struct stat from {};
  struct stat to {};
  if (::fstat(in, &from) != 0) return err::fail(err::open);
  if (::stat(native_target.c_str(), &to) == 0 && to.st_dev == from.st_dev &&
      to.st_ino == from.st_ino)
    return err::fail(err::bad_parameter);

  AtomicFile out;
  if (out.open(target) != 0) return err::fail(err::create);
  uint64_t left = static_cast<uint64_t>(from.st_size);
  switch (copy_in_kernel(in, out.handle(), &left)) {
    case InKernel::failed:
      return 1;
    case InKernel::copied:
      left = 0;
      break;
    case InKernel::unavailable:
      break;  // through this process, from where the kernel stopped
  }
  const size_t block_size = left < kCopyBlock ? static_cast<size_t>(left) : kCopyBlock;
  std::unique_ptr<char[]> block;
  if (block_size > 0) {
    block.reset(new (std::nothrow) char[block_size]);
    if (!block) return err::fail(err::memory);
  }
  while (left > 0) {
    const size_t n = left < block_size ? static_cast<size_t>(left) : block_size;
    if (read(in, block.get(), n) != 0 || write(out.handle(), block.get(), n) != 0) return 1;
    left -= n;
  }
  // The time goes on before the rename, so the target never shows another one.
  const FileTime written = native::file_time(from.st_mtim);
  if (written != 0) {
    const timespec times[2] = {{0, UTIME_OMIT}, native::to_timespec(written)};
    ::futimens(out.handle(), times);
  }
  return out.commit();
}

}  // namespace fileutil
