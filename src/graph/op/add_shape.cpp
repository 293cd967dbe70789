/*
 * Infers the shape of an element-wise sum by fetching the first two inputs, broadcasting their
 * extents into the caller's output and then checking the mode.
 */
#include "graph/op/add_shape.hpp"

#include "graph/op/broadcast.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> broadcast_pair_into(InputShapes inputs, TensorShape& output) {
  const auto left = input(inputs, 0);
  if (!left) {
    return std::unexpected(left.error());
  }
  const auto right = input(inputs, 1);
  if (!right) {
    return std::unexpected(right.error());
  }
  return broadcast_into((*left)->dimensions, (*right)->dimensions, output.dimensions);
}

Result<void> add_shape_into(InputShapes inputs, const AddOptions& options, TensorShape& output) {
  if (auto written = broadcast_pair_into(inputs, output); !written) {
    return written;
  }
  // Comes after the broadcast, so a request wrong in both ways reports the shape error, and a
  // refusal here leaves the output already overwritten.
  if (!is_known(options.broadcasting)) {
    return shape_refusal("Add broadcasting is not a known BroadcastMode");
  }
  return {};
}

Result<TensorShape> add_shape(InputShapes inputs, const AddOptions& options) {
  return shape_result(add_shape_into, inputs, options);
}

}  // namespace graph::op
