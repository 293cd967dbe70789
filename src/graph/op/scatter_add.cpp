#include "graph/op/scatter_add.hpp"

#include <ostream>

#include "graph/op/element_indices.hpp"

namespace graph::op {

Result<void> scatter_add_shape_into(InputShapes inputs, const ScatterAdd& payload,
                                    TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& indices = inputs[1]->dimensions;
  const Dimensions& updates = inputs[2]->dimensions;
  if (auto checked = check_element_indices(ScatterAdd::name, input, indices, payload.axis);
      !checked) {
    return checked;
  }
  if (updates != indices) {
    return shape_refusal("ScatterAdd updates must have the indices' shape");
  }
  output.dimensions = input;
  return {};
}

void write_options(std::ostream& out, const ScatterAdd& payload) {
  out << " { axis: " << payload.axis << " }";
}

Result<ElementType> type_rule(const ScatterAdd& /*payload*/, InputTypes types) {
  if (types.size() < 3) {
    return missing_input();
  }
  if (auto integer = of_class("ScatterAdd", "indices", types[1], TypeClass::Integer); !integer) {
    return integer;
  }
  if (types[0] != types[2]) {
    return mismatch("ScatterAdd", "input and updates", types[0], types[2]);
  }
  return of_class("ScatterAdd", "input", types[0], TypeClass::Numeric);
}

}  // namespace graph::op
