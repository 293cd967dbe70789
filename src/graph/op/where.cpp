/*
 * Folds three input shapes into one by two broadcasts, and separately checks that the condition is
 * bool and the branches share a type.
 */
#include "graph/op/where.hpp"

#include "graph/op/broadcast.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> where_shape_into(InputShapes inputs, const Where& /*payload*/, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  // The first broadcast is kept inline up to rank 6, as every shape is.
  Dimensions condition_and_first;
  // Kept in a local, so a refusal here does not touch output: [4, 1] with [3] makes [4, 3], which
  // then meets the second branch.
  if (auto first =
          broadcast_into(inputs[0]->dimensions, inputs[1]->dimensions, condition_and_first);
      !first) {
    return first;
  }
  return broadcast_into(condition_and_first, inputs[2]->dimensions, output.dimensions);
}

Result<TensorShape> where_shape(InputShapes inputs, const Where& payload) {
  return shape_result(where_shape_into, inputs, payload);
}

void write_options(std::ostream& /*out*/, const Where& /*payload*/) {}

Result<ElementType> type_rule(const Where& /*payload*/, InputTypes types) {
  // Guards the reads of types[0] to types[2]; extra inputs are not refused here.
  if (types.size() < 3) {
    return invalid_shape("wrong input arity");
  }
  if (auto condition = of_class("Where", "condition", types[0], TypeClass::Bool); !condition) {
    return condition;
  }
  if (types[1] != types[2]) {
    return mismatch("Where", "branches", types[1], types[2]);
  }
  // Any admits every type in the table, so this refuses only a value outside it.
  return of_class("Where", "branches", types[1], TypeClass::Any);
}

}  // namespace graph::op
