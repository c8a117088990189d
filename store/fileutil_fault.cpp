// The device-fault hook of the tests and the system calls that honour it.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <vector>

#include "store/fileutil.h"
#include "store/fileutil_native.h"

namespace fileutil {

namespace {

struct HookState {
  fault::Hook hook;
  void* user;
};
// One pointer swapped whole, so that a call never sees a hook with another's data.
std::atomic<const HookState*> g_hook{nullptr};
// Every state ever set stays here: a call on another thread may still be
// reading an earlier one. Tests set a handful at most.
std::mutex g_states_lock;
std::vector<std::unique_ptr<HookState>> g_states;

}  // namespace

void fault::set_hook(Hook hook, void* user) {
  const HookState* state = nullptr;
  if (hook) {
    std::lock_guard<std::mutex> guard(g_states_lock);
    g_states.push_back(std::make_unique<HookState>(HookState{hook, user}));
    state = g_states.back().get();
  }
  g_hook.store(state, std::memory_order_release);
}

namespace native {

bool fails(fault::Call call) {
  const HookState* state = g_hook.load(std::memory_order_acquire);
  if (!state) return false;
  const int error = state->hook(call, state->user);
  if (error == 0) return false;
  errno = error;
  return true;
}

int sys_open(const char* path, int flags, mode_t mode) {
  return fails(fault::Call::open) ? -1 : ::open(path, flags, mode);
}

ssize_t sys_write(int fd, const void* data, size_t n) {
  return fails(fault::Call::write) ? -1 : ::write(fd, data, n);
}

int sys_fsync(int fd) { return fails(fault::Call::fsync) ? -1 : ::fsync(fd); }

int sys_rename(const char* from, const char* to) {
  return fails(fault::Call::rename) ? -1 : ::rename(from, to);
}

int sys_renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags) {
  return fails(fault::Call::rename) ? -1 : ::renameat2(from_folder, from, to_folder, to, flags);
}

int sys_link(const char* from, const char* to) {
  return fails(fault::Call::rename) ? -1 : ::link(from, to);
}

int sys_symlink(const char* target, const char* path) {
  return fails(fault::Call::rename) ? -1 : ::symlink(target, path);
}

int sys_unlink(const char* path) { return fails(fault::Call::unlink) ? -1 : ::unlink(path); }

int sys_unlinkat(int folder, const char* name, int flags) {
  return fails(fault::Call::unlink) ? -1 : ::unlinkat(folder, name, flags);
}

// Both write into the target, as a write would.
int sys_clone(int out, int in) { return fails(fault::Call::write) ? -1 : ::ioctl(out, FICLONE, in); }

ssize_t sys_copy_file_range(int in, int out, size_t n) {
  return fails(fault::Call::write) ? -1 : ::copy_file_range(in, nullptr, out, nullptr, n, 0);
}

}  // namespace native

}  // namespace fileutil
