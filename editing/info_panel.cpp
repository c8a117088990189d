/*
 * Content, refresh test, placement and scroll timing for the person info views; failures to build
 * the page come back as displayable text.
 */
#include "editing/info_panel.h"

#include <algorithm>

#include "texts/uitext.h"

namespace editing {

std::u16string info_panel_page(xml& family, const ChartGraph* graph, int person_id, const html::HtmlPaths& paths) {
  html::PersonHtmlInputs in;
  in.paths = paths;
  in.graph = graph;
  html::HtmlResult page = html::build_person_html(family, person_id, html::kInfoPane, in);
  if (!page.ok()) return uitext::get_text(page.error_text_id);
  return std::move(page.page);
}

bool info_panel_follows(const PersonChangeList& changes, int shown_person) {
  return shown_person > 0 && std::find(changes.ids.begin(), changes.ids.end(), shown_person) != changes.ids.end();
}

InfoWindowPlace::Point InfoWindowPlace::place(int area_left, int area_top, int area_right, int area_bottom, int width,
                                              int height) {
  // The default point (-1, -1) means no place yet; once set, the arguments are ignored until
  // remember() moves it.
  if (at_ == Point{}) at_ = {(area_right - width - area_left) / 3, (area_bottom - area_top - height) / 2};
  return at_;
}

int scroll_steps_after(int held_ms) {
  if (held_ms < 0) return 0;
  // The first timer only starts the second, which steps every 80 ms.
  if (held_ms < 300) return 1;
  // Held 379 ms gives 1 step, 380 ms gives 2, 460 ms gives 3.
  return 1 + (held_ms - 300) / 80;
}

}  // namespace editing
