// Large per-node arrays of the chart layouts.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <vector>

#include "store/slices.h"

namespace chart {

// Room for exactly n items, the old room given back first. The layout's
// arrays stay on small pages: huge pages would spare the walks some TLB
// misses, but a run's arrays are fresh each time, and a fresh huge page
// costs far more at its first touch (2 MiB zeroed at once, and in a virtual
// machine the host's faults behind it) than small pages, which the heap
// mostly has at hand. Measured at a million persons: 0.64-0.69 s for the
// layout on small pages against 0.91-0.94 s on huge ones.
template <typename T>
inline void reserve_large(std::vector<T>& v, size_t n) {
  v.clear();
  v.shrink_to_fit();
  v.reserve(n);
}

// The same, filled with n copies of a value.
template <typename T>
inline void assign_large(std::vector<T>& v, size_t n, const T& value) {
  reserve_large(v, n);
  v.assign(n, value);
}

// The layout's loops over nodes and components go to a few threads once
// they are long enough to pay for them: a thread costs what a few thousand
// steps of a walk cost, and at a million persons nearly every step waits for
// memory, which threads wait for side by side.
// The tests lower the items per thread to run small families on several.
inline std::atomic<size_t>& items_per_thread() {
  static std::atomic<size_t> items{16384};
  return items;
}
inline constexpr unsigned kLayoutThreads = 8;

// How many threads a loop over n nodes gets.
inline size_t threads_for(size_t nodes) { return slices::count_for(nodes, items_per_thread(), kLayoutThreads); }
// The same for a loop that does little for each node besides reading it and
// a relative or two: threads pay for it only far above a hundred thousand.
inline size_t threads_for_light(size_t nodes) {
  return slices::count_for(nodes, 8 * items_per_thread(), kLayoutThreads);
}

// Calls work(begin, end) over slices of [0, n) on threads_for(n) threads.
template <typename Work>
void for_slices(size_t n, Work&& work) {
  slices::run(n, threads_for(n), [&work](size_t, size_t begin, size_t end) { work(begin, end); });
}

// The items of [0, n) for which wanted(item) holds, in rising order; wanted
// only reads, and runs on threads_for_light(n) threads.
template <typename Wanted>
std::vector<int32_t> items_where(size_t n, Wanted&& wanted) {
  const size_t slice_count = threads_for_light(n);
  std::vector<std::vector<int32_t>> found(slice_count);
  slices::run(n, slice_count, [&](size_t t, size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (wanted(i)) found[t].push_back(static_cast<int32_t>(i));
    }
  });
  std::vector<int32_t> items = std::move(found[0]);
  for (size_t t = 1; t < slice_count; ++t) items.insert(items.end(), found[t].begin(), found[t].end());
  return items;
}

// Calls walk(i) in rising order for each i of [0, n) for which may(i) holds
// when its turn comes; a walk may make may() false for later items, never
// true. For the serial walks of the layout that change a few nodes of many:
// at a million persons threads test every item first, bearing the waits for
// memory that reading each node's relatives costs, and the walk goes over
// what they picked alone.
template <typename May, typename Walk>
void walk_where(size_t n, May&& may, Walk&& walk) {
  if (threads_for_light(n) <= 1) {
    for (size_t i = 0; i < n; ++i) {
      if (may(i)) walk(static_cast<int32_t>(i));
    }
    return;
  }
  for (const int32_t i : items_where(n, may)) walk(i);
}

// Calls work(thread, item) for each item of [0, n) on `threads` threads that
// take runs of `chunk` items in turn: for items of uneven cost, such as
// components. Each thread's number is its own, for scratch of its own.
template <typename Work>
void for_items(size_t n, size_t threads, size_t chunk, Work&& work) {
  std::atomic<size_t> next{0};
  threads = std::max<size_t>(threads, 1);
  slices::run(threads, threads, [&](size_t t, size_t, size_t) {
    for (size_t begin; (begin = next.fetch_add(chunk, std::memory_order_relaxed)) < n;) {
      for (size_t i = begin; i < std::min(n, begin + chunk); ++i) work(t, i);
    }
  });
}

}  // namespace chart
