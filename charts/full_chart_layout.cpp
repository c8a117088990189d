#include "charts/full_chart_layout.h"

#include <malloc.h>

#include <system_error>
#include <thread>

#include "charts/large_array.h"
#include "store/memutil.h"
#include "store/slices.h"

namespace chart {

namespace {

// Below this the first writes cost less than a thread.
constexpr size_t kReadyRoomBytes = size_t{4} << 20;

}  // namespace

namespace {

// The steps from the placement on, for a state whose structure is made.
// False when the placement found families no root reaches, which only the
// whole layout orders.
bool place_and_write(ChartGraph& graph, FullChartState& state, const ChartMetrics& metrics,
                     const std::function<void(const char*)>& done, std::jthread* ready_room) {
  const int components = state.component_count;
  place_subtrees(graph, state, metrics);
  done("place_subtrees");
  if (state.places_only && state.component_count != components) return false;
  place_coordinates(graph, state, metrics);
  done("place_coordinates");
  if (!state.places_only) {
    // The order of the components reads only aliases and generations, so it
    // may come before the extents that are kept per component.
    order_components(graph, state);
    done("order_components");
  }
  row_extents(graph, state);
  component_bounds(graph, state);
  stack_components(graph, state, metrics);
  compact_components(graph, state, metrics);
  done("extents, stacking, compaction");
  if (ready_room && ready_room->joinable()) ready_room->join();
  write_outlines(graph, state, metrics);
  write_separators(graph, state);
  write_results(graph, state, metrics);
  done("write_results");
  return true;
}

// A layout of a graph laid out before for other box sizes: its alias nodes,
// components and generations do not depend on the sizes, so only the places
// are made again. False (nothing changed) when it cannot be.
bool lay_out_places(ChartGraph& graph, const ChartMetrics& metrics, const std::function<void(const char*)>& done) {
  FullChartState state;
  if (!index_laid_out(graph, state)) return false;
  done("index_nodes");
  // The offsets write only what the child lists do not read.
  std::vector<uint8_t> arranged;
  slices::side_by_side([&] { arrange_partner_offsets(state, metrics, arranged); },
                       [&] { build_child_lists(graph, state); }, threads_for(state.nodes.size()) > 1);
  mark_arranged(state, arranged);
  done("arrange_partners, child lists");
  return place_and_write(graph, state, metrics, done, nullptr);
}

}  // namespace

void layout_full_chart(ChartGraph& graph, const ChartMetrics& metrics, const StepDone& step_done) {
  const auto done = [&step_done](const char* step) {
    if (step_done) step_done(step);
  };
  if (lay_out_places(graph, metrics, done)) return;
  FullChartState state;
  index_nodes(graph, state);
  done("index_nodes");
  reset_layout(state);
  attach_lone_partners(state);
  done("reset, lone partners");
  make_alias_nodes(state);
  done("alias nodes");
  // The alias nodes' room in the graph is first written at the end; its
  // pages are made ready on a thread of their own beside the steps between.
  std::jthread ready_room;
  const size_t built = static_cast<size_t>(state.built_count), aliases = state.nodes.size() - built;
  if (graph.nodes.capacity() >= state.nodes.size() && aliases * sizeof(ChartNode) >= kReadyRoomBytes) {
    try {
      ready_room = std::jthread(
          [room = graph.nodes.data() + built, bytes = aliases * sizeof(ChartNode)] { memutil::populate(room, bytes); });
    } catch (const std::system_error&) {
    }
  }
  mark_parents(state);
  done("parent marks");
  // The partners' offsets and the child lists read only the relations and
  // the marks made so far, and write nothing the components' and the
  // generations' steps read: a thread of their own does them beside.
  std::vector<uint8_t> arranged;
  const auto offsets_and_child_lists = [&] {
    arrange_partner_offsets(state, metrics, arranged);
    build_child_lists(graph, state);
  };
  slices::side_by_side(
      offsets_and_child_lists,
      [&] {
        find_components(graph, state);
        done("find_components");
        graph.generation_count = assign_generations(graph, state);
        done("assign_generations");
      },
      threads_for(state.nodes.size()) > 1);
  mark_arranged(state, arranged);
  done("arrange_partners, child lists");
  static_cast<void>(place_and_write(graph, state, metrics, done, &ready_room));
}

void give_back_scratch() { malloc_trim(0); }

}  // namespace chart
