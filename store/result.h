// What an operation at the core's edge (the open, the import, the export,
// the merge, the publication) gives the window that runs it. Inside the
// core a function returns 0, or 1 with the code in g_last_error; that code
// lives on the thread that failed, and these operations run on a worker, so
// their result carries the code and the user's message across.
#pragma once

#include <string>
#include <utility>

#include "store/last_error.h"

namespace err {

struct [[nodiscard]] Result {
  int code = 0;            // 0: done; else the error code (the table of last_error.h)
  std::u16string message;  // what the user is told of the failure; "" for none

  bool ok() const { return code == 0; }
  bool failed() const { return code != 0; }
  // A failure with this thread's last error (unknown when none is set).
  static Result last(std::u16string message = {}) {
    return Result{g_last_error != 0 ? g_last_error : unknown, std::move(message)};
  }
};

}  // namespace err
