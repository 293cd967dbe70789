#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/support/small_vector.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The extents of a Split kind's pieces along its axis. Five are kept
// inline, which leaves room beside them for the axis within the size of
// every kind (op_kind.hpp); a longer list is allocated when the payload is
// built.
using SplitSizes = SmallVector<std::uint32_t, 5>;

// The payload of the Split kind: the input cut along `axis` into pieces of
// these extents, in order.
struct Split {
  static constexpr std::string_view name = "Split";
  SplitSizes sizes;
  std::uint32_t axis = 0;
  friend bool operator==(const Split&, const Split&) = default;
};

// One result per size.
[[nodiscard]] inline std::size_t result_count(const Split& payload) noexcept {
  return payload.sizes.size();
}

// Split's shapes: result i is the input's shape with the axis extent
// replaced by sizes[i]. Checks, in order: exactly one input; at least one
// size ("Split needs at least one size"); axis < rank ("Split axis is out
// of range", so a scalar is always refused); the sizes sum to the axis
// extent ("Split sizes sum to 5, not axis extent 6"). A size of 0 gives a
// zero extent.
//
// Example: x [4, 10] along axis 1 into sizes [2, 3, 5] gives [4, 2], [4, 3]
// and [4, 5].
[[nodiscard]] Result<void> split_shapes_into(InputShapes inputs, const Split& payload,
                                             std::span<TensorShape> outputs);

// The rule that a Split kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Split& payload, InputShapes inputs,
                                                  std::span<TensorShape> outputs) {
  return split_shapes_into(inputs, payload, outputs);
}

// Split's types: any input; every result has its type.
[[nodiscard]] Result<void> type_rule_into(const Split& payload, InputTypes types,
                                          std::span<ElementType> outputs);

// Writes " { axis: 1, sizes: [2, 3, 5] }", the text that follows the kind's
// name in a listing.
void write_options(std::ostream& out, const Split& payload);

// The Split kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Split> {
  using Payload = Split;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Split& payload) noexcept { return std::tie(payload.sizes); }
  static Cost cost(const Split& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
