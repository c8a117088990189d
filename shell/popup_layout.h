// Where the multi-line tool tip breaks its text and where it and the
// information pop-up are placed: pure rules, in screen coordinates.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace popup {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};
struct Size {
  int width = 0, height = 0;
};
// A screen's area: its left, top, width and height.
struct Area {
  int x = 0, y = 0, width = 0, height = 0;
};

constexpr int kMaxTipLines = 20;

// Characters per line for a tip anchored at anchor_x on the desktop: the
// smaller of half its width and the room to its right edge, divided by 5;
// at least 20.
int tip_line_width(const Area& desktop, int anchor_x);

// The text in at most 20 lines of at most width characters. Each line starts
// after the blanks; a line feed ends it, carriage returns are dropped. A line
// that must be cut ends after its last blank or punctuation mark when fewer
// than width / 6 characters follow that mark, and is cut hard otherwise.
// Empty lines are left out.
std::vector<std::u16string> break_tip_lines(std::u16string_view text, int width);

// The tip's top-left corner for text of the given size (W x H) anchored at the
// point: moved up when it would reach the desktop's bottom, left when it
// would reach its right edge, and never off its top or left.
Point place_tip(Point anchor, Size text, const Area& desktop);

// The information pop-up of a dialog: its top-left corner 32 pixels left of
// the owner's right edge and 20 below its top; to the left of that point when
// it would pass the work area's right edge, above it when it would pass the
// bottom; kept inside the work area.
Point place_info(const Area& owner, Size popup, const Area& work_area);

}  // namespace popup
