/*
 * Tests a cache of icon indexes by file type, using a lookup function that records the keys it is
 * asked for.
 */
#include "shell/file_icons.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(FileIconList, EachTypeIsLookedUpOnce) {
  std::vector<std::u16string> asked;
  FileIconList icons([&asked](const std::u16string& key) {
    asked.push_back(key);
    return key == u"jpg" ? 4 : key == u"abcdefghijklmnopqrs" ? 5 : -1;
  });
  EXPECT_EQ(icons.get_icon_index(u"*folder*"), FileIconList::kFolder);
  EXPECT_EQ(icons.get_icon_index(u"*LINK*"), FileIconList::kLink);
  EXPECT_EQ(icons.get_icon_index(u"jpg"), 4);
  EXPECT_EQ(icons.get_icon_index(u"JPG"), 4);            // another case: the same entry
  EXPECT_EQ(icons.get_icon_index(u"xyz"), FileIconList::kUnknown);  // no program
  EXPECT_EQ(icons.get_icon_index(u"xyz"), FileIconList::kUnknown);
  // Keys that agree in their first 19 characters share one entry.
  EXPECT_EQ(icons.get_icon_index(u"abcdefghijklmnopqrsTUV"), 5);
  EXPECT_EQ(icons.get_icon_index(u"ABCDEFGHIJKLMNOPQRSxyz"), 5);
  // Six ordinary requests caused three lookups, in lower case and cut to 19 characters. The failed
  // xyz is remembered too, and the folder and link keys never reach the lookup.
  EXPECT_EQ(asked, (std::vector<std::u16string>{u"jpg", u"xyz", u"abcdefghijklmnopqrs"}));
  FileIconList without(nullptr);
  EXPECT_EQ(without.get_icon_index(u"png"), FileIconList::kUnknown);
}

}  // namespace
