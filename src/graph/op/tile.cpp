/*
 * Computes a Tile's result shape by multiplying extents by repeats, and prints the repeats. The
 * by-value form runs the writing form through shape_result. The extents are walked twice, once to
 * check and once to write, so that no refusal can follow the first write.
 */
#include "graph/op/tile.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>

#include "graph/op/axis_list.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> tile_shape_into(InputShapes inputs, const Tile& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& repeats = payload.repeats;
  if (repeats.size() != input.size()) {
    return shape_refusal("Tile repeats must have one entry per input axis");
  }
  for (const std::uint32_t repeat : repeats) {
    if (repeat == 0) {
      return shape_refusal("Tile repeats must be at least 1");
    }
  }
  constexpr std::uint64_t largest = std::numeric_limits<std::uint32_t>::max();
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Widening one factor makes the product 64-bit: 65536 * 65536 gives 4294967296, one past the
    // limit, instead of wrapping to 0.
    if (std::uint64_t{input[i]} * repeats[i] > largest) {
      return shape_refusal("Tile result extent exceeds 32 bits");
    }
  }
  output.dimensions.resize_for_overwrite(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    // Exact in 32 bits, because the loop above has bounded this same product.
    output.dimensions[i] = input[i] * repeats[i];
  }
  return {};
}

Result<TensorShape> tile_shape(InputShapes inputs, const Tile& payload) {
  return shape_result(tile_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Tile& payload) {
  out << " { repeats: ";
  write_axes(out, payload.repeats);
  out << " }";
}

}  // namespace graph::op
