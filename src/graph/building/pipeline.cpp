/*
 * Wraps the inline steps of graph::detail in ordinary functions over lists of any length, adding
 * the element types that the shared append needs. A caller first obtains shapes from
 * result_shapes, then hands them to append_operation, which works out one type per shape and
 * passes both on to the detail step that changes the counters and containers. No state is kept
 * here: everything changed is reached through the caller's references. Refusals come back in a
 * Result, while a broken precondition throws InvariantFailure.
 */
#include "graph/building/pipeline.hpp"

#include "graph/building/pipeline_steps.hpp"
#include "graph/records/repeat.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

namespace detail {

Result<ValueId> unknown_value(ValueId value) {
  return Result<ValueId>(std::unexpect, GraphError::UnknownValue{value});
}

}  // namespace detail

Result<std::string> nonempty(std::string_view name) {
  if (name.empty()) {
    return std::unexpected<GraphError>(GraphError::EmptyName{});
  }
  return std::string(name);
}

Result<ShapeList> result_shapes(const op::OpKind& kind, std::span<const ValueId> inputs,
                                const ShapeMap& shapes) {
  return detail::result_shapes(kind, inputs, shapes);
}

// The reference points at the shape find located, not at a copy, so it must not be used once that
// entry is gone.
const TensorShape& validated_shape(const ShapeMap& shapes, ValueId value) {
  const TensorShape* shape = shapes.find(value);
  if (shape == nullptr) {
    throw InvariantFailure("inputs were validated");
  }
  return *shape;
}

Result<void> validate_inputs(const ValueSet& values, std::span<const ValueId> inputs) {
  return detail::validate_inputs(values, inputs);
}

ResultList allocate_values(std::uint32_t& next_value, std::uint64_t count) {
  return detail::allocate_values(next_value, count);
}

Result<ResultList> append_operation(OperationList& operations, ValueSet& values, ShapeMap& shapes,
                                    std::uint32_t& next_operation, std::uint32_t& next_value,
                                    op::OpKind kind, InputList inputs, ShapeList result_shapes) {
  // An unknown input is refused as UnknownValue before its type is asked for. Only `values` is
  // consulted, so the caller must keep `shapes` holding the same values.
  if (auto valid = detail::validate_inputs(values, std::span<const ValueId>(inputs)); !valid) {
    return pass_error<ResultList>(std::move(valid));
  }
  SmallVector<ElementType, 16> input_types;
  input_types.reserve(inputs.size());
  for (const ValueId input : inputs) {
    input_types.push_back(shapes.known_type(input));
  }
  // A repeat's results have its carried inputs' types, which come first;
  // every other kind's come from its type rule.
  SmallVector<ElementType, 16> result_types;
  result_types.reserve(result_shapes.size());
  if (const Repeat* repeat = kind.get_if<Repeat>(); repeat != nullptr) {
    for (std::size_t i = 0; i < result_shapes.size(); ++i) {
      // With two inputs and three results, i = 2 is refused; inputs beyond the result count are
      // ignored here.
      if (i >= input_types.size()) {
        return invalid_type("Repeat has fewer carried inputs than results");
      }
      result_types.push_back(input_types[i]);
    }
  } else {
    auto types = kind.result_types(input_types);
    if (!types) {
      return pass_error<ResultList>(std::move(types));
    }
    // The shapes are taken on trust: a kind with one result gives its type
    // to every shape; a kind with several must be given one shape per
    // result.
    if (types->size() != 1 && types->size() != result_shapes.size()) {
      return invalid_shape(std::string(op::name(kind.tag())) + " makes " +
                           std::to_string(types->size()) + " results, not " +
                           std::to_string(result_shapes.size()));
    }
    for (std::size_t i = 0; i < result_shapes.size(); ++i) {
      // One type with three shapes reads index 0 three times; two types with two shapes read 0,
      // then 1.
      result_types.push_back((*types)[types->size() == 1 ? 0 : i]);
    }
  }
  // The kind is moved only now, after the type rule and the refusal message have read it.
  return detail::append_operation(operations, values, shapes, next_operation, next_value,
                                  std::move(kind), std::span<const ValueId>(inputs),
                                  std::span<TensorShape>(result_shapes),
                                  std::span<const ElementType>(result_types));
}

ValueId first_result(std::span<const ValueId> results) {
  if (results.empty()) {
    throw InvariantFailure("one result was requested");
  }
  return results.front();
}

}  // namespace graph
