#pragma once

// Visits a graph's inputs and operations in the order they were made, which
// is the order of their values: the graph keeps inputs and operations in two
// lists, but a caller usually interleaves them (a parameter added just
// before the operation that uses it). Walking them merged reads like the
// program that built the graph, and every value is visited before any
// operation that consumes it.
//
// Example:
//
//   graph::detail::visit_in_creation_order(
//       g, [](const graph::GraphInput& input) { ... },
//       [](const graph::Operation& operation) { ... });

#include <span>

#include "graph/compute_graph.hpp"

namespace graph::detail {

template <class OnInput, class OnOperation>
void visit_in_creation_order(const ComputeGraph& graph, OnInput on_input,
                             OnOperation on_operation) {
  std::span<const GraphInput> inputs = graph.inputs();
  std::span<const Operation> operations = graph.operations();
  // An operation goes first when its first result is older than the next
  // input; one without results (no builder makes such) as soon as it is met.
  const auto operation_first = [&] {
    const Operation& operation = operations.front();
    return inputs.empty() || operation.results.empty() ||
           operation.results.front() < inputs.front().value;
  };
  while (!inputs.empty() || !operations.empty()) {
    if (!operations.empty() && operation_first()) {
      on_operation(operations.front());
      operations = operations.subspan(1);
    } else {
      on_input(inputs.front());
      inputs = inputs.subspan(1);
    }
  }
}

}  // namespace graph::detail
