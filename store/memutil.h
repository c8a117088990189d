// Short-lived memory and heap helpers.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace memutil {

// A piece of the temporary ring (512 KiB). Valid until later requests wrap
// round the ring and reach it again: use it at once or copy it. Requests are
// rounded up to 8 bytes; above 393,215 bytes std::bad_alloc is thrown.
// Each thread has its own ring.
void* temp_alloc(size_t n);

// Copies n bytes; the ranges may overlap.
void copy(void* target, const void* source, size_t n);

// Heap copies of a terminated string; null gives a copy of "".
// Throws std::bad_alloc when the heap refuses.
std::unique_ptr<char[]> dup(const char* s);
std::unique_ptr<char16_t[]> dup_w(const char16_t* s);

// Room for a large block or array that lasts: from 2 MiB on, a mapping of
// its own, aligned to and advised for huge pages, so that a fork (the
// background save) copies one page table entry for every 2 MiB of it instead
// of 512; smaller ones come from the heap. *bytes: asked for, and on return
// what the room holds (a mapping takes the whole of its last huge page, but
// its pages are made present only where written). Null when refused.
void* lasting_alloc(size_t* bytes);
// bytes: as asked of lasting_alloc.
void lasting_free(void* p, size_t bytes);

// Room for the blocks of pools that several threads fill and a document then
// keeps (the derived data made at an opening): below 2 MiB, cut one after
// another from shared regions on huge pages instead of from each thread's
// heap arena, whose small pages a fork copies one by one; from 2 MiB on, as
// lasting_alloc. A region goes back to the system once every block cut from
// it is freed, so blocks that stay should be freed together. *bytes: asked
// for, and on return what the block holds. Null when refused. Thread-safe.
void* shared_block_alloc(size_t* bytes);
// bytes: as shared_block_alloc returned them.
void shared_block_free(void* p, size_t bytes);
// The regions held now, for tests and benchmarks.
size_t shared_regions();

// While one lives (on any thread), shared blocks below 2 MiB are cut from
// regions on small pages: for derived data remade long after the opening,
// whose fresh huge pages, where the host takes back freed memory, fault in
// several times slower than small ones, and whose few page table entries a
// fork copies at little cost.
class SharedBlocksOnSmallPages {
 public:
  SharedBlocksOnSmallPages();
  ~SharedBlocksOnSmallPages();
  SharedBlocksOnSmallPages(const SharedBlocksOnSmallPages&) = delete;
  SharedBlocksOnSmallPages& operator=(const SharedBlocksOnSmallPages&) = delete;
};

// Advises the whole huge pages inside [p, p + bytes) for huge pages: for a
// large array from the heap, before it is first written.
void advise_huge_pages(const void* p, size_t bytes);

// Makes the pages of the whole pages inside [p, p + bytes) present and
// writable without changing what they hold: the first writes of a large
// block then find them ready, and another thread can pay the faults (with
// their zeroing) while this one works. Only advice: false where refused.
bool populate(const void* p, size_t bytes);
// The same on up to `threads` threads at once, each taking a part: for a
// large block about to be filled, whose page faults would otherwise come
// one after the other on the thread that first writes it.
void populate_on_threads(const void* p, size_t bytes, unsigned threads);

// Leaves the whole pages inside [p, p + bytes) out of the processes forked
// while it lives: for large memory that a forked child never reads, whose
// page table entries the fork would otherwise copy one by one. A child that
// touched them would die of it. Only advice: nothing is left out where the
// system refuses.
class LeftOutOfForks {
 public:
  LeftOutOfForks(const void* p, size_t bytes);
  ~LeftOutOfForks();
  LeftOutOfForks(const LeftOutOfForks&) = delete;
  LeftOutOfForks& operator=(const LeftOutOfForks&) = delete;

 private:
  void* first_ = nullptr;
  size_t length_ = 0;
};

// For the containers of such arrays.
template <class T>
struct LastingAllocator {
  using value_type = T;
  LastingAllocator() = default;
  template <class U>
  LastingAllocator(const LastingAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    size_t bytes = n * sizeof(T);
    if (n > static_cast<size_t>(-1) / sizeof(T)) throw std::bad_alloc();
    void* p = lasting_alloc(&bytes);
    if (!p) throw std::bad_alloc();
    return static_cast<T*>(p);
  }
  void deallocate(T* p, size_t n) noexcept { lasting_free(p, n * sizeof(T)); }
  template <class U>
  bool operator==(const LastingAllocator<U>&) const noexcept {
    return true;
  }
};

template <class T>
using LastingVector = std::vector<T, LastingAllocator<T>>;

}  // namespace memutil
