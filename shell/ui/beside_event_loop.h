// Core work on a thread of its own while this thread's event loop turns:
// the windows paint, and the core's questions and notices, posted from the
// worker, are answered here.
#pragma once

#include <functional>

// Whether the user's input reaches the windows while the work runs: a
// window that offers a Cancel lets it through (a modal dialog keeps it to
// itself); otherwise input waits until the work is done.
enum class BesideInput { waits, reaches_windows };

// Runs work on a worker thread and returns when it is done. Without a
// thread to be had, the work runs here.
void run_beside_event_loop(const std::function<void()>& work, BesideInput input = BesideInput::waits);
