#include "graph/building/compute_graph.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>

#include "graph/building/pipeline.hpp"
#include "graph/building/pipeline_steps.hpp"
#include "graph/building/region_builder.hpp"
#include "graph/storage/id_counter.hpp"
#include "graph/support/room.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

Result<ValueId> ComputeGraph::host_input(std::string_view name, Extents shape, ElementType type) {
  return input(name, GraphInputKind::Host, TensorShape(shape), type);
}

Result<ValueId> ComputeGraph::host_input(std::string_view name, ExtentList shape,
                                         ElementType type) {
  return input(name, GraphInputKind::Host, TensorShape(shape), type);
}

Result<ValueId> ComputeGraph::parameter(std::string_view name, Extents shape, ElementType type) {
  return input(name, GraphInputKind::Parameter, TensorShape(shape), type);
}

Result<ValueId> ComputeGraph::parameter(std::string_view name, ExtentList shape, ElementType type) {
  return input(name, GraphInputKind::Parameter, TensorShape(shape), type);
}

Result<ValueId> ComputeGraph::input(std::string_view name, GraphInputKind kind, TensorShape shape,
                                    ElementType type) {
  auto owned = nonempty(name);
  if (!owned) {
    return pass_error<ValueId>(std::move(owned));
  }
  if (!is_known(type)) {
    return std::unexpected<GraphError>(
        GraphError::InvalidType{"Input type is not a known ElementType (" +
                                std::to_string(static_cast<unsigned>(type)) + ")"});
  }
  // Check and allocate before the first change, so that nothing is half
  // applied if either fails.
  // The input record's copy of the shape may allocate (beyond the inline
  // rank), so it is made here too.
  require_room(parts_.next_value, 1);
  detail::make_room_for_one(inputs_);
  parts_.shapes.make_room(1);
  const ValueId value{parts_.next_value};
  GraphInput record{std::move(*owned), kind, value, shape, type};

  ++parts_.next_value;
  parts_.values.insert_next(value);
  parts_.shapes.insert_next(value, std::move(shape), type);
  inputs_.push_back(std::move(record));
  return value;
}

Result<void> ComputeGraph::output(ValueId value) {
  if (!parts_.values.contains(value)) {
    return std::unexpected<GraphError>(GraphError::UnknownValue{value});
  }
  // The only change, with the strong guarantee; marking an output again
  // changes nothing.
  outputs_.mark(value, (*parts_.values.begin()).number);
  return {};
}

Result<ValueSequenceId> ComputeGraph::sequence(std::string_view name,
                                               std::span<const ValueId> values) {
  if (name.empty()) {
    return std::unexpected<GraphError>(GraphError::EmptyName{});
  }
  for (const ValueId value : values) {
    if (!parts_.values.contains(value)) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
  }
  if (!values.empty()) {
    const TensorShape& first = validated_shape(parts_.shapes, values.front());
    const ElementType first_type = parts_.shapes.known_type(values.front());
    for (std::size_t entry = 1; entry < values.size(); ++entry) {
      if (validated_shape(parts_.shapes, values[entry]) != first ||
          parts_.shapes.known_type(values[entry]) != first_type) {
        return std::unexpected<GraphError>(GraphError::SequenceShape{.entry = entry});
      }
    }
  }
  // The counter, the room in the list and the record come before the change.
  require_room(next_sequence_, 1);
  detail::make_room_for_one(sequences_);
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
  // Sizes are 32-bit, like the identifiers: check before adding, so that a
  // huge request cannot wrap around to a small one.
  constexpr std::size_t most = std::numeric_limits<std::uint32_t>::max();
  const std::size_t shapes = parts_.shapes.size();
  const std::size_t records = parts_.operations.size();
  if (values > most - shapes || operations > most - records) {
    throw std::length_error("ComputeGraph::reserve: more than 4294967295 values or operations");
  }
  // Either allocation may throw; growing capacity alone changes nothing a
  // caller can observe.
  // Both grow geometrically, whatever the request.
  parts_.shapes.reserve(shapes + values);
  parts_.operations.reserve(records + operations);
}

// Out of line, so that a caller's translation unit does not compile the
// copy and the destruction of every kind of operation record.
ComputeGraph::ComputeGraph(const ComputeGraph& other) = default;

ComputeGraph::~ComputeGraph() = default;

ComputeGraph::ComputeGraph(ComputeGraph&& other) noexcept
    : inputs_(std::exchange(other.inputs_, {})),
      sequences_(std::exchange(other.sequences_, {})),
      outputs_(std::exchange(other.outputs_, {})),
      parts_(std::move(other.parts_)),
      next_sequence_(std::exchange(other.next_sequence_, 0)),
      uses_(std::move(other.uses_)) {}

ComputeGraph& ComputeGraph::operator=(const ComputeGraph& other) {
  if (this != &other) {
    ComputeGraph copy(other);
    *this = std::move(copy);
  }
  return *this;
}

ComputeGraph& ComputeGraph::operator=(ComputeGraph&& other) noexcept {
  if (this != &other) {
    inputs_ = std::exchange(other.inputs_, {});
    sequences_ = std::exchange(other.sequences_, {});
    outputs_ = std::exchange(other.outputs_, {});
    parts_ = std::move(other.parts_);
    next_sequence_ = std::exchange(other.next_sequence_, 0);
    uses_ = std::move(other.uses_);
  }
  return *this;
}

}  // namespace graph
