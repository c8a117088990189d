// A failing device for tests: counts the file calls of the store and fails
// the chosen one (and, sticky, every later one) with an errno value.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "store/fileutil.h"

class DeviceFaults {
 public:
  using Call = fileutil::fault::Call;

  // Counts every call and fails none.
  DeviceFaults() { fileutil::fault::set_hook(&DeviceFaults::hook, this); }
  ~DeviceFaults() { fileutil::fault::set_hook(nullptr, nullptr); }
  DeviceFaults(const DeviceFaults&) = delete;
  DeviceFaults& operator=(const DeviceFaults&) = delete;

  // From the nth call on (1 = the next one), counted from now, of any kind,
  // calls fail with `error`: every later one too when sticky, as a device
  // that went bad; otherwise only that one.
  void fail_from(int nth, int error, bool sticky = true) {
    only_ = false;
    arm(nth, error, sticky);
  }
  // The same, counting only the calls of one kind.
  void fail_from(Call kind, int nth, int error, bool sticky = true) {
    only_ = true;
    kind_ = kind;
    arm(nth, error, sticky);
  }
  // Stops failing; the count goes on.
  void heal() { error_.store(0); }
  // Calls seen since the last fail_from or reset_count.
  int calls() const { return seen_.load(); }
  int failed() const { return failed_.load(); }
  void reset_count() { seen_.store(0); }

 private:
  void arm(int nth, int error, bool sticky) {
    error_.store(0);
    seen_.store(0);
    failed_.store(0);
    target_ = nth;
    sticky_ = sticky;
    error_.store(error);
  }

  static int hook(Call call, void* user) {
    auto* self = static_cast<DeviceFaults*>(user);
    if (self->only_ && call != self->kind_) return 0;
    const int n = self->seen_.fetch_add(1) + 1;
    const int error = self->error_.load();
    if (error == 0 || n < self->target_ || (!self->sticky_ && n != self->target_)) return 0;
    self->failed_.fetch_add(1);
    return error;
  }

  std::atomic<int> seen_{0};
  std::atomic<int> failed_{0};
  std::atomic<int> error_{0};
  int target_ = 0;
  bool sticky_ = true;
  bool only_ = false;
  Call kind_ = Call::open;
};

// Runs fn in a child process and gives its exit status, or -1 when it did not
// end within the deadline (it is killed then): a call that would wait
// forever shows as a failure instead of hanging the tests.
inline int run_with_deadline(const std::function<int()>& fn, std::chrono::seconds deadline) {
  const pid_t child = fork();
  if (child == 0) _exit(fn());
  if (child < 0) return -1;
  const auto end = std::chrono::steady_clock::now() + deadline;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The id of a process that has ended.
inline pid_t ended_process_id() {
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}
