// Helpers shared by the file functions of the store only (the public ones
// are in fileutil.h): file times of stat results, the retry rule of opens,
// canonical paths and the temporary folder.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "store/datetime.h"
#include "store/fileutil.h"

namespace fileutil::native {

// The folder part of an on-disk path: "/" for a name at the root, "" for a
// bare name.
std::string folder_of(const std::string& p);

FileTime file_time(const timespec& ts);
timespec to_timespec(FileTime t);

// An open failure that another attempt may get past (a full descriptor
// table, an interrupted call); others (a missing file, a permission) are final.
bool may_pass(int error);

// The canonical form of an absolute or relative path: every component but
// the last resolved through symbolic links ("." and ".." included); the last
// too when follow_last. Components that do not exist are taken as written.
// False when a component cannot be resolved.
bool resolve(const std::string& p, bool follow_last, std::string& out);

// The system's temporary folder, canonical; false when it cannot be resolved.
bool temp_base(std::string& out);

// p lies strictly below base (both canonical), by whole components.
bool strictly_below(const std::string& p, const std::string& base);

// Creates one folder: private (0700) below the system's temporary folder,
// else with the usual permissions. Returns the result of mkdir.
int make_folder(const std::string& p);

// The device-fault hook of the tests: true (with errno set) when the call is
// to fail. Costs one relaxed load while no hook is set.
bool fails(fault::Call call);

// The system calls of the file functions, each failing as the hook says.
int sys_open(const char* path, int flags, mode_t mode = 0);
ssize_t sys_write(int fd, const void* data, size_t n);
int sys_fsync(int fd);
int sys_rename(const char* from, const char* to);
int sys_renameat2(int from_folder, const char* from, int to_folder, const char* to, unsigned flags);
int sys_link(const char* from, const char* to);
int sys_unlink(const char* path);
// An entry of an open folder, a file or (AT_REMOVEDIR) an empty folder.
int sys_unlinkat(int folder, const char* name, int flags);
// Made and failed as a link is.
int sys_symlink(const char* target, const char* path);
// The target shares the source's blocks (a reflink, FICLONE): 0, or -1 with
// errno (EOPNOTSUPP, EXDEV, EINVAL... where the file system has none).
int sys_clone(int out, int in);
// copy_file_range at both files' positions.
ssize_t sys_copy_file_range(int in, int out, size_t n);

}  // namespace fileutil::native
