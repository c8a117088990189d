// What a chart window knows of its boxes between paints: the boxes the last
// paint drew (the hit list), the selected, pending and hovered box, and the
// order in which a double click on a repeat marker visits a person's boxes.
#pragma once

#include <array>
#include <vector>

#include "charts/chart_canvas.h"
#include "model/chart_graph.h"
#include "model/options.h"

namespace chart {

struct Hit {
  int node = -1;
  Rect box;  // on the screen
};

// Room of the hit list for a screen of that size: one entry per box of the
// smallest size that fits, (w / 200 + 2) × (h / 32 + 2) + 1.
int hit_capacity_for(int screen_width, int screen_height);

class ChartSelection {
 public:
  explicit ChartSelection(int hit_capacity) : capacity_(hit_capacity > 0 ? hit_capacity : 0) {}

  // --- a paint ---
  // Before a paint: the selected box is remembered as its node, and the
  // hit list starts empty.
  void begin_paint();
  // A drawn box; a full list takes no more (the box is drawn but cannot be
  // hit).
  void add_hit(int node, const Rect& box);
  // After the paint: the pending node becomes the selected hit when it was
  // drawn; otherwise nothing is selected and the node stays pending.
  void end_paint();

  // Selects a node at the next paint (-1 none), clearing the selected hit.
  void select(int node);
  // The node of the selected hit, or the pending node when it is in the hit
  // list; -1 otherwise (also while the box is out of view).
  int selected_node() const;
  // The first hit whose box holds the point, edges included; -1 none.
  int hit_at(int x, int y) const;

  const std::vector<Hit>& hits() const { return hits_; }
  int selected_hit() const { return selected_; }
  int pending() const { return pending_; }
  int hover = -1;  // hit index under the mouse

 private:
  int find_hit(int node) const;
  int capacity_;
  std::vector<Hit> hits_;
  int selected_ = -1;
  int pending_ = -1;
};

// The four strips along a rectangle's edges, from `outside` pixels beyond
// them to `inside` pixels within: what must be repainted when a frame drawn
// there moves. A box's selection and hover frames lie in (box, 2, 2); the
// overview's viewport frame in (frame, 0, 3).
std::array<Rect, 4> edge_strips(const Rect& r, int outside, int inside);

// The box area whose double click jumps to the next occurrence.
Rect marker_area(const Rect& box, const ChartMetrics& m);
// The next box of the same person on the full chart: a main node goes to its
// first alias, an alias to the next alias of its main node, the last alias
// back to the main node. -1 for a node with no aliases or out of range.
int next_occurrence(const ChartGraph& graph, int node);

}  // namespace chart
