#include "shell/app_startup.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "store/fileutil.h"
#include "store/strutil.h"
#include "store/trace.h"
#include "store/xml.h"
#include "tests/shell/shell_fixture.h"

namespace {

namespace fs = std::filesystem;

// Tries the lock file from another process: 0 when it could lock it, 1 when
// it is held, 2 when there is no lock file.
int lock_in_child(const appstart::Folders& f) {
  const std::string path = strutil::wide_to_utf8(f.lock) + ".(lock)";
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = open(path.c_str(), O_RDWR);
    if (fd < 0) _exit(2);
    _exit(flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(AppStartup, LockFirstThenTempAndLogThenCleanUp) {
  ShellScratch scratch;
  const appstart::Folders f = appstart::folders();
  EXPECT_EQ(f.home, scratch.p("tmp/Quorvane"));
  EXPECT_EQ(f.temp, f.home + u"/Temp");
  const std::string home = strutil::wide_to_utf8(f.home);

  ASSERT_TRUE(appstart::take_lock(f));
  // Nothing but the lock so far.
  EXPECT_FALSE(fs::exists(home + "/Temp"));
  EXPECT_FALSE(fs::exists(home + "/Trace.log"));
  appstart::prepare(f);
  appconfig::init(g_app_config, "Quorvane", "Quorvane");
  EXPECT_TRUE(fs::is_directory(home + "/Temp"));
  trace::error("test", "first instance");
  EXPECT_TRUE(fs::exists(home + "/Trace.log"));
  EXPECT_EQ(appconfig::get(g_app_config, "program/temp_dir"), home + "/Temp");
  EXPECT_EQ(appconfig::get(g_app_config, "program/home_dir"), scratch.n("tmp") + "/Quorvane");
  EXPECT_EQ(appconfig::get(g_app_config, "program/%s", "name"), "Quorvane");

  // A second instance does not get the lock.
  EXPECT_EQ(lock_in_child(f), 1);

  appstart::finish(f);
  trace::close();
  EXPECT_FALSE(fs::exists(home + "/Temp"));
  EXPECT_FALSE(fs::exists(home + "/Quorvane.(lock)"));
  EXPECT_TRUE(fs::exists(home + "/Trace.log"));
  // Released: the lock file is gone with it.
  EXPECT_EQ(lock_in_child(f), 2);
}

TEST(AppStartup, ConfigurationLookups) {
  xml empty;
  EXPECT_EQ(appconfig::get(empty, "program/name"), "");
  EXPECT_EQ(appconfig::get(g_app_config, nullptr), "");
  appconfig::init(g_app_config, "Quorvane", "Quorvane");
  EXPECT_EQ(appconfig::get(g_app_config, "program/missing"), "");
  EXPECT_EQ(appconfig::get(g_app_config, "%s", std::string(500, 'x').c_str()), "");
}

}  // namespace
