// Runs a piece of work in a forked process that is killed (SIGKILL) just
// before its nth file call of the store, as a program ended by the system at
// that moment. The calls of the processes it forks in turn (a save's
// writer) count too; killed there, such a process takes the program with
// it. With only_writer, only the calls of such processes count, and the one
// killed dies alone.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>

#include "store/fileutil.h"
#include "tests/store/shared_page.h"
#include "tests/support/child_exit.h"

struct KilledAtCall {
  bool killed = false;  // else the work ended by itself
  int code = -1;        // its exit code then
  int calls = 0;        // the file calls it made (up to the kill), or its writers made
};

inline KilledAtCall run_killed_at_call(int nth, const std::function<int()>& work, bool only_writer = false) {
  struct State {
    std::atomic<int> seen{0};
    int nth = 0;
    pid_t program = 0;
    bool only_writer = false;
  };
  static SharedPage<State>* state = nullptr;
  SharedPage<State> page;
  state = &page;
  page->nth = nth;
  page->only_writer = only_writer;
  const pid_t child = fork();
  if (child == 0) {
    page->program = getpid();
    fileutil::fault::set_hook(
        [](fileutil::fault::Call, void*) {
          State& s = **state;
          const bool writer = getpid() != s.program;
          if (s.only_writer && !writer) return 0;
          if (s.seen.fetch_add(1) + 1 != s.nth) return 0;
          if (writer && !s.only_writer) kill(s.program, SIGKILL);
          raise(SIGKILL);
          return 0;
        },
        nullptr);
    testfork::exit_child(work);
  }
  KilledAtCall out;
  int status = 0;
  if (child > 0) waitpid(child, &status, 0);
  out.killed = child > 0 && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  if (child > 0 && WIFEXITED(status)) out.code = WEXITSTATUS(status);
  out.calls = page->seen.load();
  state = nullptr;
  return out;
}
