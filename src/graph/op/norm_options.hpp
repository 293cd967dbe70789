#pragma once

// The options of the two normalizations, LayerNorm and RmsNorm, and the
// checks their shape rules share.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>

#include "graph/op/type_check.hpp"

namespace graph {

// A normalization over the input's axes from `axis` to the last, with
// `epsilon` added to the variance (or mean square) for stability.
//
//   graph::NormOptions{.axis = 2, .epsilon = 1e-6F}
struct NormOptions {
  std::uint32_t axis = 0;
  float epsilon = 1e-5F;

  // Compares epsilon bit for bit, so that options holding a NaN equal
  // themselves and 0.0 differs from -0.0.
  friend bool operator==(const NormOptions& left, const NormOptions& right) noexcept {
    return left.axis == right.axis && std::bit_cast<std::uint32_t>(left.epsilon) ==
                                          std::bit_cast<std::uint32_t>(right.epsilon);
  }
};

}  // namespace graph

namespace graph::op {

// The input's normalized axes, input[axis:], for an axis below its rank.
[[nodiscard]] inline std::span<const std::uint32_t> normalized_extents(
    std::span<const std::uint32_t> input, std::uint32_t axis) {
  return input.subspan(axis);
}

// True for an epsilon that a normalization accepts: finite and above 0.
[[nodiscard]] bool valid_epsilon(float epsilon);

// Writes " { axis: 2, epsilon: 1e-05 }": the epsilon as the shortest decimal
// that reads back to it, a NaN as its bits, ValueBits(0x7fc00000).
void write_norm_options(std::ostream& out, const NormOptions& options);

// The types of a normalization of `count` inputs: a float input (the
// first), and its weights (the rest) of the input's type; the result is the
// input's type. Fewer inputs are a wrong arity.
[[nodiscard]] Result<ElementType> norm_types(std::string_view kind, InputTypes types,
                                             std::size_t count);

}  // namespace graph::op
