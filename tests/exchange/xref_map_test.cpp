#include "exchange/xref_map.h"

#include <gtest/gtest.h>

#include <random>
#include <unordered_map>

namespace {

// Keys of every length around the slot's inline limit, with repeats, against
// the standard map: the first value of a key stays, misses stay misses.
TEST(XrefMap, AgreesWithAStandardMapAcrossGrowth) {
  std::mt19937 rng(20261213);
  gedcom::XrefMap<int> map;
  std::unordered_map<std::string, int> reference;
  for (int i = 0; i < 50000; ++i) {
    const size_t length = rng() % 40;
    std::string key = "@";
    for (size_t k = 0; k < length; ++k) key += static_cast<char>('0' + rng() % 4);
    const auto [value, inserted] = map.emplace(key, i);
    const auto [it, expected] = reference.emplace(key, i);
    ASSERT_EQ(inserted, expected) << key;
    ASSERT_EQ(*value, it->second) << key;
  }
  EXPECT_EQ(map.size(), reference.size());
  for (const auto& [key, value] : reference) {
    const int* found = map.find(key);
    ASSERT_TRUE(found) << key;
    EXPECT_EQ(*found, value);
  }
  for (const char* missing : {"", "@X@", "@0123012301230123012301230123012301230123X"})
    EXPECT_EQ(map.find(missing), nullptr) << missing;
  map.clear();
  EXPECT_EQ(map.find("@"), nullptr);
  EXPECT_TRUE(map.emplace("@", 1).second);
}

}  // namespace
