#include "graph/op/gemm_shape.hpp"

#include "graph/broadcast.hpp"
#include "graph/op/batch_axes.hpp"

namespace graph::op {

namespace {

// The two matrix extents of an operand of rank >= 2, in the order the
// product reads them: (rows, inner) on the left, (inner, columns) on the
// right.
struct MatrixAxes {
  std::uint32_t outer;  // rows of a left operand, inner of a right one
  std::uint32_t inner;  // inner of a left operand, columns of a right one
};

MatrixAxes matrix_axes(const TensorShape& shape, bool transposed) {
  const std::size_t rank = shape.dimensions.size();
  const std::uint32_t second_last = shape.dimensions[rank - 2];
  const std::uint32_t last = shape.dimensions[rank - 1];
  return transposed ? MatrixAxes{last, second_last} : MatrixAxes{second_last, last};
}

}  // namespace

Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options) {
  if (auto arity = exact_arity(inputs, 2); !arity) {
    return Result<TensorShape>(std::unexpect, std::move(arity).error());
  }
  const TensorShape& left = *inputs[0];
  const TensorShape& right = *inputs[1];
  if (left.rank() < 2 || right.rank() < 2) {
    return invalid_shape("GEMM inputs must have rank at least two");
  }
  const MatrixAxes left_axes = matrix_axes(left, options.transpose_left);
  const MatrixAxes right_axes = matrix_axes(right, options.transpose_right);
  const std::uint32_t left_rows = left_axes.outer;
  const std::uint32_t left_inner = left_axes.inner;
  const std::uint32_t right_inner = right_axes.outer;
  const std::uint32_t right_columns = right_axes.inner;
  if (left_inner != right_inner) {
    return invalid_shape("GEMM inner dimensions do not match");
  }
  auto batch = broadcast(batch_axes(left), batch_axes(right));
  if (!batch) {
    return Result<TensorShape>(std::unexpect, std::move(batch).error());
  }
  batch->push_back(left_rows);
  batch->push_back(right_columns);
  return TensorShape(std::move(*batch));
}

}  // namespace graph::op
