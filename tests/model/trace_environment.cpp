// The model's tests write trace entries (damaged files, missing upgrades);
// they go to a log in the test's temporary folder, never into the folder the
// tests were started from.
#include <gtest/gtest.h>

#include <string>

#include "store/strutil.h"
#include "store/trace.h"

namespace {

class TraceEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const std::string path = ::testing::TempDir() + "qv_model_tests_trace.log";
    trace::open(strutil::utf8_to_wide(path).c_str());
  }
  void TearDown() override { trace::close(); }
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new TraceEnvironment);

}  // namespace
