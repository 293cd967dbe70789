#include "graph/op/view_shape.hpp"

#include <algorithm>

namespace graph::op {

Result<TensorShape> view_shape(InputShapes inputs, const ViewOptions& options) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return Result<TensorShape>(std::unexpect, std::move(arity).error());
  }
  // The counts come from the caller's shapes, so an overflow is a refusal,
  // not a broken invariant.
  const auto input_count = checked_element_count(inputs[0]->dimensions);
  const auto target_count = checked_element_count(options.shape.dimensions);
  if (!input_count || !target_count) {
    return invalid_shape("view element count exceeds 64 bits");
  }
  if (*input_count != *target_count) {
    return invalid_shape("view must preserve element count");
  }
  if (std::ranges::find(options.shape.dimensions, 0U) != options.shape.dimensions.end()) {
    return invalid_shape("view dimensions must be nonzero");
  }
  return options.shape;
}

}  // namespace graph::op
