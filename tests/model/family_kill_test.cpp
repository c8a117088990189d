// Processes killed at random points of their saves and closes: the database
// always opens afterwards, holding the state of the last finished save or of
// the one in flight, every backup opens, and the next opening leaves no
// temporary file behind. Four databases are worked on side by side.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench/synthetic_family.h"
#include "model/family.h"
#include "temp_folder.h"

namespace {

namespace fs = std::filesystem;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int kKillsPerLane = 1;  // the sanitizers slow every process down many times over
#else
constexpr int kKillsPerLane = 25;
#endif
constexpr int kLanes = 4;

// A helper process (save_kill_child) with its standard output read line by line.
class Helper {
 public:
  Helper(const char* mode, const std::string& database, int person) {
    int fds[2];
    if (pipe(fds) != 0) return;
    const std::string id = std::to_string(person);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(fds[1], STDOUT_FILENO);
      close(fds[0]);
      close(fds[1]);
      execl(QV_SAVE_KILL_CHILD, QV_SAVE_KILL_CHILD, mode, database.c_str(), id.c_str(), static_cast<char*>(nullptr));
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
  ASSERT_EQ(g_family_doc.get_attr_int(0, "Family/persons/person[5000]/id", &person), 0);
  family::reset_state();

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

}  // namespace
