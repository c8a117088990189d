#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "tests/store/fileutil_scratch.h"

namespace {

using FileutilLock = FileScratch;
using Clock = std::chrono::steady_clock;

// A second process that takes a lock and holds it until told to let go.
class LockHolder {
 public:
  explicit LockHolder(const std::u16string& path, bool release_on_exit = true) {
    if (pipe(ready_) != 0 || pipe(go_) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const char taken = fileutil::lock(path.c_str()) == 0 ? 'y' : 'n';
      (void)!::write(ready_[1], &taken, 1);
      char c;
      (void)!::read(go_[0], &c, 1);
      _exit(release_on_exit && fileutil::unlock(path.c_str()) ? 3 : 0);
    }
    char taken = 'n';
    taken_ = ::read(ready_[0], &taken, 1) == 1 && taken == 'y';
  }
  ~LockHolder() { release(); }

  bool taken() const { return taken_; }
  // Lets the child go and waits for its end.
  void release() {
    if (pid_ <= 0) return;
    (void)!::write(go_[1], "x", 1);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
    for (int fd : {ready_[0], ready_[1], go_[0], go_[1]}) ::close(fd);
  }

 private:
  int ready_[2] = {-1, -1};
  int go_[2] = {-1, -1};
  pid_t pid_ = -1;
  bool taken_ = false;
};

TEST_F(FileutilLock, CountedPerPath) {
  const std::u16string db = p("family.qvn");
  const std::string lock_file = n("family.qvn.(lock)");
  ASSERT_EQ(fileutil::lock(db.c_str()), 0);
  EXPECT_TRUE(fs::exists(lock_file));
  // The same path spelled with "\" is the same lock.
  std::u16string backslashed = db;
  backslashed[backslashed.rfind(u'/')] = u'\\';
  ASSERT_EQ(fileutil::lock(backslashed.c_str()), 0);

  EXPECT_EQ(fileutil::unlock(db.c_str()), 0);
  EXPECT_TRUE(fs::exists(lock_file));  // one count left
  EXPECT_EQ(fileutil::unlock(db.c_str()), 0);
  EXPECT_FALSE(fs::exists(lock_file));
  g_last_error = 0;
  EXPECT_EQ(fileutil::unlock(db.c_str()), 1);
  EXPECT_EQ(g_last_error, err::not_locked);
}

TEST_F(FileutilLock, BadPathsAreRefused) {
  // The lock file's path would pass 1024 characters: refused, not cut.
  const std::u16string folder = p("");
  const std::u16string too_long = folder + std::u16string(1018 - folder.size(), u'x');
  g_last_error = 0;
  EXPECT_EQ(fileutil::lock(too_long.c_str()), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  g_last_error = 0;
  EXPECT_EQ(fileutil::lock(nullptr), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
  g_last_error = 0;
  EXPECT_EQ(fileutil::unlock(p("never").c_str()), 1);
  EXPECT_EQ(g_last_error, err::not_locked);
}

TEST_F(FileutilLock, AnotherProcessWaitsThenFails) {
  const std::u16string db = p("family.qvn");
  LockHolder other(db);
  ASSERT_TRUE(other.taken());

  const auto start = Clock::now();
  g_last_error = 0;
  EXPECT_EQ(fileutil::lock(db.c_str()), 1);
  EXPECT_EQ(g_last_error, err::lock_busy);
  // Twelve attempts with 100 ms after each.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1150));

  other.release();
  EXPECT_EQ(fileutil::lock(db.c_str()), 0);
  EXPECT_EQ(fileutil::unlock(db.c_str()), 0);
}

TEST_F(FileutilLock, EndsWithItsProcess) {
  const std::u16string db = p("family.qvn");
  {
    LockHolder crashed(db, false);
    ASSERT_TRUE(crashed.taken());
  }
  // The lock file is left behind, but nobody holds it any more.
  EXPECT_TRUE(fs::exists(n("family.qvn.(lock)")));
  EXPECT_EQ(fileutil::lock(db.c_str()), 0);
  EXPECT_EQ(fileutil::unlock(db.c_str()), 0);
}

}  // namespace
