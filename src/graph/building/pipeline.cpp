#include "graph/building/pipeline.hpp"

#include "graph/building/pipeline_steps.hpp"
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
  return detail::append_operation(operations, values, shapes, next_operation, next_value,
                                  std::move(kind), std::span<const ValueId>(inputs),
                                  std::span<TensorShape>(result_shapes));
}

ValueId first_result(std::span<const ValueId> results) {
  if (results.empty()) {
    throw InvariantFailure("one result was requested");
  }
  return results.front();
}

}  // namespace graph
