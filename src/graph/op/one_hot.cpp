/*
 * The shape rule inserts a new axis into the indices' shape, while the type rule checks the
 * indices' type but returns the one the payload requests.
 */
#include "graph/op/one_hot.hpp"

#include <cstddef>
#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> one_hot_shape_into(InputShapes inputs, const OneHot& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  if (payload.depth == 0) {
    return shape_refusal("OneHot depth must be at least 1");
  }
  const Dimensions& indices = inputs[0]->dimensions;
  if (payload.axis > indices.size()) {
    return shape_refusal("OneHot axis is out of range");
  }
  Dimensions& extents = output.dimensions;
  // Resized only after the last check, which is what keeps a refused output unchanged.
  extents.resize_for_overwrite(indices.size() + 1);
  std::size_t from = 0;
  // `from` advances on every axis but the inserted one: indices [2, 3] with depth 10 and axis 1
  // take 2, then 10, then 3, giving [2, 10, 3].
  for (std::size_t i = 0; i < extents.size(); ++i) {
    extents[i] = i == payload.axis ? payload.depth : indices[from++];
  }
  return {};
}

Result<TensorShape> one_hot_shape(InputShapes inputs, const OneHot& payload) {
  return shape_result(one_hot_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const OneHot& payload) {
  out << " { depth: " << payload.depth << ", axis: " << payload.axis << ", type: " << payload.type
      << " }";
}

Result<ElementType> type_rule(const OneHot& payload, InputTypes types) {
  auto indices = input_type(types, 0);
  if (!indices) {
    return indices;
  }
  if (auto integer = of_class("OneHot", "indices", *indices, TypeClass::Integer); !integer) {
    return integer;
  }
  if (!is_known(payload.type)) {
    return invalid_type("OneHot type is not a known ElementType");
  }
  return payload.type;
}

}  // namespace graph::op
