// Lock files: "<path>.(lock)", held open under an exclusive flock while the
// lock is held, counted per path within the process.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <list>
#include <mutex>
#include <string>

#include "store/fileutil.h"
#include "store/fileutil_native.h"
#include "store/last_error.h"

namespace fileutil {

namespace {

constexpr int kLockAttempts = 12;
constexpr int kLockPauseMs = 100;
constexpr char16_t kLockSuffix[] = u".(lock)";

struct HeldLock {
  std::string lock_file;  // on-disk form: "\" and "/" spellings of a path agree
  int fd = -1;
  unsigned count = 0;  // wide enough that many nested locks never wrap
};

struct LockTable {
  std::mutex mutex;
  std::list<HeldLock> held;  // newest first

  std::list<HeldLock>::iterator find(const std::string& lock_file) {
    for (auto it = held.begin(); it != held.end(); ++it)
      if (it->lock_file == lock_file) return it;
    return held.end();
  }
};

LockTable& table() {
  static LockTable instance;
  return instance;
}

// One attempt: open (creating) the lock file and take its flock without
// waiting. The file must still be the one at the path afterwards: a holder
// that unlocked meanwhile deletes the file, and a lock on a deleted file
// would let a third process in beside us.
int try_lock_file(const std::string& lock_file) {
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return -1;
  struct stat held {};
  struct stat now {};
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
      ::stat(lock_file.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
      held.st_ino == now.st_ino)
    return fd;
  ::close(fd);
  return -1;
}

// The on-disk lock file of a path; false when it would pass the path limit.
bool lock_file_of(const char16_t* path, std::string& lock_file) {
  if (!path || !*path) return false;
  const std::u16string p = std::u16string(path) + kLockSuffix;
  return p.size() <= kMaxPath && native::path(p.c_str(), lock_file);
}

}  // namespace

int lock(const char16_t* path) {
  std::string lock_file;
  if (!lock_file_of(path, lock_file)) return err::fail(err::bad_parameter);

  LockTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.find(lock_file);
  if (it != t.held.end()) {
    ++it->count;
    return 0;
  }
  for (int attempt = 1; attempt <= kLockAttempts; ++attempt) {
    const int fd = try_lock_file(lock_file);
    if (fd >= 0) {
      t.held.push_front(HeldLock{lock_file, fd, 1});
      return 0;
    }
    native::pause_ms(kLockPauseMs);
  }
  return err::fail(err::lock_busy);
}

int unlock(const char16_t* path) {
  std::string lock_file;
  if (!lock_file_of(path, lock_file)) return err::fail(err::not_locked);
  LockTable& t = table();
  std::lock_guard<std::mutex> guard(t.mutex);
  auto it = t.find(lock_file);
  if (it == t.held.end()) return err::fail(err::not_locked);
  if (--it->count > 0) return 0;
  // Deleted while still locked: a process waiting on this file then sees on
  // its re-check that the file is gone, and tries a fresh one.
  ::unlink(it->lock_file.c_str());
  ::close(it->fd);
  t.held.erase(it);
  return 0;
}

}  // namespace fileutil
