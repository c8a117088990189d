// The steps a model test relies on. The engine returns 0, or 1 with the code
// in g_last_error; a test that goes on after a failed step (a fixture half
// made, a value never read) proves nothing, so the step fails it where it was
// called.
#pragma once

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "store/last_error.h"

// In a test body or a helper without a result: fails the test and returns.
#define ASSERT_OK(step) ASSERT_EQ(0, (step)) << "g_last_error " << g_last_error

// Where a failure cannot return (a helper with a result, the fixture
// builder): throws, naming the caller and the error, which ends the test.
// It asks nothing of GoogleTest: the fixture builder also serves Qt tests.
// The builtins name the caller (clang 14 has no std::source_location).
inline void must(int result, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
  if (result == 0) return;
  throw std::runtime_error(std::string(file) + ":" + std::to_string(line) +
                           ": a step the test relies on failed with error " + std::to_string(g_last_error));
}
