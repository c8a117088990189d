// The last-error convention of the document store: a failing function returns 1
// and leaves one of the codes below in g_last_error; success leaves it alone.
#pragma once

// One value per thread: the background save runs on its own thread, and a
// failure is only ever read right after it happens on the same thread.
extern thread_local int g_last_error;

namespace err {
// The error table (the texts live in the table of texts).
constexpr int unknown = 10100;
constexpr int operation_failed = 10101;
constexpr int bad_parameter = 10102;
constexpr int buffer_length = 10103;
constexpr int bad_data = 10104;
constexpr int invalid_data = 10105;
constexpr int syntax = 10106;
constexpr int checksum = 10107;
constexpr int cancelled = 10108;
constexpr int memory = 10201;
constexpr int not_exist = 10301;
constexpr int no_data = 10302;
constexpr int already_exist = 10303;
constexpr int open = 10304;
constexpr int create = 10305;
constexpr int remove = 10306;
constexpr int rename = 10307;
constexpr int read = 10308;
constexpr int get = 10309;
constexpr int write = 10310;
constexpr int modify = 10311;
constexpr int seek = 10312;
constexpr int find = 10313;
constexpr int disk_full = 10314;
constexpr int no_disk_space = 10315;
// Codes without a text.
constexpr int lock_busy = 10401;       // a lock cannot be taken
constexpr int not_locked = 10402;      // unlocking a path that is not locked
constexpr int registry = 1;            // settings store failure
constexpr int no_temp_dir = 2;         // no temporary folder for a temporary name
constexpr int end_of_list = 0;         // end of a string list

// Sets the last error and returns 1, the failure result: `return err::fail(err::bad_data);`
inline int fail(int code) {
  g_last_error = code;
  return 1;
}
}  // namespace err

// Keeps g_last_error as it was for the lifetime of the object: for work whose
// failures are not the caller's (cleanup, best-effort reads).
class KeepLastError {
 public:
  KeepLastError() : saved_(g_last_error) {}
  ~KeepLastError() {
    if (keeping_) g_last_error = saved_;
  }
  KeepLastError(const KeepLastError&) = delete;
  KeepLastError& operator=(const KeepLastError&) = delete;

  // Lets the error set since stand: the side work failed the caller too.
  void dismiss() { keeping_ = false; }

 private:
  int saved_;
  bool keeping_ = true;
};
