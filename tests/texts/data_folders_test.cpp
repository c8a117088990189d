/*
 * Checks how the user's data folder is derived from XDG_DATA_HOME and HOME, and that the
 * installation folder is the one holding the running executable.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "store/strutil.h"
#include "tests/support/env_guard.h"
#include "texts/data_folders.h"

namespace {

TEST(DataFolders, UserFolderFromTheEnvironment) {
  EnvGuard env{"XDG_DATA_HOME", "HOME"};
  EXPECT_EQ(datafolder::user(), u"");
  setenv("HOME", "/home/ann/", 1);
  EXPECT_EQ(datafolder::user(), u"/home/ann/.local/share/Quorvane");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(datafolder::user(), u"/home/ann/.local/share/Quorvane");
  // Trailing slashes go before the program's folder is appended, and an absolute XDG_DATA_HOME
  // wins over the HOME still set above.
  setenv("XDG_DATA_HOME", "/data//", 1);
  EXPECT_EQ(datafolder::user(), u"/data/Quorvane");
}

TEST(DataFolders, InstallationIsTheExecutablesFolder) {
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe");
  EXPECT_EQ(datafolder::installation(), strutil::utf8_to_wide(exe.parent_path().string()));
}

}  // namespace
