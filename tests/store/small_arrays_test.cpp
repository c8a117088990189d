/*
 * Checks the small growable arrays of ints and records and the string map, by filling them and
 * reading back indices, sizes, capacities and lookups. The map tests share a fixture that owns the
 * key strings, because the map holds only pointers to them. Keys go in out of order, so that the
 * sorting has real work to do. sorted_count then tells whether a lookup scanned the entries or
 * sorted them first.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/small_arrays.h"

namespace {

std::vector<int> items(const IntArray& a) { return {a.begin(), a.end()}; }

TEST(IntArray, AddUniqueAndGrowthByEight) {
  IntArray a;
  EXPECT_EQ(a.add_unique(5), 0u);
  EXPECT_EQ(a.add_unique(7), 1u);
  EXPECT_EQ(a.add_unique(5), 0u);
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(a.capacity(), 8u);
  // Nine entries now, one more than the first eight places hold; the 6 pushed last stands at index
  // 8.
  for (int i = 0; i < 7; ++i) a.push(i);
  EXPECT_EQ(a.capacity(), 16u);
  EXPECT_EQ(a.add_unique(6), 8u);
}

// A long run of appends reallocates a logarithmic number of times, not once
// every eight entries.
TEST(IntArray, LongRunsGrowGeometrically) {
  IntArray a;
  int reallocations = 0;
  size_t capacity = a.capacity();
  for (int i = 0; i < 100000; ++i) {
    EXPECT_EQ(a.push(i), static_cast<size_t>(i));
    if (a.capacity() != capacity) ++reallocations, capacity = a.capacity();
  }
  // Growth by eight would take 12500 reallocations; doubling from 8 reaches 131072 at the
  // fifteenth.
  EXPECT_LE(reallocations, 15);
  EXPECT_EQ(a[99999], 99999);
  EXPECT_EQ(a[12345], 12345);
}

TEST(IntArray, RemoveTakesTheLastOccurrence) {
  IntArray a;
  for (int v : {1, 2, 1, 3}) a.push(v);
  a.remove(1);
  // Taking the first 1 instead would leave 2, 1, 3.
  EXPECT_EQ(items(a), (std::vector<int>{1, 2, 3}));
  a.remove(9);
  EXPECT_EQ(items(a), (std::vector<int>{1, 2, 3}));
}

TEST(IntArray, ReserveNeverShrinks) {
  IntArray a;
  a.reserve(20);
  EXPECT_EQ(a.capacity(), 20u);
  a.reserve(5);
  EXPECT_EQ(a.capacity(), 20u);
}

struct Problem {
  int message, page, control, row;
};

TEST(RecordArray, PushPositionAndReset) {
  RecordArray<Problem> a;
  EXPECT_EQ(a.push({1, 2, 3, 4}), 0u);
  a.push({5, 6, 7, 8});
  a.set_position(1);
  EXPECT_EQ(a[a.position()].control, 7);
  a.reset(4);
  EXPECT_EQ(a.size(), 0u);
  EXPECT_EQ(a.position(), 0u);
  EXPECT_EQ(a.capacity(), 4u);
  a.reset(0);
  EXPECT_EQ(a.capacity(), 0u);

  ItemArray<Problem> items;
  EXPECT_EQ(items.push({1, 1, 1, 1}), 0u);
  EXPECT_EQ(items.push({2, 2, 2, 2}), 1u);
  EXPECT_EQ(items[1].row, 2);
}

class StrMapTest : public ::testing::Test {
 protected:
  // Keys live here, as they would in the document the map is filled from.
  void fill(StrMap& map, int from, int to) {
    for (int i = from; i < to; ++i) {
      // 37 and 101 share no factor, so i from 0 to 100 gives distinct keys out of order. Values
      // start at 1 because find returns 0 for a missing key.
      map.add(keys_.emplace_back("key" + std::to_string(37 * i % 101)).c_str(), i + 1);
    }
  }
  static std::string key(int i) { return "key" + std::to_string(37 * i % 101); }

  std::vector<std::string> keys_ = [] {
    std::vector<std::string> v;
    v.reserve(1000);  // the map points into these strings
    return v;
  }();
};

TEST_F(StrMapTest, SortsOnlyAfterMoreThan25Additions) {
  StrMap map;
  fill(map, 0, 20);
  EXPECT_EQ(map.find(key(13).c_str()), 14);
  EXPECT_EQ(map.sorted_count(), 0u);  // found by the scan

  fill(map, 20, 30);
  EXPECT_EQ(map.find(key(3).c_str()), 4);
  EXPECT_EQ(map.sorted_count(), 30u);
  for (size_t i = 1; i < map.size(); ++i) EXPECT_LT(StrMap::compare_keys(map[i - 1], map[i]), 0);

  fill(map, 30, 55);  // 25 more: still scanned
  EXPECT_EQ(map.find(key(50).c_str()), 51);
  EXPECT_EQ(map.find(key(10).c_str()), 11);
  EXPECT_EQ(map.sorted_count(), 30u);
  // The 26th entry since the last sort makes the next find sort all 56.
  fill(map, 55, 56);
  EXPECT_EQ(map.find(key(50).c_str()), 51);
  EXPECT_EQ(map.sorted_count(), 56u);
  EXPECT_EQ(map.find("missing"), 0);
}

TEST_F(StrMapTest, NullKeysSortFirstAndNeverMatch) {
  StrMap map(4);
  fill(map, 0, 10);
  for (int i = 0; i < 10; ++i) map.add(nullptr, -1);
  fill(map, 10, 30);
  // The null keys hold -1, so 0 shows that none of them was matched.
  EXPECT_EQ(map.find(nullptr), 0);
  EXPECT_EQ(map.find(key(25).c_str()), 26);
  EXPECT_EQ(map.sorted_count(), 40u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(map[i].key, nullptr);
  map.add(nullptr, -1);
  map.add(keys_.emplace_back("tail").c_str(), 99);
  // Two entries stand unsorted behind the 40, and the scan must pass the null one to reach tail.
  EXPECT_EQ(map.find("tail"), 99);
  EXPECT_EQ(map.find(""), 0);
}

TEST(StrMap, CompareKeys) {
  const StrMap::Entry a{"a", 0}, b{"b", 0}, none{nullptr, 0};
  EXPECT_LT(StrMap::compare_keys(a, b), 0);
  EXPECT_GT(StrMap::compare_keys(b, a), 0);
  EXPECT_EQ(StrMap::compare_keys(a, a), 0);
  EXPECT_LT(StrMap::compare_keys(none, a), 0);
  EXPECT_GT(StrMap::compare_keys(a, none), 0);
  EXPECT_EQ(StrMap::compare_keys(none, none), 0);
}

}  // namespace
