// The end of a test's forked child that runs a function: its result becomes
// the child's exit code, and an exception ends the child too (code 125,
// named on stderr). Left to escape, an exception would carry the child back
// into the test runner, which would then run on as a second copy beside the
// parent, both working on the same files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <exception>
#include <functional>

namespace testfork {

inline constexpr int kChildThrew = 125;

[[noreturn]] inline void exit_child(const std::function<int()>& fn) {
  int code = kChildThrew;
  try {
    code = fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "forked test child: exception \"%s\"\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "forked test child: exception\n");
  }
  ::_exit(code);
}

}  // namespace testfork
