/*
 * The shape rule and option text of Slice: the result keeps the input's rank and every extent but
 * the sliced one, which slice_length works out from the bounds and step.
 */
#include "graph/op/slice.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> slice_shape_into(InputShapes inputs, const Slice& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const SliceOptions& options = payload.options;
  // Comes first because the bounds check reads input[options.axis].
  if (options.axis >= input.size()) {
    return shape_refusal("Slice axis is out of range");
  }
  // The two comparisons also hold start within the extent. For extent 10, start 10 with stop 10
  // passes, while stop 11 is refused.
  if (options.start > options.stop || options.stop > input[options.axis]) {
    return shape_refusal("Slice bounds must satisfy start <= stop <= extent");
  }
  if (options.step == 0) {
    return shape_refusal("Slice step must be positive");
  }
  output.dimensions.assign(input);
  output.dimensions[options.axis] = slice_length(options.start, options.stop, options.step);
  return {};
}

Result<TensorShape> slice_shape(InputShapes inputs, const Slice& payload) {
  return shape_result(slice_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Slice& payload) {
  const SliceOptions& options = payload.options;
  out << " { axis: " << options.axis << ", start: " << options.start << ", stop: " << options.stop
      << ", step: " << options.step << " }";
}

}  // namespace graph::op
