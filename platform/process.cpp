#include "platform/process.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/shell.h"
#include "platform/file_dialogs.h"
#include "store/memutil.h"
#include "store/strutil.h"

extern char** environ;

namespace osutil {

namespace {

constexpr size_t kErrorTextSize = 257;

// The GNU and the XSI forms of strerror_r.
[[maybe_unused]] const char* error_text(char* result, const char*) { return result; }
[[maybe_unused]] const char* error_text(int result, const char* buffer) {
  return result == 0 ? buffer : nullptr;
}

// Programs started without waiting: reaped once they have ended, so that none
// is left as a zombie for the life of the program.
std::vector<pid_t> g_unreaped;

void reap_ended() {
  std::erase_if(g_unreaped, [](pid_t pid) {
    const pid_t r = waitpid(pid, nullptr, WNOHANG);
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

// Owns the spawn settings: no descriptor beyond the standard three, the
// default signal handling and an empty signal mask in the child.
class SpawnSettings {
 public:
  SpawnSettings() {
    posix_spawn_file_actions_init(&actions_);
    posix_spawnattr_init(&attr_);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    posix_spawn_file_actions_addclosefrom_np(&actions_, 3);
#endif
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    posix_spawnattr_setsigmask(&attr_, &none);
    posix_spawnattr_setsigdefault(&attr_, &all);
    posix_spawnattr_setflags(&attr_, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  ~SpawnSettings() {
    posix_spawnattr_destroy(&attr_);
    posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnSettings(const SpawnSettings&) = delete;
  SpawnSettings& operator=(const SpawnSettings&) = delete;

  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attr() const { return &attr_; }

 private:
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attr_;
};

// Waits for the child itself (not for a status value that a program could
// also choose as its exit code); the host keeps the windows alive meanwhile.
int wait_for(pid_t pid) {
  int code = -1;
  core::host().wait_until([&]() {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) {
      code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return true;
    }
    return r < 0 && errno != EINTR;
  });
  return code;
}

}  // namespace

char16_t* system_error_text(char16_t* buffer, size_t size) {
  const int error = errno;
  if (!buffer) {
    buffer = static_cast<char16_t*>(memutil::temp_alloc(kErrorTextSize * sizeof(char16_t)));
    size = kErrorTextSize;
  }
  if (size == 0) return buffer;
  char text[512];
  const char* message = error_text(strerror_r(error, text, sizeof text), text);
  const std::u16string wide = strutil::utf8_to_wide(message ? message : "");
  const size_t n = std::min(wide.size(), size - 1);
  wide.copy(buffer, n);
  buffer[n] = u'\0';
  errno = error;
  return buffer;
}

int run_process(const std::vector<std::string>& argv, bool wait) {
  reap_ended();
  if (argv.empty() || argv.front().empty()) {
    errno = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  const SpawnSettings settings;
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, args[0], settings.actions(), settings.attr(), args.data(),
                              environ);
  if (rc != 0) {
    errno = rc;
    return -1;
  }
  if (!wait) {
    g_unreaped.push_back(pid);
    return 0;
  }
  const Window window = begin_process_wait();
  const int code = wait_for(pid);
  end_process_wait(window);
  return code;
}

int run_process(const char16_t* command_line, bool wait) {
  return run_process(command_line, nullptr, wait);
}

int run_process(const char16_t* command_template, const char16_t* file, bool wait) {
  std::vector<std::string> argv;
  if (split_command(command_template, file, argv) != 0) return -1;
  return run_process(argv, wait);
}

}  // namespace osutil
