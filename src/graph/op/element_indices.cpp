#include "graph/op/element_indices.hpp"

#include <cstddef>
#include <string>

namespace graph::op {

Result<void> check_element_indices(std::string_view kind, const Dimensions& input,
                                   const Dimensions& indices, std::uint32_t axis) {
  if (input.size() != indices.size()) {
    return detail::shape_refusal(std::string(kind) + " inputs must have the same rank");
  }
  if (axis >= input.size()) {
    return detail::shape_refusal(std::string(kind) + " axis is out of range");
  }
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (i != axis && indices[i] > input[i]) {
      return invalid_shape(std::string(kind) + " indices extent " + std::to_string(indices[i]) +
                           " exceeds input extent " + std::to_string(input[i]) + " at axis " +
                           std::to_string(i));
    }
  }
  return {};
}

}  // namespace graph::op
