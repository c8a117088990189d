// Work over a long list cut into slices that run on a few threads while the
// caller waits (the caller's thread takes the last slice). For work that
// only reads shared data: nothing may change it until run() returns.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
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

}  // namespace slices
