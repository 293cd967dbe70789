#pragma once

// The shape of a value that a graph itself recorded (one of its inputs, or
// a result or input of one of its operations), for code that walks a graph's
// records. Such a value always has a shape, so a missing one means the
// graph's bookkeeping is broken: InvariantFailure("every value has a shape").
//
// Example:
//
//   for (const graph::Operation& op : g.operations()) {
//     graph::detail::recorded_shape(g, op.results[0]);
//   }

#include "graph/building/compute_graph.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph::detail {

inline const TensorShape& recorded_shape(const ComputeGraph& graph, ValueId value) {
  const TensorShape* shape = graph.value_shape(value);
  if (shape == nullptr) {
    throw InvariantFailure("every value has a shape");
  }
  return *shape;
}

}  // namespace graph::detail
