// Starting other programs, and the text of the last system error.
//
// A program is started directly (never through a shell), so an argument
// reaches it whole whatever characters it holds. These run on the
// user-interface thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace osutil {

// The text of the calling thread's last system error (errno) in the user's
// language, as UTF-16 in the buffer (size characters with the terminator,
// cut to fit). A null buffer gives 257 characters of short-lived memory.
// Returns the buffer.
char16_t* system_error_text(char16_t* buffer, size_t size);

// Starts argv[0] (searched on PATH when it holds no "/") with the arguments,
// the caller's environment and folder; no descriptor but the standard three
// is passed on. Without waiting: 0 when the program started, -1 when it did
// not. With waiting: the active window is disabled while the program runs, its
// events dispatched every 50 ms, and enabled and brought to the front again
// afterwards; the result is the program's exit code, or -1 when it did not
// start or did not exit normally (killed by a signal).
int run_process(const std::vector<std::string>& argv, bool wait);

// The same for a command line split by the rules of split_command
// (shell.h) with no file: -1 when it does not split.
int run_process(const char16_t* command_line, bool wait);

// The same for a command template whose "%s" stands for the file, which is
// passed as exactly one argument (or part of one) whatever it holds.
int run_process(const char16_t* command_template, const char16_t* file, bool wait);

}  // namespace osutil
