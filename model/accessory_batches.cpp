// The threads of the whole-database passes and the heap they leave.
#include "model/accessory_batches.h"

#include <malloc.h>

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace batches {

struct Threads::State {
  std::vector<std::thread> threads;
  std::mutex m;
  std::condition_variable wake, done;
  Job job;
  size_t slices = 0;  // of the job
  size_t next = 0;    // slice to take
  size_t left = 0;    // slices not done
  bool stop = false;
  std::atomic<bool> failed{false};
};

Threads::Threads() : state_(std::make_unique<State>()) {}

Threads::~Threads() {
  static_cast<void>(finish());
  {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->stop = true;
  }
  state_->wake.notify_all();
  for (std::thread& t : state_->threads) t.join();
}

bool Threads::hire(size_t count) {
  std::vector<std::thread>& threads = state_->threads;
  while (threads.size() < count) {
    try {
      const size_t worker = threads.size();
      threads.emplace_back([this, worker] { serve(worker); });
    } catch (const std::system_error&) {
      break;  // the threads there are take every slice
    }
  }
  return !threads.empty();
}

void Threads::start(Job job, size_t count) {
  {
    std::lock_guard<std::mutex> lock(state_->m);
    state_->job = std::move(job);
    state_->slices = count;
    state_->next = 0;
    state_->left = count;
  }
  state_->wake.notify_all();
}

void Threads::run(const Job& job, size_t slice, size_t worker) {
  try {
    job(slice, worker);
  } catch (...) {
    state_->failed = true;
  }
}

bool Threads::finish() {
  std::unique_lock<std::mutex> lock(state_->m);
  state_->done.wait(lock, [this] { return state_->left == 0; });
  return !state_->failed.exchange(false);
}

// A thread's life: the next slice of the job, until the crew ends.
void Threads::serve(size_t worker) {
  State& s = *state_;
  for (;;) {
    size_t t;
    {
      std::unique_lock<std::mutex> lock(s.m);
      s.wake.wait(lock, [&s] { return s.stop || s.next < s.slices; });
      if (s.stop) return;
      t = s.next++;
    }
    run(s.job, t, worker);
    std::lock_guard<std::mutex> lock(s.m);
    if (--s.left == 0) s.done.notify_all();
  }
}

void give_back_freed_heap() { malloc_trim(0); }

}  // namespace batches
