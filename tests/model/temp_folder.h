// Helpers of the tests of the open database and the multimedia store: a
// temporary folder removed with everything in it, a scope that loads the
// English table of texts, a scope in which file writes fail, and small file
// helpers.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "model/family.h"
#include "model/host.h"
#include "store/strutil.h"
#include "tests/support/fake_host.h"
#include "texts/text_table.h"
#include "texts/uitext.h"

namespace testfs {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string tmpl = (fs::path(::testing::TempDir()) / "qv_model_XXXXXX").string();
    if (mkdtemp(tmpl.data())) dir_ = fs::canonical(tmpl);
  }
  ~TempFolder() {
    std::error_code ec;
    // Stored files and test folders may be read-only.
    for (auto it = fs::recursive_directory_iterator(dir_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
      if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::remove_all(dir_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  bool ok() const { return !dir_.empty(); }
  // The on-disk path of a name inside, and the same in UTF-16.
  std::string n(const std::string& rel) const { return (dir_ / rel).string(); }
  std::u16string p(const std::string& rel) const { return strutil::utf8_to_wide(n(rel)); }

 private:
  fs::path dir_;
};

inline void write_file(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool is_read_only(const std::string& path) {
  return (fs::status(path).permissions() & fs::perms::owner_write) == fs::perms::none;
}

// The English texts for the length of a scope.
class EnglishTexts {
 public:
  EnglishTexts() {
    uitext::shutdown();
    uitext::set_language_folders(u"", u"");
    uitext::set_user_language_source([] { return 1033; });
    uitext::init(g_text_table, g_text_table_count);
  }
  ~EnglishTexts() {
    uitext::shutdown();
    uitext::set_language_folders(u"", u"");
    uitext::set_user_language_source(nullptr);
  }
};

// Files of this process cannot grow past `limit` bytes while the scope
// lives: writes past it fail (also for root, unlike permissions).
class WriteLimit {
 public:
  explicit WriteLimit(rlim_t limit) {
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &old_);
    rlimit lowered = old_;
    lowered.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~WriteLimit() { lift(); }
  void lift() {
    if (lifted_) return;
    lifted_ = true;
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }
  WriteLimit(const WriteLimit&) = delete;
  WriteLimit& operator=(const WriteLimit&) = delete;

 private:
  rlimit old_{};
  void (*old_handler_)(int) = nullptr;
  bool lifted_ = false;
};

// A database file "family.qvn" in a fresh temporary folder, with the English
// texts and a recording host; the model's state is fresh before and after.
class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.ok());
    family::reset_state(family::current());
    db_ = dir_.n("family.qvn");
    path_ = dir_.p("family.qvn");
  }
  void TearDown() override { family::reset_state(family::current()); }

  // A path inside the store folder.
  std::string store(const std::string& rel) const { return db_ + "_mmfiles/" + rel; }
  int open() { return family::open_database(family::current(), path_.c_str()).failed() ? 1 : 0; }

  TempFolder dir_;
  EnglishTexts texts_;
  model::FakeHost host_;
  std::string db_;
  std::u16string path_;
};

}  // namespace testfs
