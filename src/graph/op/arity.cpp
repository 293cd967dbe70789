#include "graph/op/arity.hpp"

namespace graph::op {

namespace {

std::unexpected<GraphError> wrong_arity() { return invalid_shape("wrong input arity"); }

}  // namespace

Result<void> exact_arity(InputShapes inputs, std::uint64_t count) {
  if (inputs.size() != count) {
    return wrong_arity();
  }
  return {};
}

Result<const TensorShape*> input(InputShapes inputs, std::uint64_t index) {
  if (index >= inputs.size()) {
    return wrong_arity();
  }
  return inputs[static_cast<std::size_t>(index)];
}

}  // namespace graph::op
