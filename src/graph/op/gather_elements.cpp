#include "graph/op/gather_elements.hpp"

#include <ostream>

#include "graph/op/element_indices.hpp"

namespace graph::op {

Result<void> gather_elements_shape_into(InputShapes inputs, const GatherElements& payload,
                                        TensorShape& output) {
  if (auto arity = exact_arity(inputs, 2); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& indices = inputs[1]->dimensions;
  if (auto checked = check_element_indices(GatherElements::name, input, indices, payload.axis);
      !checked) {
    return checked;
  }
  output.dimensions = indices;
  return {};
}

void write_options(std::ostream& out, const GatherElements& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op
