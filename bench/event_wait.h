// Waiting in a benchmark of windows: the event loop turns (paints, posted
// calls, timers) until the condition holds or the limit passes.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "shell/ui/qt_host.h"

namespace bench {

// The condition is checked at every turn of the loop (step_ms 0) or every
// step_ms; limit_ms below 0 waits without limit.
inline void turn_until(const std::function<bool()>& done, int limit_ms = -1, int step_ms = 0) {
  if (done()) return;
  QEventLoop loop;
  QTimer check;
  QElapsedTimer limit;
  limit.start();
  bool over = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (!done() && (limit_ms < 0 || limit.elapsed() < limit_ms)) return;
    over = true;
    loop.quit();
  });
  check.start(step_ms);
  turn_event_loop_until(
      loop, [&over] { return over; }, QEventLoop::AllEvents);
}

// A few turns of the event loop: what is posted by now is handled.
inline void settle(int turns = 3) {
  int turned = 0;
  turn_until([&turned, turns] { return turned++ >= turns; });
}

// The longest wait between two turns of the event loop while it lives
// (a timer asks at every turn).
class LoopGaps {
 public:
  LoopGaps() {
    clock_.start();
    QObject::connect(&tick_, &QTimer::timeout, [this] {
      const double now = Now();
      longest_ = std::max(longest_, now - last_);
      last_ = now;
    });
    tick_.start(0);
  }
  // In seconds, up to now.
  double Longest() const { return std::max(longest_, Now() - last_); }

 private:
  double Now() const { return static_cast<double>(clock_.nsecsElapsed()) * 1e-9; }
  QElapsedTimer clock_;
  QTimer tick_;
  double last_ = 0, longest_ = 0;
};

}  // namespace bench
