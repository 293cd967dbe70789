#pragma once

// The append pipeline's steps as inline code, for the graph's own append
// path and for the public step functions of pipeline.hpp, which call them.
//
// Every append runs all of them, so they are written to be inlined into
// ComputeGraph's append: they take what they consume by rvalue reference, so
// that a kind, its input list and its result shapes are moved once, into the
// recorded Operation and the shape map, and not once more per step. The
// public steps take the same things by value and hand them on.
//
// Not part of the public interface: include "graph/pipeline.hpp".

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "graph/graph_error.hpp"
#include "graph/id_counter.hpp"
#include "graph/ids.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/operation.hpp"
#include "graph/room.hpp"
#include "graph/shape_map.hpp"
#include "graph/small_vector.hpp"
#include "graph/tensor_shape.hpp"
#include "graph/value_set.hpp"

namespace graph::detail {

// The shapes of an operation's inputs, inline for up to three inputs.
using InputShapeList = SmallVector<const TensorShape*, 3>;

// See graph::result_shapes. The scan for an unknown input and the lookups
// are one pass: a lookup has no effect, so the first unknown input in input
// order is reported exactly as a scan ahead of the lookups would report it,
// and no lookup can come back empty after the scan.
[[nodiscard]] inline Result<ShapeList> result_shapes(const op::OpKind& kind,
                                                     std::span<const ValueId> inputs,
                                                     const ShapeMap& shapes) {
  InputShapeList input_shapes;
  input_shapes.reserve(inputs.size());
  for (const ValueId value : inputs) {
    const TensorShape* shape = shapes.find(value);
    if (shape == nullptr) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
    input_shapes.push_back(shape);
  }
  return kind.result_shapes(input_shapes);
}

// See graph::validate_inputs.
[[nodiscard]] inline Result<void> validate_inputs(const ValueSet& values,
                                                  std::span<const ValueId> inputs) {
  for (const ValueId value : inputs) {
    if (!values.contains(value)) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
  }
  return {};
}

// See graph::allocate_values.
[[nodiscard]] inline ResultList allocate_values(std::uint32_t& next_value, std::uint64_t count) {
  require_room(next_value, count);
  ResultList fresh;
  fresh.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    fresh.push_back(ValueId{next_value++});
  }
  return fresh;
}

// See graph::append_operation; this one takes the kind, the inputs and the
// result shapes over by rvalue reference.
[[nodiscard]] inline Result<ResultList> append_operation(std::vector<Operation>& operations,
                                                         ValueSet& values, ShapeMap& shapes,
                                                         std::uint32_t& next_operation,
                                                         std::uint32_t& next_value,
                                                         op::OpKind&& kind, InputList&& inputs,
                                                         ShapeList&& result_shapes) {
  if (auto valid = detail::validate_inputs(values, inputs); !valid) {
    return Result<ResultList>(std::unexpect, std::move(valid).error());
  }
  // Every check, and every allocation that may throw, comes before the first
  // change, so that a failure leaves the graph exactly as it was.
  require_room(next_operation, 1);
  require_room(next_value, result_shapes.size());
  make_room_for_one(operations);
  shapes.make_room(result_shapes.size());

  // allocate_values reserves its list before taking any number, so it is
  // done first: after it nothing can fail.
  Result<ResultList> results(std::in_place,
                             detail::allocate_values(next_value, result_shapes.size()));
  const OperationId id{next_operation++};
  for (std::size_t i = 0; i < results->size(); ++i) {
    values.insert((*results)[i]);
    shapes.insert((*results)[i], std::move(result_shapes[i]));
  }
  operations.emplace_back(id, std::move(inputs), *results, std::move(kind));
  return results;
}

}  // namespace graph::detail
