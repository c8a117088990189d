// Fixtures of the shell's logic tests: a scratch folder that is the settings'
// home and the temporary folder, with the English texts loaded.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/registry.h"
#include "tests/model/temp_folder.h"
#include "tests/support/env_guard.h"

class ShellScratch {
 public:
  ShellScratch() {
    env_.set("XDG_CONFIG_HOME", folder_.n("config"));
    env_.set("TMPDIR", folder_.n("tmp"));
    env_.set("XDG_RUNTIME_DIR", std::nullopt);
    std::filesystem::create_directories(folder_.n("tmp"));
    Registry::current_user().reload();
  }
  ~ShellScratch() { Registry::current_user().reload(); }
  std::string n(const std::string& rel) const { return folder_.n(rel); }
  std::u16string p(const std::string& rel) const { return folder_.p(rel); }

 private:
  testfs::TempFolder folder_;
  EnvGuard env_;
  testfs::EnglishTexts texts_;
};
