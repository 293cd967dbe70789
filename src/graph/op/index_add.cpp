#include "graph/op/index_add.hpp"

#include <cstddef>
#include <ostream>

#include "graph/op/added_into_type.hpp"

namespace graph::op {

Result<void> index_add_shape_into(InputShapes inputs, const IndexAdd& payload,
                                  TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& index = inputs[1]->dimensions;
  const Dimensions& source = inputs[2]->dimensions;
  if (payload.axis >= input.size()) {
    return shape_refusal("IndexAdd axis is out of range");
  }
  if (index.size() != 1) {
    return shape_refusal("IndexAdd index must have rank 1");
  }
  bool fits = source.size() == input.size();
  for (std::size_t i = 0; fits && i < input.size(); ++i) {
    fits = source[i] == (i == payload.axis ? index[0] : input[i]);
  }
  if (!fits) {
    return shape_refusal(
        "IndexAdd source must be the input with the index's length along the axis");
  }
  output.dimensions = input;
  return {};
}

void write_options(std::ostream& out, const IndexAdd& payload) {
  out << " { axis: " << payload.axis << " }";
}

Result<ElementType> type_rule(const IndexAdd& /*payload*/, InputTypes types) {
  return added_into_type(IndexAdd::name, "index", "input and source", types);
}

}  // namespace graph::op
