/*
 * Checks the shapes and types of a scatter-add and prints its axis. The rule for indices comes
 * from a shared helper that is given this kind's name, and the result's shape is simply the
 * input's.
 */
#include "graph/op/scatter_add.hpp"

#include <ostream>

#include "graph/op/added_into_type.hpp"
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
  // The whole shape is compared, rank included, with no broadcasting: indices [4, 3] with updates
  // [4, 1] are refused.
  if (updates != indices) {
    return shape_refusal("ScatterAdd updates must have the indices' shape");
  }
  // Written last, so a refusal above leaves output as it was.
  output.dimensions = input;
  return {};
}

void write_options(std::ostream& out, const ScatterAdd& payload) {
  out << " { axis: " << payload.axis << " }";
}

Result<ElementType> type_rule(const ScatterAdd& /*payload*/, InputTypes types) {
  return added_into_type(ScatterAdd::name, "indices", "input and updates", types);
}

}  // namespace graph::op
