// MemBuf: the memory pool under every xml document. Serves many small pieces
// from large heap blocks, keeps freed pieces on free lists by size, and keeps
// one shared copy of every element and attribute name.
//
// Pieces are 8-byte aligned and their sizes rounded up to 8 bytes, because
// nodes hold pointers. A freed piece keeps its length and a link in its
// first bytes, so only pieces of 16 bytes and more are kept for reuse.
// Exact-size lists hold 16, 24, ... 648 bytes; a "medium" list holds 656 to
// 2104 bytes and a "large" list everything longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>

class MemBuf {
 public:
  static constexpr uint32_t kMinBlock = 2048;
  static constexpr uint32_t kMaxBlock = 64u * 1024 * 1024;  // above this ...
  static constexpr uint32_t kCappedBlock = 16u * 1024 * 1024;  // ... take this
  static constexpr size_t kAlign = 8;
  static constexpr size_t kMinKept = 16;       // smallest piece a free list keeps
  static constexpr int kExactLists = 80;
  static constexpr size_t kLargestExact = kMinKept + (kExactLists - 1) * kAlign;  // 648
  static constexpr size_t kLargestMedium = 2104;
  static constexpr int kMediumList = kExactLists;       // 80
  static constexpr int kLargeList = kExactLists + 1;    // 81

  explicit MemBuf(uint32_t block_size);
  ~MemBuf();
  MemBuf(const MemBuf&) = delete;
  MemBuf& operator=(const MemBuf&) = delete;

  // Frees every block but the first; all earlier pieces become invalid.
  void reset();
  uint32_t growth_size() const;
  void raise_growth_size(uint32_t n);

  // A piece of the given length, a copy of data when given. Never null once
  // the pool is set up (running out of memory ends the process).
  void* alloc(const void* data, size_t length);
  // Gives a piece back; the length must be the one it was allocated with.
  void free(void* piece, size_t length);
  // A pool copy of the terminated string; null gives the shared empty string.
  char* strdup(const char* s);
  // The one shared copy of the name made of the first `length` bytes of s.
  // Null gives the shared empty string.
  const char* intern(const char* s, size_t length);
  const char* intern(const char* s);  // a terminated name

  const char* empty_string() const { return &empty_; }

  // Diagnostics for tests and benchmarks.
  size_t block_count() const;
  size_t current_block_capacity() const;
  size_t current_block_used() const;
  size_t free_list_length(int list) const;
  size_t interned_count() const { return names_.size(); }

  static size_t rounded(size_t length);
  static int list_for(size_t rounded_length);

 private:
  struct Block;
  struct FreePiece {
    uint32_t length;
    FreePiece* next;
  };

  void* cut_from_block(size_t length);
  void push_free(void* piece, size_t length);
  void* take_from_list(int list, size_t length);
  void free_chain_after_first();

  Block* first_ = nullptr;
  Block* current_ = nullptr;
  uint32_t growth_ = 0;
  FreePiece* lists_[kExactLists + 2] = {};
  // Interned names by their text (the keys point at the pool copies). Kept
  // on the heap: parsing a large file interns millions of names, and a hash
  // lookup keeps that cheap.
  std::unordered_map<std::string_view, const char*> names_;
  char empty_ = 0;
};
