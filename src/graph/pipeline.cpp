/*
 * Carries out the steps of adding an operation: find the input shapes, ask the kind for its result
 * shapes, then number the results and record everything. append_operation stores the shapes it is
 * given without asking the kind again, so they must come from the same kind and inputs. The
 * operation list, value set, shape map and counters belong to the caller and must advance
 * together. Unknown inputs come back as a GraphError, while a broken precondition throws
 * InvariantFailure.
 */
#include "graph/pipeline.hpp"

#include "graph/id_counter.hpp"
#include "graph/invariant_failure.hpp"
#include "graph/room.hpp"

namespace graph {

Result<std::string> nonempty(std::string_view name) {
  if (name.empty()) {
    return std::unexpected<GraphError>(GraphError::EmptyName{});
  }
  return std::string(name);
}

Result<ShapeList> result_shapes(const op::OpKind& kind, std::span<const ValueId> inputs,
                                const ShapeMap& shapes) {
  // Scanning first reports the first unknown input in order and means validated_shape cannot throw
  // below.
  for (const ValueId value : inputs) {
    if (!shapes.contains(value)) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
  }
  // Holds pointers into the shape map, which stays unmodified while they are in use.
  SmallVector<const TensorShape*, 3> input_shapes;
  input_shapes.reserve(inputs.size());
  for (const ValueId value : inputs) {
    input_shapes.push_back(&validated_shape(shapes, value));
  }
  return kind.result_shapes(input_shapes);
}

const TensorShape& validated_shape(const ShapeMap& shapes, ValueId value) {
  const TensorShape* shape = shapes.find(value);
  if (shape == nullptr) {
    throw InvariantFailure("inputs were validated");
  }
  return *shape;
}

// Stops at the first unknown id; an id may repeat, and an empty list passes.
Result<void> validate_inputs(const ValueSet& values, std::span<const ValueId> inputs) {
  for (const ValueId value : inputs) {
    if (!values.contains(value)) {
      return std::unexpected<GraphError>(GraphError::UnknownValue{value});
    }
  }
  return {};
}

ResultList allocate_values(std::uint32_t& next_value, std::uint64_t count) {
  require_room(next_value, count);
  ResultList fresh;
  fresh.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    fresh.push_back(ValueId{take_next(next_value)});
  }
  return fresh;
}

Result<ResultList> append_operation(std::vector<Operation>& operations, ValueSet& values,
                                    ShapeMap& shapes, std::uint32_t& next_operation,
                                    std::uint32_t& next_value, op::OpKind kind,
                                    InputList inputs, ShapeList result_shapes) {
  if (auto valid = validate_inputs(values, inputs); !valid) {
    return std::unexpected(std::move(valid).error());
  }
  // Every check, and every allocation that may throw, comes before the first
  // change, so that a failure leaves the graph exactly as it was.
  require_room(next_operation, 1);
  require_room(next_value, result_shapes.size());
  detail::make_room_for_one(operations);
  shapes.make_room(result_shapes.size());

  // allocate_values reserves its list before taking any number, so it is
  // done first: after it nothing can fail.
  ResultList results = allocate_values(next_value, result_shapes.size());
  // Taken after allocate_values, so a throw there uses up no operation number.
  const OperationId id{take_next(next_operation)};
  for (std::size_t i = 0; i < results.size(); ++i) {
    values.insert(results[i]);
    shapes.insert(results[i], std::move(result_shapes[i]));
  }
  // The results are passed without a move because they are also returned; inputs and kind are
  // given up here.
  operations.emplace_back(id, std::move(inputs), results, std::move(kind));
  return results;
}

ValueId first_result(std::span<const ValueId> results) {
  if (results.empty()) {
    throw InvariantFailure("one result was requested");
  }
  return results.front();
}

}  // namespace graph
