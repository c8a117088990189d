// A failing device for tests: counts the file calls of the store and fails
// the chosen one (and, sticky, every later one) with an errno value. Its
// count lives in memory shared with forked children, so that the calls of a
// save written by a child process count (and fail) like the parent's.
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
#include "tests/store/shared_page.h"
#include "tests/support/child_exit.h"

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
  void heal() { counts_->error.store(0); }
  // Calls seen since the last fail_from or reset_count.
  int calls() const { return counts_->seen.load(); }
  int failed() const { return counts_->failed.load(); }
  void reset_count() { counts_->seen.store(0); }

 private:
  void arm(int nth, int error, bool sticky) {
    counts_->error.store(0);
    counts_->seen.store(0);
    counts_->failed.store(0);
    target_ = nth;
    sticky_ = sticky;
    counts_->error.store(error);
  }

  static int hook(Call call, void* user) {
    auto* self = static_cast<DeviceFaults*>(user);
    if (self->only_ && call != self->kind_) return 0;
    Counts& c = *self->counts_;
    const int n = c.seen.fetch_add(1) + 1;
    const int error = c.error.load();
    if (error == 0 || n < self->target_ || (!self->sticky_ && n != self->target_)) return 0;
    c.failed.fetch_add(1);
    return error;
  }

  struct Counts {
    std::atomic<int> seen{0};
    std::atomic<int> failed{0};
    std::atomic<int> error{0};
  };
  static_assert(std::atomic<int>::is_always_lock_free, "the count is shared between processes");
  SharedPage<Counts> counts_;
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
  if (child == 0) testfork::exit_child(fn);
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
