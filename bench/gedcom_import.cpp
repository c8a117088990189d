// The GEDCOM import on generated files of 100,000 and 1,000,000 persons: the
// time and peak memory of the import, the time to open the database it
// writes, and, as the reference, the time Gramps takes to import the
// 100,000-person file. Goals: the import at least 150 times as fast as
// Gramps', its peak memory at most 8 times the file, and 1,000,000 persons
// at most 11 times as long as 100,000.
//
//   gedcom_import [--no-gramps] [persons ...]   (default: 100000 1000000)
//   gedcom_import --profile persons              (one import in this process, for a profiler)
//   gedcom_import --import file folder           (one import of a file, as the bench runs it;
//                                                 prints its peak resident memory in kB)
//
// Each import runs in a fresh process of its own (this program started
// again with --import), so that the peak memory is that of one import and
// nothing of the bench's own; each opening runs in a child process. Gramps is used when it is installed
// (Debian: apt-get install gramps); it runs as "gramps -C <tree> -i <file>"
// with a temporary HOME.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/gedcom_generator.h"
#include "bench/must.h"
#include "exchange/gedcom_import.h"
#include "model/family.h"
#include "store/strutil.h"
#include "store/xml.h"

namespace fs = std::filesystem;

namespace {

struct Run {
  bool ok = false;
  double seconds = 0;
  double cpu_seconds = 0;  // user and system: what a loaded machine changes least
  double peak_mb = 0;
};

// Runs the work in a child process: its wall time and peak resident memory.
Run in_child(const std::function<int()>& work) {
  std::fflush(stdout);  // the child must not write the parent's buffered lines again
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) _exit(work());
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const auto secs = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
  };
  run.cpu_seconds = secs(usage.ru_utime) + secs(usage.ru_stime);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

int import(const std::string& gedcom, const std::string& folder, gedcom::ImportOptions options = {}) {
  options.gedcom_path = strutil::utf8_to_wide(gedcom);
  options.target_folder = strutil::utf8_to_wide(folder);
  options.confirm_overwrite = [](const std::u16string&) { return true; };
  xml errors;
  bench::must(errors.create(nullptr, "errors"));
  gedcom::ImportResult result;
  return gedcom::import_file(options, errors, &result).code == 0 ? 0 : 1;
}

// How soon a stop ends an import, asked after a while (while the file is
// read and decoded, at the larger sizes) and halfway through the records.
// Each in a child of its own.
void stop_times(const std::string& gedcom, const std::string& folder) {
  for (const int at : {-200, 30}) {
    in_child([&]() {
      std::atomic<bool> stop{false};
      std::atomic<int> progress{0};
      gedcom::ImportOptions options;
      options.stop = &stop;
      options.progress = [&](int p) { progress = p; };
      int rc = 0;
      const auto start = std::chrono::steady_clock::now();
      std::thread worker([&] { rc = import(gedcom, folder, options); });
      if (at < 0) std::this_thread::sleep_for(std::chrono::milliseconds(-at));
      else
        while (progress < at && rc == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const auto asked = std::chrono::steady_clock::now();
      stop = true;
      worker.join();
      const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
      std::printf("  a stop %.0f ms into the import (at %d%%) ended it after %.0f ms%s\n", ms(asked - start),
                  progress.load(), ms(std::chrono::steady_clock::now() - asked), rc ? "" : " (it had ended)");
      std::fflush(stdout);
      return 0;
    });
  }
}

// The peak resident memory of this process in kB (VmHWM): after an exec it
// is that of the new program alone, unlike the rusage of a forked child,
// which keeps the peak from before the exec.
long own_peak_kb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

// The import in a fresh process, which prints its own peak: a forked child
// would count the bench's own resident pages in its peak.
Run import_in_process(const std::string& gedcom, const std::string& folder) {
  int fds[2];
  if (pipe(fds)) return {};
  Run run = in_child([&]() {
    close(fds[0]);
    if (dup2(fds[1], STDOUT_FILENO) < 0) return 1;
    execl("/proc/self/exe", "gedcom_import", "--import", gedcom.c_str(), folder.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
  close(fds[1]);
  char text[32] = {};
  const ssize_t n = read(fds[0], text, sizeof text - 1);
  close(fds[0]);
  const long peak_kb = n > 0 ? std::atol(text) : 0;
  run.ok = run.ok && peak_kb > 0;
  run.peak_mb = static_cast<double>(peak_kb) / 1024.0;
  return run;
}

Run gramps(const std::string& gedcom, const std::string& work) {
  const std::string home = work + "/gramps_home";
  fs::create_directories(home);
  return in_child([&]() {
    setenv("HOME", home.c_str(), 1);
    const std::string tree = "bench" + std::to_string(getpid());
    if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) return 1;
    execlp("gramps", "gramps", "-y", "-C", tree.c_str(), "-i", gedcom.c_str(), static_cast<char*>(nullptr));
    return 127;
  });
}

bool have_gramps() { return std::system("command -v gramps > /dev/null 2>&1") == 0; }

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> sizes;
  bool reference = true;
  if (argc == 4 && std::strcmp(argv[1], "--import") == 0) {
    const int rc = import(argv[2], argv[3]);
    std::printf("%ld\n", own_peak_kb());
    return rc;
  }
  if (argc == 3 && std::strcmp(argv[1], "--profile") == 0) {
    char tmpl[] = "/tmp/qv_bench_gedcom_XXXXXX";
    if (!mkdtemp(tmpl)) return 1;
    const std::string gedcom = std::string(tmpl) + "/bench.ged";
    std::ofstream(gedcom, std::ios::binary) << bench::generate_gedcom({std::atoi(argv[2]), 7});
    const auto start = std::chrono::steady_clock::now();
    const int rc = import(gedcom, std::string(tmpl) + "/db");
    std::printf("import: %.2f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    fs::remove_all(tmpl);
    return rc;
  }
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no-gramps") == 0) reference = false;
    else sizes.push_back(std::atoi(argv[i]));
  }
  if (sizes.empty()) sizes = {100000, 1000000};
  char tmpl[] = "/tmp/qv_bench_gedcom_XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string work = tmpl;

  std::printf("%10s %9s %9s %9s %11s %9s %10s %9s %9s\n", "persons", "file MB", "import s", "cpu s", "persons/s",
              "peak MB", "peak/file", "open s", "import/open");
  double first_seconds = 0;
  double first_cpu = 0;
  int first_size = 0;
  std::string gramps_file;
  for (const int size : sizes) {
    bench::GedcomCounts counts;
    const std::string gedcom = work + "/bench_" + std::to_string(size) + ".ged";
    size_t file_bytes = 0;
    {
      const std::string text = bench::generate_gedcom({size, 7}, &counts);
      std::ofstream(gedcom, std::ios::binary) << text;
      file_bytes = text.size();
    }
    const std::string folder = work + "/db_" + std::to_string(size);
    const Run run = import_in_process(gedcom, folder);
    const std::string database = folder + "/bench_" + std::to_string(size) + ".qvn";
    const Run open = in_child([&]() {
      return family::open_database(family::current(), strutil::utf8_to_wide(database).c_str()).failed() ? 1 : 0;
    });
    const double file_mb = static_cast<double>(file_bytes) / (1024.0 * 1024.0);
    std::printf("%10d %9.1f %9.2f %9.2f %11.0f %9.0f %10.1f %9.2f %9.2f%s\n", counts.persons, file_mb, run.seconds,
                run.cpu_seconds, counts.persons / run.seconds, run.peak_mb, run.peak_mb / file_mb, open.seconds,
                run.seconds / open.seconds, run.ok && open.ok ? "" : "  (failed)");
    if (!first_size) {
      first_size = size;
      first_seconds = run.seconds;
      first_cpu = run.cpu_seconds;
      gramps_file = gedcom;
    } else {
      std::printf(
          "  %d persons take %.1f times as long as %d, %.1f times the processor time (goal: at most 11 times)\n", size,
          run.seconds / first_seconds, first_size, run.cpu_seconds / first_cpu);
    }
    fs::remove_all(folder);
    stop_times(gedcom, folder);
    fs::remove_all(folder);
  }
  if (!reference) {
    // asked not to run the reference
  } else if (have_gramps()) {
    const Run ref = gramps(gramps_file, work);
    std::printf(
        "Gramps, %d persons: %.1f s%s (%.1f s of processor time), %.0f persons/s; the import is %.0f times as fast, "
        "%.0f times by processor time (goal: at least 150)\n",
        first_size, ref.seconds, ref.ok ? "" : " (failed)", ref.cpu_seconds, first_size / ref.seconds,
        ref.seconds / first_seconds, ref.cpu_seconds / first_cpu);
  } else {
    std::printf("Gramps is not installed (Debian: apt-get install gramps): no reference figure\n");
  }
  fs::remove_all(work);
  return 0;
}
