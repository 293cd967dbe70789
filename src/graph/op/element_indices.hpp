#pragma once

// What the kinds that index element by element along an axis (GatherElements,
// ScatterAdd) require of their input and indices, checked in this order:
// one rank, the axis below it, and off the axis no indices extent past the
// input's. The refusals name the kind.

#include <cstdint>
#include <string_view>

#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

[[nodiscard]] Result<void> check_element_indices(std::string_view kind, const Dimensions& input,
                                                 const Dimensions& indices, std::uint32_t axis);

}  // namespace graph::op
