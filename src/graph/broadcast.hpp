#pragma once

#include <cstdint>
#include <span>

#include "graph/graph_error.hpp"
#include "graph/tensor_shape.hpp"

namespace graph {

// Broadcasts two extent lists under the Numpy rule, shared by element-wise
// add and by the batch axes of batched GEMM and flash attention.
//
//   1. The lists are aligned at their right ends; the result has the larger
//      of the two ranks.
//   2. A missing leading axis counts as an extent of 1.
//   3. Axis by axis from the outermost: equal extents pass unchanged.
//   4. Where one extent is 1, the result takes the other one, 0 included, so
//      0 against 1 gives 0 and no elements appear from nowhere.
//   5. Anything else fails at the first such axis with
//      InvalidShape("dimensions L and R cannot be broadcast"), L from `left`
//      and R from `right`.
//
// Example: broadcast({2, 1, 4}, {3, 1}) is {2, 3, 4}.
[[nodiscard]] Result<Dimensions> broadcast(std::span<const std::uint32_t> left,
                                           std::span<const std::uint32_t> right);

}  // namespace graph
