// What the benchmarks measure of one step: wall and processor time, the peak
// growth of the resident size and what stays resident; and their arguments.
#pragma once

#include <malloc.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

namespace bench {

// kB of a line of a process's status file (VmRSS, VmHWM, ...); -1 when
// absent.
inline long status_kb(const char* key, const std::string& status_file = "/proc/self/status") {
  std::ifstream in(status_file);
  std::string line;
  const size_t n = std::strlen(key);
  while (std::getline(in, line)) {
    if (line.compare(0, n, key) == 0 && line.size() > n && line[n] == ':') return std::atol(line.c_str() + n + 1);
  }
  return -1;
}

// Resident kB of a process and every process it started (a web engine's
// helper processes).
inline long process_tree_kb(const std::string& pid) {
  long kb = std::max(0L, status_kb("VmRSS", "/proc/" + pid + "/status"));
  std::error_code ec;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", ec)) {
    std::ifstream children(task.path() / "children");
    for (std::string child; children >> child;) kb += process_tree_kb(child);
  }
  return kb;
}

// Lets the peak (VmHWM) start again from the present size.
inline void reset_peak() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
}

inline double cpu_now() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

struct Step {
  double seconds = 0;
  double cpu_seconds = 0;
  long peak_growth_kb = 0;
  long kept_kb = 0;
};

template <typename F>
Step measure(F&& work) {
  malloc_trim(0);
  reset_peak();
  const long before = status_kb("VmRSS");
  const double c0 = cpu_now();
  const auto t0 = std::chrono::steady_clock::now();
  work();
  const auto t1 = std::chrono::steady_clock::now();
  Step s;
  s.seconds = std::chrono::duration<double>(t1 - t0).count();
  s.cpu_seconds = cpu_now() - c0;
  s.peak_growth_kb = status_kb("VmHWM") - before;
  s.kept_kb = status_kb("VmRSS") - before;
  return s;
}

// The arguments every database benchmark takes: a work folder (made when
// missing), then the sizes; QV_BENCH_ROUNDS sets how many rounds are run.
// Runs fn in a process of its own (so that its memory and peak are its own)
// and returns what it gave back: a plain value sent through a pipe; a
// value-initialised one when the child gave nothing.
template <typename T>
T in_child(const std::function<T()>& fn) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::fflush(stdout);
  std::fflush(stderr);
  const pid_t child = fork();
  if (child == 0) {
    close(fds[0]);
    const T value = fn();
    ssize_t ignored = write(fds[1], &value, sizeof value);
    (void)ignored;
    _exit(0);
  }
  close(fds[1]);
  T value{};
  size_t got = 0;
  while (got < sizeof value) {
    const ssize_t n = read(fds[0], reinterpret_cast<char*>(&value) + got, sizeof value - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  close(fds[0]);
  if (child > 0) waitpid(child, nullptr, 0);
  return got == sizeof value ? value : T{};
}

struct Args {
  std::string folder;
  std::vector<int> sizes;
  int rounds = 3;
};

inline Args parse_args(int argc, char** argv, std::vector<int> default_sizes) {
  Args a;
  a.folder = argc > 1 ? argv[1] : "/tmp/quorvane-bench";
  mkdir(a.folder.c_str(), 0700);
  if (const char* rounds = std::getenv("QV_BENCH_ROUNDS")) a.rounds = std::max(1, std::atoi(rounds));
  for (int i = 2; i < argc; ++i) a.sizes.push_back(std::atoi(argv[i]));
  if (a.sizes.empty()) a.sizes = std::move(default_sizes);
  return a;
}

// Runs the measurement of every size, in order: run(folder, persons).
template <typename F>
auto run_sizes(const Args& a, F&& run) {
  std::vector<decltype(run(a.folder, 0))> runs;
  for (int n : a.sizes) runs.push_back(run(a.folder, n));
  return runs;
}

// Size on disk and number of the files under a folder.
inline double folder_mb(const std::string& folder, int* files = nullptr) {
  namespace fs = std::filesystem;
  uint64_t bytes = 0;
  int count = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) != 0) continue;
    bytes += static_cast<uint64_t>(st.st_blocks) * 512;
    if (S_ISREG(st.st_mode)) ++count;
  }
  if (files) *files = count;
  return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

}  // namespace bench
