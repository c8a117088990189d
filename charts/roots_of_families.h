// The rows of the "Roots of families" window: the root person of every
// component of the full chart, with his name, life years and places, sorted
// by name; and the focused root kept while the chart is rebuilt. The window
// shows these rows and reports clicks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/chart_graph.h"
#include "store/xml.h"

namespace chart {

struct RootRow {
  int person_id = 0;
  std::u16string name;    // surname[, ]given [suffix] [title], at most 240 characters
  std::u16string lived;   // life years, "+" shown as a dagger
  std::u16string places;  // the person's referenced places, at most 255 characters
  friend bool operator==(const RootRow&, const RootRow&) = default;
};

// One row per root of the graph's last layout, in root order. A root whose
// person element is missing shows the graph's name and no places. options:
// the chart option word (large boxes show birth and death dates).
std::vector<RootRow> root_rows(const ChartGraph& graph, xml& family_doc, uint32_t options);
// By name, ignoring case and accents; equal names by person id.
void sort_root_rows(std::vector<RootRow>& rows);

// The list as the window keeps it across rebuilds.
class RootsList {
 public:
  // Remembers the focused row's person and empties the list (before a
  // rebuild of the chart).
  void forget_rows();
  // Fills the list from the graph, sorted, and focuses the remembered root
  // again when it is still there.
  void fill(const ChartGraph& graph, xml& family_doc, uint32_t options);
  void fill(std::vector<RootRow> rows);

  const std::vector<RootRow>& rows() const { return rows_; }
  int focused_row() const { return focused_; }
  void set_focused_row(int row) { focused_ = row >= 0 && row < static_cast<int>(rows_.size()) ? row : -1; }
  // The row to bring into view: 8 rows below the focused one, or the last.
  int scroll_target() const;
  int remembered_person() const { return remembered_; }

 private:
  void remember_focus();
  std::vector<RootRow> rows_;
  int focused_ = -1;
  int remembered_ = 0;
};

}  // namespace chart
