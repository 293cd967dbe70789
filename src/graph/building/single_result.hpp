#pragma once

// single_result (and single_result_by, for a door that picks its own
// rules): the append that every front door of one result makes,
// shared by the files that define the doors (front_doors.cpp,
// window_doors.cpp). Not part of the public interface.

#include <cstddef>
#include <span>
#include <utility>

#include "graph/building/pipeline_steps.hpp"
#include "graph/storage/fragment.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"

namespace graph::detail::doors {

// The append of every front door of a kind with one result: the shape and
// type rules that `rules` gives (single_result below: the kind's own,
// picked at compile time by the payload's type), then the record. The kind
// is built from the payload in the recorded operation. `inputs` has a fixed
// size for the kinds that have one, so the checks over it unroll. Every kind
// that comes this way has exactly one result shape (several_results below
// takes the others), so the shape is built here and moved once, into the
// shape map, and no result list is made only to take its first value.
//
// Always inlined: each door is its only caller, and g++ otherwise keeps the
// larger instances (flash attention's) a call of their own, a second frame
// on every append.
template <class Payload, std::size_t InputCount, class Rules>
[[gnu::always_inline]] inline Result<ValueId> single_result_by(
    Fragment& parts, Payload&& payload, std::span<const ValueId, InputCount> inputs, Rules rules) {
  InputShapeBuffer<InputCount> input_shapes(inputs.size());
  InputTypeBuffer<InputCount> input_types(inputs.size());
  if (const std::size_t unknown =
          look_up_typed_shapes(parts.shapes, inputs, input_shapes.span(), input_types.span());
      unknown != inputs.size()) {
    return unknown_value(inputs[unknown]);
  }
  TensorShape shape;
  if (auto inferred = rules.shape(payload, input_shapes.span(), shape); !inferred) {
    return pass_error<ValueId>(std::move(inferred));
  }
  // Types are checked once the shapes have passed, so that every shape
  // refusal keeps its variant when the types are wrong too.
  ElementType type{};
  if (auto checked = rules.type(std::as_const(payload), input_types.span()); checked) {
    type = *checked;
  } else {
    return pass_error<ValueId>(std::move(checked));
  }
  return append_single_result(parts, std::forward<Payload>(payload), inputs, std::move(shape),
                              type);
}

// The rules a kind runs, chosen by its payload's type.
struct PayloadRules {
  template <class Payload>
  [[gnu::always_inline]] Result<void> shape(const Payload& payload, op::InputShapes inputs,
                                            TensorShape& output) const {
    return op::shape_rule_into(payload, inputs, output);
  }
  template <class Payload>
  [[gnu::always_inline]] Result<ElementType> type(const Payload& payload,
                                                  op::InputTypes types) const {
    return op::type_rule(payload, types);
  }
};

template <class Payload, std::size_t InputCount>
[[gnu::always_inline]] inline Result<ValueId> single_result(
    Fragment& parts, Payload&& payload, std::span<const ValueId, InputCount> inputs) {
  return single_result_by(parts, std::forward<Payload>(payload), inputs, PayloadRules{});
}

}  // namespace graph::detail::doors
