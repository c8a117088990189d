#include "shell/popup_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/strutil.h"

namespace {

using Lines = std::vector<std::string>;

Lines lines_of(std::u16string_view text, int width) {
  Lines out;
  for (const std::u16string& line : popup::break_tip_lines(text, width)) out.push_back(strutil::wide_to_utf8(line));
  return out;
}

struct WrapCase {
  const char* name;
  std::u16string text;
  int width;
  Lines expected;
};

TEST(PopupLayout, BreaksTipLines) {
  std::u16string many;
  for (int i = 0; i < 25; ++i) many += u"line " + std::u16string(1, char16_t(u'a' + i)) + u"\n";
  Lines first20;
  for (int i = 0; i < 20; ++i) first20.push_back("line " + std::string(1, char('a' + i)));
  const WrapCase cases[] = {
      {"no blank: hard cuts", u"abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz", 20,
       {"abcdefghijklmnopqrst", "uvwxyzabcdefghijklmn", "opqrstuvwxyz"}},
      // A mark within the last 20 / 6 = 3 characters: the line ends after it.
      {"soft break near the end", u"abcdefghijklmnopq rstuvwxyz", 20, {"abcdefghijklmnopq ", "rstuvwxyz"}},
      // A mark further back: cut hard all the same.
      {"mark too far back", u"abc defghijklmnopqrstuvwxyz", 20, {"abc defghijklmnopqrs", "tuvwxyz"}},
      {"punctuation is a mark", u"abcdefghijklmnopqr,stuvwxyz", 20, {"abcdefghijklmnopqr,", "stuvwxyz"}},
      {"line feed ends a line", u"one\ntwo", 20, {"one", "two"}},
      {"carriage returns dropped", u"one\r\ntwo\r", 20, {"one", "two"}},
      {"leading blanks skipped, empty lines left out", u"  one\n\n\n   \n two  ", 20, {"one", "two  "}},
      {"exactly the width before a line feed is no cut", u"abcdefghijklmnopqrs \nx", 20,
       {"abcdefghijklmnopqrs ", "x"}},
      {"empty text", u"", 20, {}},
      {"only blanks", u" \n\t ", 20, {}},
      {"25 lines show 20", many, 40, first20},
  };
  for (const WrapCase& c : cases) EXPECT_EQ(lines_of(c.text, c.width), c.expected) << c.name;
  // Letters beyond ASCII are no break marks: a hard cut.
  EXPECT_EQ(lines_of(u"abcdefghijklmnopqr\u00e9\u00e9tuvwxyz", 20),
            (Lines{strutil::wide_to_utf8(u"abcdefghijklmnopqr\u00e9\u00e9"), "tuvwxyz"}));
}

TEST(PopupLayout, TipLineWidth) {
  const popup::Area desktop{0, 0, 1920, 1080};
  EXPECT_EQ(popup::tip_line_width(desktop, 100), 192);   // half the desktop / 5
  EXPECT_EQ(popup::tip_line_width(desktop, 1500), 84);   // the room to the right / 5
  EXPECT_EQ(popup::tip_line_width(desktop, 1900), 20);   // at least 20
  EXPECT_EQ(popup::tip_line_width({1920, 0, 1280, 1024}, 2000), 128);  // a second screen
}

TEST(PopupLayout, PlacesTheTip) {
  const popup::Area desktop{0, 0, 1000, 800};
  // Room enough: one pixel right of and below the anchor.
  EXPECT_EQ(popup::place_tip({100, 100}, {200, 50}, desktop), (popup::Point{101, 101}));
  // Near the right edge: shifted left so that it fits.
  EXPECT_EQ(popup::place_tip({900, 100}, {200, 50}, desktop), (popup::Point{791, 101}));
  // Near the bottom: moved up.
  EXPECT_EQ(popup::place_tip({100, 780}, {200, 50}, desktop), (popup::Point{101, 746}));
  // Wider than the screen: kept at its left edge.
  EXPECT_EQ(popup::place_tip({500, 100}, {1200, 50}, desktop), (popup::Point{1, 101}));
  // A screen that does not start at 0.
  EXPECT_EQ(popup::place_tip({1990, 10}, {100, 20}, {1000, 0, 1000, 800}), (popup::Point{1891, 11}));
}

TEST(PopupLayout, PlacesTheInformationPopup) {
  const popup::Area work{0, 0, 1280, 1000};
  const popup::Size size{300, 200};
  // 32 left of the owner's right edge, 20 below its top.
  EXPECT_EQ(popup::place_info({100, 100, 400, 300}, size, work), (popup::Point{468, 120}));
  // Past the right edge: its right edge 15 pixels left of that point.
  EXPECT_EQ(popup::place_info({800, 100, 400, 300}, size, work), (popup::Point{853, 120}));
  // Past the bottom: its bottom edge 10 pixels above the point.
  EXPECT_EQ(popup::place_info({100, 900, 400, 100}, size, work), (popup::Point{468, 710}));
  // Both flips near the lower right corner, and never off the work area.
  EXPECT_EQ(popup::place_info({900, 850, 380, 150}, size, work), (popup::Point{933, 660}));
  EXPECT_EQ(popup::place_info({-500, -100, 100, 50}, size, work), (popup::Point{0, 0}));
}

}  // namespace
