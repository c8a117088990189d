// Jobs run in a forked child: what the child sees, what comes back, and
// what a killed parent or child leaves.
#include "store/forked_job.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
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

// Minor page faults of this thread so far.
long thread_faults() {
  rusage use{};
  getrusage(RUSAGE_THREAD, &use);
  return use.ru_minflt;
}

// Writes one byte into each page of the block; the faults it took.
long write_pages(unsigned char* block, size_t pages, unsigned char value) {
  const long before = thread_faults();
  for (size_t i = 0; i < pages; ++i) block[i * 4096] = value;
  return thread_faults() - before;
}

// Lives until the parent closes its end of the pipe.
int waits_for_parent(void* user) {
  const int* fds = static_cast<const int*>(user);
  ::close(fds[1]);
  char c;
  return ::read(fds[0], &c, 1) < 0;
}

bool wait_for_passes(unsigned passes) {
  for (int i = 0; i < 2000 && forked_job::owning_passes() < passes; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return forked_job::owning_passes() >= passes;
}

// The pages written before a fork are made writable again once the last
// child is collected, so that writing them later costs no fault; never while
// a child lives, whose image they would otherwise be copied out of.
TEST_F(ForkedJob, WrittenPagesAreOwnedAgainOnceNoChildLives) {
  const std::atomic<bool> go_on{false};
  if (memutil::own_written_pages(go_on) == 0) GTEST_SKIP() << "the system cannot make pages writable";
  constexpr size_t kPages = 256;
  auto* block = static_cast<unsigned char*>(
      mmap(nullptr, kPages * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(block, MAP_FAILED);
  write_pages(block, kPages, 1);
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);

  forked_job::Child first, second;
  ASSERT_EQ(forked_job::start(&succeeds, nullptr, &first), 0);
  ASSERT_EQ(forked_job::finish(&first), 0);
  // A fork right after the collection stops the pass before it.
  ASSERT_EQ(forked_job::start(&waits_for_parent, pipe_fds, &second), 0);
  EXPECT_FALSE(forked_job::owning_pages());
  const unsigned passes = forked_job::owning_passes();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(forked_job::owning_pages());
  EXPECT_EQ(forked_job::owning_passes(), passes);

  close(pipe_fds[1]);
  EXPECT_EQ(forked_job::finish(&second), 0);
  close(pipe_fds[0]);
  ASSERT_TRUE(wait_for_passes(passes + 1));
  EXPECT_LT(write_pages(block, kPages, 3), 16);
  EXPECT_EQ(block[17 * 4096], 3);
  munmap(block, kPages * 4096);
}

// Only pages written are made writable: never touched ones take no memory,
// and what the written ones hold stays.
TEST_F(ForkedJob, OwningPagesLeavesUntouchedPagesAlone) {
  const std::atomic<bool> go_on{false};
  if (memutil::own_written_pages(go_on) == 0) GTEST_SKIP() << "the system cannot make pages writable";
  constexpr size_t kPages = 64;
  auto* block = static_cast<unsigned char*>(
      mmap(nullptr, kPages * 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(block, MAP_FAILED);
  for (size_t i = 0; i < kPages; i += 2) block[i * 4096 + 5] = static_cast<unsigned char>(i + 1);
  forked_job::Child child;
  ASSERT_EQ(forked_job::start(&succeeds, nullptr, &child), 0);
  ASSERT_EQ(forked_job::finish(&child), 0);
  EXPECT_GT(memutil::own_written_pages(go_on), 0u);
  unsigned char resident[kPages] = {};
  ASSERT_EQ(mincore(block, kPages * 4096, resident), 0);
  for (size_t i = 0; i < kPages; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(resident[i] & 1, i % 2 == 0 ? 1 : 0);
    EXPECT_EQ(block[i * 4096 + 5], i % 2 == 0 ? i + 1 : 0);
  }
  munmap(block, kPages * 4096);
}

}  // namespace
