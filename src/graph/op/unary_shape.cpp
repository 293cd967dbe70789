#include "graph/op/unary_shape.hpp"

namespace graph::op {

Result<TensorShape> unary_shape(InputShapes inputs) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return Result<TensorShape>(std::unexpect, std::move(arity).error());
  }
  return *inputs[0];
}

}  // namespace graph::op
