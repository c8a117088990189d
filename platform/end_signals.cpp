#include "platform/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "store/last_error.h"

namespace endsignal {

namespace {

constexpr int kEndSignals[] = {SIGTERM, SIGHUP};

int g_read_fd = -1;
volatile sig_atomic_t g_write_fd = -1;
// The process that catches the signals; its forked children inherit the
// handler without the event loop behind it.
volatile sig_atomic_t g_owner = 0;

void on_end_signal(int number) {
  const int saved = errno;
  // A forked writer (the background save, a page of the site) finishes the
  // file the closing waits for; it dies with the program in any case.
  if (::getpid() == static_cast<pid_t>(g_owner)) {
    const unsigned char byte = static_cast<unsigned char>(number);
    // A full pipe already holds a signal the event loop has yet to read.
    const ssize_t ignored = ::write(g_write_fd, &byte, 1);
    static_cast<void>(ignored);
  }
  errno = saved;
}

}  // namespace

int catch_end_signals() {
  if (g_read_fd >= 0) return g_read_fd;
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
    err::fail(err::create);
    return -1;
  }
  g_write_fd = fds[1];
  g_owner = static_cast<sig_atomic_t>(::getpid());
  struct sigaction action = {};
  action.sa_handler = on_end_signal;
  sigemptyset(&action.sa_mask);
  // The other threads' system calls go on; the event loop's poll wakes on
  // the pipe.
  action.sa_flags = SA_RESTART;
  for (const int number : kEndSignals) {
    if (::sigaction(number, &action, nullptr) == 0) continue;
    // Both or neither: the program never half-follows the desktop.
    action.sa_handler = SIG_DFL;
    for (const int back : kEndSignals) ::sigaction(back, &action, nullptr);
    ::close(fds[0]);
    ::close(fds[1]);
    g_write_fd = -1;
    err::fail(err::operation_failed);
    return -1;
  }
  g_read_fd = fds[0];
  return g_read_fd;
}

int next_end_signal(int fd) {
  unsigned char number = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &number, 1);
    if (n == 1) return number;
    if (n < 0 && errno == EINTR) continue;
    return 0;
  }
}

}  // namespace endsignal
