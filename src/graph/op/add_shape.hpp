#pragma once

#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// Element-wise add: the broadcast of input 0 (left) with input 1 (right).
// Checks, in order: at least two inputs ("wrong input arity" otherwise; a
// third or later input is accepted and plays no part); the two shapes
// broadcast; the broadcasting mode is a BroadcastMode ("Add broadcasting is
// not a known BroadcastMode"). The one mode, Numpy, is the rule above.
[[nodiscard]] Result<TensorShape> add_shape(InputShapes inputs, const AddOptions& options);

// The shape part of the add rule, which every element-wise function of two
// inputs shares: two inputs, broadcast together into `output`.
[[nodiscard]] Result<void> broadcast_pair_into(InputShapes inputs, TensorShape& output);

// add_shape, writing the result over `output`, which must not be an input.
// On refusal `output` holds unspecified extents.
[[nodiscard]] Result<void> add_shape_into(InputShapes inputs, const AddOptions& options,
                                          TensorShape& output);

// The rule that an Add kind runs, chosen by its payload.
[[nodiscard]] inline Result<void> shape_rule_into(const AddOptions& options, InputShapes inputs,
                                                  TensorShape& output) {
  return add_shape_into(inputs, options, output);
}

// Whether `mode` is one of BroadcastMode's enumerators.
[[nodiscard]] constexpr bool is_known(BroadcastMode mode) noexcept {
  return mode == BroadcastMode::Numpy;
}

// Add's types: two operands of one numeric type; the result is theirs.
[[nodiscard]] inline Result<ElementType> type_rule(const AddOptions& /*payload*/,
                                                   InputTypes types) {
  return one_type("Add", types, 2, TypeClass::Numeric);
}

// The Add kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::Add> {
  using Payload = AddOptions;
  static constexpr std::string_view name = "Add";
  static constexpr Operands operands = Operands::exactly(2);
  static Cost cost(const AddOptions& /*payload*/, const CostQuery& query) noexcept {
    return elementwise_cost(query);
  }
};

}  // namespace graph::op
