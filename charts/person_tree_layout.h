// The layouts of the person tree chart: one person's ancestors (with or
// without their brothers, sisters and partners), descendants, and the
// relationship paths between two persons. They walk the person index from
// the chosen person and place boxes of their own (ChartItem); positions of
// the full chart are not used.
//
// A person met again in one tree gets a repeat box linked to the first one;
// his relatives are not walked again. Walks keep their own stacks, and the
// visited mark 0x4 on the nodes of the current path cuts parent loops of
// damaged data, so no depth of a family reaches the call stack.
#pragma once

#include <cstdint>
#include <vector>

#include "model/chart_graph.h"
#include "model/options.h"

struct ChartItem {
  static constexpr int32_t kRepeat = 0x40;       // the person has an earlier box
  static constexpr int32_t kPartner = 0x80;      // a partner beside a sibling or the root
  static constexpr int32_t kHasRepeats = 0x100;  // a later box shows the same person

  int32_t node = -1;  // -1: separator between relationship paths
  int32_t flags = 0;
  // Repeat: the first box; box with repeats: the latest repeat; -1 none.
  int32_t occurrence = -1;
  int32_t family_link = -1;  // next box of the chain beside this one
  int32_t father_box = -1;
  int32_t mother_box = -1;
  int32_t x = 0;
  int32_t y = 0;

  friend bool operator==(const ChartItem&, const ChartItem&) = default;
};

// The box array of the person tree chart.
class ChartItemArray {
 public:
  // Copies the box in; returns its index.
  int append(const ChartItem& item);
  // The first box showing the node, -1 when none.
  int find_node(int node) const;
  void clear();

  int count() const { return static_cast<int>(items_.size()); }
  ChartItem& operator[](int i) { return items_[static_cast<size_t>(i)]; }
  const ChartItem& operator[](int i) const { return items_[static_cast<size_t>(i)]; }
  const std::vector<ChartItem>& items() const { return items_; }

 private:
  std::vector<ChartItem> items_;
  std::vector<int32_t> first_box_;  // by node, -1 none
};

extern ChartItemArray g_chart_items;

namespace chart {

// Hop kinds of the relationship search, kept in the reached node's flags.
constexpr uint32_t kReachedAsFather = 0x80000;
constexpr uint32_t kReachedAsMother = 0x100000;
constexpr uint32_t kReachedAsChild = 0x200000;
constexpr uint32_t kReachedAsPartner = 0x400000;

// One step per person from A to B; a step has the layout of a ChartItem
// with the node's flags (and so the hop kind) when the path was found.
using RelationPath = std::vector<ChartItem>;
using RelationPathList = std::vector<RelationPath>;

// The main node of an alias node; any other node as it is.
int resolve_alias(const ChartGraph& graph, int node);

class PersonTreeLayout {
 public:
  PersonTreeLayout(ChartGraph& graph, ChartItemArray& items, const ChartMetrics& metrics)
      : graph_(graph), items_(items), metrics_(metrics) {}

  // The whole ancestors chart of a node (families: with brothers, sisters
  // and partners) and the whole descendants chart; limit 0 = all
  // generations, else the number of generations shown including the node's
  // own. Return the root's box.
  int ancestors_chart(int node, int limit, bool families);
  int descendants_chart(int node, int limit);

  // The generations of a node's ancestry / descendants including itself.
  // Memoised, so that pedigree collapse costs no more than the persons.
  int count_ancestor_generations(int node);
  int count_descendant_generations(int node);

  // The greatest generation reached by the last chart.
  int generations_reached() const { return reached_; }

  // Adds d to y of a box and of what hangs on it: ancestors with the
  // chains beside them, or descendants.
  void shift_ancestor_boxes(int box, int d);
  void shift_descendant_boxes(int box, int d);

 private:
  struct Contour;
  class Contours;
  // The contour of the subtree placed so far and where it starts.
  struct Subtree;
  template <typename Next>
  int count_generations(int node, Next&& next);
  int next_child(int node, int32_t* cursor) const;
  void fit_subtree(Contours& contours, Subtree& sub, int generation, const Contour& placed,
                   void (PersonTreeLayout::*shift_boxes)(int, int), int box);
  void add_own_box(Contours& contours, Subtree& sub, int generation, int box);
  Contour repeat_subtree(Contours& contours, int node, int generation, int x, int* box);
  int layout_ancestors(int node, Contours& contours);
  int layout_descendants(int node, Contours& contours);
  int repeat_box(int node, int x, int y);
  int add_family_box(int person_box, int node, bool partner, int y, int father, int mother);
  bool allows(int next_generation) const { return limit_ < 1 || next_generation < limit_; }
  int gap() const;

  ChartGraph& graph_;
  ChartItemArray& items_;
  const ChartMetrics& metrics_;
  int limit_ = 0;
  bool families_ = false;
  int generation_count_ = 0;
  int reached_ = 0;
  std::vector<int32_t> memo_;
  // Boxes hanging from a box (descendants): first and next.
  std::vector<int32_t> first_child_box_;
  std::vector<int32_t> next_child_box_;
};

// Fills the list with the paths from a to b: the shortest first, then one
// alternative per neighbour of b.
void find_relation_paths(ChartGraph& graph, int a, int b, RelationPathList& list);
// Appends the boxes of the paths, one zigzag row each, separated.
void layout_relation_paths(const ChartGraph& graph, const RelationPathList& list, ChartItemArray& items,
                           const ChartMetrics& metrics);

}  // namespace chart
