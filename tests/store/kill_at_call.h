// A program killed at a chosen file call: fn runs in a forked child, which
// dies (SIGKILL, as by a crash or the OOM killer) just before its k-th file
// call of the store's file functions after fn called arm, counted from 1
// across the processes it forks (those die with it). A k beyond the
// operation's calls lets it end: that is the kill after its last call.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "store/fileutil.h"
#include "tests/store/shared_page.h"
#include "tests/support/child_exit.h"

struct KilledRun {
  bool killed = false;  // by the hook at its call
  int code = -1;        // fn's exit code when it ended on its own
};

inline KilledRun run_killed_at(int k, const std::function<int(const std::function<void()>& arm)>& fn) {
  struct State {
    std::atomic<int> seen{0};
    std::atomic<pid_t> program{0};
    std::atomic<bool> armed{false};
    int target = 0;
  };
  static_assert(std::atomic<int>::is_always_lock_free, "the count is shared between processes");
  SharedPage<State> state;
  state->target = k;
  const pid_t child = ::fork();
  if (child == 0) {
    state->program.store(::getpid());
    fileutil::fault::set_hook(
        [](fileutil::fault::Call, void* user) {
          State& s = *static_cast<State*>(user);
          if (s.armed.load() && s.seen.fetch_add(1) + 1 == s.target) {
            ::kill(s.program.load(), SIGKILL);
            ::raise(SIGKILL);
          }
          return 0;
        },
        &*state);
    State* shared = &*state;
    testfork::exit_child([&fn, shared] { return fn([shared] { shared->armed.store(true); }); });
  }
  KilledRun run;
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return run;
  run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (WIFEXITED(status)) run.code = WEXITSTATUS(status);
  return run;
}
