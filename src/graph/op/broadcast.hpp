#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/pending_refusal.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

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

// broadcast, writing the extents over `output`'s (which must not alias
// `left` or `right`), so that a rule can build its result in place. On
// refusal `output` holds unspecified extents. Forced inline, as the GEMM
// and attention rules are inline (gemm_shape.hpp): left to g++, it stays
// out of line in the front doors, and a GEMM append in
// bench/count-instructions takes 330 instructions instead of 312.
// broadcast_refusal_into is the same, its refusal told (pending_refusal.hpp)
// for a rule that returns one.
[[nodiscard, gnu::always_inline]] inline PendingRefusal broadcast_refusal_into(
    std::span<const std::uint32_t> left, std::span<const std::uint32_t> right, Dimensions& output) {
  // Where only one list has an axis, the other counts as 1 there, so the
  // longer list's leading extents pass unchanged (rules 2 and 4); only the
  // aligned tail is compared.
  const std::span<const std::uint32_t> longer = left.size() >= right.size() ? left : right;
  const std::size_t aligned = left.size() < right.size() ? left.size() : right.size();
  const std::size_t leading = longer.size() - aligned;
  output.resize_for_overwrite(longer.size());
  std::uint32_t* const extents = output.data();
  for (std::size_t index = 0; index < leading; ++index) {
    extents[index] = longer[index];
  }
  const std::span<const std::uint32_t> left_tail = left.last(aligned);
  const std::span<const std::uint32_t> right_tail = right.last(aligned);
  std::uint32_t* const tail = extents + leading;
  for (std::size_t index = 0; index < aligned; ++index) {
    const std::uint32_t l = left_tail[index];
    const std::uint32_t r = right_tail[index];
    if (l == r || r == 1) {
      tail[index] = l;
    } else if (l == 1) {
      tail[index] = r;
    } else {
      return PendingRefusal::cannot_broadcast(l, r);
    }
  }
  return {};
}
[[nodiscard, gnu::always_inline]] inline Result<void> broadcast_into(
    std::span<const std::uint32_t> left, std::span<const std::uint32_t> right, Dimensions& output) {
  return broadcast_refusal_into(left, right, output).result();
}

}  // namespace graph
