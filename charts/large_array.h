// Large per-node arrays of the chart layouts.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace chart {

// Room for n items whose pages the kernel may back with huge pages: the
// walks jump between relatives all over these arrays, and with a million
// persons small pages cost a TLB miss at nearly every step.
template <typename T>
inline void reserve_large(std::vector<T>& v, size_t n) {
  v.clear();
  v.shrink_to_fit();
  v.reserve(n);
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHuge = uintptr_t{2} << 20;
  const uintptr_t begin = (reinterpret_cast<uintptr_t>(v.data()) + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (reinterpret_cast<uintptr_t>(v.data() + n)) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// The same, filled with n copies of a value.
template <typename T>
inline void assign_large(std::vector<T>& v, size_t n, const T& value) {
  reserve_large(v, n);
  v.assign(n, value);
}

}  // namespace chart
