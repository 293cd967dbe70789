#pragma once

#include <cstdint>
#include <span>

#include "graph/tensor_shape.hpp"

namespace graph::op {

// The axes of a matrix-shaped operand (rank at least two) before its last
// two, the matrix axes.
[[nodiscard]] inline std::span<const std::uint32_t> batch_axes(const TensorShape& shape) {
  return std::span<const std::uint32_t>(shape.dimensions).first(shape.dimensions.size() - 2);
}

// The second-last extent of a matrix-shaped operand: its rows.
[[nodiscard]] inline std::uint32_t matrix_rows(const TensorShape& shape) {
  return shape.dimensions[shape.dimensions.size() - 2];
}

// The last extent of a matrix-shaped operand: its width.
[[nodiscard]] inline std::uint32_t matrix_width(const TensorShape& shape) {
  return shape.dimensions[shape.dimensions.size() - 1];
}

}  // namespace graph::op
