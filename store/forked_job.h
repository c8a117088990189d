// A job run in a forked child process, on the copy-on-write image of this
// one. The caller's data is seen exactly as it stood at the fork, however the
// caller changes it afterwards, and taking the image costs the copy of the
// page tables, not of the data. Meant for the background save: the job only
// reads memory, writes files of its own and allocates (glibc's malloc is
// usable after a fork); it must not touch the user-interface library, take a
// lock another thread may hold, or use inherited descriptors.
#pragma once

#include <sys/types.h>

#include "store/fileutil.h"

namespace forked_job {

// Whether a child may be forked while another thread allocates. glibc's
// malloc takes its locks around a fork; the address sanitizer's allocator of
// this tool chain does not, and a child forked while another thread held it
// waits for it for ever. Work that forks beside a thread of its own runs one
// after the other there.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kForksBesideThreads = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kForksBesideThreads = false;
#else
inline constexpr bool kForksBesideThreads = true;
#endif
#else
inline constexpr bool kForksBesideThreads = true;
#endif

// The job: 0, or 1 with g_last_error. It runs in the child process; its
// changes of memory stay there.
using Job = int (*)(void* user);

// A started child, owned by the caller from start to finish.
struct Child {
  pid_t pid = -1;
  int result_fd = -1;  // the read end of the child's result pipe
  // The temporary names the child's replacements take: a child that did not
  // succeed may leave one of them behind, for the caller to remove
  // (fileutil::remove_temporaries) once it is collected.
  fileutil::TemporaryNames names;
};

// Asks, from any thread, a finish that waits for a child to give up on it:
// the child is ended. Made before the child and kept until finish returns.
class Stop {
 public:
  Stop();
  ~Stop();
  Stop(const Stop&) = delete;
  Stop& operator=(const Stop&) = delete;
  void request() const;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Whether jobs are forked in this process (until set_enabled(false)).
bool enabled();
// For tests and benchmarks: false makes start refuse, so that the caller's
// other path runs.
void set_enabled(bool on);

// Forks a child that runs job(user) and reports its result. Call it from a
// thread that lives until finish (the child is killed when that thread's
// process ends). Its temporary files are named after this process, so that
// the cleanup at the next open removes them once this process is gone, from
// a range reserved here for this child alone.
// 0 with *child set; 1 when no child was made (not enabled, no pipe, fork
// refused for lack of memory or processes): the caller then does the work
// itself.
[[nodiscard]] int start(Job job, void* user, Child* child);

// Waits for the child and collects it: the job's result, 0, or 1 with the
// child's error code in g_last_error (10310 when the child ended without
// reporting, killed or crashed, or was ended on a stop request). Safe on any
// thread; the child is reset.
[[nodiscard]] int finish(Child* child, const Stop* stop = nullptr);

}  // namespace forked_job
