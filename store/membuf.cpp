#include "store/membuf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>


#include "store/last_error.h"
#include "store/trace.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QV_POOL_POISON 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define QV_POOL_POISON 1
#endif
#endif

struct MemBuf::Block {
  Block* next;
  size_t capacity;
  size_t used;
  alignas(8) unsigned char data[1];
};

namespace {
// Under the address sanitizer a piece on a free list is poisoned behind its
// link, and handed-out pieces are unpoisoned, so that a use of a freed node
// or text inside the pool is caught like a use after free on the heap.
void poison(void* p, size_t n) {
#ifdef QV_POOL_POISON
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void unpoison(void* p, size_t n) {
#ifdef QV_POOL_POISON
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

// Blocks are not advised for huge pages: where the kernel compacts memory
// on a fault to make one (its usual setting for advised ranges), touching a
// parsed database's pool took up to six times longer than with small pages.
void* allocate_block(size_t bytes) { return std::malloc(bytes); }

uint32_t clamp_block(uint32_t size) {
  if (size > MemBuf::kMaxBlock) return MemBuf::kCappedBlock;
  return size;
}
}  // namespace

size_t MemBuf::rounded(size_t length) {
  if (length == 0) length = 1;
  return (length + kAlign - 1) & ~(kAlign - 1);
}

int MemBuf::list_for(size_t len) {
  if (len <= kLargestExact) return static_cast<int>((len - kMinKept) / kAlign);
  if (len <= kLargestMedium) return kMediumList;
  return kLargeList;
}

MemBuf::MemBuf(uint32_t block_size) {
  // Whole 8-byte units, so that every block tail is a whole piece.
  block_size = clamp_block(std::max(block_size, kMinBlock)) & ~static_cast<uint32_t>(kAlign - 1);
  void* raw = allocate_block(offsetof(Block, data) + block_size);
  if (!raw) trace::fatal("MemBuf", "Not enough memory");
  first_ = static_cast<Block*>(raw);
  first_->next = nullptr;
  first_->capacity = block_size;
  first_->used = 0;
  current_ = first_;
  growth_ = block_size;
}

MemBuf::~MemBuf() {
  free_chain_after_first();
  if (first_) unpoison(first_->data, first_->capacity);
  std::free(first_);
}

void MemBuf::free_chain_after_first() {
  if (!first_) return;
  Block* b = first_->next;
  while (b) {
    Block* n = b->next;
    unpoison(b->data, b->capacity);
    std::free(b);
    b = n;
  }
  first_->next = nullptr;
}

void MemBuf::reset() {
  if (!first_) return;
  free_chain_after_first();
  first_->used = 0;
  // Pieces freed before the reset were poisoned; the whole block is fresh now.
  unpoison(first_->data, first_->capacity);
  current_ = first_;
  std::fill(std::begin(lists_), std::end(lists_), nullptr);
  names_.clear();
}

uint32_t MemBuf::growth_size() const { return first_ ? growth_ : 0; }

void MemBuf::raise_growth_size(uint32_t n) {
  n = clamp_block(n);
  if (n > growth_) growth_ = n;
}

void MemBuf::push_free(void* piece, size_t length) {
  static_assert(sizeof(FreePiece) <= kMinKept, "a kept piece holds its link");
  auto* f = static_cast<FreePiece*>(piece);
  const int list = list_for(length);
  f->length = static_cast<uint32_t>(length);
  f->next = lists_[list];
  lists_[list] = f;
  poison(static_cast<unsigned char*>(piece) + kMinKept, length - kMinKept);
}

// Best fit from the medium or large list: the first exact fit, else the
// shortest longer piece (the earliest among equals). A piece with room for
// a kept remainder is split; the caller gets its last bytes.
void* MemBuf::take_from_list(int list, size_t length) {
  FreePiece** best_link = nullptr;
  for (FreePiece** link = &lists_[list]; *link; link = &(*link)->next) {
    const size_t l = (*link)->length;
    if (l < length) continue;
    if (l == length) {
      best_link = link;
      break;
    }
    if (!best_link || l < (*best_link)->length) best_link = link;
  }
  if (!best_link) return nullptr;
  FreePiece* piece = *best_link;
  *best_link = piece->next;
  const size_t have = piece->length;
  if (have >= length + kMinKept) {
    push_free(piece, have - length);
    return reinterpret_cast<unsigned char*>(piece) + (have - length);
  }
  return piece;
}

void* MemBuf::cut_from_block(size_t length) {
  if (current_->capacity - current_->used < length) {
    const size_t growth = growth_ & ~(kAlign - 1);
    const size_t capacity = length > growth ? growth + length : growth;
    void* raw = allocate_block(offsetof(Block, data) + capacity);
    if (!raw) trace::fatal("MemBuf", "Not enough memory");
    auto* b = static_cast<Block*>(raw);
    b->next = nullptr;
    b->capacity = capacity;
    b->used = 0;
    const size_t tail = current_->capacity - current_->used;
    if (tail >= kMinKept) {
      push_free(current_->data + current_->used, tail);
      current_->used = current_->capacity;
    }
    b->next = current_->next;  // keep any later blocks chained (none in practice)
    current_->next = b;
    current_ = b;
  }
  void* p = current_->data + current_->used;
  current_->used += length;
  return p;
}

void* MemBuf::alloc(const void* data, size_t length) {
  if (!current_) {
    g_last_error = err::memory;
    return nullptr;
  }
  const size_t want = rounded(length);
  void* p = nullptr;
  if (want >= kMinKept) {
    const int list = list_for(want);
    if (list < kExactLists && lists_[list]) {
      FreePiece* f = lists_[list];
      lists_[list] = f->next;
      p = f;
    } else if (list <= kMediumList) {
      p = take_from_list(kMediumList, want);
      if (!p) p = take_from_list(kLargeList, want);
    } else {
      p = take_from_list(kLargeList, want);
    }
  }
  if (!p) p = cut_from_block(want);
  unpoison(p, want);
  if (data) std::memcpy(p, data, length);
  return p;
}

void MemBuf::free(void* piece, size_t length) {
  if (!piece) return;
  const size_t len = rounded(length);
  if (len < kMinKept) return;
  push_free(piece, len);
}

char* MemBuf::strdup(const char* s) {
  if (!s) return &empty_;
  return static_cast<char*>(alloc(s, std::strlen(s) + 1));
}

const char* MemBuf::intern(const char* s) {
  return s ? intern(s, std::strlen(s)) : &empty_;
}

const char* MemBuf::intern(const char* s, size_t length) {
  if (!s) return &empty_;
  // The key ends at the given length or at an earlier terminator.
  const std::string_view key(s, strnlen(s, length));
  const auto found = names_.find(key);
  if (found != names_.end()) return found->second;
  auto* copy = static_cast<char*>(alloc(nullptr, key.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, key.data(), key.size());
  copy[key.size()] = 0;
  names_.emplace(std::string_view(copy, key.size()), copy);
  return copy;
}

size_t MemBuf::block_count() const {
  size_t n = 0;
  for (Block* b = first_; b; b = b->next) ++n;
  return n;
}

size_t MemBuf::current_block_capacity() const { return current_ ? current_->capacity : 0; }
size_t MemBuf::current_block_used() const { return current_ ? current_->used : 0; }

size_t MemBuf::free_list_length(int list) const {
  size_t n = 0;
  for (FreePiece* f = lists_[list]; f; f = f->next) ++n;
  return n;
}
