#pragma once

// A test-only way to build a graph whose identifier counters start close to
// their limit, so that the "attempt to add with overflow" paths can be
// reached without adding four billion values first.

#include <cstdint>

#include "graph/building/compute_graph.hpp"

namespace graph {

struct ComputeGraphTestAccess {
  // An empty graph whose next value, next operation and next value sequence
  // will carry these numbers. Its value set and shape map start at
  // `next_value`.
  static ComputeGraph with_counters(std::uint32_t next_value, std::uint32_t next_operation,
                                    std::uint32_t next_sequence = 0) {
    ComputeGraph graph;
    graph.parts_.next_value = next_value;
    graph.parts_.next_operation = next_operation;
    graph.next_sequence_ = next_sequence;
    return graph;
  }

  // The graph's values, shapes and operations, for a test that appends a
  // record no front door makes through the pipeline's public steps.
  static detail::Fragment& parts(ComputeGraph& graph) { return graph.parts_; }
};

// Shorthand for ComputeGraphTestAccess::with_counters.
inline ComputeGraph graph_with_counters(std::uint32_t next_value, std::uint32_t next_operation,
                                        std::uint32_t next_sequence = 0) {
  return ComputeGraphTestAccess::with_counters(next_value, next_operation, next_sequence);
}

}  // namespace graph
