// The front doors' work on a fragment, compiled once for every builder.

#include "graph/building/front_doors.hpp"

#include <array>
#include <utility>

#include "graph/building/pipeline_steps.hpp"

namespace graph::detail::doors {

namespace {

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
template <class Payload, std::size_t InputCount>
[[gnu::always_inline]] inline Result<ValueId> single_result(
    Fragment& parts, Payload&& payload, std::span<const ValueId, InputCount> inputs) {
  InputShapeBuffer<InputCount> input_shapes(inputs.size());
  InputTypeBuffer<InputCount> input_types(inputs.size());
  if (const std::size_t unknown =
          look_up_typed_shapes(parts.shapes, inputs, input_shapes.span(), input_types.span());
      unknown != inputs.size()) {
    return unknown_value(inputs[unknown]);
  }
  TensorShape shape;
  if (auto inferred = op::shape_rule_into(payload, input_shapes.span(), shape); !inferred) {
    return pass_error<ValueId>(std::move(inferred));
  }
  // Types are checked once the shapes have passed, so that every shape
  // refusal keeps its variant when the types are wrong too.
  ElementType type{};
  if (auto checked = op::type_rule(std::as_const(payload), input_types.span()); checked) {
    type = *checked;
  } else {
    return pass_error<ValueId>(std::move(checked));
  }
  return append_single_result(parts, std::forward<Payload>(payload), inputs, std::move(shape),
                              type);
}

}  // namespace

Result<ValueId> view(Fragment& parts, ValueId input, std::span<const std::uint32_t> shape) {
  const std::array inputs{input};
  return single_result(parts, ViewOptions{TensorShape(shape)}, std::span(inputs));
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

Result<ValueId> convolution(Fragment& parts, ValueId input, ValueId weights,
                            std::optional<ValueId> bias, ConvolutionOptions&& options) {
  if (bias) {
    const std::array inputs{input, weights, *bias};
    return single_result(parts, op::Convolution{std::move(options)}, std::span(inputs));
  }
  const std::array inputs{input, weights};
  return single_result(parts, op::Convolution{std::move(options)}, std::span(inputs));
}

Result<ValueId> transposed_convolution(Fragment& parts, ValueId input, ValueId weights,
                                       std::optional<ValueId> bias,
                                       TransposedConvolutionOptions&& options) {
  if (bias) {
    const std::array inputs{input, weights, *bias};
    return single_result(parts, op::TransposedConvolution{std::move(options)}, std::span(inputs));
  }
  const std::array inputs{input, weights};
  return single_result(parts, op::TransposedConvolution{std::move(options)}, std::span(inputs));
}

Result<ValueId> pool(Fragment& parts, PoolOp op, ValueId input, PoolOptions&& options) {
  const std::array inputs{input};
  return single_result(parts, op::Pool{op, std::move(options)}, std::span(inputs));
}

Result<ValueId> batch_norm(Fragment& parts, ValueId input, ValueId scale, ValueId bias,
                           ValueId mean, ValueId variance, float epsilon) {
  // Five inputs: a list the record cannot keep inline, built before the
  // first change as a concat's is.
  const std::array inputs{input, scale, bias, mean, variance};
  return single_result(parts, op::BatchNorm{epsilon}, std::span<const ValueId>(inputs));
}

Result<ValueId> group_norm(Fragment& parts, ValueId input, ValueId scale, ValueId bias,
                           GroupNormOptions options) {
  const std::array inputs{input, scale, bias};
  return single_result(parts, op::GroupNorm{options}, std::span(inputs));
}

}  // namespace graph::detail::doors
