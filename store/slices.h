// Work over a long list cut into slices that run on a few threads while the
// caller waits (the caller's thread takes the last slice). For work that
// only reads shared data: nothing may change it until run() returns.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace slices {

// At most this many slices anywhere (0: no limit): the tests compare the
// work on one thread with the work on many.
inline std::atomic<unsigned>& limit() {
  static std::atomic<unsigned> value{0};
  return value;
}

// How many slices a list of n items gets: one per min_items, at most
// max_threads, the machine's cores and the limit, at least one.
inline size_t count_for(size_t n, size_t min_items, unsigned max_threads) {
  const unsigned limited = limit() ? std::min(limit().load(), max_threads) : max_threads;
  const size_t most = std::clamp(std::thread::hardware_concurrency(), 1u, std::max(1u, limited));
  return std::clamp<size_t>(n / std::max<size_t>(min_items, 1), 1, most);
}

// Calls work(slice, begin, end) for each of `count` slices of [0, n), each
// slice on its own thread. A thread that cannot be made runs its slice on
// the caller's thread: the work is done in any case.
template <class Work>
void run(size_t n, size_t count, Work work) {
  count = std::max<size_t>(count, 1);
  {
    std::vector<std::jthread> workers;
    for (size_t t = 0; t < count; ++t) {
      const size_t begin = n * t / count, end = n * (t + 1) / count;
      if (t + 1 < count) {
        try {
          workers.emplace_back([&work, t, begin, end] { work(t, begin, end); });
          continue;
        } catch (const std::system_error&) {
        }
      }
      work(t, begin, end);
    }
  }
}

// Lowers `at` to value when value is less, whichever slice offers it first:
// the least of all offers stays, as one pass in order would keep it.
inline void keep_least(int32_t& at, int32_t value) {
  std::atomic_ref<int32_t> kept(at);
  int32_t seen = kept.load(std::memory_order_relaxed);
  while (value < seen && !kept.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

// Runs first on a thread of its own while second runs on the caller's, and
// returns once both are done. Without `thread`, or when no thread can be
// made, both run on the caller's thread, second first. For work of the two
// that neither reads what the other writes.
template <class First, class Second>
void side_by_side(First&& first, Second&& second, bool thread = true) {
  std::jthread beside;
  if (thread) {
    try {
      beside = std::jthread([&first] { first(); });
    } catch (const std::system_error&) {
    }
  }
  second();
  if (beside.joinable()) {
    beside.join();
  } else {
    first();
  }
}

// Makes `count` batches with make(i) on up to `threads` threads (the
// caller's among them) and hands each to take(i) on the caller's thread in
// order of i, as soon as it and all before it are made: the caller uses the
// first batches while the next are being made. At most `ahead` batches wait
// to be taken. take returns false to stop: the batches not yet begun are
// then never made. An exception of make or take ends the work, once every
// thread is done, on the caller's thread. Returns false when stopped.
template <class Make, class Take>
bool in_order(size_t count, unsigned threads, size_t ahead, Make make, Take take) {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<char> made(count, 0);
  size_t next = 0;   // the first batch no thread has begun
  size_t taken = 0;  // batches handed to take
  bool ending = false;
  bool stopped = false;
  std::exception_ptr failure;
  ahead = std::max<size_t>(ahead, 1);
  // Makes one batch; false when there is none left to begin.
  const auto make_one = [&](std::unique_lock<std::mutex>& lock) {
    if (ending || next >= count) return false;
    const size_t i = next++;
    lock.unlock();
    try {
      make(i);
    } catch (...) {
      lock.lock();
      if (!failure) failure = std::current_exception();
      ending = true;
      changed.notify_all();
      return false;
    }
    lock.lock();
    made[i] = 1;
    changed.notify_all();
    return true;
  };
  const auto work = [&] {
    std::unique_lock lock(mutex);
    for (;;) {
      changed.wait(lock, [&] { return ending || next >= count || next < taken + ahead; });
      if (!make_one(lock)) return;
    }
  };
  {
    std::vector<std::jthread> workers;
    for (unsigned t = 1; t < threads && t < count; ++t) {
      try {
        workers.emplace_back(work);
      } catch (const std::system_error&) {
        break;
      }
    }
    std::unique_lock lock(mutex);
    while (!ending && taken < count) {
      // The caller makes a batch itself rather than wait for one.
      if (!made[taken] && next < taken + ahead && make_one(lock)) continue;
      changed.wait(lock, [&] { return ending || made[taken] || (next < count && next < taken + ahead); });
      if (ending || !made[taken]) continue;
      lock.unlock();
      bool go_on = false;
      std::exception_ptr failed;
      try {
        go_on = take(taken);
      } catch (...) {
        failed = std::current_exception();
      }
      lock.lock();
      if (failed && !failure) failure = failed;
      ++taken;
      stopped = !go_on;
      ending = ending || stopped;
      changed.notify_all();
    }
    ending = true;
    changed.notify_all();
  }
  if (failure) std::rethrow_exception(failure);
  return !stopped;
}

}  // namespace slices
