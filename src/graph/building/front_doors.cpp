// The front doors' work on a fragment, compiled once for every builder.

#include "graph/building/front_doors.hpp"

#include <array>
#include <concepts>
#include <optional>
#include <type_traits>
#include <utility>

#include "graph/building/pipeline_steps.hpp"

namespace graph::detail::doors {

namespace {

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

// The append of every front door: the shape rule of the kind that `payload`
// stands for, then the record, for a kind with one result. The payload's
// type picks the rule at compile time, and the kind is built from it in the
// recorded operation. `inputs` has a fixed size for the kinds that have one,
// so the checks over it unroll. Every kind a front door builds has exactly
// one result shape, so the shape is built here and moved once, into the
// shape map, and no result list is made only to take its first value.
//
// Always inlined: each door is its only caller, and g++ otherwise keeps the
// larger instances (flash attention's) a call of their own, a second frame
// on every append.
// The shape rule a kind runs, chosen by its payload.
struct ShapeRule {
  template <class Payload, class Shapes>
  [[gnu::always_inline]] Result<void> operator()(const Payload& payload, Shapes shapes,
                                                 TensorShape& output) const {
    return op::shape_rule_into(payload, shapes, output);
  }
};

// A view's rule with its target already counted (op::view_target): the
// checks alone, since the result is the target, which the append copies
// from the options straight into the shape map.
struct ViewRule {
  std::optional<std::uint64_t> target_count;
  template <class Shapes>
  [[gnu::always_inline]] Result<void> operator()(const ViewOptions& /*options*/, Shapes shapes,
                                                 TensorShape& /*output*/) const {
    return op::view_checks(shapes, target_count);
  }
};

// Whether `Rule` leaves the result to be the payload's own shape.
template <class Rule>
inline constexpr bool result_is_target = std::is_same_v<Rule, ViewRule>;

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
  if (auto inferred = rule(std::as_const(payload), input_shapes.span(), shape); !inferred) {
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

}  // namespace

Result<ValueId> view(Fragment& parts, ValueId input, std::span<const std::uint32_t> shape) {
  const std::array inputs{input};
  // The target is copied and counted in one pass; the rule takes the count.
  ViewOptions options;
  const std::optional<std::uint64_t> count = op::view_target(shape, options);
  return single_result(parts, std::move(options), std::span(inputs), ViewRule{count});
}

Result<ValueId> gemm(Fragment& parts, ValueId left, ValueId right, GemmOptions options) {
  const std::array inputs{left, right};
  return single_result(parts, GemmOptions{options}, std::span(inputs));
}

Result<ValueId> flash_attention(Fragment& parts, ValueId query, ValueId key, ValueId value,
                                AttentionOptions options) {
  const std::array inputs{query, key, value};
  return single_result(parts, AttentionOptions{options}, std::span(inputs));
}

Result<ValueId> gelu(Fragment& parts, ValueId input) {
  const std::array inputs{input};
  return single_result(parts, op::Gelu{}, std::span(inputs));
}

Result<ValueId> add(Fragment& parts, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, AddOptions{BroadcastMode::Numpy}, std::span(inputs));
}

Result<ValueId> permute(Fragment& parts, ValueId input, std::span<const std::uint32_t> axes) {
  const std::array inputs{input};
  return single_result(parts, op::Permute{Dimensions(axes)}, std::span(inputs));
}

Result<ValueId> binary(Fragment& parts, BinaryOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, op::Binary{op}, std::span(inputs));
}

Result<ValueId> unary(Fragment& parts, UnaryOp op, ValueId input) {
  const std::array inputs{input};
  return single_result(parts, op::Unary{op}, std::span(inputs));
}

Result<ValueId> softmax(Fragment& parts, ValueId input, std::uint32_t axis) {
  const std::array inputs{input};
  return single_result(parts, op::Softmax{axis}, std::span(inputs));
}

Result<ValueId> layer_norm(Fragment& parts, ValueId input, ValueId scale, ValueId bias,
                           NormOptions options) {
  const std::array inputs{input, scale, bias};
  return single_result(parts, op::LayerNorm{options}, std::span(inputs));
}

Result<ValueId> rms_norm(Fragment& parts, ValueId input, ValueId scale, NormOptions options) {
  const std::array inputs{input, scale};
  return single_result(parts, op::RmsNorm{options}, std::span(inputs));
}

Result<ValueId> reduce(Fragment& parts, ValueId input, ReduceOptions&& options) {
  const std::array inputs{input};
  return single_result(parts, op::Reduce{std::move(options)}, std::span(inputs));
}

Result<ValueId> slice(Fragment& parts, ValueId input, SliceOptions options) {
  const std::array inputs{input};
  return single_result(parts, op::Slice{options}, std::span(inputs));
}

Result<ValueId> concat(Fragment& parts, std::span<const ValueId> values, std::uint32_t axis) {
  return single_result(parts, op::Concat{axis}, values);
}

Result<ValueId> gather(Fragment& parts, ValueId table, ValueId indices, std::uint32_t axis) {
  const std::array inputs{table, indices};
  return single_result(parts, op::Gather{axis}, std::span(inputs));
}

Result<ValueId> expand(Fragment& parts, ValueId input, std::span<const std::uint32_t> shape) {
  const std::array inputs{input};
  return single_result(parts, op::Expand{TensorShape(shape)}, std::span(inputs));
}

Result<ValueId> cast(Fragment& parts, ValueId input, ElementType type) {
  const std::array inputs{input};
  return single_result(parts, op::Cast{type}, std::span(inputs));
}

Result<ValueId> compare(Fragment& parts, CompareOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, op::Compare{op}, std::span(inputs));
}

Result<ValueId> logical(Fragment& parts, LogicalOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(parts, op::Logical{op}, std::span(inputs));
}

Result<ValueId> where(Fragment& parts, ValueId condition, ValueId when_true, ValueId when_false) {
  const std::array inputs{condition, when_true, when_false};
  return single_result(parts, op::Where{}, std::span(inputs));
}

Result<ValueId> constant(Fragment& parts, op::Number value, ElementType type) {
  const Result<op::Literal> literal = op::literal_for("Constant", value, type);
  if (!literal) {
    return std::unexpected(literal.error());
  }
  return single_result(parts, op::Constant{*literal, type}, std::span<const ValueId, 0>());
}

Result<ValueId> full(Fragment& parts, std::span<const std::uint32_t> shape, op::Number value,
                     ElementType type) {
  const Result<op::Literal> literal = op::literal_for("Full", value, type);
  if (!literal) {
    return std::unexpected(literal.error());
  }
  return single_result(parts, op::Full{op::FullExtents(shape), type, *literal},
                       std::span<const ValueId, 0>());
}

Result<ValueId> iota(Fragment& parts, std::span<const std::uint32_t> shape, std::uint32_t axis,
                     ElementType type) {
  return single_result(parts, op::Iota{op::IotaExtents(shape), axis, type},
                       std::span<const ValueId, 0>());
}

}  // namespace graph::detail::doors
