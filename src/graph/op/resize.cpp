/*
 * Checks a resize's requested sizes against its input and takes them as the result's shape. The
 * rule writes output only after the last check, and the by-value form and the listing text both
 * build on the same payload.
 */
#include "graph/op/resize.hpp"

#include <algorithm>
#include <cstdint>
#include <ostream>

#include "graph/op/axis_list.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> resize_shape_into(InputShapes inputs, const Resize& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const Dimensions& sizes = payload.sizes;
  // A scalar with an empty sizes list passes: both counts are 0, the zero scans below find
  // nothing, and the result is a scalar too.
  if (sizes.size() != input.size()) {
    return shape_refusal("Resize needs one size per input axis");
  }
  const auto zero = [](std::uint32_t extent) { return extent == 0; };
  if (std::ranges::any_of(sizes, zero)) {
    return shape_refusal("Resize sizes must be at least 1");
  }
  if (std::ranges::any_of(input, zero)) {
    return shape_refusal("Resize input must have no zero extent");
  }
  output.dimensions.assign(sizes);
  return {};
}

Result<TensorShape> resize_shape(InputShapes inputs, const Resize& payload) {
  return shape_result(resize_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Resize& payload) {
  out << " { sizes: ";
  write_axes(out, payload.sizes);
  out << " }";
}

}  // namespace graph::op
