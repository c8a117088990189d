#include "platform/end_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "platform/host.h"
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

// The answer of each kind of question: the careful one while someone can
// answer (nothing changes), the one that keeps what the user typed once the
// program is ending (a save question is answered Yes, every other as
// carefully as before, for a whole run at once). Questions are asked again
// after the test.
TEST(EndSignals, EveryQuestionTakesTheAnswerThatKeepsTheUsersWork) {
  using core::Answer;
  using core::Buttons;
  struct Row {
    Buttons buttons;
    Answer careful;
    Answer ending;
  };
  const Row rows[] = {
      {Buttons::Ok, Answer::Ok, Answer::Ok},
      {Buttons::YesNo, Answer::No, Answer::No},       // remove the person? overwrite?
      {Buttons::KeepYesNo, Answer::No, Answer::Yes},  // save the changes?
      {Buttons::YesNoAll, Answer::No, Answer::NoToAll},
      {Buttons::AbortRetryIgnore, Answer::Abort, Answer::Abort},
  };
  core::Host headless;
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.buttons));
    EXPECT_EQ(core::careful_answer(row.buttons), row.careful);
    EXPECT_EQ(core::ending_answer(row.buttons), row.ending);
    EXPECT_EQ(headless.message(u"?", row.buttons), row.careful);
    core::stop_asking();
    EXPECT_EQ(headless.message(u"?", row.buttons), row.ending);
    core::resume_asking();
  }
}
