// Integer helpers of the chart geometry: divisions that round toward minus
// or plus infinity, and 64-bit results brought back into an int.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>

namespace chart {

// b > 0.
inline int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
inline int64_t ceil_div(int64_t a, int64_t b) { return -floor_div(-a, b); }
inline int clamp_to_int(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT_MIN, INT_MAX)); }

}  // namespace chart
