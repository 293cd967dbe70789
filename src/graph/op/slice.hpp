#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// The elements start, start + step, ... below stop along `axis`. Bounds are
// never clamped: start <= stop <= the extent, or the slice is refused.
//
//   graph::SliceOptions{.axis = 1, .start = 0, .stop = 4, .step = 2}
struct SliceOptions {
  std::uint32_t axis = 0;
  std::uint32_t start = 0;
  std::uint32_t stop = 0;
  std::uint32_t step = 1;
  friend bool operator==(SliceOptions, SliceOptions) = default;
};

}  // namespace graph

namespace graph::op {

// The payload of the Slice kind.
struct Slice {
  static constexpr std::string_view name = "Slice";
  SliceOptions options;
  friend bool operator==(Slice, Slice) = default;
};

// The number of elements in [start, stop) taken every `step` (at least 1),
// ceil((stop - start) / step), for start <= stop. Computed in 64 bits: the
// rounding up would overflow 32.
[[nodiscard]] constexpr std::uint32_t slice_length(std::uint32_t start, std::uint32_t stop,
                                                   std::uint32_t step) {
  const std::uint64_t span = std::uint64_t{stop} - start;
  return static_cast<std::uint32_t>((span + step - 1) / step);
}

// Slice of one input along options.axis: the input's shape with that extent
// replaced by ceil((stop - start) / step). Checks, in order: exactly one
// input; axis < rank ("Slice axis is out of range"); start <= stop <= the
// extent ("Slice bounds must satisfy start <= stop <= extent"); step >= 1
// ("Slice step must be positive"). An empty range, start == stop, gives an
// extent of 0.
//
// Example: [4, 10] along axis 1 from 1 to 8 by 3 is [4, 3].
[[nodiscard]] Result<TensorShape> slice_shape(InputShapes inputs, const Slice& payload);

// slice_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> slice_shape_into(InputShapes inputs, const Slice& payload,
                                            TensorShape& output);

// The rule that a Slice kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Slice& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return slice_shape_into(inputs, payload, output);
}

// Writes " { axis: 1, start: 0, stop: 4, step: 1 }", the text that follows
// the kind's name in a listing.
void write_options(std::ostream& out, const Slice& payload);

// Slice's types: any input; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Slice& /*payload*/, InputTypes types) {
  return input_type(types, 0);
}

// The Slice kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Slice> {
  using Payload = Slice;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Slice& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
