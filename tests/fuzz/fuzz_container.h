// Shared by the container fuzz targets: the input goes to a file of this
// process, as is and once more with its checksum made right, so that the
// readers behind the checksum are reached too.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "store/strutil.h"
#include "tests/store/container_seal.h"

namespace fuzz_container {

// A file of this process, removed at exit: in memory under /dev/shm where
// there is one (the writers flush every file to disk), else under /tmp.
class File {
 public:
  explicit File(const char* what)
      : path_(strutil::utf8_to_wide(std::string(::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") +
                                    "/fuzz_" + std::to_string(::getpid()) + "_" + what)) {}
  ~File() { std::remove(strutil::wide_to_utf8(path_).c_str()); }
  const char16_t* c_str() const { return path_.c_str(); }
  operator const std::u16string&() const { return path_; }

 private:
  std::u16string path_;
};

inline bool put(const std::u16string& path, const std::string& data) {
  FILE* f = std::fopen(strutil::wide_to_utf8(path).c_str(), "wb");
  if (!f) return false;
  const bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return std::fclose(f) == 0 && ok;
}

inline std::string get(const std::u16string& path) {
  std::string out;
  FILE* f = std::fopen(strutil::wide_to_utf8(path).c_str(), "rb");
  if (!f) return out;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
  std::fclose(f);
  return out;
}

using container_test::sealed;

}  // namespace fuzz_container
