#include "graph/op/add_shape.hpp"

#include "graph/broadcast.hpp"

namespace graph::op {

Result<TensorShape> add_shape(InputShapes inputs, const AddOptions& /*options*/) {
  const auto left = input(inputs, 0);
  if (!left) {
    return std::unexpected(left.error());
  }
  const auto right = input(inputs, 1);
  if (!right) {
    return std::unexpected(right.error());
  }
  auto dimensions = broadcast((*left)->dimensions, (*right)->dimensions);
  if (!dimensions) {
    return Result<TensorShape>(std::unexpect, std::move(dimensions).error());
  }
  return TensorShape(std::move(*dimensions));
}

}  // namespace graph::op
