// The worker thread: the only thread besides the user-interface thread. It runs
// the background save, a function that works on data of its own and whose int
// result the caller collects with worker::join. When no thread can be started
// the function runs at once on the caller's thread, so callers have one path.
#pragma once

#include <memory>
#include <thread>

namespace worker {

// The job: the user pointer and the three arguments given to start.
using Function = int (*)(void* user, int a, int b, int c);

// One started job, owned by the caller from start to join.
struct WorkerThread {
  std::thread thread;  // not joinable when the function ran on the caller's thread
  int result = 0;
  Function function = nullptr;
  void* user = nullptr;
  int a = 0;
  int b = 0;
  int c = 0;
};

// Stores the call and runs it on a new thread (default stack, running at once).
// When the thread cannot be started (std::system_error), the function runs
// directly and its result is stored before start returns. A null function
// gives a record whose result is 0.
std::unique_ptr<WorkerThread> start(Function function, void* user, int a, int b, int c);

// The thread's entry: calls the function and stores its result; returns 0.
int thread_main(WorkerThread* record);

// Waits for the thread without time limit when there is one, frees the record
// and returns the function's result. Each started record is joined exactly once;
// a null record gives 1 with 10102.
int join(std::unique_ptr<WorkerThread> record);

// How start makes its thread. Replaceable so that a refused thread can be
// tested; null restores std::thread.
using ThreadFactory = std::thread (*)(WorkerThread* record);
void set_thread_factory(ThreadFactory factory);

}  // namespace worker
