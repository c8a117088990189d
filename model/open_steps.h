// The steps of opening a database and what each took, for the benchmarks.
#pragma once

#include <vector>

namespace family {

// A step of the last open_database on this thread and the seconds it took.
// Every part of the open has its step, in order, so that a benchmark leaves
// no time unnamed. The list is emptied when an open starts.
struct OpenStep {
  const char* name;
  double seconds;
};
const std::vector<OpenStep>& last_open_steps();

}  // namespace family
