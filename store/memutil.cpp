#include "store/memutil.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace memutil {

namespace {
constexpr size_t kRingSize = 524288;
constexpr size_t kLargestRequest = 393215;

struct Ring {
  alignas(16) unsigned char data[kRingSize];
  size_t offset = 0;
};
// Made at a thread's first use: a ring in the thread's own storage would be
// cleared by every thread's start, 128 pages written, and a thread started
// right after the save's fork paid a copy-on-write fault for each of them.
thread_local std::unique_ptr<Ring> t_ring;
}  // namespace

void* temp_alloc(size_t n) {
  n = (n + 7) & ~static_cast<size_t>(7);
  if (n > kLargestRequest) throw std::bad_alloc();
  if (!t_ring) t_ring = std::make_unique_for_overwrite<Ring>();
  Ring& ring = *t_ring;
  if (ring.offset + n > kRingSize) {
    ring.offset = n;
    return ring.data;
  }
  void* p = ring.data + ring.offset;
  ring.offset += n;
  return p;
}


void copy(void* target, const void* source, size_t n) {
  if (n) std::memmove(target, source, n);
}

namespace {
template <class Ch>
std::unique_ptr<Ch[]> dup_impl(const Ch* s) {
  const size_t n = s ? std::char_traits<Ch>::length(s) : 0;
  auto out = std::make_unique_for_overwrite<Ch[]>(n + 1);
  if (n) std::char_traits<Ch>::copy(out.get(), s, n);
  out[n] = 0;
  return out;
}
}  // namespace

std::unique_ptr<char[]> dup(const char* s) { return dup_impl(s); }

std::unique_ptr<char16_t[]> dup_w(const char16_t* s) { return dup_impl(s); }

}  // namespace memutil
