#include "store/forked_job.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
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
// A child writes one file; more names are for names a stranger holds.
constexpr unsigned kTemporaryNames = 8;

// The child's whole life: it never returns into the caller's code, never
// runs exit handlers and never flushes stdio buffers it shares with the
// parent.
[[noreturn]] void run_child(Job job, void* user, pid_t parent, int result_fd, const fileutil::TemporaryNames& names,
                            const sigset_t& old_mask) {
  // The child dies with the thread that forked it, so that a killed program
  // leaves no writer behind; a parent that is already gone gets no write.
  // First of all: until then only a stop that cannot be blocked holds it.
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent) ::_exit(1);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  fileutil::use_temporaries(names);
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
  // Names of its own for the child, counted here where the count lasts.
  const fileutil::TemporaryNames names = fileutil::reserve_temporaries(kTemporaryNames);
  // The stops of a terminal wait until the child has its death signal.
  sigset_t stops, old_mask;
  sigemptyset(&stops);
  for (int s : {SIGTSTP, SIGTTIN, SIGTTOU}) sigaddset(&stops, s);
  ::pthread_sigmask(SIG_BLOCK, &stops, &old_mask);
  const pid_t pid = ::fork();
  if (pid == 0) run_child(job, user, parent, fds[1], names, old_mask);
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return err::fail(err::memory);
  }
  child->pid = pid;
  child->result_fd = fds[0];
  child->names = names;
  return 0;
}

Stop::Stop() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Stop::~Stop() {
  if (fd_ >= 0) ::close(fd_);
}

void Stop::request() const {
  if (fd_ < 0) return;
  const uint64_t one = 1;
  ssize_t ignored = ::write(fd_, &one, sizeof one);
  static_cast<void>(ignored);
}

int finish(Child* child, const Stop* stop) {
  if (!child || child->pid <= 0) return err::fail(err::bad_parameter);
  int code = 0;
  size_t got = 0;
  bool ended = false;
  while (got < sizeof code) {
    if (stop && stop->fd() >= 0) {
      pollfd fds[2] = {{child->result_fd, POLLIN, 0}, {stop->fd(), POLLIN, 0}};
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      if (fds[1].revents & POLLIN && !(fds[0].revents & (POLLIN | POLLHUP))) {
        // Not yet collected, so the id is still this child's. A stopped
        // child dies of this too.
        ::kill(child->pid, SIGKILL);
        ended = true;
        break;
      }
    }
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
  if (ended || got < sizeof code) return err::fail(err::write);
  return code ? err::fail(code) : 0;
}

}  // namespace forked_job
