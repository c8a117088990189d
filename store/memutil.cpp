#include "store/memutil.h"

#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "store/slices.h"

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

namespace {
constexpr size_t kHugePage = size_t{2} << 20;

// Fixed limits for the C library's heaps, for every program of the system.
// By default it raises them as large blocks are freed, up to 32 MB for a
// block of its own mapping and 64 MB kept at the top of a heap; a worker
// thread's heap then keeps for good what it freed (at a million persons the
// opening's threads kept 130 MB), and malloc_trim does not give back the
// top of a thread's heap. Blocks from 1 MB get mappings of their own, and
// a heap gives back its top beyond 4 MB as it is freed.
const bool g_heap_limits = [] {
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 4 << 20);
  return true;
}();

size_t mapped_length(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }

// The whole pages of `page` bytes inside [p, p + bytes): their start, and
// their length (0 when none).
std::pair<void*, size_t> whole_pages(const void* p, size_t bytes, uintptr_t page) {
  const auto start = reinterpret_cast<uintptr_t>(p);
  const uintptr_t first = (start + page - 1) & ~(page - 1);
  const uintptr_t last = (start + bytes) & ~(page - 1);
  return {reinterpret_cast<void*>(first), last > first ? last - first : 0};
}
}  // namespace

void advise_huge_pages(const void* p, size_t bytes) {
#ifdef MADV_HUGEPAGE
  const auto [first, length] = whole_pages(p, bytes, kHugePage);
  if (length) madvise(first, length, MADV_HUGEPAGE);  // only advice
#else
  static_cast<void>(p);
  static_cast<void>(bytes);
#endif
}

bool populate(const void* p, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
  const auto [first, length] = whole_pages(p, bytes, 4096);
  if (!length) return false;
  // One huge page at a time: the call holds the lock on the process's
  // mappings, and a thread that maps or advises memory meanwhile waits for
  // it, with every page fault of the other threads queued behind that one.
  auto* at = static_cast<char*>(first);
  for (size_t done = 0; done < length;) {
    const size_t step = std::min(kHugePage, length - done);
    if (madvise(at + done, step, MADV_POPULATE_WRITE) != 0) return false;
    done += step;
  }
  return true;
#else
  static_cast<void>(p);
  static_cast<void>(bytes);
  return false;
#endif
}

void populate_on_threads(const void* p, size_t bytes, unsigned threads) {
  // In parts of 2 MiB steps, shared out as the slices' threads take them.
  const size_t pages = (bytes + kHugePage - 1) / kHugePage;
  const auto* base = static_cast<const char*>(p);
  slices::run(pages, slices::count_for(pages, 4, threads), [&](size_t, size_t begin, size_t end) {
    const size_t from = begin * kHugePage, to = std::min(bytes, end * kHugePage);
    if (to > from) populate(base + from, to - from);
  });
}

LeftOutOfForks::LeftOutOfForks(const void* p, size_t bytes) {
#ifdef MADV_DONTFORK
  const auto [first, length] = whole_pages(p, bytes, 4096);
  if (length && madvise(first, length, MADV_DONTFORK) == 0) {
    first_ = first;
    length_ = length;
  }
#else
  static_cast<void>(p);
  static_cast<void>(bytes);
#endif
}

LeftOutOfForks::~LeftOutOfForks() {
#ifdef MADV_DOFORK
  if (length_) madvise(first_, length_, MADV_DOFORK);
#endif
}

void* lasting_alloc(size_t* bytes) {
  if (*bytes < kHugePage) return std::malloc(*bytes ? *bytes : 1);
  const size_t length = mapped_length(*bytes);
  // One huge page more, to cut an aligned start out of.
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  const auto start = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
  if (aligned > start) munmap(raw, aligned - start);
  if (const uintptr_t end = start + length + kHugePage; end > aligned + length)
    munmap(reinterpret_cast<void*>(aligned + length), end - aligned - length);
  advise_huge_pages(reinterpret_cast<void*>(aligned), length);
  *bytes = length;
  return reinterpret_cast<void*>(aligned);
}

void lasting_free(void* p, size_t bytes) {
  if (!p) return;
  if (bytes < kHugePage) {
    std::free(p);
  } else {
    munmap(p, mapped_length(bytes));
  }
}

namespace {
// Regions of shared blocks: the last one of each kind of page is cut from.
struct Region {
  unsigned char* base;
  size_t size;
  size_t used;
  size_t live;  // blocks not freed
  bool small;   // on small pages
};
struct SharedBlocks {
  std::mutex lock;
  std::vector<Region> regions;
  int small_scopes = 0;  // SharedBlocksOnSmallPages alive
};
constexpr size_t kRegionSize = size_t{32} << 20;
constexpr size_t kBlockAlign = 64;

// Never destroyed: documents of static lifetime free their blocks at exit.
SharedBlocks& shared_blocks() {
  static auto* blocks = new SharedBlocks;
  return *blocks;
}
}  // namespace

void* shared_block_alloc(size_t* bytes) {
  const size_t want = (std::max<size_t>(*bytes, 1) + kBlockAlign - 1) & ~(kBlockAlign - 1);
  // Freed by their size: whatever reaches a huge page has a mapping of its own.
  if (want >= kHugePage) {
    *bytes = want;
    return lasting_alloc(bytes);
  }
  SharedBlocks& s = shared_blocks();
  std::lock_guard<std::mutex> lock(s.lock);
  const bool small = s.small_scopes > 0;
  auto last = std::find_if(s.regions.rbegin(), s.regions.rend(), [small](const Region& r) { return r.small == small; });
  if (last == s.regions.rend() || last->size - last->used < want) {
    size_t size = kRegionSize;
    void* base = nullptr;
    if (small) {
      base = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (base == MAP_FAILED) base = nullptr;
#ifdef MADV_NOHUGEPAGE
      // Where the system makes huge pages unasked.
      if (base) madvise(base, size, MADV_NOHUGEPAGE);  // only advice
#endif
    } else {
      base = lasting_alloc(&size);
    }
    if (!base) return nullptr;
    s.regions.push_back({static_cast<unsigned char*>(base), size, 0, 0, small});
    last = s.regions.rbegin();
  }
  Region& r = *last;
  void* p = r.base + r.used;
  r.used += want;
  ++r.live;
  *bytes = want;
  return p;
}

void shared_block_free(void* p, size_t bytes) {
  if (!p) return;
  if (bytes >= kHugePage) {
    lasting_free(p, bytes);
    return;
  }
  SharedBlocks& s = shared_blocks();
  std::lock_guard<std::mutex> lock(s.lock);
  const auto* at = static_cast<const unsigned char*>(p);
  for (auto r = s.regions.begin(); r != s.regions.end(); ++r) {
    if (at < r->base || at >= r->base + r->size) continue;
    if (--r->live == 0) {
      if (r->small) {
        munmap(r->base, r->size);
      } else {
        lasting_free(r->base, r->size);
      }
      s.regions.erase(r);
    }
    return;
  }
}

SharedBlocksOnSmallPages::SharedBlocksOnSmallPages() {
  SharedBlocks& s = shared_blocks();
  std::lock_guard<std::mutex> lock(s.lock);
  ++s.small_scopes;
}

SharedBlocksOnSmallPages::~SharedBlocksOnSmallPages() {
  SharedBlocks& s = shared_blocks();
  std::lock_guard<std::mutex> lock(s.lock);
  --s.small_scopes;
}

size_t shared_regions() {
  SharedBlocks& s = shared_blocks();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.regions.size();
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
