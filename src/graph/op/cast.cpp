/*
 * Keeps the input's extents and replaces its element type. The shape rule ignores the payload, so
 * an unknown target type passes it and is refused by type_rule.
 */
#include "graph/op/cast.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> cast_shape_into(InputShapes inputs, const Cast& /*payload*/, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  output.dimensions.assign(inputs[0]->dimensions);
  return {};
}

Result<TensorShape> cast_shape(InputShapes inputs, const Cast& payload) {
  return shape_result(cast_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Cast& payload) {
  out << " { type: " << payload.type << " }";
}

Result<ElementType> type_rule(const Cast& payload, InputTypes types) {
  // Called only for its refusal: the input's own type is dropped, because the result comes from
  // the payload.
  if (auto input = input_type(types, 0); !input) {
    return input;
  }
  if (!is_known(payload.type)) {
    return invalid_type("Cast type is not a known ElementType");
  }
  return payload.type;
}

}  // namespace graph::op
