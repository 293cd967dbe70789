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

// Which element an arg reduction finds along its axis: the largest or the
// smallest (the first of equals, by the usual convention).
enum class ArgOp : std::uint8_t { Max, Min };

// Renders the enumerator's name: Max or Min; a value outside the
// enumeration as ArgOp(7).
std::ostream& operator<<(std::ostream& out, ArgOp op);

// The axis an arg reduction runs along, which the result drops, or keeps as
// an extent of 1 when `keep_dims` is set.
//
//   graph::ArgReduceOptions{.axis = 1, .keep_dims = true}
struct ArgReduceOptions {
  std::uint32_t axis = 0;
  bool keep_dims = false;
  friend bool operator==(ArgReduceOptions, ArgReduceOptions) = default;
};

}  // namespace graph

namespace graph::op {

// Whether `op` is one of ArgOp's enumerators.
[[nodiscard]] constexpr bool is_known(ArgOp op) noexcept { return op <= ArgOp::Min; }

// The payload of the ArgReduce kind: the op and its axis.
struct ArgReduce {
  static constexpr std::string_view name = "ArgReduce";
  ArgOp op = ArgOp::Max;
  ArgReduceOptions options;
  friend bool operator==(ArgReduce, ArgReduce) = default;
};

// The index of the largest or smallest element along options.axis: the
// input's shape without that axis, or with it set to 1 under keep_dims.
// Checks, in order: exactly one input; axis < rank ("ArgReduce axis is out
// of range", so a scalar is always refused); the axis is not empty
// ("ArgReduce axis must not be empty": there is no element to point to);
// the op is an ArgOp ("ArgReduce op is not a known ArgOp").
//
// Example: [2, 3, 4] along axis 1 is [2, 4], or [2, 1, 4] with keep_dims.
[[nodiscard]] Result<TensorShape> arg_reduce_shape(InputShapes inputs, const ArgReduce& payload);

// arg_reduce_shape, writing the result over `output`, which must not be the
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> arg_reduce_shape_into(InputShapes inputs, const ArgReduce& payload,
                                                 TensorShape& output);

// The rule that an ArgReduce kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const ArgReduce& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return arg_reduce_shape_into(inputs, payload, output);
}

// Writes " { op: Max, axis: 1, keep_dims: false }", the text that follows
// the kind's name in a listing.
void write_options(std::ostream& out, const ArgReduce& payload);

// ArgReduce's types: a numeric input ("ArgReduce input must be numeric, not
// bool"); the result, an index, is i64.
[[nodiscard]] inline Result<ElementType> type_rule(const ArgReduce& /*payload*/, InputTypes types) {
  auto input = input_type(types, 0);
  if (!input) {
    return input;
  }
  if (auto numeric = of_class("ArgReduce", "input", *input, TypeClass::Numeric); !numeric) {
    return numeric;
  }
  return ElementType::I64;
}

// The ArgReduce kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::ArgReduce> {
  using Payload = ArgReduce;
  static constexpr Operands operands = Operands::exactly(1);
  static Cost cost(const ArgReduce& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
