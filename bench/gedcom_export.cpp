// The GEDCOM export on generated databases of 100,000 and 1,000,000 persons:
// the time and peak memory of opening the database and of opening it and
// exporting it, beside each other. Goals: the export of 1,000,000 persons
// within the open time, peak memory under 1.5 times the open database's,
// 1,000,000 at most 11 times as long as 100,000, and at least 100 times as
// fast as Gramps' export of the first size.
//
//   gedcom_export [--no-gramps] [persons ...]   (default: 100000 1000000)
//   gedcom_export --generate database.qvn persons  (the generated database, for the next line)
//   gedcom_export --export database.qvn out.ged   (one export in this process, for a profiler;
//                                                 QV_BENCH_ROUNDS=N: N exports)
//
// Each measurement runs in a child process of its own, which reports its
// times and its peak resident memory (VmHWM) through a pipe; the databases
// are generated once (seed 2024) in another child and kept in a temporary
// folder for the run. Unless --no-gramps, Gramps (when installed) imports
// the first export and exports it again ("gramps -O TREE -e out.ged"),
// under a temporary HOME, as the reference.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/synthetic_family.h"
#include "exchange/gedcom_writer.h"
#include "model/family.h"
#include "store/strutil.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

long own_peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

struct Figures {
  bool ok = false;
  double open_s = 0;
  double export_s = 0;
  double cpu_s = 0;  // user and system time of the whole child
  double peak_mb = 0;
};

// Runs work in a child; it fills the figures it measured, which come back
// through a pipe with the child's processor time.
Figures in_child(const std::function<int(Figures&)>& work) {
  int fds[2];
  if (pipe(fds)) return {};
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    Figures f;
    const int rc = work(f);
    f.peak_mb = static_cast<double>(own_peak_kb()) / 1024.0;
    f.ok = rc == 0;
    if (write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) _exit(2);
    _exit(0);
  }
  close(fds[1]);
  Figures f;
  const bool got = read(fds[0], &f, sizeof f) == static_cast<ssize_t>(sizeof f);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  f.cpu_s = secs(usage.ru_utime) + secs(usage.ru_stime);
  f.ok = f.ok && got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return f;
}

int open(const std::string& database, Figures& f) {
  const auto start = Clock::now();
  const int rc = family::open_database(family::current(), strutil::utf8_to_wide(database).c_str()).code;
  f.open_s = seconds_since(start);
  return rc;
}

int run_program(const std::vector<std::string>& args, const std::string& home) {
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--export") == 0) {
    // One export in this process, for a profiler.
    Figures f;
    if (open(argv[2], f)) return 1;
    gedcom::ExportOptions options;
    options.path = strutil::utf8_to_wide(argv[3]);
    // QV_BENCH_ROUNDS: the export made that many times, for a profile of the export alone.
    const char* env_rounds = std::getenv("QV_BENCH_ROUNDS");
    const int rounds = env_rounds && std::atoi(env_rounds) > 0 ? std::atoi(env_rounds) : 1;
    int rc = 0;
    for (int i = 0; i < rounds && rc == 0; ++i) {
      const auto start = Clock::now();
      rc = gedcom::export_file(family::current(), options).failed() ? 1 : 0;
      std::printf("open %.2f s, export %.2f s\n", f.open_s, seconds_since(start));
    }
    return rc;
  }
  if (argc == 4 && std::strcmp(argv[1], "--generate") == 0) {
    bench::ensure_synthetic_family(argv[2], std::atoi(argv[3]));
    return 0;
  }
  std::vector<int> sizes;
  bool gramps = true;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-gramps") == 0) gramps = false;
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  char tmpl[] = "/tmp/qv_bench_export_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string work = tmpl;

  std::printf("%10s %8s %8s %9s %8s %11s %9s %9s %10s %11s\n", "persons", "db MB", "open s", "export s", "cpu s",
              "persons/s", "ged MB", "peak MB", "open MB", "export/open");
  double first_export = 0;
  int first_size = 0;
  std::string first_gedcom;
  for (const int size : sizes) {
    const std::string database = work + "/bench_" + std::to_string(size) + ".qvn";
    const std::string gedcom = work + "/bench_" + std::to_string(size) + ".ged";
    in_child([&](Figures&) {
      bench::ensure_synthetic_family(database, size);
      return 0;
    });
    const Figures opened = in_child([&](Figures& f) { return open(database, f); });
    const Figures exported = in_child([&](Figures& f) {
      if (open(database, f)) return 1;
      gedcom::ExportOptions options;
      options.path = strutil::utf8_to_wide(gedcom);
      const auto start = Clock::now();
      const int rc = gedcom::export_file(family::current(), options).failed() ? 1 : 0;
      f.export_s = seconds_since(start);
      return rc;
    });
    std::error_code ec;
    const double db_mb = static_cast<double>(fs::file_size(database, ec)) / (1024.0 * 1024.0);
    const double ged_mb = static_cast<double>(fs::file_size(gedcom, ec)) / (1024.0 * 1024.0);
    std::printf("%10d %8.1f %8.2f %9.2f %8.2f %11.0f %9.1f %9.0f %10.0f %11.2f%s\n", size, db_mb, opened.open_s,
                exported.export_s, exported.cpu_s, size / exported.export_s, ged_mb, exported.peak_mb, opened.peak_mb,
                exported.export_s / opened.open_s, opened.ok && exported.ok ? "" : "  (failed)");
    std::printf("  peak memory of open + export: %.2f times the open database's\n", exported.peak_mb / opened.peak_mb);
    if (!first_size) {
      first_size = size;
      first_export = exported.export_s;
      first_gedcom = gedcom;
    } else {
      std::printf("  %d persons take %.1f times as long as %d (goal: at most 11 times)\n", size,
                  exported.export_s / first_export, first_size);
      fs::remove(gedcom, ec);
    }
    std::fflush(stdout);
  }
  if (gramps && std::system("command -v gramps > /dev/null 2>&1") == 0) {
    const std::string home = work + "/gramps_home";
    fs::create_directories(home);
    const std::string tree = "bench" + std::to_string(getpid());
    auto start = Clock::now();
    const int imported = run_program({"gramps", "-y", "-C", tree, "-i", first_gedcom}, home);
    const double import_s = seconds_since(start);
    start = Clock::now();
    const int exported = run_program({"gramps", "-y", "-O", tree, "-e", work + "/gramps_out.ged"}, home);
    const double export_s = seconds_since(start);
    std::printf("Gramps, %d persons: import %.1f s%s, export %.1f s%s; our export is %.0f times as fast\n", first_size,
                import_s, imported ? " (failed)" : "", export_s, exported ? " (failed)" : "", export_s / first_export);
  } else if (gramps) {
    std::printf("Gramps is not installed: no reference figure\n");
  }
  fs::remove_all(work);
  return 0;
}
