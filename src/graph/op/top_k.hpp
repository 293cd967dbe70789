#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <span>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// The `k` largest (or smallest) elements along `axis`, sorted from the
// first chosen or in any order.
//
//   graph::TopKOptions{.axis = 1, .k = 5}
struct TopKOptions {
  std::uint32_t axis = 0;
  std::uint32_t k = 1;
  bool largest = true;
  bool sorted = true;
  friend bool operator==(const TopKOptions&, const TopKOptions&) = default;
};

// What top_k makes: the chosen elements and their positions along the axis,
// numbered in that order.
struct TopKResults {
  ValueId values;
  ValueId indices;
  friend bool operator==(const TopKResults&, const TopKResults&) = default;
};

}  // namespace graph

namespace graph::op {

// The payload of the TopK kind.
struct TopK {
  static constexpr std::string_view name = "TopK";
  TopKOptions options;
  friend bool operator==(const TopK&, const TopK&) = default;
};

// TopK has two results: the values, then the indices.
[[nodiscard]] constexpr std::size_t result_count(const TopK& /*payload*/) noexcept { return 2; }

// TopK's shapes: both results are the input's shape with the axis extent
// replaced by k. Checks, in order: exactly one input; axis < rank ("TopK
// axis is out of range", so a scalar is always refused); k at most the
// axis extent ("TopK k 5 exceeds axis extent 4"). k may equal the extent,
// and may be 0, which gives a zero extent.
//
// Example: x [2, 10] with axis 1 and k 3 gives [2, 3] twice.
[[nodiscard]] Result<void> top_k_shapes_into(InputShapes inputs, const TopK& payload,
                                             std::span<TensorShape> outputs);

// The rule that a TopK kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const TopK& payload, InputShapes inputs,
                                                  std::span<TensorShape> outputs) {
  return top_k_shapes_into(inputs, payload, outputs);
}

// TopK's types: a numeric input ("TopK input must be numeric, not bool");
// the values have its type, the indices are i64.
[[nodiscard]] Result<void> type_rule_into(const TopK& payload, InputTypes types,
                                          std::span<ElementType> outputs);

// Writes " { axis: 1, k: 3, largest: true, sorted: true }", the text that
// follows the kind's name in a listing.
void write_options(std::ostream& out, const TopK& payload);

// The TopK kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::TopK> {
  using Payload = TopK;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const TopK& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
