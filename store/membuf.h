// MemBuf: the memory pool under every xml document. Serves many small pieces
// from large heap blocks, keeps freed pieces on free lists by size, and holds
// the names its document uses in the process's table of names.
//
// Pieces are 8-byte aligned and their sizes rounded up to 8 bytes, because
// nodes hold pointers. A freed piece keeps its length and a link in its
// first bytes, so only pieces of 16 bytes and more are kept for reuse.
// Exact-size lists hold 16, 24, ... 648 bytes; a "medium" list holds 656 to
// 2104 bytes and a "large" list everything longer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

// The element and attribute names of every document of the process: one
// number and one terminated copy for each distinct name, kept while some pool
// holds it. Nodes keep the number (24 bits beside their flags), so a node
// turns it into text without its document, by two loads and no lock.
// Numbers are taken and given back under a lock, a pool's all at once when
// it is emptied; 0 is the empty name, always there.
class NameTable {
 public:
  static constexpr uint32_t kChunkBits = 12;
  static constexpr uint32_t kChunk = 1u << kChunkBits;
  static constexpr uint32_t kMaxNames = 1u << 23;
  static constexpr uint32_t kNone = 0xFFFFFFFF;

  static const char* text(uint32_t number) { return chunks_[number >> kChunkBits][number & (kChunk - 1)]; }
  // Stored in front of the text.
  static uint32_t length(uint32_t number) {
    uint32_t n;
    std::memcpy(&n, text(number) - sizeof n, sizeof n);
    return n;
  }
  static std::string_view view(uint32_t number) { return {text(number), length(number)}; }
  // The name's number with one more hold on it; kNone when the table is full.
  static uint32_t acquire(std::string_view name);
  static void release(const uint32_t* numbers, size_t count);
  // Distinct names held now, the empty one included.
  static size_t held();

 private:
  struct Empty {
    uint32_t length;
    char text;
  };
  static inline Empty empty_ = {0, 0};
  static inline const char* first_chunk_[kChunk] = {&empty_.text};
  static inline const char** chunks_[kMaxNames / kChunk] = {first_chunk_};
};

// Short texts shared by equal ones, found by their bytes: a pool's own, or
// those of several pools gathered for one pass of work (MemBuf::share_also).
// Lookups take no lock; a table that pools on other threads read is changed
// only while none of them reads it.
class SharedTexts {
 public:
  // The text of these bytes, null when there is none.
  const char* find(uint32_t hash, const char* s, size_t length) const;
  // Records a terminated text that is not there yet.
  void insert(uint32_t hash, const char* text, size_t length);
  // Moves into `into` the texts it has not yet; this table is left empty.
  void give_to(SharedTexts& into);
  void clear();

 private:
  struct Slot {
    uint32_t hash;
    uint32_t length;
    const char* text;  // null: free
  };
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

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

  // Where blocks come from: memutil::lasting_alloc, or shared_block_alloc
  // for a pool filled on another thread and adopted by a document.
  enum class Blocks { own, shared };

  explicit MemBuf(uint32_t block_size, Blocks blocks = Blocks::own);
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
  // The one terminated copy of the length bytes at s that every equal text
  // of this pool shares: place names, names and dates repeat across a
  // database many thousand times. Such a copy is never given back before
  // the pool is reset, so a text no longer used stays; only texts of up to
  // kMaxShared bytes are shared, and the nodes keep shorter ones inline.
  static constexpr size_t kMaxShared = 64;
  const char* share(const char* s, size_t length);
  // share also gives the texts of `texts` (null: none more). They must live
  // as long as every node of this pool (in the pool that adopts it), and the
  // table stay unchanged while this pool shares.
  void share_also(const SharedTexts* texts) { also_ = texts; }
  // Moves the texts this pool shared into `into` (those it has not yet):
  // share finds them there from now on when `into` is the table it shares
  // also. The texts stay in this pool's blocks.
  void give_shared(SharedTexts& into) { texts_.give_to(into); }
  // The one shared copy of the name made of the first `length` bytes of s
  // (or up to an earlier terminator). Null gives the shared empty string.
  const char* intern(const char* s, size_t length);
  const char* intern(const char* s);  // a terminated name
  // The number of the name of exactly `length` bytes, held by this pool from
  // now on; NameTable::kNone when the table of names is full.
  uint32_t intern_number(const char* s, size_t length);
  // The number of a name this pool holds already, else kNone; takes no lock.
  uint32_t find_number(std::string_view name) const;

  const char* empty_string() const { return &empty_; }

  // Takes over every block, free piece and name of other, a pool filled on
  // another thread: its pieces stay where they are and become this pool's.
  // other is left without blocks; it serves nothing more and frees nothing.
  void adopt(MemBuf& other);

  // Diagnostics for tests and benchmarks.
  size_t block_count() const;
  size_t current_block_capacity() const;
  size_t current_block_used() const;
  size_t free_list_length(int list) const;
  size_t interned_count() const { return name_count_; }

  static size_t rounded(size_t length);
  static int list_for(size_t rounded_length);

 private:
  struct Block;
  struct FreePiece {
    uint32_t length;
    FreePiece* next;
  };

  void* cut_from_block(size_t length);
  static void free_block(Block* b);
  void push_free(void* piece, size_t length);
  void* take_from_list(int list, size_t length);
  void free_chain_after_first();
  void release_names();
  // Records a number held by this pool under the hash of its text.
  void insert_name(uint32_t hash, uint32_t number);
  struct NameSlot {
    uint32_t hash;
    uint32_t number;  // kNone: free
  };

  Block* first_ = nullptr;
  Block* current_ = nullptr;
  uint32_t growth_ = 0;
  FreePiece* lists_[kExactLists + 2] = {};
  // The numbers of the names this pool holds, by a hash of their text, in
  // open addressing: parsing a large file looks names up millions of times,
  // and a hit takes no lock.
  std::vector<NameSlot> name_slots_;
  size_t name_count_ = 0;
  SharedTexts texts_;
  const SharedTexts* also_ = nullptr;
  char empty_ = 0;
  bool shared_ = false;  // where this pool's own blocks come from
};
