#include "store/worker.h"

#include <atomic>
#include <system_error>

#include "store/last_error.h"

namespace worker {

namespace {

std::thread default_factory(WorkerThread* record) {
  return std::thread([record] { thread_main(record); });
}

std::atomic<ThreadFactory> g_factory{default_factory};

}  // namespace

void set_thread_factory(ThreadFactory factory) {
  g_factory.store(factory ? factory : default_factory);
}

int thread_main(WorkerThread* record) {
  if (record && record->function)
    record->result = record->function(record->user, record->a, record->b, record->c);
  return 0;
}

std::unique_ptr<WorkerThread> start(Function function, void* user, int a, int b, int c) {
  auto record = std::make_unique<WorkerThread>();
  record->function = function;
  record->user = user;
  record->a = a;
  record->b = b;
  record->c = c;
  try {
    record->thread = g_factory.load()(record.get());
  } catch (const std::system_error&) {
    // No thread to be had: the job runs here, so the caller's join still works.
    thread_main(record.get());
  }
  return record;
}

int join(std::unique_ptr<WorkerThread> record) {
  if (!record) return err::fail(err::bad_parameter);
  if (record->thread.joinable()) record->thread.join();
  return record->result;
}

}  // namespace worker
