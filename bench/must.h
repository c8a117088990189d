// The benchmarks build their data with store calls that cannot fail on
// sound input; a failure means the run would measure nothing, so it stops.
#pragma once

#include <cstdio>
#include <cstdlib>

#include "store/last_error.h"

namespace bench {

inline void must(int result) {
  if (result == 0) return;
  std::fprintf(stderr, "bench: a store call failed (last error %d)\n", g_last_error);
  std::abort();
}

}  // namespace bench
