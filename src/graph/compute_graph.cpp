#include "graph/compute_graph.hpp"

#include <utility>

#include "graph/id_counter.hpp"
#include "graph/invariant_failure.hpp"
#include "graph/pipeline.hpp"
#include "graph/pipeline_steps.hpp"
#include "graph/room.hpp"

namespace graph {

namespace {

// The payload of a kind that a front door has just built as a `Payload`.
template <class Payload>
const Payload& built_payload(const op::OpKind& kind) {
  const Payload* payload = kind.get_if<Payload>();
  if (payload == nullptr) {
    throw InvariantFailure("a front door's kind carries the payload it names");
  }
  return *payload;
}

}  // namespace

template <class Payload, std::size_t InputCount>
[[gnu::always_inline]] inline Result<ValueId> ComputeGraph::single_result(
    op::OpKind&& kind, const std::array<ValueId, InputCount>& inputs) {
  // Every kind a front door builds has exactly one result shape, so the
  // append is written for one: the shape is built here and moved once, into
  // the shape map, and no result list is made only to take its first value.
  std::array<const TensorShape*, InputCount> input_shapes;
  if (auto found = detail::look_up_shapes(shapes_, std::span(inputs), std::span(input_shapes));
      !found) {
    return pass_error<ValueId>(std::move(found));
  }
  TensorShape shape;
  if (auto inferred = op::shape_rule_into(built_payload<Payload>(kind), input_shapes, shape);
      !inferred) {
    return pass_error<ValueId>(std::move(inferred));
  }
  return detail::append_single_result(operations_, values_, shapes_, next_operation_, next_value_,
                                      std::move(kind), std::span(inputs), std::move(shape));
}

Result<ValueId> ComputeGraph::host_input(std::string_view name, Extents shape) {
  return input(name, GraphInputKind::Host, TensorShape(shape));
}

Result<ValueId> ComputeGraph::host_input(std::string_view name, ExtentList shape) {
  return input(name, GraphInputKind::Host, TensorShape(shape));
}

Result<ValueId> ComputeGraph::parameter(std::string_view name, Extents shape) {
  return input(name, GraphInputKind::Parameter, TensorShape(shape));
}

Result<ValueId> ComputeGraph::parameter(std::string_view name, ExtentList shape) {
  return input(name, GraphInputKind::Parameter, TensorShape(shape));
}

Result<ValueId> ComputeGraph::input(std::string_view name, GraphInputKind kind, TensorShape shape) {
  auto owned = nonempty(name);
  if (!owned) {
    return pass_error<ValueId>(std::move(owned));
  }
  // Check and allocate before the first change, so that nothing is half
  // applied if either fails.
  require_room(next_value_, 1);
  detail::make_room_for_one(inputs_);
  shapes_.make_room(1);

  const ValueId value{take_next(next_value_)};
  values_.insert(value);
  shapes_.insert(value, shape);
  inputs_.push_back(GraphInput{std::move(*owned), kind, value, std::move(shape)});
  return value;
}

Result<ValueId> ComputeGraph::view(ValueId input, Extents shape) {
  return single_result<ViewOptions>(op::OpKind::view(ViewOptions{TensorShape(shape)}),
                                    std::array{input});
}

Result<ValueId> ComputeGraph::view(ValueId input, ExtentList shape) {
  return single_result<ViewOptions>(op::OpKind::view(ViewOptions{TensorShape(shape)}),
                                    std::array{input});
}

Result<ValueId> ComputeGraph::gemm_with_options(ValueId left, ValueId right, GemmOptions options) {
  return single_result<GemmOptions>(op::OpKind::gemm(options), std::array{left, right});
}

Result<ValueId> ComputeGraph::flash_attention_with_options(ValueId query, ValueId key,
                                                           ValueId value,
                                                           AttentionOptions options) {
  return single_result<AttentionOptions>(op::OpKind::flash_attention(options),
                                         std::array{query, key, value});
}

Result<ValueId> ComputeGraph::gelu(ValueId input) {
  return single_result<op::Gelu>(op::OpKind::gelu(), std::array{input});
}

Result<ValueId> ComputeGraph::add(ValueId left, ValueId right) {
  return single_result<AddOptions>(op::OpKind::add(AddOptions{BroadcastMode::Numpy}),
                                   std::array{left, right});
}

Result<ValueId> ComputeGraph::gemm(ValueId left, ValueId right) {
  return gemm_with_options(left, right, GemmOptions{});
}

Result<ValueId> ComputeGraph::flash_attention(ValueId query, ValueId key, ValueId value) {
  return flash_attention_with_options(
      query, key, value,
      AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()});
}

void ComputeGraph::reserve(std::size_t values, std::size_t operations) {
  shapes_.reserve(shapes_.size() + values);
  operations_.reserve(operations_.size() + operations);
}

}  // namespace graph
