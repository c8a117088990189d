// The signals with which the desktop ends a program (SIGTERM at a logout or
// a shutdown, SIGHUP when its terminal or session goes), turned into bytes
// on a pipe that the event loop watches, so that the program closes as
// File, Exit does instead of dying where it stands. The handler only writes
// to the pipe: everything else happens on the user-interface thread.
#pragma once

namespace endsignal {

// Catches SIGTERM and SIGHUP from now on. Returns the read end of the pipe
// (non-blocking, closed on exec), which becomes readable at each signal; -1
// with g_last_error when the pipe or a handler could not be made (the
// signals then end the program as before). Once per process: a second call
// returns the same descriptor.
int catch_end_signals();

// The number of the next signal waiting on the pipe, 0 when none is.
int next_end_signal(int fd);

}  // namespace endsignal
