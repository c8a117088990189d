/*
 * Works out where small popups go and how their text is wrapped, using only arithmetic on the
 * rectangles and text passed in. Text is cut into lines by counting UTF-16 units, not pixels. Both
 * placement functions start from a preferred point, move the popup when it would cross the right
 * or bottom edge, then clamp it.
 */
#include "shell/popup_layout.h"

#include <algorithm>

namespace popup {

namespace {

bool is_blank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

bool is_break_mark(char16_t c) {
  const bool letter_or_digit = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
  return c < 128 && !letter_or_digit;
}

// Keeps the rectangle of the given length inside [start, start + room).
int keep_inside(int value, int length, int start, int room) {
  // The outer max wins, so a popup longer than the room starts at the near edge and overhangs the
  // far one.
  return std::max(start, std::min(value, start + room - length));
}

}  // namespace

int tip_line_width(const Area& desktop, int anchor_x) {
  // With a desktop 1920 wide at x 0 and an anchor at 1500, room is min(960, 420) = 420, giving 84.
  const int room = std::min(desktop.width / 2, desktop.x + desktop.width - anchor_x);
  return std::max(20, room / 5);
}

std::vector<std::u16string> break_tip_lines(std::u16string_view text, int width) {
  width = std::max(width, 1);
  std::vector<std::u16string> lines;
  size_t i = 0;
  while (i < text.size() && static_cast<int>(lines.size()) < kMaxTipLines) {
    while (i < text.size() && is_blank(text[i])) ++i;
    std::u16string line;
    size_t mark_length = 0;  // the line's length up to and with its last break mark
    size_t mark_next = 0;    // where the text goes on after that mark
    bool cut = false;
    while (i < text.size()) {
      const char16_t c = text[i];
      if (c == u'\n') {
        ++i;
        break;
      }
      if (c == u'\r') {
        ++i;
        continue;
      }
      if (static_cast<int>(line.size()) == width) {
        cut = true;
        break;
      }
      line += c;
      ++i;
      if (is_break_mark(c)) {
        mark_length = line.size();
        mark_next = i;
      }
    }
    // Goes back to the last mark only if that drops fewer than width / 6 units: at width 60, a
    // mark after 52 is used, one after 50 is not.
    if (cut && mark_length > 0 && static_cast<int>(line.size() - mark_length) < width / 6) {
      line.resize(mark_length);
      i = mark_next;
    }
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

Point place_tip(Point anchor, Size text, const Area& desktop) {
  int x = anchor.x;
  int y = anchor.y;
  const int right = desktop.x + desktop.width;
  const int bottom = desktop.y + desktop.height;
  if (y + text.height + 2 >= bottom) y = bottom - text.height - 5;
  if (x + text.width + 7 >= right) x = right - text.width - 10;
  // The window is one pixel right of and below that corner.
  return {std::max(desktop.x, x) + 1, std::max(desktop.y, y) + 1};
}

Point place_info(const Area& owner, Size popup, const Area& work_area) {
  const Point at{owner.x + owner.width - 32, owner.y + 20};
  int x = at.x;
  int y = at.y;
  // Flips to the left of the point, leaving a 15 pixel gap.
  if (x + popup.width > work_area.x + work_area.width) x = at.x - 15 - popup.width;
  if (y + popup.height > work_area.y + work_area.height) y = at.y - 10 - popup.height;
  return {keep_inside(x, popup.width, work_area.x, work_area.width),
          keep_inside(y, popup.height, work_area.y, work_area.height)};
}

}  // namespace popup
