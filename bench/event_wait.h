// Waiting in a benchmark of windows: the event loop turns (paints, posted
// calls, timers) until the condition holds or the limit passes.
#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace bench {

// The condition is checked at every turn of the loop (step_ms 0) or every
// step_ms; limit_ms below 0 waits without limit.
inline void turn_until(const std::function<bool()>& done, int limit_ms = -1, int step_ms = 0) {
  if (done()) return;
  QEventLoop loop;
  QTimer check;
  QElapsedTimer limit;
  limit.start();
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    if (done() || (limit_ms >= 0 && limit.elapsed() >= limit_ms)) loop.quit();
  });
  check.start(step_ms);
  loop.exec();
}

}  // namespace bench
