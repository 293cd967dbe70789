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

// A running sum along `axis`: element i is the sum of elements 0 to i, or
// 0 to i - 1 when `exclusive` (the first is then 0), counted from the far
// end when `reverse`.
//
//   graph::CumulativeOptions{.axis = 1, .exclusive = true}
struct CumulativeOptions {
  std::uint32_t axis = 0;
  bool exclusive = false;
  bool reverse = false;
  friend bool operator==(CumulativeOptions, CumulativeOptions) = default;
};

}  // namespace graph

namespace graph::op {

// The payload of the Cumulative kind.
struct Cumulative {
  static constexpr std::string_view name = "Cumulative";
  CumulativeOptions options;
  friend bool operator==(Cumulative, Cumulative) = default;
};

// A running sum keeps its input's shape. Checks, in order: exactly one
// input; axis < rank ("Cumulative axis is out of range", so a scalar is
// always refused). An empty axis sums nothing and is accepted.
//
// Example: [2, 3] along axis 1 is [2, 3].
[[nodiscard]] Result<TensorShape> cumulative_shape(InputShapes inputs, const Cumulative& payload);

// cumulative_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> cumulative_shape_into(InputShapes inputs, const Cumulative& payload,
                                                 TensorShape& output);

// The rule that a Cumulative kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Cumulative& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return cumulative_shape_into(inputs, payload, output);
}

// Writes " { axis: 1, exclusive: false, reverse: true }", the text that
// follows the kind's name in a listing.
void write_options(std::ostream& out, const Cumulative& payload);

// Cumulative's types: a numeric input ("Cumulative input must be numeric,
// not bool"); the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const Cumulative& /*payload*/,
                                                   InputTypes types) {
  return one_type("Cumulative", types, 1, TypeClass::Numeric);
}

// The Cumulative kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Cumulative> {
  using Payload = Cumulative;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const Cumulative& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
