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
#include "graph/records/repeat.hpp"
#include "graph/vocabulary/invariant_failure.hpp"
#include "graph/vocabulary/typed_shape.hpp"

namespace graph::detail {

inline const TensorShape& recorded_shape(const ComputeGraph& graph, ValueId value) {
  const TensorShape* shape = graph.value_shape(value);
  if (shape == nullptr) {
    throw InvariantFailure("every value has a shape");
  }
  return *shape;
}

// recorded_shape with the value's element type, for rendering.
inline TypedShape recorded_typed_shape(const ComputeGraph& graph, ValueId value) {
  const TensorShape& shape = recorded_shape(graph, value);
  return TypedShape{graph.shapes().known_type(value), shape};
}

// The same for a value of a stored body.
inline TypedShape region_typed_shape(const Region& region, ValueId value) {
  const auto shape = region.value_shapes.find(value);
  const auto type = region.value_types.find(value);
  if (shape == region.value_shapes.end() || type == region.value_types.end()) {
    throw InvariantFailure("every value has a shape");
  }
  return TypedShape{type->second, shape->second};
}

}  // namespace graph::detail
