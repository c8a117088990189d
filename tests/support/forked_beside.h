// Forks a child again and again while a thread of this process keeps at some
// work, for tests of locks a child must never inherit held.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>

#include "tests/support/child_exit.h"

namespace testfork {

// The children, of `forks`, whose work did not end with true within five
// seconds (a child that hangs on a lock is ended by an alarm) while `busy`
// ran again and again on another thread; -1 when a fork failed.
inline int stuck_children(const std::function<void()>& busy, const std::function<bool()>& child, int forks = 100) {
  std::atomic<bool> stop{false};
  std::thread beside([&] {
    while (!stop.load()) busy();
  });
  int stuck = 0;
  for (int i = 0; i < forks && stuck >= 0; ++i) {
    const pid_t pid = fork();
    if (pid == 0) {
      alarm(5);
      testfork::exit_child([&child] { return child() ? 0 : 1; });
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid) {
      stuck = -1;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      ++stuck;
    }
  }
  stop = true;
  beside.join();
  return stuck;
}

}  // namespace testfork
