// Jobs run in a forked child: what the child sees, what comes back, and
// what a killed parent or child leaves.
#include "store/forked_job.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/memutil.h"
#include "tests/store/fileutil_scratch.h"

namespace {

class ForkedJob : public FileScratch {};

// The parent's data as the job saw it, written to a file.
struct Snapshot {
  std::string value;
  std::u16string path;
};

int write_value(void* user) {
  const auto* s = static_cast<const Snapshot*>(user);
  return fileutil::write_all(s->path.c_str(), s->value.data(), s->value.size());
}

// The child writes what the data held at the fork, however the parent
// changes it meanwhile; the child's own changes never reach the parent.
TEST_F(ForkedJob, TheChildSeesTheDataAsItStoodAtTheFork) {
  Snapshot s{std::string(1 << 20, 'a'), p("out.txt")};
  forked_job::Child child;
  ASSERT_EQ(forked_job::start(&write_value, &s, &child), 0);
  EXPECT_GT(child.pid, 0);
  s.value.assign(1 << 20, 'b');
  ASSERT_EQ(forked_job::finish(&child), 0);
  EXPECT_EQ(child.pid, -1);
  EXPECT_EQ(content("out.txt"), std::string(1 << 20, 'a'));
}

int fails_disk_full(void*) { return err::fail(err::disk_full); }
int fails_without_code(void*) {
  g_last_error = 0;
  return 1;
}
int succeeds(void*) { return 0; }
int killed(void*) {
  raise(SIGKILL);
  return 0;
}
int ends_at_once(void*) { _exit(0); }

// The job's result reaches the parent; a child that ends without telling
// (killed, gone) is a failed write.
TEST_F(ForkedJob, ResultsReachTheParent) {
  struct Case {
    const char* name;
    forked_job::Job job;
    int result;
    int error;
  };
  const Case cases[] = {
      {"succeeds", &succeeds, 0, 0},
      {"fails with a code", &fails_disk_full, 1, err::disk_full},
      {"fails without a code", &fails_without_code, 1, err::write},
      {"killed", &killed, 1, err::write},
      {"ends without telling", &ends_at_once, 1, err::write},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    forked_job::Child child;
    ASSERT_EQ(forked_job::start(c.job, nullptr, &child), 0);
    g_last_error = 0;
    EXPECT_EQ(forked_job::finish(&child), c.result);
    if (c.result) {
      EXPECT_EQ(g_last_error, c.error);
    }
    // Collected: no child of this process is left.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  }
  forked_job::Child none;
  EXPECT_EQ(forked_job::finish(&none), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

int sums_block(void* user) {
  const auto* block = static_cast<const std::vector<unsigned char>*>(user);
  size_t sum = 0;
  for (unsigned char c : *block) sum += c;
  return sum == 7 * block->size() ? 0 : err::fail(err::write);
}

// Memory left out of forks is not in the child's image while the guard
// lives (a child that reads it dies, and the write fails), and is again
// after; the parent keeps it throughout.
TEST_F(ForkedJob, MemoryLeftOutOfForksIsNotTheChilds) {
  std::vector<unsigned char> block(size_t{4} << 20, 7);
  {
    const memutil::LeftOutOfForks left_out(block.data(), block.size());
    forked_job::Child child;
    ASSERT_EQ(forked_job::start(&sums_block, &block, &child), 0);
    EXPECT_EQ(forked_job::finish(&child), 1);
    EXPECT_EQ(block[block.size() / 2], 7);
  }
  forked_job::Child child;
  ASSERT_EQ(forked_job::start(&sums_block, &block, &child), 0);
  EXPECT_EQ(forked_job::finish(&child), 0);
}

// Refused, the caller does the work itself: nothing is forked.
TEST_F(ForkedJob, DisabledStartRefuses) {
  forked_job::set_enabled(false);
  forked_job::Child child;
  EXPECT_EQ(forked_job::start(&succeeds, nullptr, &child), 1);
  EXPECT_EQ(child.pid, -1);
  forked_job::set_enabled(true);
  EXPECT_EQ(forked_job::start(nullptr, nullptr, &child), 1);
  EXPECT_EQ(g_last_error, err::bad_parameter);
}

// A child killed in the middle of a replacement leaves a temporary file
// named after the parent: kept while the parent runs, a leftover of the
// parent's once it has ended.
int killed_while_writing(void* user) {
  fileutil::AtomicFile file;
  if (file.open(static_cast<const std::u16string*>(user)->c_str())) return 1;
  raise(SIGKILL);
  return 0;
}

TEST_F(ForkedJob, AKilledChildsTemporaryFileIsTheParents) {
  const std::u16string target = p("data.qvn");
  forked_job::Child child;
  ASSERT_EQ(forked_job::start(&killed_while_writing, const_cast<std::u16string*>(&target), &child), 0);
  EXPECT_EQ(forked_job::finish(&child), 1);
  std::string left;
  for (const auto& e : fs::directory_iterator(dir_)) left += e.path().filename().string();
  EXPECT_NE(left.find(".data.qvn." + std::to_string(getpid()) + "_"), std::string::npos) << left;
  EXPECT_EQ(fileutil::AtomicFile::remove_stale(p("").c_str(), u"data.qvn"), 0);
}

int waits_forever(void*) {
  for (;;) pause();
}

// Whether a process has ended (gone, or a zombie nobody collected yet).
bool ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const size_t close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

// A killed program leaves no writer behind: the child dies with it.
TEST_F(ForkedJob, TheChildDiesWithItsParent) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t parent = fork();
  ASSERT_GE(parent, 0);
  if (parent == 0) {
    forked_job::Child child;
    if (forked_job::start(&waits_forever, nullptr, &child)) _exit(1);
    if (write(fds[1], &child.pid, sizeof child.pid) != sizeof child.pid) _exit(1);
    for (;;) pause();
  }
  close(fds[1]);
  pid_t grandchild = 0;
  ASSERT_EQ(read(fds[0], &grandchild, sizeof grandchild), static_cast<ssize_t>(sizeof grandchild));
  close(fds[0]);
  EXPECT_FALSE(ended(grandchild));
  kill(parent, SIGKILL);
  waitpid(parent, nullptr, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!ended(grandchild) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(ended(grandchild));
}

}  // namespace
