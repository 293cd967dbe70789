#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>
#include <tuple>

#include "graph/op/arity.hpp"
#include "graph/op/axis_list.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// How a reduction combines the elements along its axes: their sum, mean,
// largest, smallest; their product, the sum of their magnitudes (L1), the
// square root of the sum of their squares (L2), ln of the sum of their
// exponentials (LogSumExp), and the sum of their squares (SumSquare).
enum class ReduceOp : std::uint8_t { Sum, Mean, Max, Min, Prod, L1, L2, LogSumExp, SumSquare };

// Renders the enumerator's name: Sum, Mean, Max, Min, Prod, ...; a value
// outside the enumeration as ReduceOp(77).
std::ostream& operator<<(std::ostream& out, ReduceOp op);

// A reduction of the input's `axes` (in any order), which the result drops,
// or keeps as extents of 1 when `keep_dims` is set. Up to four axes are
// kept inline: a reduction's kind is then built without an allocation.
//
//   graph::ReduceOptions{graph::ReduceOp::Sum, {1, 2}, true}
struct ReduceOptions {
  ReduceOp op = ReduceOp::Sum;
  AxisList axes{};
  bool keep_dims = false;
  friend bool operator==(const ReduceOptions&, const ReduceOptions&) = default;
};

}  // namespace graph

namespace graph::op {

// Whether `op` is one of ReduceOp's enumerators.
[[nodiscard]] constexpr bool is_known(ReduceOp op) noexcept { return op <= ReduceOp::SumSquare; }

// The types a reduction accepts: Mean, L1, L2 and LogSumExp a float type
// (their results are fractions, or roots and logarithms); Sum, Max, Min,
// Prod and SumSquare any numeric type.
[[nodiscard]] constexpr TypeClass accepted_types(ReduceOp op) noexcept {
  switch (op) {
    case ReduceOp::Mean:
    case ReduceOp::L1:
    case ReduceOp::L2:
    case ReduceOp::LogSumExp: return TypeClass::Float;
    default: return TypeClass::Numeric;
  }
}

// The payload of the Reduce kind.
struct Reduce {
  static constexpr std::string_view name = "Reduce";
  ReduceOptions options;
  friend bool operator==(const Reduce&, const Reduce&) = default;
};

// Reduction of one input over options.axes: the input's shape without those
// axes, or with each of them set to 1 under keep_dims. Checks, in order:
// exactly one input; the axes are one or more distinct axes below the
// input's rank ("Reduce axes must be one or more distinct input axes"), so
// a scalar is always refused; the op is a ReduceOp ("Reduce op is not a
// known ReduceOp"). Which reduction it is plays no part in the shape.
//
// Example: [2, 3, 4] over axes [2, 0] is [3], or [1, 3, 1] with keep_dims.
[[nodiscard]] Result<TensorShape> reduce_shape(InputShapes inputs, const Reduce& payload);

// reduce_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> reduce_shape_into(InputShapes inputs, const Reduce& payload,
                                             TensorShape& output);

// The rule that a Reduce kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const Reduce& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return reduce_shape_into(inputs, payload, output);
}

// Writes " { op: Sum, axes: [1], keep_dims: false }", the text that follows
// the kind's name in a listing.
void write_options(std::ostream& out, const Reduce& payload);

// Reduce's types: an input of the op's accepted_types; the result is the
// input's type.
[[nodiscard]] inline Result<ElementType> type_rule(const Reduce& payload, InputTypes types) {
  const TypeClass accepted = accepted_types(payload.options.op);
  auto input = input_type(types, 0);
  if (!input) {
    return input;
  }
  return of_class("Reduce", "input", *input, accepted);
}

// The Reduce kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Reduce> {
  using Payload = Reduce;
  static constexpr Operands operands = Operands::exactly(1);
  static auto lists(const Reduce& payload) noexcept { return std::tie(payload.options.axes); }
  static Cost cost(const Reduce& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
