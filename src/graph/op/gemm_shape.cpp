#include "graph/op/gemm_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options) {
  return shape_result(gemm_shape_into, inputs, options);
}

}  // namespace graph::op
