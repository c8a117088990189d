// The Windows languages a new language is made for, and the flags.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "texts/language_tables.h"

namespace {

using namespace langtable;

TEST(LanguageTables, WindowsLanguagesAreDistinct) {
  const auto languages = windows_languages();
  ASSERT_EQ(languages.size(), 133u);
  std::set<int> ids;
  std::set<std::string> tags;
  for (const WindowsLanguage& l : languages) {
    EXPECT_TRUE(ids.insert(l.id).second) << l.name;
    // The tag names the new language's file: two languages never share one.
    EXPECT_TRUE(tags.insert(l.tag).second) << l.tag;
    EXPECT_GT(std::string(l.name).size(), 1u);
  }
  EXPECT_EQ(std::string(languages.front().name), "Afrikaans");
  EXPECT_EQ(std::string(languages.back().tag), "zu");
  EXPECT_EQ(languages[80].id, 1044);
  EXPECT_EQ(std::string(languages[80].name), "Norwegian - Bokm\xC3\xA5l");
}

TEST(LanguageTables, NewLanguagesLeaveOutTheExistingOnes) {
  const std::vector<int> existing = {1033, 1038, 1031, 1049, 1036, 4242};
  const std::vector<WindowsLanguage> offered = offered_languages(existing);
  EXPECT_EQ(offered.size(), 133u - 5);
  std::set<int> ids;
  for (const WindowsLanguage& l : offered) ids.insert(l.id);
  for (int id : existing) EXPECT_EQ(ids.count(id), 0u) << id;
  EXPECT_EQ(ids.count(2057), 1u);  // English - United Kingdom stays
  EXPECT_EQ(ids.count(3079), 1u);
  // Table order is kept.
  EXPECT_EQ(std::string(offered[0].tag), "af");
  EXPECT_EQ(std::string(offered[offered.size() - 1].tag), "zu");
  EXPECT_EQ(offered_languages({}).size(), 133u);
}

TEST(LanguageTables, Flags) {
  const auto all = flags();
  ASSERT_EQ(all.size(), 27u);
  std::set<int> ids;
  std::set<int> table_ids;
  for (const WindowsLanguage& l : windows_languages()) table_ids.insert(l.id);
  for (size_t i = 0; i < all.size(); ++i) {
    EXPECT_EQ(all[i].bitmap, 21540 + static_cast<int>(i));
    EXPECT_TRUE(ids.insert(all[i].language_id).second);
    // Every flag can be had by a language the user makes.
    EXPECT_EQ(table_ids.count(all[i].language_id), 1u) << all[i].language_id;
  }
  const struct {
    int id, bitmap;
  } cases[] = {{1033, 21545}, {1038, 21552}, {1031, 21550}, {1049, 21561}, {1067, 21540},
               {1058, 21566}, {3082, 21546}, {3079, 0},     {2057, 0},     {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(flag_bitmap(c.id), c.bitmap) << c.id;
}

}  // namespace
