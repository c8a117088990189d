#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "store/membuf.h"
#include "tests/support/forked_beside.h"

namespace {

unsigned char* bytes(void* p) { return static_cast<unsigned char*>(p); }

constexpr size_t kHugePage = size_t{2} << 20;

TEST(MemBuf, BlockSizesAreClamped) {
  struct Case {
    uint32_t asked;
    size_t first_block;
  } cases[] = {
      {0, 2048}, {100, 2048}, {8192, 8192}, {8195, 8192},
      {100u * 1024 * 1024, 16u * 1024 * 1024},
  };
  for (const auto& c : cases) {
    MemBuf pool(c.asked);
    // A block of huge pages takes the rest of its last one.
    if (c.first_block >= kHugePage) {
      EXPECT_GE(pool.current_block_capacity(), c.first_block) << c.asked;
      EXPECT_LT(pool.current_block_capacity(), c.first_block + kHugePage) << c.asked;
    } else {
      EXPECT_EQ(pool.current_block_capacity(), c.first_block) << c.asked;
    }
    EXPECT_EQ(pool.growth_size(), c.first_block) << c.asked;
  }
  MemBuf pool(8192);
  pool.raise_growth_size(4096);
  EXPECT_EQ(pool.growth_size(), 8192u);
  pool.raise_growth_size(100u * 1024 * 1024);
  EXPECT_EQ(pool.growth_size(), 16u * 1024 * 1024);
}

TEST(MemBuf, PiecesAreAlignedAndCopied) {
  MemBuf pool(2048);
  const char text[] = "abc";
  for (size_t len : {1u, 3u, 7u, 9u, 17u, 100u, 700u, 3000u}) {
    void* p = pool.alloc(nullptr, len);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 8, 0u) << len;
  }
  void* p = pool.alloc(text, sizeof text);
  EXPECT_STREQ(static_cast<char*>(p), "abc");
}

TEST(MemBuf, ExactListsRecycleSameSizes) {
  MemBuf pool(8192);
  void* a = pool.alloc(nullptr, 48);
  pool.free(a, 48);
  EXPECT_EQ(pool.free_list_length(MemBuf::list_for(48)), 1u);
  EXPECT_EQ(pool.alloc(nullptr, 45), a);  // 45 rounds to 48
  EXPECT_EQ(pool.free_list_length(MemBuf::list_for(48)), 0u);
}

TEST(MemBuf, SmallPiecesAreNeverKept) {
  MemBuf pool(8192);
  void* a = pool.alloc(nullptr, 7);
  const size_t used = pool.current_block_used();
  pool.free(a, 7);
  for (int l = 0; l <= MemBuf::kLargeList; ++l) EXPECT_EQ(pool.free_list_length(l), 0u);
  void* b = pool.alloc(nullptr, 7);  // cut from the block, not reused
  EXPECT_NE(a, b);
  EXPECT_EQ(pool.current_block_used(), used + 8);
}

TEST(MemBuf, LargePieceIsSplitFromItsEnd) {
  MemBuf pool(65536);
  void* big = pool.alloc(nullptr, 3000);
  pool.free(big, 3000);
  ASSERT_EQ(pool.free_list_length(MemBuf::kLargeList), 1u);
  ASSERT_EQ(pool.free_list_length(MemBuf::kMediumList), 0u);
  void* p = pool.alloc(nullptr, 1000);
  EXPECT_EQ(p, bytes(big) + 2000);  // the last 1000 bytes
  EXPECT_EQ(pool.free_list_length(MemBuf::kLargeList), 0u);
  EXPECT_EQ(pool.free_list_length(MemBuf::kMediumList), 1u);  // the 2000-byte front
  EXPECT_EQ(pool.alloc(nullptr, 2000), big);
}

TEST(MemBuf, PieceWithTooSmallRemainderIsGivenWhole) {
  MemBuf pool(65536);
  void* piece = pool.alloc(nullptr, 1008);
  pool.free(piece, 1008);
  EXPECT_EQ(pool.alloc(nullptr, 1000), piece);  // 8 bytes left would not be kept
  for (int l = 0; l <= MemBuf::kLargeList; ++l) EXPECT_EQ(pool.free_list_length(l), 0u);
}

TEST(MemBuf, BestFitPrefersExactThenShortest) {
  MemBuf pool(65536);
  void* a = pool.alloc(nullptr, 1200);
  void* b = pool.alloc(nullptr, 1000);
  void* c = pool.alloc(nullptr, 1100);
  pool.free(a, 1200);
  pool.free(b, 1000);
  pool.free(c, 1100);
  EXPECT_EQ(pool.alloc(nullptr, 1000), b);  // exact fit
  EXPECT_EQ(pool.alloc(nullptr, 1096), c);  // shortest longer piece, remainder 4 is not kept
}

// Small nodes after a large database freed many large pieces: each comes
// from the first large piece, split from its end, without a walk for the
// shortest and without cutting the block.
TEST(MemBuf, SmallRequestsSplitTheFirstLargePiece) {
  MemBuf pool(1 << 20);
  std::vector<void*> big;
  for (int i = 0; i < 100; ++i) big.push_back(pool.alloc(nullptr, 3000 + 8 * i));
  for (int i = 0; i < 100; ++i) pool.free(big[i], 3000 + 8 * i);
  const size_t used = pool.current_block_used();
  unsigned char* head = bytes(big.back());  // freed last: first on its list
  for (int i = 1; i <= 50; ++i) {
    void* p = pool.alloc(nullptr, 32);
    EXPECT_EQ(p, head + (3000 + 8 * 99) - 32 * i);
  }
  EXPECT_EQ(pool.current_block_used(), used);
}

TEST(MemBuf, GrowthOpensBlockOfGrowthPlusLength) {
  MemBuf pool(8192);
  pool.alloc(nullptr, 8000);
  void* p = pool.alloc(nullptr, 10000);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(pool.block_count(), 2u);
  EXPECT_EQ(pool.current_block_capacity(), 18192u);
  // The 192-byte tail of the first block went onto its free list.
  EXPECT_EQ(pool.free_list_length(MemBuf::list_for(192)), 1u);
  std::memset(p, 0xAB, 10000);
  pool.alloc(nullptr, 100);
  EXPECT_EQ(pool.block_count(), 2u);
}

// Large blocks start on a huge page and end on the next boundary, so that
// the pool's page tables (what a fork copies) can use huge pages; every byte
// of them is usable, through growth, reset and destruction.
TEST(MemBuf, LargeBlocksFillWholeHugePages) {
  struct Case {
    uint32_t first;    // the pool's first block
    uint32_t growth;   // then raised to
    size_t allocated;  // pieces of 4000 bytes up to this
  } cases[] = {
      {8192, 3u << 20, 7u << 20},         // small first block, huge ones after it
      {3u << 20, 3u << 20, 9u << 20},     // a huge first block too
      {2u << 20, 5u << 20, 12u << 20},    // exactly a huge page asked for
      {16u << 20, 16u << 20, 40u << 20},  // the capped size
  };
  for (const Case& c : cases) {
    MemBuf pool(c.first);
    pool.raise_growth_size(c.growth);
    std::vector<unsigned char*> pieces;
    unsigned char* block_start = nullptr;
    size_t blocks = pool.block_count();
    for (size_t done = 0; done < c.allocated; done += 4000) {
      auto* p = bytes(pool.alloc(nullptr, 4000));
      std::memset(p, static_cast<int>(pieces.size() & 0xFF), 4000);
      if (pool.block_count() != blocks || pieces.empty()) {
        blocks = pool.block_count();
        block_start = p;
        const size_t capacity = pool.current_block_capacity();
        if (capacity >= kHugePage) {
          // The block's header is all that lies before its first piece.
          EXPECT_LT(reinterpret_cast<uintptr_t>(p) % kHugePage, 64u) << c.first;
          EXPECT_EQ((reinterpret_cast<uintptr_t>(p) + capacity) % kHugePage, 0u) << c.first;
        }
      }
      pieces.push_back(p);
    }
    ASSERT_NE(block_start, nullptr);
    EXPECT_GT(pool.block_count(), 1u) << c.first;
    for (size_t i = 0; i < pieces.size(); i += 97) EXPECT_EQ(pieces[i][3999], i & 0xFF) << c.first << " " << i;
    pool.reset();
    EXPECT_EQ(pool.block_count(), 1u);
    std::memset(pool.alloc(nullptr, 4000), 1, 4000);
  }
}

TEST(MemBuf, ResetKeepsFirstBlockAndGrowth) {
  MemBuf pool(4096);
  pool.raise_growth_size(32768);
  for (int i = 0; i < 100; ++i) pool.alloc(nullptr, 1000);
  const char* name = pool.intern("person");
  EXPECT_GT(pool.block_count(), 1u);
  pool.reset();
  EXPECT_EQ(pool.block_count(), 1u);
  EXPECT_EQ(pool.current_block_used(), 0u);
  EXPECT_EQ(pool.growth_size(), 32768u);
  EXPECT_EQ(pool.interned_count(), 0u);
  EXPECT_STREQ(pool.intern("person"), "person");
  (void)name;
}

TEST(MemBuf, InterningSharesOneCopy) {
  MemBuf pool(8192);
  const char* a = pool.intern("person");
  EXPECT_EQ(pool.intern("person"), a);
  EXPECT_EQ(pool.intern("persons", 6), a);  // only the first 6 bytes count
  EXPECT_NE(pool.intern("persons"), a);
  EXPECT_EQ(pool.intern(nullptr, 4), pool.strdup(nullptr));
  EXPECT_EQ(pool.intern(nullptr), pool.empty_string());
  // A name of any length is interned by its length, not its terminator.
  std::string long_name(5000, 'x');
  const char* l = pool.intern(long_name.c_str(), long_name.size());
  EXPECT_EQ(std::strlen(l), 5000u);
  EXPECT_EQ(pool.intern(long_name.c_str()), l);
  // Order of the table is byte order: interning many names keeps lookups exact.
  for (int i = 0; i < 500; ++i) pool.intern(std::to_string(i * 7919 % 1000).c_str());
  EXPECT_EQ(pool.intern("person"), a);
  EXPECT_EQ(pool.intern("\xC3\xA1"), pool.intern("\xC3\xA1"));
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a freed piece is poisoned behind its link, so a
// node or text used after it went back to the pool is reported; handed out
// again, the piece is usable as a whole.
TEST(MemBufDeathTest, FreedPiecesArePoisonedUntilReused) {
  MemBuf pool(8192);
  auto* piece = static_cast<unsigned char*>(pool.alloc(nullptr, 64));
  pool.free(piece, 64);
  volatile unsigned char* freed = piece;
  EXPECT_DEATH(freed[40] = 1, "use-after-poison");
  auto* again = static_cast<unsigned char*>(pool.alloc(nullptr, 64));
  ASSERT_EQ(again, piece);
  std::memset(again, 0xAB, 64);
  // The remainder of a split piece stays poisoned; the part handed out does not.
  auto* big = static_cast<unsigned char*>(pool.alloc(nullptr, 3000));
  pool.free(big, 3000);
  auto* tail = static_cast<unsigned char*>(pool.alloc(nullptr, 1000));
  ASSERT_EQ(tail, big + 2000);
  std::memset(tail, 0xCD, 1000);
  volatile unsigned char* front = big;
  EXPECT_DEATH(front[100] = 1, "use-after-poison");
}
#endif

// A reset pool hands out its first block afresh, whatever was freed in it
// before (under the sanitizer: nothing of it stays poisoned).
TEST(MemBuf, ResetAfterFreesGivesUsableMemory) {
  MemBuf pool(2048);
  void* p = pool.alloc(nullptr, 1000);
  pool.free(p, 1000);
  pool.reset();
  auto* small = static_cast<unsigned char*>(pool.alloc(nullptr, 8));
  auto* large = static_cast<unsigned char*>(pool.alloc(nullptr, 2100));
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  std::memset(small, 1, 8);
  std::memset(large, 2, 2100);
}

}  // namespace

namespace {

// Names are numbers of the process's table: two pools share a name's number
// and text; a name stays while some pool holds it and goes with the last.
TEST(NameTable, PoolsHoldNamesUntilEmptied) {
  const size_t before = NameTable::held();
  auto a = std::make_unique<MemBuf>(2048);
  auto b = std::make_unique<MemBuf>(2048);
  const std::string unique = "name-held-by-two-pools";
  const uint32_t na = a->intern_number(unique.data(), unique.size());
  const uint32_t nb = b->intern_number(unique.data(), unique.size());
  ASSERT_NE(na, NameTable::kNone);
  EXPECT_EQ(na, nb);
  EXPECT_EQ(a->intern_number(unique.data(), unique.size()), na);  // held once per pool
  EXPECT_EQ(NameTable::held(), before + 1);
  EXPECT_EQ(NameTable::view(na), unique);
  EXPECT_EQ(a->find_number(unique), na);
  EXPECT_EQ(a->find_number("never-interned-here"), NameTable::kNone);
  EXPECT_EQ(a->intern_number("", 0), 0u);
  EXPECT_STREQ(NameTable::text(0), "");
  a.reset();
  EXPECT_EQ(NameTable::view(nb), unique);  // b still holds it
  b->reset();
  EXPECT_EQ(NameTable::held(), before);
  EXPECT_EQ(b->interned_count(), 0u);
}

// A pool filled on another thread joins a document's pool: its pieces stay
// valid and in place, its free room is served again, its names are held
// (once) by the pool that took it, and everything goes when that one does.
TEST(MemBuf, AdoptedPoolJoinsWithPiecesNamesAndFreeRoom) {
  const size_t before = NameTable::held();
  auto target = std::make_unique<MemBuf>(2048);
  const std::string shared = "adopt-shared-name", own = "adopt-own-name";
  ASSERT_NE(target->intern_number(shared.data(), shared.size()), NameTable::kNone);
  std::vector<char*> pieces;
  {
    MemBuf built(4096);
    std::thread filler([&] {
      for (int i = 0; i < 2000; ++i) {
        const std::string text = "piece " + std::to_string(i);
        pieces.push_back(static_cast<char*>(built.alloc(text.c_str(), text.size() + 1)));
      }
      built.free(built.alloc(nullptr, 200), 200);
      built.intern_number(shared.data(), shared.size());
      built.intern_number(own.data(), own.size());
    });
    filler.join();
    const size_t blocks = built.block_count();
    EXPECT_EQ(NameTable::held(), before + 2);
    target->adopt(built);
    EXPECT_EQ(target->block_count(), 1 + blocks);
    EXPECT_EQ(built.block_count(), 0u);
    EXPECT_EQ(built.alloc(nullptr, 8), nullptr);  // serves nothing more
    EXPECT_EQ(target->free_list_length(MemBuf::list_for(200)), 1u);
    EXPECT_EQ(target->interned_count(), 2u);
    EXPECT_NE(target->find_number(own), NameTable::kNone);
  }  // the emptied pool frees nothing of what moved
  for (size_t i = 0; i < pieces.size(); ++i) EXPECT_EQ(std::string(pieces[i]), "piece " + std::to_string(i));
  EXPECT_NE(target->alloc(nullptr, 200), nullptr);
  EXPECT_EQ(NameTable::held(), before + 2);
  target.reset();
  EXPECT_EQ(NameTable::held(), before);
}

// Many distinct names: each keeps its own number and text, lookups stay
// exact while the pool's table grows, and all go back when it is emptied.
TEST(NameTable, ManyNames) {
  const size_t before = NameTable::held();
  MemBuf pool(2048);
  std::vector<uint32_t> numbers;
  for (int i = 0; i < 100000; ++i) {
    const std::string name = "n" + std::to_string(i);
    numbers.push_back(pool.intern_number(name.data(), name.size()));
  }
  EXPECT_EQ(pool.interned_count(), 100000u);
  for (int i = 0; i < 100000; i += 997) {
    const std::string name = "n" + std::to_string(i);
    EXPECT_EQ(NameTable::view(numbers[i]), name);
    EXPECT_EQ(pool.find_number(name), numbers[i]);
    EXPECT_EQ(pool.intern(name.c_str()), NameTable::text(numbers[i]));
  }
  pool.reset();
  EXPECT_EQ(NameTable::held(), before);
  // Numbers given back are taken again.
  const uint32_t again = pool.intern_number("n5", 2);
  EXPECT_NE(again, NameTable::kNone);
  EXPECT_LT(again, NameTable::kMaxNames);
}

}  // namespace

namespace {

// A process forked while another thread takes and gives back names (the
// background save forks beside threads) can take names of its own: the
// table's lock is never left held in the child.
TEST(NameTable, ForkedChildCanInternWhileThreadsDo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  // The sanitizers' own allocators may be left locked in a child forked
  // while another thread allocates: a hang there says nothing of our lock.
  GTEST_SKIP() << "a sanitizer's allocator is not fork-safe beside allocating threads";
#endif
  int i = 0;
  const int stuck = testfork::stuck_children(
      [&] {
        MemBuf pool(2048);
        const std::string name = "churn" + std::to_string(i++ % 50);
        pool.intern(name.c_str());
      },
      [] {
        MemBuf pool(2048);
        return pool.intern("child-only-name") != nullptr;
      });
  EXPECT_EQ(stuck, 0);
}

}  // namespace
