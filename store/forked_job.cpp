#include "store/forked_job.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "store/fileutil.h"
#include "store/last_error.h"

namespace forked_job {

namespace {

std::atomic<bool> g_enabled{true};

// The child's whole life: it never returns into the caller's code, never
// runs exit handlers and never flushes stdio buffers it shares with the
// parent.
[[noreturn]] void run_child(Job job, void* user, pid_t parent, int result_fd) {
  // The child dies with the thread that forked it, so that a killed program
  // leaves no writer behind; a parent that is already gone gets no write.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
  fileutil::name_temporaries_after(parent);
  g_last_error = 0;
  const int code = job(user) ? (g_last_error ? g_last_error : err::write) : 0;
  for (;;) {
    const ssize_t n = ::write(result_fd, &code, sizeof code);
    if (n >= 0 || errno != EINTR) break;
  }
  ::_exit(0);
}

}  // namespace

bool enabled() { return g_enabled.load(); }

void set_enabled(bool on) { g_enabled.store(on); }

int start(Job job, void* user, Child* child) {
  if (!child || !job) return err::fail(err::bad_parameter);
  *child = Child{};
  if (!enabled()) return err::fail(err::operation_failed);
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return err::fail(err::create);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid == 0) run_child(job, user, parent, fds[1]);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return err::fail(err::memory);
  }
  child->pid = pid;
  child->result_fd = fds[0];
  return 0;
}

int finish(Child* child) {
  if (!child || child->pid <= 0) return err::fail(err::bad_parameter);
  int code = 0;
  size_t got = 0;
  while (got < sizeof code) {
    const ssize_t n = ::read(child->result_fd, reinterpret_cast<char*>(&code) + got, sizeof code - got);
    if (n > 0) {
      got += static_cast<size_t>(n);
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(child->result_fd);
  // A program that lets the system reap its children (SIGCHLD ignored)
  // makes this fail with ECHILD: the pipe has told everything already.
  while (::waitpid(child->pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  *child = Child{};
  if (got < sizeof code) return err::fail(err::write);
  return code ? err::fail(code) : 0;
}

}  // namespace forked_job
