#include "shell/ui/beside_event_loop.h"

#include <QEventLoop>
#include <atomic>
#include <system_error>
#include <thread>

#include "shell/ui/qt_host.h"

#ifdef __linux__
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {

// The nice value of work beside the event loop.
constexpr int kBesidePriority = 5;

}  // namespace

// Posted calls (the core's messages and change notices, which the worker
// waits for) and paints go on while the work runs.
void run_beside_event_loop(const std::function<void()>& work, BesideInput input) {
  const QEventLoop::ProcessEventsFlags flags =
      input == BesideInput::waits ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents;
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::thread worker;
  try {
    worker = std::thread([&] {
#ifdef __linux__
      // The worker, and the threads it starts, give way to this one: on a
      // busy machine the window keeps painting and the work takes the rest.
      static_cast<void>(setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBesidePriority));
#endif
      work();
      done.store(true);
      QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the work is done here, the window waits.
    work();
    return;
  }
  turn_event_loop_until(loop, [&done] { return done.load(); }, flags);
  worker.join();
}
