#pragma once

#include <algorithm>
#include <cstddef>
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

namespace detail {

// InvalidShape("dimensions L and R cannot be broadcast").
[[nodiscard]] std::unexpected<GraphError> cannot_broadcast(std::uint32_t left, std::uint32_t right);

}  // namespace detail

// broadcast, writing the extents over `output`'s (which must not alias
// `left` or `right`), so that a rule can build its result in place. On
// refusal `output` holds unspecified extents. Inline, since GEMM, attention
// and add run it on every append.
[[nodiscard]] inline Result<void> broadcast_into(std::span<const std::uint32_t> left,
                                                 std::span<const std::uint32_t> right,
                                                 Dimensions& output) {
  const std::size_t rank = std::max(left.size(), right.size());
  const std::size_t left_missing = rank - left.size();
  const std::size_t right_missing = rank - right.size();
  output.resize_for_overwrite(rank);
  std::uint32_t* extents = output.data();
  for (std::size_t index = 0; index < rank; ++index) {
    const std::uint32_t l = index < left_missing ? 1U : left[index - left_missing];
    const std::uint32_t r = index < right_missing ? 1U : right[index - right_missing];
    if (l == r || r == 1) {
      extents[index] = l;
    } else if (l == 1) {
      extents[index] = r;
    } else {
      return detail::cannot_broadcast(l, r);
    }
  }
  return {};
}

}  // namespace graph
