/*
 * Fetches input shapes by position for the shape rules, turning a position past the end into the
 * arity refusal.
 */
#include "graph/op/arity.hpp"

namespace graph::op {

std::unexpected<GraphError> wrong_arity() { return invalid_shape("wrong input arity"); }

Result<const TensorShape*> input(InputShapes inputs, std::uint64_t index) {
  if (index >= inputs.size()) {
    return wrong_arity();
  }
  // The index is below size() here, so the narrowing cast loses nothing.
  return inputs[static_cast<std::size_t>(index)];
}

}  // namespace graph::op
