// Large per-node arrays of the chart layouts.
#pragma once

#include <cstddef>
#include <vector>

#include "store/memutil.h"

namespace chart {

// Room for n items whose pages the kernel may back with huge pages: the
// walks jump between relatives all over these arrays, and with a million
// persons small pages cost a TLB miss at nearly every step.
template <typename T>
inline void reserve_large(std::vector<T>& v, size_t n) {
  v.clear();
  v.shrink_to_fit();
  v.reserve(n);
  memutil::advise_huge_pages(v.data(), n * sizeof(T));
}

// The same, filled with n copies of a value.
template <typename T>
inline void assign_large(std::vector<T>& v, size_t n, const T& value) {
  reserve_large(v, n);
  v.assign(n, value);
}

}  // namespace chart
