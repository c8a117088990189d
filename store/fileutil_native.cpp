/*
 * Bridges the store's UTF-16 paths and FileTime values to the UTF-8 paths and timespec of POSIX
 * calls, and works out where a path really leads. A UTF-16 path goes through path() before it
 * reaches the system. make_folder() chains the rest: temp_base() and resolve() give canonical
 * forms, which strictly_below() can then compare as plain text to choose the folder's mode.
 */
#include "store/fileutil_native.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "store/fileutil.h"
#include "store/strutil.h"

namespace fileutil::native {

namespace {

constexpr int64_t kSeconds1601To1970 = 11'644'473'600;
constexpr int64_t kUnitsPerSecond = 10'000'000;

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

std::string child_of(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

}  // namespace

// The folder of "/" is "/" again, so ".." in resolve() cannot climb above the root.
std::string folder_of(const std::string& p) {
  const size_t slash = p.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? std::string("/") : p.substr(0, slash);
}

bool path(const char16_t* p, std::string& out) {
  if (!p || !*p) return false;
  std::u16string w;
  for (size_t i = 0; p[i]; ++i) {
    if (i >= kMaxPath) return false;
    const char16_t c = p[i];
    if (is_high_surrogate(c)) {
      // At the end of the string p[i + 1] is the terminator, which is no low surrogate, so a
      // trailing high one is refused too.
      if (!is_low_surrogate(p[i + 1])) return false;
      w += c;
      w += p[++i];
      continue;
    }
    if (is_low_surrogate(c)) return false;
    w += c == u'\\' ? u'/' : c;
  }
  // A pair that starts at index kMaxPath - 1 passes the check in the loop yet makes kMaxPath + 1
  // units.
  if (w.size() > kMaxPath) return false;
  out = strutil::wide_to_utf8(w);
  return true;
}

bool to_wide(const std::string& s, std::u16string& out) {
  std::u16string w = strutil::utf8_to_wide(s);
  // Bytes that do not survive the round trip have no exact wide form; out is then left untouched.
  if (strutil::wide_to_utf8(w) != s) return false;
  out = std::move(w);
  return true;
}

// Counts 100 ns units from 1601, dropping the remainder: 0 s and 250 ns give 11644473600 *
// 10000000 + 2. Earlier times become 0.
FileTime file_time(const timespec& ts) {
  if (ts.tv_sec < -kSeconds1601To1970) return 0;
  return static_cast<FileTime>(ts.tv_sec + kSeconds1601To1970) * kUnitsPerSecond +
         static_cast<FileTime>(ts.tv_nsec) / 100;
}

timespec to_timespec(FileTime t) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(t / kUnitsPerSecond) - kSeconds1601To1970);
  ts.tv_nsec = static_cast<long>(t % kUnitsPerSecond) * 100;
  return ts;
}

bool may_pass(int error) {
  switch (error) {
    case EINTR:
    case EAGAIN:
    case EBUSY:
    case ETXTBSY:
    case EMFILE:
    case ENFILE:
    case ENOMEM:
    case EIO:
      return true;
    default:
      return false;
  }
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

bool resolve(const std::string& p, bool follow_last, std::string& out) {
  if (p.empty()) return false;
  std::string cur = "/";
  if (p[0] != '/') {
    std::unique_ptr<char, decltype(&std::free)> cwd(getcwd(nullptr, 0), &std::free);
    if (!cwd) return false;
    cur = cwd.get();
  }
  std::vector<std::string> parts;
  for (size_t start = 0; start <= p.size();) {
    size_t end = p.find('/', start);
    if (end == std::string::npos) end = p.size();
    if (end > start) parts.push_back(p.substr(start, end - start));
    start = end + 1;
  }
  // Past a component that does not exist the rest is taken as written: it
  // holds no links, so ".." there simply steps back.
  size_t missing_depth = 0;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (part == ".") continue;
    if (part == "..") {
      cur = folder_of(cur);  // cur is absolute: never a bare name
      // With "x" missing in "/a/x/../b", "x" sets the depth to 1 and ".." brings it back to 0, so
      // "b" is looked up on disk again.
      if (missing_depth > 0) --missing_depth;
      continue;
    }
    const std::string next = child_of(cur, part);
    const bool last = i + 1 == parts.size();
    if (missing_depth > 0 || (last && !follow_last)) {
      if (missing_depth > 0) ++missing_depth;
      cur = next;
      continue;
    }
    struct stat st {};
    if (::lstat(next.c_str(), &st) != 0) {
      if (errno != ENOENT) return false;
      missing_depth = 1;
      cur = next;
      continue;
    }
    if (S_ISLNK(st.st_mode)) {
      // Replacing cur by the link's target makes a following ".." step to the target's parent, not
      // the link's. A dangling link fails here.
      std::unique_ptr<char, decltype(&std::free)> real(::realpath(next.c_str(), nullptr),
                                                        &std::free);
      if (!real) return false;
      cur = real.get();
    } else {
      cur = next;
    }
  }
  out = cur;
  return true;
}

bool temp_base(std::string& out) {
  char16_t buf[kPathBuffer];
  std::string native;
  if (system_temp_dir(buf, kPathBuffer) != 0 || !path(buf, native)) return false;
  // A base of "/" would put the whole system "inside the temporary folder".
  return resolve(native, true, out) && out != "/";
}

bool strictly_below(const std::string& p, const std::string& base) {
  // Below "/tmp", "/tmp/a" passes, while "/tmpx/a", "/tmp" and "/tmp/" do not.
  return p.size() > base.size() + 1 && p.compare(0, base.size(), base) == 0 &&
         p[base.size()] == '/';
}

int make_folder(const std::string& p) {
  std::string base;
  std::string resolved;
  // The last component is the folder to be made, so it is not followed. If any step fails, the
  // mode falls back to 0777, less the umask.
  const bool private_folder =
      temp_base(base) && resolve(p, false, resolved) && strictly_below(resolved, base);
  return ::mkdir(p.c_str(), private_folder ? 0700 : 0777);
}

}  // namespace fileutil::native
