#include "charts/full_chart_layout.h"

namespace chart {

void layout_full_chart() { layout_full_chart(g_chart_graph, g_chart_metrics); }

void layout_full_chart(ChartGraph& graph, const ChartMetrics& metrics, const StepDone& step_done) {
  FullChartState state;
  const auto done = [&step_done](const char* step) {
    if (step_done) step_done(step);
  };
  index_nodes(graph, state);
  done("index_nodes");
  reset_layout(state);
  attach_lone_partners(state);
  make_alias_nodes(state);
  mark_parents(state);
  done("partners, aliases, parent marks");
  find_components(graph, state);
  done("find_components");
  graph.generation_count = assign_generations(graph, state);
  done("assign_generations");
  arrange_partners(graph, state, metrics);
  done("arrange_partners");
  build_child_lists(graph, state);
  place_subtrees(graph, state, metrics);
  done("place_subtrees");
  place_coordinates(graph, state, metrics);
  done("place_coordinates");
  // The order of the components reads only aliases and generations, so it
  // may come before the extents that are kept per component.
  order_components(graph, state);
  done("order_components");
  row_extents(graph, state);
  component_bounds(graph, state);
  stack_components(graph, state, metrics);
  compact_components(graph, state, metrics);
  done("extents, stacking, compaction");
  write_outlines(graph, state, metrics);
  write_separators(graph, state);
  write_results(graph, state, metrics);
  done("write_results");
}

}  // namespace chart
