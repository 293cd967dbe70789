#include "graph/compute_graph.hpp"

#include <utility>

#include "graph/id_counter.hpp"
#include "graph/pipeline.hpp"
#include "graph/pipeline_steps.hpp"
#include "graph/room.hpp"

namespace graph {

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
    return std::unexpected(std::move(owned).error());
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
  return single_result(op::OpKind::view(ViewOptions{TensorShape(shape)}), {input});
}

Result<ValueId> ComputeGraph::view(ValueId input, ExtentList shape) {
  return single_result(op::OpKind::view(ViewOptions{TensorShape(shape)}), {input});
}

Result<ValueId> ComputeGraph::gemm_with_options(ValueId left, ValueId right, GemmOptions options) {
  return single_result(op::OpKind::gemm(options), {left, right});
}

Result<ValueId> ComputeGraph::flash_attention_with_options(ValueId query, ValueId key,
                                                           ValueId value,
                                                           AttentionOptions options) {
  return single_result(op::OpKind::flash_attention(options), {query, key, value});
}

Result<ValueId> ComputeGraph::gelu(ValueId input) {
  return single_result(op::OpKind::gelu(), {input});
}

Result<ValueId> ComputeGraph::add(ValueId left, ValueId right) {
  return single_result(op::OpKind::add(AddOptions{BroadcastMode::Numpy}), {left, right});
}

Result<ValueId> ComputeGraph::gemm(ValueId left, ValueId right) {
  return gemm_with_options(left, right, GemmOptions{});
}

Result<ValueId> ComputeGraph::flash_attention(ValueId query, ValueId key, ValueId value) {
  return flash_attention_with_options(
      query, key, value,
      AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()});
}

Result<ValueId> ComputeGraph::single_result(op::OpKind&& kind,
                                            std::initializer_list<ValueId> inputs) {
  auto results = typed_operation(std::move(kind), inputs);
  if (!results) {
    return Result<ValueId>(std::unexpect, std::move(results).error());
  }
  return first_result(*results);
}

Result<ResultList> ComputeGraph::typed_operation(op::OpKind&& kind,
                                                 std::initializer_list<ValueId> inputs) {
  InputList input_list(std::span<const ValueId>(inputs.begin(), inputs.size()));
  auto shapes = detail::result_shapes(kind, input_list, shapes_);
  if (!shapes) {
    return Result<ResultList>(std::unexpect, std::move(shapes).error());
  }
  return detail::append_operation(operations_, values_, shapes_, next_operation_, next_value_,
                                  std::move(kind), std::move(input_list), std::move(*shapes));
}

void ComputeGraph::reserve(std::size_t values, std::size_t operations) {
  shapes_.reserve(shapes_.size() + values);
  operations_.reserve(operations_.size() + operations);
}

}  // namespace graph
