// A private folder for a fuzz target's files, made on first use and removed
// at exit (its name kept in a plain array, which outlives every exit handler).
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace fuzzing {

inline const char* private_folder(const char* name) {
  static char folder[96] = "";
  if (!*folder) {
    std::strcpy(folder, "/tmp/qv_fuzz_");
    std::strncat(folder, name, 40);
    std::strcat(folder, "_XXXXXX");
    if (!mkdtemp(folder)) {
      std::strcpy(folder, "/tmp/qv_fuzz_");
      std::strncat(folder, name, 40);
    }
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(folder, ec);
    });
  }
  return folder;
}

}  // namespace fuzzing
