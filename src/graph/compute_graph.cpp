#include "graph/compute_graph.hpp"

#include <utility>

#include "graph/id_counter.hpp"
#include "graph/invariant_failure.hpp"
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
    return pass_error<ValueId>(std::move(owned));
  }
  // Check and allocate before the first change, so that nothing is half
  // applied if either fails.
  require_room(parts_.next_value, 1);
  detail::make_room_for_one(inputs_);
  parts_.shapes.make_room(1);

  const ValueId value{take_next(parts_.next_value)};
  parts_.values.insert(value);
  parts_.shapes.insert(value, shape);
  inputs_.push_back(GraphInput{std::move(*owned), kind, value, std::move(shape)});
  return value;
}

void ComputeGraph::reserve(std::size_t values, std::size_t operations) {
  parts_.shapes.reserve(parts_.shapes.size() + values);
  parts_.operations.reserve(parts_.operations.size() + operations);
}

}  // namespace graph
