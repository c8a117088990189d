// The info panel of the person window and the person info popup without
// the windows: the page they show (the information-pane page of the person),
// when a change of persons must show it again, the popup's place for the
// run, and the hold-to-scroll timing of the panel's scroll buttons.
#pragma once

#include <string>

#include "model/person_commit.h"
#include "publishing/person_html.h"
#include "store/xml.h"

namespace editing {

// The page of the person for the panel; for a page too large to show, the
// message that says so (as text of the page), never an empty panel. The
// person index is the document's database's (null: none).
std::u16string info_panel_page(xml& family, const ChartGraph* graph, int person_id, const html::HtmlPaths& paths);

// The panel showing the person follows a commit that changed him.
bool info_panel_follows(const PersonChangeList& changes, int shown_person);

// Where the popup opens: where the last one was left during this run, the
// first time at a third of the primary work area's free width and centred
// in its height.
class InfoWindowPlace {
 public:
  struct Point {
    int x = -1, y = -1;
    bool operator==(const Point&) const = default;
  };
  Point place(int area_left, int area_top, int area_right, int area_bottom, int width, int height);
  // A popup closed with its top-left corner there.
  void remember(int x, int y) { at_ = {x, y}; }

 private:
  Point at_;
};

// Holding a scroll button: one step at once, then after 300 ms one every
// 80 ms; 13 pixels a step. The number of steps taken after the button
// was held so long.
constexpr int kScrollStepPixels = 13;
int scroll_steps_after(int held_ms);

}  // namespace editing
