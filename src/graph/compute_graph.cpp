/*
 * Adds inputs, outputs and named sequences to a graph, in one pattern: refuse bad arguments, then
 * secure counter and memory, and change the graph last. The host_input and parameter overloads
 * funnel into one input routine, which takes the next value number and records it in the value
 * set, the shape map and the input list. Outputs and sequences may name only values already in
 * that set, so they have to come after whatever made the value.
 */
#include "graph/compute_graph.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "graph/id_counter.hpp"
#include "graph/invariant_failure.hpp"
#include "graph/pipeline.hpp"
#include "graph/pipeline_steps.hpp"
#include "graph/region_builder.hpp"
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

// An empty name is refused before a number is taken, so a refused call between two good ones
// leaves no gap: the good ones still get, say, 0 and 1.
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
  // The map takes the shape while it is intact; the next line moves from it, so swapping the two
  // would record a moved-from shape.
  parts_.shapes.insert(value, shape);
  inputs_.push_back(GraphInput{std::move(*owned), kind, value, std::move(shape)});
  return value;
}

Result<void> ComputeGraph::output(ValueId value) {
  if (!parts_.values.contains(value)) {
    return std::unexpected<GraphError>(GraphError::UnknownValue{value});
  }
  // A value already listed counts as success and gets no second entry, so outputs stay distinct
  // and in order of first request: asking for 3, 1, 3 leaves 3, 1.
  if (std::ranges::find(outputs_, value) != outputs_.end()) {
    return {};
  }
  outputs_.push_back(value);  // the only change: a failed growth changes nothing
  return {};
}

Result<ValueSequenceId> ComputeGraph::sequence(std::string_view name,
                                               std::span<const ValueId> values) {
  if (name.empty()) {
    return std::unexpected<GraphError>(GraphError::EmptyName{});
  }
  // Runs over the whole list before shapes are compared, so an unknown value is reported even when
  // a shape mismatch stands earlier in the list.
  for (const ValueId value : values) {
    if (!parts_.values.contains(value)) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
  }
  // An empty sequence is accepted and has to skip this block, since front() on an empty span is
  // undefined. Otherwise entries are compared with the first, and the error carries the position,
  // from 0, of the first that differs: [2], [2], [3] gives entry 2.
  if (!values.empty()) {
    const TensorShape& first = validated_shape(parts_.shapes, values.front());
    for (std::size_t entry = 1; entry < values.size(); ++entry) {
      if (validated_shape(parts_.shapes, values[entry]) != first) {
        return std::unexpected<GraphError>(GraphError::SequenceShape{.entry = entry});
      }
    }
  }
  // The counter, the room in the list and the record come before the change.
  require_room(next_sequence_, 1);
  detail::make_room_for_one(sequences_);
  // Copying the name and the ids can throw, so the record is completed while the counter still has
  // its old value.
  ValueSequence added{ValueSequenceId{next_sequence_}, std::string(name),
                      std::vector<ValueId>(values.begin(), values.end())};
  ++next_sequence_;
  sequences_.push_back(std::move(added));
  return sequences_.back().id;
}

Result<ValueSequenceId> ComputeGraph::sequence(std::string_view name,
                                               std::initializer_list<ValueId> values) {
  return sequence(name, std::span<const ValueId>(values.begin(), values.size()));
}

const ValueSequence* ComputeGraph::value_sequence(ValueSequenceId id) const noexcept {
  return detail::find_sequence(sequences_, id);
}

void ComputeGraph::reserve(std::size_t values, std::size_t operations) {
  // The arguments count additions, so the current size is added: with 10 shapes held and values at
  // 5, the map is asked for 15.
  parts_.shapes.reserve(parts_.shapes.size() + values);
  parts_.operations.reserve(parts_.operations.size() + operations);
}

}  // namespace graph
