#pragma once

// single_result: the append that every front door of one result makes,
// and several_results, that of a kind with several; shared by the files
// that define the doors (front_doors.cpp, window_doors.cpp, generic_door.cpp). Not part of the
// public interface.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>

#include "graph/building/pipeline_steps.hpp"
#include "graph/storage/fragment.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/pending_refusal.hpp"

namespace graph::detail::doors {

// Whether `Payload`'s kind has an accepted path for its type rule
// (op::accepted_type, beside the rule), which the append runs inline.
template <class Payload>
concept QuickTyped = requires(const Payload& payload, op::InputTypes types) {
  { op::accepted_type(payload, types) } -> std::same_as<std::optional<ElementType>>;
};

// The type rule of `payload` on the types of `inputs`, looked up afresh:
// for a kind whose accepted path (op::accepted_type) said nothing, so that
// the append keeps the input types in registers and passes no buffer of
// them on its accepted path. Out of line, and only reached when the types
// are refused or take the rule's longer way (a GEMM naming its result
// type).
template <class Payload, std::size_t InputCount>
[[gnu::noinline]] Result<ElementType> full_type_rule(const ShapeMap& shapes, const Payload& payload,
                                                     std::span<const ValueId, InputCount> inputs) {
  InputTypeBuffer<InputCount> types(inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    types.span()[i] = shapes.known_type(inputs[i]);
  }
  return op::type_rule(payload, types.span());
}

// The shape rule a kind runs, chosen by its payload: the form that tells
// its refusal (a PendingRefusal) where the kind has one, so that the append
// builds the error straight into its result.
struct ShapeRule {
  template <class Payload, class Shapes>
  [[gnu::always_inline]] auto operator()(const Payload& payload, Shapes shapes,
                                         TensorShape& output) const {
    if constexpr (requires { op::refusal_rule_into(payload, shapes, output); }) {
      return op::refusal_rule_into(payload, shapes, output);
    } else {
      return op::shape_rule_into(payload, shapes, output);
    }
  }
};

// A view's rule with its target already counted (op::view_target): the
// checks alone, since the result is the target, which the append copies
// from the options straight into the shape map.
struct ViewRule {
  std::optional<std::uint64_t> target_count;
  template <class Shapes>
  [[gnu::always_inline]] PendingRefusal operator()(const ViewOptions& /*options*/, Shapes shapes,
                                                   TensorShape& /*output*/) const {
    return op::view_refusal(shapes, target_count);
  }
};

// Whether `Rule` leaves the result to be the payload's own shape.
template <class Rule>
inline constexpr bool result_is_target = std::is_same_v<Rule, ViewRule>;

// The append of every front door of a kind with one result: the shape
// rule that `rule` runs (the kind's own unless the door picks another),
// then the type rule, then the record. The payload's
// type picks the rule at compile time, and the kind is built from it in the
// recorded operation. `inputs` has a fixed size for the kinds that have one,
// so the checks over it unroll. Every kind a front door builds has exactly
// one result shape, so the shape is built here and moved once, into the
// shape map, and no result list is made only to take its first value.
//
// Always inlined: each door is its only caller, and g++ otherwise keeps the
// larger instances (flash attention's) a call of their own, a second frame
// on every append.
template <class Payload, std::size_t InputCount, class Rule = ShapeRule>
[[gnu::always_inline]] inline Result<ValueId> single_result(
    Fragment& parts, Payload&& payload, std::span<const ValueId, InputCount> inputs,
    Rule rule = {}) {
  InputShapeBuffer<InputCount> input_shapes(inputs.size());
  InputTypeBuffer<InputCount> input_types(inputs.size());
  if (const std::size_t unknown =
          look_up_typed_shapes(parts.shapes, inputs, input_shapes.span(), input_types.span());
      unknown != inputs.size()) {
    return unknown_value(inputs[unknown]);
  }
  TensorShape shape;
  if constexpr (std::is_same_v<decltype(rule(std::as_const(payload), input_shapes.span(), shape)),
                               PendingRefusal>) {
    // Built once, straight into the result that the door returns.
    if (const PendingRefusal refusal = rule(std::as_const(payload), input_shapes.span(), shape);
        refusal) {
      return refusal.built<ValueId>();
    }
  } else if (auto inferred = rule(std::as_const(payload), input_shapes.span(), shape); !inferred) {
    return pass_error<ValueId>(std::move(inferred));
  }
  // Types are checked once the shapes have passed, so that every shape
  // refusal keeps its variant when the types are wrong too.
  ElementType type{};
  if constexpr (QuickTyped<std::remove_cvref_t<Payload>>) {
    const std::optional<ElementType> accepted =
        op::accepted_type(std::as_const(payload), input_types.span());
    if (accepted) [[likely]] {
      type = *accepted;
    } else if (auto checked = full_type_rule(parts.shapes, std::as_const(payload), inputs);
               checked) {
      type = *checked;
    } else {
      return pass_error<ValueId>(std::move(checked));
    }
  } else if (auto checked = op::type_rule(std::as_const(payload), input_types.span()); checked) {
    type = *checked;
  } else {
    return pass_error<ValueId>(std::move(checked));
  }
  if constexpr (result_is_target<Rule>) {
    // An inline target is copied into the shape map as the append records
    // it, before the payload moves into the record: a copy that cannot
    // throw. A longer one allocates, so it is copied here, before the
    // first change.
    if (payload.shape.dimensions.is_inline()) [[likely]] {
      return append_single_result(parts, std::forward<Payload>(payload), inputs,
                                  InlineTarget{std::as_const(payload).shape}, type);
    }
    TensorShape copy(std::as_const(payload).shape);
    return append_single_result(parts, std::forward<Payload>(payload), inputs, std::move(copy),
                                type);
  } else {
    return append_single_result(parts, std::forward<Payload>(payload), inputs, std::move(shape),
                                type);
  }
}

// The append of every front door of a kind with several results
// (op/several_results.hpp): the shape rule, then the type rule, then the
// record, each result numbered after the one before. `answer` makes what
// the door returns (append_several_results). A path of its own, so that
// single_result stays as it was.
template <class Payload, std::size_t InputCount, class MakeAnswer>
auto several_results(Fragment& parts, Payload&& payload,
                     std::span<const ValueId, InputCount> inputs, MakeAnswer answer)
    -> Result<decltype(answer(ValueId{}, std::size_t{}))> {
  using Answer = decltype(answer(ValueId{}, std::size_t{}));
  std::array<const TensorShape*, InputCount> input_shapes{};
  std::array<ElementType, InputCount> input_types{};
  if (const std::size_t unknown = look_up_typed_shapes(
          parts.shapes, inputs, std::span(input_shapes), std::span(input_types));
      unknown != inputs.size()) {
    return Result<Answer>(std::unexpect, GraphError::UnknownValue{inputs[unknown]});
  }
  const std::size_t count = op::result_count(std::as_const(payload));
  SmallVector<TensorShape, 2> shapes;
  shapes.resize(count);
  if (auto inferred = op::shape_rule_into(std::as_const(payload), op::InputShapes(input_shapes),
                                          std::span<TensorShape>(shapes));
      !inferred) {
    return pass_error<Answer>(std::move(inferred));
  }
  op::TypeList types;
  types.resize(count);
  if (auto checked = op::type_rule_into(std::as_const(payload), op::InputTypes(input_types),
                                        std::span<ElementType>(types));
      !checked) {
    return pass_error<Answer>(std::move(checked));
  }
  return append_several_results(parts, std::forward<Payload>(payload), inputs,
                                std::span<TensorShape>(shapes), std::span<const ElementType>(types),
                                answer);
}

}  // namespace graph::detail::doors
