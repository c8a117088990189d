/*
 * Works out, at each call, where the data files are read from and where the user's own go.
 * installation() follows the running executable through /proc; user() relies on environment
 * variables. Neither creates a folder, and an empty result means that none was found.
 */
#include "texts/data_folders.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "store/fileutil.h"
#include "store/strutil.h"

namespace datafolder {

std::u16string installation() {
  std::string exe(4096, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", exe.data(), exe.size() - 1);
  // readlink() adds no terminator and cuts a long path silently, so a result that fills the buffer
  // counts as a failure.
  if (n <= 0 || static_cast<size_t>(n) >= exe.size() - 1) return u"";
  exe.resize(static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return u"";
  const std::string folder = slash == 0 ? "/" : exe.substr(0, slash);
  const size_t parent = folder.rfind('/');
  // For "/usr/bin/x" the folder is "/usr/bin" and parent is 4, which leads to
  // "/usr/share/quorvane".
  if (parent != std::string::npos && folder.compare(parent + 1, std::string::npos, "bin") == 0) {
    const std::u16string shared = strutil::utf8_to_wide(folder.substr(0, parent) + "/share/quorvane");
    if (fileutil::is_directory(shared.c_str())) return shared;
  }
  return strutil::utf8_to_wide(folder);
}

namespace {

// "/home/x/" would give "//" in the paths built on it.
std::string without_trailing_slashes(std::string folder) {
  while (!folder.empty() && folder.back() == '/') folder.pop_back();
  // "/" becomes "", so HOME=/ gives "/.local/share/Quorvane".
  return folder;
}

}  // namespace

std::u16string user() {
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && xdg[0] == '/') return strutil::utf8_to_wide(without_trailing_slashes(xdg) + "/Quorvane");
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return strutil::utf8_to_wide(without_trailing_slashes(home) + "/.local/share/Quorvane");
  return u"";
}

}  // namespace datafolder
