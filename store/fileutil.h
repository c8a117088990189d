// File functions of the document store: paths, the temporary folder and
// temporary names, handles, whole files, folders, listings, the companion
// folders of saved web pages, and reference-counted lock files.
//
// Paths are UTF-16 of at most 1024 characters; "\" and "/" are both accepted
// and "\" stands for "/" on disk. A path that does not fit is refused, never
// cut. Unless said otherwise a function returns 0 on success, or 1 with the
// reason in g_last_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "store/datetime.h"

namespace fileutil {

constexpr size_t kMaxPath = 1024;            // characters
constexpr size_t kPathBuffer = kMaxPath + 1;  // with the terminator

// Attribute bits. Only the folder bit and read-only (the owner's write bit
// cleared) have a meaning here; the others are never reported.
constexpr uint32_t kAttrArchive = 1;
constexpr uint32_t kAttrFolder = 2;
constexpr uint32_t kAttrReadOnly = 4;
constexpr uint32_t kAttrHidden = 8;
constexpr uint32_t kAttrSystem = 16;

// An open file: a file descriptor.
using Handle = int;
constexpr Handle kInvalidHandle = -1;

// --- Paths -------------------------------------------------------------------

// False for null or empty, 1024 characters or more, a last character "\" or
// "/", two separators in a row, a control character or a lone surrogate.
bool is_valid_path(const char16_t* path);

// The non-empty parts in order, with a "/" between two parts unless the end of
// the first or the start of the second already is a separator; every "\"
// becomes "/". A result over 1024 characters gives "" and 10103.
std::u16string join_path(const char16_t* a, const char16_t* b = nullptr,
                         const char16_t* c = nullptr, const char16_t* d = nullptr,
                         const char16_t* e = nullptr, const char16_t* f = nullptr);
// The same into out (size characters with the terminator); returns out, or
// null with 10103 (out emptied) when the result does not fit.
char16_t* join_path(char16_t* out, size_t size, const char16_t* a, const char16_t* b = nullptr,
                    const char16_t* c = nullptr, const char16_t* d = nullptr,
                    const char16_t* e = nullptr, const char16_t* f = nullptr);

// Splits at the last separator ("\" or "/"): the folder before it (the
// separator itself for a name at the root), the name, and the extension from
// the name's last "." with the dot. Any output may be null; a null path gives
// 10102.
[[nodiscard]] int split_path(const char16_t* path, std::u16string* folder, std::u16string* name,
               std::u16string* extension);

// The position after the last "\" or "/", or the start; null for null.
const char16_t* name_part(const char16_t* path);

// The entry exists (a dangling symbolic link counts); it exists and is a folder.
bool exists(const char16_t* path);
bool is_directory(const char16_t* path);
// The entry (links followed) is neither a regular file nor a folder: a pipe,
// a device or a socket.
bool is_special_file(const char16_t* path);

// The path lies strictly below the system's temporary folder, compared by
// whole components after resolving ".", ".." and the symbolic links of every
// component but the last.
bool is_in_temp_dir(const char16_t* path);

// --- The on-disk form of paths -------------------------------------------------

namespace native {

// The on-disk form: UTF-8 with every "\" turned into "/". False for null, "",
// over 1024 characters or a lone surrogate (which could not name the file).
bool path(const char16_t* p, std::string& out);

// UTF-16 of an on-disk name; false when the bytes are not UTF-8 (the name
// would not come back to the same file).
bool to_wide(const std::string& s, std::u16string& out);

// Sleeps for ms milliseconds: the pause between two attempts of a retry.
void pause_ms(int ms);

}  // namespace native

// --- Temporary folder and names ------------------------------------------------

// $XDG_RUNTIME_DIR, else $TMPDIR, else "/tmp" (absolute values only), without
// a trailing separator. Too small a buffer gives 10103 and "".
[[nodiscard]] int system_temp_dir(char16_t* buffer, size_t size);

// Makes an existing folder the temporary folder of the process (10104 when it
// is missing, or when it or a folder between it and the system's temporary
// folder is not ours alone: another owner, or writable by group or others).
// Stored without a trailing separator. Null or "" returns to the system's folder.
[[nodiscard]] int set_temp_dir(const char16_t* path);

// The folder of set_temp_dir when set, else the system's; 10103 when too small.
[[nodiscard]] int get_temp_dir(char16_t* buffer, size_t size);

// A path "<temp>/<pid>_<n><suffix>" (suffix default ".~~~") that names no
// existing entry; the file is not created. Null output or size 0: 10102; no
// temporary folder: 2; too small an output: 10103.
[[nodiscard]] int make_temp_name(char16_t* output, size_t size, const char16_t* suffix = nullptr);

// --- Handles -------------------------------------------------------------------

constexpr int kOpenReadOnly = 4;  // open_read mode: reading only

// Opens an existing regular file: mode kOpenReadOnly for reading, otherwise
// for reading and writing. A folder, pipe, device or socket is refused
// without waiting on it (10304). Eight attempts 10 ms apart for failures
// that can pass; 10304.
[[nodiscard]] int open_read(Handle* out, const char16_t* path, int mode);

// Creates a file, or empties an existing one, for reading and writing. For a
// new file the missing folders are created first; an existing read-only file
// is made writable; a folder at the path fails at once; 10305.
[[nodiscard]] int create_write(Handle* out, const char16_t* path);
// create_write for a path expected to name nothing yet, as in a folder just
// made: the file is created without looking it up first, so that many
// writers filling one folder do not queue twice on it. An entry already at
// the path is handled as create_write handles it.
[[nodiscard]] int create_fresh(Handle* out, const char16_t* path);

// Writes all n bytes (n = 0 succeeds); the eighth failed call gives 10310.
[[nodiscard]] int write(Handle h, const void* data, size_t n);
// Writes a terminated UTF-8 string without its terminator.
[[nodiscard]] int write_string(Handle h, const char* text);
// Starts putting what was written so far on the disk without waiting for
// it, so that a later flush has less left to do; a hint that may do nothing.
void start_flush(Handle h);

// Reads exactly n bytes at the current position. When fewer are left: 10308
// and nothing is read. Position or size unreadable: 10312 or 10309.
[[nodiscard]] int read(Handle h, void* buffer, size_t n);

constexpr int kSeekSet = 0;
constexpr int kSeekCurrent = 1;
constexpr int kSeekEnd = 2;
// Origin 1: from the current position, 2: from the end, other: from the start. 10312.
[[nodiscard]] int seek(Handle h, int64_t distance, int origin);

[[nodiscard]] int handle_size(Handle h, uint64_t* size);  // 10309; null output 10102
// The last-write time; an invalid handle gives the zero time and 10102.
[[nodiscard]] int handle_time(Handle h, FileTime* time);

// Closes a valid handle and sets it to kInvalidHandle; 10310 when the system
// reports that written data was lost.
[[nodiscard]] int close(Handle* h);
// Closes a handle opened for reading only: nothing written can be lost, so
// there is no result to look at.
inline void close_read(Handle* h) { static_cast<void>(close(h)); }

// --- Whole files ---------------------------------------------------------------

// Replaces a file without ever leaving it half written: the data goes to a
// temporary file in the same folder, which commit() flushes to disk and renames
// over the target. Until then the old target stays whole; a writer that is
// destroyed without commit() removes its temporary file.
class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Starts the replacement of path (missing folders are created): 10102 for a
  // bad path, 10305 when the temporary file cannot be made or the target is
  // not a regular file (a folder, a device, a pipe: nothing but a file is
  // ever replaced). The new file keeps an existing target's permissions, made
  // writable.
  [[nodiscard]] int open(const char16_t* path);
  // The temporary file, for write / write_string; invalid when not open.
  Handle handle() const { return fd_; }
  // Flushes, closes and renames over the target, then flushes the folder so
  // that the new name survives a power cut: 10310 when the data or the
  // folder cannot be flushed (after a failed folder flush the target may
  // already hold the new data), 10305 when the rename fails. The temporary
  // file is gone after it.
  [[nodiscard]] int commit();
  // Whether the last commit renamed the new file over the target, even when
  // the folder's flush then failed: the target holds the new data.
  bool replaced() const { return replaced_; }
  // Removes the temporary file and leaves the target as it was.
  void discard();

  // Removes the temporary files that replacements of files whose name
  // begins with `name` left in the folder when their process ended before
  // it could (a crash, a kill, a power cut). Files of processes that still
  // run are left alone. Returns the number removed.
  static int remove_stale(const char16_t* folder, const char16_t* name);

 private:
  Handle fd_ = kInvalidHandle;
  std::string temp_;    // the temporary file, on-disk form
  std::string target_;  // the file to replace, on-disk form
  bool replaced_ = false;
};

// A range of temporary names of replacements (".<stem>.<owner>_<n>.~~~",
// n from first on), taken in one process for a child it forks: the counter
// advances in the process that lives on, so every child has names of its own
// however many children died before, and the parent knows them to remove
// what a child that did not succeed left behind.
struct TemporaryNames {
  int owner = 0;        // the process the names are named after
  unsigned first = 0;
  unsigned count = 0;
};
// Takes count names of this process's counter (count at least 1).
TemporaryNames reserve_temporaries(unsigned count);
// From now on this process names its replacements' temporary files from the
// range only (a forked child, before it writes): when all of them exist, a
// replacement fails with 10305.
void use_temporaries(const TemporaryNames& names);
// Removes the regular files of the range that replacements of path would
// have made (after the child that held the range has ended). Returns the
// number removed.
int remove_temporaries(const TemporaryNames& names, const char16_t* path);

// Creates or replaces the file with the n bytes (through AtomicFile): null
// arguments 10102, else the codes of AtomicFile and write. replaced (may be
// null) tells whether the file holds the new bytes, a failure after the
// rename included.
[[nodiscard]] int write_all(const char16_t* path, const void* data, size_t n, bool* replaced = nullptr);

// The whole file, or its first `maximum` bytes when maximum is not 0 and
// smaller, in a new buffer with two zero bytes appended. size (may be null)
// gets the number of bytes read. Errors 10102, 10304, 10201, 10308; on
// failure data is null.
[[nodiscard]] int read_all(const char16_t* path, std::unique_ptr<char[]>& data, uint64_t* size,
             uint64_t maximum = 0);

// Copies source to target keeping its last-write time. Refuses (10102) when
// both name the same file; the old target stays whole until the copy is
// complete. Errors 10102, 10304, 10305, 10201, 10308, 10310.
[[nodiscard]] int copy(const char16_t* source, const char16_t* target);

// Renames or moves; never replaces an existing entry. Both paths must be
// valid (10102); nine attempts; 10307.
[[nodiscard]] int rename(const char16_t* from, const char16_t* to);

// Swaps two entries of one folder tree in one step: each name then holds
// what the other held. 10307, with errno telling why (EINVAL, ENOSYS or
// EOPNOTSUPP where the file system cannot).
[[nodiscard]] int exchange(const char16_t* a, const char16_t* b);

// A symbolic link at path naming target, written as given (a name beside
// the link stays relative). 10305, with errno telling why (EPERM where the
// file system has no links).
[[nodiscard]] int make_link(const char16_t* target, const char16_t* path);

// Deletes a file (not a folder); a missing file is a success; nine attempts; 10306.
[[nodiscard]] int remove(const char16_t* path);

[[nodiscard]] int get_size(const char16_t* path, uint64_t* size);   // 10302 when missing
[[nodiscard]] int get_time(const char16_t* path, FileTime* time);   // last write; 10302 when missing
// Sets the last-write time and keeps the others (the zero time changes
// nothing); 10302 when it cannot be set.
[[nodiscard]] int set_time(const char16_t* path, FileTime time);
[[nodiscard]] int get_attributes(const char16_t* path, uint32_t* bits);  // 10302 when missing
// Read-only set: every write bit cleared; read-only clear: the owner may
// write. The folder bit is ignored; 10311.
[[nodiscard]] int set_attributes(const char16_t* path, uint32_t bits);

// --- Folders -------------------------------------------------------------------

// Creates every missing folder along the path, then the last one, which must
// be new: an existing one gives 10305. Folders below the system's temporary
// folder are private to the user (mode 0700).
[[nodiscard]] int create_directories(const char16_t* path);

// Removes an empty folder; a path that is not a folder (a symbolic link
// included) is a success; 10306.
[[nodiscard]] int remove_directory(const char16_t* path);

// Deletes a folder with everything in it, only strictly below the system's
// temporary folder (10102 otherwise). Symbolic links are removed, never
// followed. The first failure stops with 10306.
[[nodiscard]] int remove_temp_tree(const char16_t* path);

// Deletes what the path names: a folder with everything in it (read-only
// entries included), a file, or a symbolic link (removed, never followed).
// A missing path is a success. The first failure stops with 10306.
[[nodiscard]] int remove_tree(const char16_t* path);

// --- Listings ------------------------------------------------------------------

struct FileInfo {
  uint32_t attributes = 0;  // attribute bits
  uint64_t size = 0;
  FileTime created = 0;  // 0 where the file system keeps no birth time
  FileTime accessed = 0;
  FileTime written = 0;
  char16_t name[kPathBuffer] = {};
};

struct FileFind;
struct FileFindDeleter {
  void operator()(FileFind* f) const;
};
using FileFindPtr = std::unique_ptr<FileFind, FileFindDeleter>;

// Starts a listing of a folder: a valid path (10102), the wildcard (null:
// "*") matched case-sensitively, flags: attribute bits selecting the entries
// (0: all). A folder that cannot be listed gives a listing without entries.
[[nodiscard]] int find_open(FileFindPtr& listing, const char16_t* folder, const char16_t* wildcard = nullptr,
              uint32_t flags = 0);
// The next entry, "." and ".." skipped: the folder path joined with its name
// and its information (either output may be null); 10302 at the end.
[[nodiscard]] int find_next(FileFind* listing, std::u16string* path, FileInfo* info);
void find_close(FileFindPtr& listing);

// --- Saved web pages -------------------------------------------------------------

// For a page path ending in ".htm" or ".html" (any case): puts the path of its
// companion folder in place of the path (0), else empties it (10301); a path
// of another kind is left unchanged (10301).
[[nodiscard]] int find_companion_folder(std::u16string& path);
// For an existing folder: puts the path of the page it belongs to in place of
// the path (0), else empties it (10301); a path that is not a folder is left
// unchanged (10301).
[[nodiscard]] int find_companion_page(std::u16string& path);

// --- Locks ---------------------------------------------------------------------

// Takes the lock of a path (the file path + ".(lock)", held open and locked).
// Counted: a second lock of the same path by this process only counts. Twelve
// attempts 100 ms apart; 10401. A path whose lock path would pass 1024
// characters gives 10102.
[[nodiscard]] int lock(const char16_t* path);
// Gives one count back; the last removes the lock file. 10402 when the path
// is not locked by this process.
[[nodiscard]] int unlock(const char16_t* path);

// --- Faults of the device, for tests ----------------------------------------------

namespace fault {

// The file calls of these functions that a failing device can fail.
enum class Call { open, write, fsync, rename, unlink };

// Asked before each such call, on whichever thread makes it: a non-zero
// result (an errno value such as ENOSPC or EIO) fails the call with that
// error without making it. Only tests set one; with none set (the default)
// a call costs one load of the pointer. Null removes the hook.
using Hook = int (*)(Call call, void* user);
void set_hook(Hook hook, void* user);

}  // namespace fault

}  // namespace fileutil
