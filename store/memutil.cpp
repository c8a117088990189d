#include "store/memutil.h"

#include <new>

namespace memutil {

namespace {
constexpr size_t kRingSize = 524288;
constexpr size_t kLargestRequest = 393215;

struct Ring {
  alignas(16) unsigned char data[kRingSize];
  size_t offset = 0;
};
thread_local Ring t_ring;
}  // namespace

void* temp_alloc(size_t n) {
  n = (n + 7) & ~static_cast<size_t>(7);
  if (n > kLargestRequest) throw std::bad_alloc();
  if (t_ring.offset + n > kRingSize) {
    t_ring.offset = n;
    return t_ring.data;
  }
  void* p = t_ring.data + t_ring.offset;
  t_ring.offset += n;
  return p;
}

}  // namespace memutil
