#include "platform/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "tests/support/child_exit.h"

namespace {

// The exit code of a forked child that runs fn; -1 when it did not exit.
int in_child(const std::function<int()>& fn) {
  const pid_t pid = fork();
  if (pid == 0) testfork::exit_child(fn);
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace

// In a child of its own: the handlers stay for the life of the process.
// Each signal reaches the pipe, in order, and ends nothing; one that reaches
// a process forked from it (the background save's writer) is not taken for
// the program's own.
TEST(EndSignals, ReachThePipeInsteadOfEndingTheProgram) {
  const int code = in_child([] {
    const int fd = endsignal::catch_end_signals();
    if (fd < 0) return 1;
    if (endsignal::catch_end_signals() != fd) return 2;
    if (endsignal::next_end_signal(fd) != 0) return 3;
    raise(SIGTERM);
    raise(SIGHUP);
    raise(SIGTERM);
    if (endsignal::next_end_signal(fd) != SIGTERM || endsignal::next_end_signal(fd) != SIGHUP ||
        endsignal::next_end_signal(fd) != SIGTERM || endsignal::next_end_signal(fd) != 0)
      return 4;
    // The forked writer finishes its work and leaves the pipe alone.
    const int writer = in_child([] {
      raise(SIGTERM);
      return 7;
    });
    if (writer != 7) return 5;
    if (endsignal::next_end_signal(fd) != 0) return 6;
    return 0;
  });
  EXPECT_EQ(code, 0);
}
