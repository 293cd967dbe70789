#pragma once

// The parts of a matrix-shaped operand (rank at least two) that the GEMM and
// attention rules read: its batch axes, then its two matrix axes.
//
// They work on the operand's extents as a span, which a rule takes once per
// input: a span held in registers is not reloaded after every write to the
// result's extents, as a TensorShape's storage must be, since both are
// 32-bit numbers that could alias.
//
// Example:
//
//   const graph::op::Extents q = query.dimensions;   // [4, 8, 64, 32]
//   graph::op::batch_axes(q);     // [4, 8]
//   graph::op::matrix_rows(q);    // 64
//   graph::op::matrix_width(q);   // 32

#include <cstddef>
#include <cstdint>
#include <span>

#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The extents of one input, read-only.
using Extents = std::span<const std::uint32_t>;

// The axes before the last two, the matrix axes.
[[nodiscard]] inline Extents batch_axes(Extents operand) {
  return operand.first(operand.size() - 2);
}

// The second-last extent: the operand's rows.
[[nodiscard]] inline std::uint32_t matrix_rows(Extents operand) {
  return operand[operand.size() - 2];
}

// The last extent: the operand's width.
[[nodiscard]] inline std::uint32_t matrix_width(Extents operand) {
  return operand[operand.size() - 1];
}

// Appends a result's two matrix axes, [rows, columns], after its batch
// axes.
inline void append_matrix_axes(Dimensions& dimensions, std::uint32_t rows, std::uint32_t columns) {
  const std::size_t batch_rank = dimensions.size();
  dimensions.resize_for_overwrite(batch_rank + 2);
  std::uint32_t* matrix = dimensions.data() + batch_rank;
  matrix[0] = rows;
  matrix[1] = columns;
}

}  // namespace graph::op
