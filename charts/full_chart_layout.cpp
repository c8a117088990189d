#include "charts/full_chart_layout.h"

namespace chart {

void layout_full_chart() { layout_full_chart(g_chart_graph, g_chart_metrics); }

void layout_full_chart(ChartGraph& graph, const ChartMetrics& metrics) {
  FullChartState state;
  reset_layout(graph);
  attach_lone_partners(graph);
  make_alias_nodes(graph);
  mark_parents(graph);
  index_nodes(graph, state);
  find_components(graph, state);
  graph.generation_count = assign_generations(graph, state);
  arrange_partners(graph, state, metrics);
  build_child_lists(graph, state);
  place_subtrees(graph, state, metrics);
  place_coordinates(graph, state, metrics);
  // The order of the components reads only aliases and generations, so it
  // may come before the extents that are kept per component.
  order_components(graph, state);
  row_extents(graph, state);
  component_bounds(graph, state);
  stack_components(graph, state, metrics);
  compact_components(graph, state, metrics);
  write_outlines(graph, state, metrics);
  write_separators(graph, state);
  write_results(graph, state, metrics);
}

}  // namespace chart
