// Processes killed at random points of their saves and closes: the database
// always opens afterwards, holding the state of the last finished save or of
// the one in flight, every backup opens, and the next opening leaves no
// temporary file behind. Four databases are worked on side by side.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <new>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/synthetic_family.h"
#include "editing/working_copy.h"
#include "model/family.h"
#include "shell/saver.h"
#include "store/fileutil.h"
#include "temp_folder.h"
#include "tests/store/shared_page.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKillsPerLane = 1;  // the sanitizers slow every process down many times over
#else
constexpr int kKillsPerLane = 25;
#endif
constexpr int kLanes = 4;

// A helper process (save_kill_child, person_ops_kill_child) with its
// standard output read line by line.
class Helper {
 public:
  Helper(const char* mode, const std::string& database, int person)
      : Helper(QV_SAVE_KILL_CHILD, {mode, database, std::to_string(person)}) {}
  Helper(const char* program, const std::vector<std::string>& args) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv{const_cast<char*>(program)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execv(program, argv.data());
      _exit(127);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~Helper() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // The next line; "" at the end of the output or after 120 s.
  std::string line() {
    for (;;) {
      const size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string l = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return l;
      }
      pollfd p{fd_, POLLIN, 0};
      if (fd_ < 0 || poll(&p, 1, 120000) <= 0) return "";
      char buffer[512];
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) return "";
      pending_.append(buffer, static_cast<size_t>(n));
    }
  }
  // Kills (or, with kill_it false, waits for) the process; its status.
  int end(bool kill_it) {
    int status = -1;
    if (pid_ <= 0) return status;
    if (kill_it) kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int fd_ = -1;
  std::string pending_;
};

std::string note_of(int round) { return round == 0 ? "" : "round " + std::to_string(round); }

// One database killed again and again; what went wrong, one line each.
std::vector<std::string> run_lane(const std::string& database, int person, unsigned seed) {
  std::vector<std::string> faults;
  std::mt19937 rng(seed);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int state = 0;  // the round the file holds
  for (int k = 0; k < kKillsPerLane && faults.empty(); ++k) {
    const std::string at = database + " kill " + std::to_string(k) + ": ";
    int started = state, done = state;
    {
      Helper child("run", database, person);
      // Where: anywhere, in the write of a save, or in a close (its last
      // save and the rotation of the backups).
      const int mode = static_cast<int>((k + seed) % 3);
      const std::string wanted = mode == 0 ? "open" : mode == 1 ? "start " : "close ";
      const int skip = mode == 2 ? 0 : between(0, 1);
      for (int seen = 0;;) {
        const std::string l = child.line();
        if (l.empty()) {
          faults.push_back(at + "the child ended before it was killed");
          break;
        }
        if (l.rfind("start ", 0) == 0) started = std::atoi(l.c_str() + 6);
        if (l.rfind("done ", 0) == 0) done = std::atoi(l.c_str() + 5);
        if (l.rfind(wanted, 0) == 0 && seen++ == skip) break;
      }
      const int delay_us = mode == 0 ? between(0, 100000) : mode == 1 ? between(0, 20000) : between(0, 60000);
      std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
      const int status = child.end(true);
      if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
        faults.push_back(at + "the child ended on its own with " + std::to_string(status));
      }
      for (std::string l = child.line(); !l.empty(); l = child.line()) {
        if (l.rfind("start ", 0) == 0) started = std::atoi(l.c_str() + 6);
        if (l.rfind("done ", 0) == 0) done = std::atoi(l.c_str() + 5);
      }
    }
    Helper check("check", database, person);
    std::string held = "(nothing)";
    for (std::string l = check.line(); !l.empty(); l = check.line()) {
      if (l.rfind("held ", 0) == 0) held = l.substr(5);
      if (l == "held") held = "";
      if (l.rfind("temporary ", 0) == 0 || l.rfind("backup ", 0) == 0) faults.push_back(at + "left " + l);
    }
    const int status = check.end(false);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      faults.push_back(at + "the database does not open (" + std::to_string(status) + ")");
    } else if (held == note_of(started)) {
      state = started;
    } else if (held == note_of(done)) {
      state = done;
    } else {
      faults.push_back(at + "holds \"" + held + "\", last finished save " + std::to_string(done) + ", in flight " +
                       std::to_string(started));
    }
  }
  return faults;
}

class FamilyKill : public testfs::DatabaseFileTest {};

TEST_F(FamilyKill, KilledSavesAndClosesLeaveAWholeDatabase) {
  ASSERT_EQ(bench::write_synthetic_family(path_.c_str(), {.persons = 10000, .seed = 11}), 0);
  ASSERT_EQ(open(), 0);
  int person = 0;
  ASSERT_EQ(family::current().doc.get_attr_int(0, "Family/persons/person[5000]/id", &person), 0);
  family::reset_state(family::current());

  std::vector<std::string> databases;
  for (int lane = 0; lane < kLanes; ++lane) {
    const fs::path folder = fs::path(db_).parent_path() / ("lane" + std::to_string(lane));
    fs::create_directories(folder);
    databases.push_back((folder / "family.qvn").string());
    fs::copy_file(db_, databases.back());
  }
  std::vector<std::vector<std::string>> faults(kLanes);
  std::vector<std::thread> lanes;
  for (int lane = 0; lane < kLanes; ++lane) {
    lanes.emplace_back([&, lane] { faults[lane] = run_lane(databases[lane], person, 20261212u + lane); });
  }
  for (std::thread& t : lanes) t.join();
  for (const auto& lane : faults) {
    for (const std::string& f : lane) ADD_FAILURE() << f;
  }
}

// --- Person operations killed at random --------------------------------------

// The number of kills: a short run by default, longer ones by the
// environment (QV_PERSON_OPS_KILLS, and QV_PERSON_OPS_SEED to repeat a run).
unsigned env_or(const char* name, unsigned fallback) {
  const char* v = std::getenv(name);
  return v && *v ? static_cast<unsigned>(std::strtoul(v, nullptr, 10)) : fallback;
}

TEST_F(FamilyKill, KilledPersonOperationsLeaveASoundDatabase) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const unsigned kills = env_or("QV_PERSON_OPS_KILLS", 2);
#else
  const unsigned kills = env_or("QV_PERSON_OPS_KILLS", 6);
#endif
  const unsigned seed = env_or("QV_PERSON_OPS_SEED", 20261213u);
  ASSERT_EQ(bench::write_synthetic_family(path_.c_str(), {.persons = 2000, .seed = seed}), 0);
  std::mt19937 rng(seed);
  auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  int finished = 0;
  for (unsigned k = 0; k < kills; ++k) {
    const std::string at = "seed " + std::to_string(seed) + " kill " + std::to_string(k) + ": ";
    {
      // Every other run dies just before one of its saves puts the file in
      // place (the file holds the save before); the others are killed at a
      // random moment of one of their first operations.
      const bool at_save = k % 2 == 0;
      std::vector<std::string> args{"run", db_, std::to_string(seed + k)};
      if (at_save) args.push_back(std::to_string(between(1, 8)));
      Helper child(QV_PERSON_OPS_KILL_CHILD, args);
      const int wanted = between(1, 6);
      for (;;) {
        const std::string l = child.line();
        if (l.empty()) {
          ASSERT_TRUE(at_save) << at << "the child ended before it was killed";
          break;
        }
        if (l.rfind("done ", 0) == 0) ++finished;
        if (!at_save && l.rfind("op " + std::to_string(wanted) + " ", 0) == 0) break;
      }
      if (!at_save) std::this_thread::sleep_for(std::chrono::microseconds(between(0, 200000)));
      const int status = child.end(!at_save);
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << at << "ended with " << status;
    }
    Helper check(QV_PERSON_OPS_KILL_CHILD, {"check", db_});
    for (std::string l = check.line(); !l.empty(); l = check.line()) ADD_FAILURE() << at << l;
    const int status = check.end(false);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << at << "the database does not open";
    if (HasFailure()) break;
  }
  RecordProperty("operations_finished", finished);
}

// --- Writing children that die or stop --------------------------------------

// The test process's id: the hooks below act in a forked save's child only.
pid_t g_test_pid = 0;

// Kills the child at its first write into its temporary file.
int kill_child_at_write(fileutil::fault::Call call, void*) {
  if (call == fileutil::fault::Call::write && ::getpid() != g_test_pid) ::kill(::getpid(), SIGKILL);
  return 0;
}

// Stops the child at its first write, its id in the shared word first.
int stop_child_at_write(fileutil::fault::Call call, void* user) {
  if (call == fileutil::fault::Call::write && ::getpid() != g_test_pid) {
    static_cast<std::atomic<pid_t>*>(user)->store(::getpid());
    ::raise(SIGSTOP);
  }
  return 0;
}

std::vector<std::string> temporary_files(const std::string& database) {
  std::vector<std::string> found;
  for (const fs::path& folder : {fs::path(database).parent_path(), fs::path(database + "_mmfiles")}) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec)) {
      if (e.path().filename().string().ends_with(".~~~")) found.push_back(e.path().string());
    }
  }
  return found;
}

std::string person_note(int person) {
  char note[64] = {};
  if (family::current().doc.get_text(0, xml::format_path("Family/persons/person[id=%d]/note", person).c_str(), note,
                                     sizeof note)) {
    note[0] = 0;
  }
  return note;
}

class FamilyChild : public testfs::DatabaseFileTest {
 protected:
  void SetUp() override {
    testfs::DatabaseFileTest::SetUp();
    g_test_pid = ::getpid();
    ASSERT_EQ(bench::write_synthetic_family(path_.c_str(), {.persons = 200, .seed = 5}), 0);
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(family::current().doc.get_attr_int(0, "Family/persons/person[50]/id", &person_), 0);
  }
  void TearDown() override {
    fileutil::fault::set_hook(nullptr, nullptr);
    family::set_save_wait_limit(std::chrono::milliseconds(0));
    testfs::DatabaseFileTest::TearDown();
  }
  void commit_note(const char* note) {
    WorkingCopy w(family::current(), person_);
    w.set_note(note);
    ASSERT_EQ(w.commit(nullptr, false), 0);
  }
  // Commits a note, its save's writer stopping at its first write, and runs
  // the wait on a thread: whether the wait ended before a watchdog (not a
  // time goal: a wait that never ends would hang the run). Afterwards no
  // writer stops any more; the id of the stopped one is in stopped_.
  bool wait_ends_while_the_writer_stops(const std::function<void()>& wait) {
    // The child's id reaches the test through a page they share.
    fileutil::fault::set_hook(&stop_child_at_write, &*stopped_);
    family::set_save_wait_limit(std::chrono::milliseconds(300));
    commit_note("written without the child");
    std::atomic<bool> done{false};
    std::thread waiting([&] {
      wait();
      done = true;
    });
    for (int n = 0; n < 600 && !done; ++n) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const bool ended = done;
    // Let a wait that holds go on: no child stops any more, and the stopped ones die.
    fileutil::fault::set_hook(nullptr, nullptr);
    while (!done) {
      if (stopped_->load() > 0) ::kill(stopped_->load(), SIGKILL);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    waiting.join();
    return ended;
  }
  void expect_stopped_writer_ended() {
    ASSERT_GT(stopped_->load(), 0) << "no child was stopped";
    EXPECT_TRUE(::kill(stopped_->load(), 0) != 0 && errno == ESRCH) << "the stopped child lives on";
  }
  // As the program saves: a commit's save starts on its notice.
  frame::Saver saver_{family::current()};
  int person_ = 0;
  SharedPage<std::atomic<pid_t>> stopped_;
};

// Children killed while they write (by anyone, the OOM killer, a crash)
// leave nothing behind, however many: the saves after them and the close
// succeed.
TEST_F(FamilyChild, TwoHundredKilledWritersLeaveNoTemporaryFile) {
  fileutil::fault::set_hook(&kill_child_at_write, nullptr);
  for (int k = 0; k < 200; ++k) {
    family::save_database(family::current());
    ASSERT_NE(family::wait_for_save(), 0) << "child " << k << " was not killed";
  }
  fileutil::fault::set_hook(nullptr, nullptr);
  EXPECT_THAT(temporary_files(db_), ::testing::IsEmpty());
  commit_note("after the kills");
  EXPECT_EQ(family::wait_for_save(), 0) << "g_last_error " << g_last_error;
  const size_t told = host_.messages.size();  // the failed saves were told once
  family::close_database(family::current());
  EXPECT_EQ(host_.messages.size(), told) << "the close could not write";
  EXPECT_THAT(temporary_files(db_), ::testing::IsEmpty());
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(person_note(person_), "after the kills");
}

// A child stopped while it writes holds neither the close nor the program:
// after its limit the close ends it and writes the state itself.
TEST_F(FamilyChild, StoppedWriterIsEndedByTheClose) {
  ASSERT_TRUE(wait_ends_while_the_writer_stops([] { family::close_database(family::current()); }))
      << "the close waited for the stopped child";
  expect_stopped_writer_ended();
  EXPECT_THAT(temporary_files(db_), ::testing::IsEmpty());
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(person_note(person_), "written without the child");
}

// A bare wait for the save (at exit, after a merge) holds no more than the
// close for a writer stopped while it writes: after its limit the writer is
// ended and the state written without it.
TEST_F(FamilyChild, StoppedWriterIsEndedByAWaitForTheSave) {
  int result = -1;
  ASSERT_TRUE(wait_ends_while_the_writer_stops([&result] { result = family::wait_for_save(); }))
      << "the wait held for the stopped child";
  expect_stopped_writer_ended();
  EXPECT_EQ(result, 0);
  family::close_database(family::current());
  ASSERT_EQ(open(), 0);
  EXPECT_EQ(person_note(person_), "written without the child");
}

}  // namespace
