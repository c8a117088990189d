/*
 * Checks that a scoped guard puts back the earlier g_last_error after a failure, unless it is
 * dismissed first.
 */
#include <gtest/gtest.h>

#include "store/last_error.h"

namespace {

TEST(KeepLastError, RestoresUnlessDismissed) {
  g_last_error = err::bad_data;
  {
    KeepLastError keep;
    err::fail(err::read);
  }
  EXPECT_EQ(g_last_error, err::bad_data);
  {
    KeepLastError keep;
    err::fail(err::read);
    keep.dismiss();
  }
  EXPECT_EQ(g_last_error, err::read);
}

}  // namespace
