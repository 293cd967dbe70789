// The front doors, written once and compiled for each builder.

#include "graph/building/front_doors.hpp"

#include <utility>

#include "graph/building/compute_graph.hpp"
#include "graph/building/pipeline_steps.hpp"
#include "graph/building/region_builder.hpp"

namespace graph {

template <class Builder>
template <class Payload, std::size_t InputCount>
[[gnu::always_inline]] inline Result<ValueId> FrontDoors<Builder>::single_result(
    Payload&& payload, std::span<const ValueId, InputCount> inputs) {
  // Every kind a front door builds has exactly one result shape, so the
  // append is written for one: the shape is built here and moved once, into
  // the shape map, and no result list is made only to take its first value.
  detail::Fragment& parts = fragment();
  detail::InputShapeBuffer<InputCount> input_shapes(inputs.size());
  if (auto found = detail::look_up_shapes(parts.shapes, inputs, input_shapes.span()); !found) {
    return pass_error<ValueId>(std::move(found));
  }
  TensorShape shape;
  if (auto inferred = op::shape_rule_into(payload, input_shapes.span(), shape); !inferred) {
    return pass_error<ValueId>(std::move(inferred));
  }
  return detail::append_single_result(parts.operations, parts.values, parts.shapes,
                                      parts.next_operation, parts.next_value,
                                      std::forward<Payload>(payload), inputs, std::move(shape));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::view(ValueId input, Extents shape) {
  const std::array inputs{input};
  return single_result(ViewOptions{TensorShape(shape)}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::view(ValueId input, ExtentList shape) {
  const std::array inputs{input};
  return single_result(ViewOptions{TensorShape(shape)}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::gemm_with_options(ValueId left, ValueId right,
                                                       GemmOptions options) {
  const std::array inputs{left, right};
  return single_result(GemmOptions{options}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::flash_attention_with_options(ValueId query, ValueId key,
                                                                  ValueId value,
                                                                  AttentionOptions options) {
  const std::array inputs{query, key, value};
  return single_result(AttentionOptions{options}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::gelu(ValueId input) {
  const std::array inputs{input};
  return single_result(op::Gelu{}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::add(ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(AddOptions{BroadcastMode::Numpy}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::gemm(ValueId left, ValueId right) {
  return gemm_with_options(left, right, GemmOptions{});
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::flash_attention(ValueId query, ValueId key, ValueId value) {
  return flash_attention_with_options(
      query, key, value,
      AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()});
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::permute(ValueId input, Extents axes) {
  const std::array inputs{input};
  return single_result(op::Permute{Dimensions(axes)}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::permute(ValueId input, ExtentList axes) {
  return permute(input, Extents(axes.begin(), axes.size()));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::binary(BinaryOp op, ValueId left, ValueId right) {
  const std::array inputs{left, right};
  return single_result(op::Binary{op}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::sub(ValueId left, ValueId right) {
  return binary(BinaryOp::Subtract, left, right);
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::mul(ValueId left, ValueId right) {
  return binary(BinaryOp::Multiply, left, right);
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::div(ValueId left, ValueId right) {
  return binary(BinaryOp::Divide, left, right);
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::unary(UnaryOp op, ValueId input) {
  const std::array inputs{input};
  return single_result(op::Unary{op}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::softmax(ValueId input, std::uint32_t axis) {
  const std::array inputs{input};
  return single_result(op::Softmax{axis}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::layer_norm(ValueId input, ValueId scale, ValueId bias,
                                                NormOptions options) {
  const std::array inputs{input, scale, bias};
  return single_result(op::LayerNorm{options}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::rms_norm(ValueId input, ValueId scale, NormOptions options) {
  const std::array inputs{input, scale};
  return single_result(op::RmsNorm{options}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::reduce(ValueId input, ReduceOptions options) {
  const std::array inputs{input};
  return single_result(op::Reduce{std::move(options)}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::slice(ValueId input, SliceOptions options) {
  const std::array inputs{input};
  return single_result(op::Slice{options}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::concat(std::span<const ValueId> values, std::uint32_t axis) {
  return single_result(op::Concat{axis}, values);
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::concat(std::initializer_list<ValueId> values,
                                            std::uint32_t axis) {
  return concat(std::span<const ValueId>(values.begin(), values.size()), axis);
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::gather(ValueId table, ValueId indices, std::uint32_t axis) {
  const std::array inputs{table, indices};
  return single_result(op::Gather{axis}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::expand(ValueId input, Extents shape) {
  const std::array inputs{input};
  return single_result(op::Expand{TensorShape(shape)}, std::span(inputs));
}

template <class Builder>
Result<ValueId> FrontDoors<Builder>::expand(ValueId input, ExtentList shape) {
  return expand(input, Extents(shape.begin(), shape.size()));
}

template class FrontDoors<ComputeGraph>;
template class FrontDoors<RegionBuilder>;

}  // namespace graph
