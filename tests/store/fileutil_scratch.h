// A scratch folder for file tests, made the system's temporary folder for the
// length of a test ($XDG_RUNTIME_DIR and $TMPDIR point at it, the override is
// cleared), with helpers to make and read files in it.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>

#include "store/fileutil.h"
#include "store/last_error.h"
#include "store/strutil.h"
#include "tests/support/child_exit.h"

namespace fs = std::filesystem;

class FileScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::path(::testing::TempDir()) / "files_XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = fs::canonical(tmpl);
    for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* v = std::getenv(name);
      saved_env_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
      setenv(name, dir_.c_str(), 1);
    }
    EXPECT_EQ(fileutil::set_temp_dir(nullptr), 0);
    saved_error_ = g_last_error;
    g_last_error = 0;
  }

  void TearDown() override {
    EXPECT_EQ(fileutil::set_temp_dir(nullptr), 0);
    for (const auto& [name, value] : saved_env_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    g_last_error = saved_error_;
    std::error_code ec;
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }

  // The on-disk path of a name in the scratch folder, and the same in UTF-16.
  std::string n(const std::string& rel) const { return (dir_ / rel).string(); }
  std::u16string p(const std::string& rel) const { return strutil::utf8_to_wide(n(rel)); }

  void make_file(const std::string& rel, const std::string& content) const {
    fs::create_directories(fs::path(n(rel)).parent_path());
    std::ofstream out(n(rel), std::ios::binary);
    out << content;
  }

  std::string content(const std::string& rel) const {
    std::ifstream in(n(rel), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs fn in a child process whose files may grow to `limit` bytes at most
  // (writes past it fail); returns fn's result, or -1 when the child did not
  // end normally.
  static int with_file_size_limit(rlim_t limit, const std::function<int()>& fn) {
    const pid_t child = fork();
    if (child == 0) {
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit lim{limit, limit};
      setrlimit(RLIMIT_FSIZE, &lim);
      testfork::exit_child(fn);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
  }

  // The names in a folder that look like leftover temporary files.
  std::vector<std::string> temp_leftovers(const std::string& rel) const {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(n(rel)))
      if (e.path().filename().string().ends_with(".~~~")) found.push_back(e.path().string());
    return found;
  }

  fs::path dir_;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
  int saved_error_ = 0;
};
