/*
 * The shape rule and option text of Permute. permute_shape_into checks everything before it
 * writes, and permute_shape runs the same rule through shape_result to return the shape by value.
 */
#include "graph/op/permute.hpp"

#include <cstddef>
#include <cstdint>
#include <ostream>

#include "graph/op/axis_list.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> permute_shape_into(InputShapes inputs, const Permute& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& axes = payload.axes;
  // Equal length and distinct in-range axes together make a permutation: for rank 3, [0, 1] fails
  // on length and [0, 0, 1] on distinctness.
  if (axes.size() != input.size() || !distinct_axes(axes, input.size())) {
    return shape_refusal("Permute axes must list every input axis once");
  }
  output.dimensions.resize_for_overwrite(axes.size());
  std::uint32_t* const extents = output.dimensions.data();
  for (std::size_t index = 0; index < axes.size(); ++index) {
    // Input [2, 3, 4] with axes [2, 0, 1] gives [4, 2, 3].
    extents[index] = input[axes[index]];
  }
  return {};
}

Result<TensorShape> permute_shape(InputShapes inputs, const Permute& payload) {
  return shape_result(permute_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Permute& payload) {
  out << " { axes: ";
  write_axes(out, payload.axes);
  out << " }";
}

}  // namespace graph::op
