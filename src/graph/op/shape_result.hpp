#pragma once

// Each shape rule is written once, writing its result over a shape that the
// caller owns: the graph's append builds the result where it will keep it,
// and moves nothing on a refusal. shape_result turns such a rule into the
// form that returns the shape as a value.
//
// Example:
//
//   Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options) {
//     return shape_result(gemm_shape_into, inputs, options);
//   }

#include <utility>

#include "graph/op/arity.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The shape that `rule(inputs, options..., shape)` writes, or its refusal.
template <class Rule, class... Options>
[[nodiscard]] Result<TensorShape> shape_result(Rule rule, InputShapes inputs,
                                               const Options&... options) {
  // Built in the returned value itself (one return statement), so that the
  // shape is not moved once more on the way out.
  Result<TensorShape> shape(std::in_place);
  if (auto written = rule(inputs, options..., *shape); !written) {
    shape = std::unexpected(std::move(written).error());
  }
  return shape;
}

}  // namespace graph::op
