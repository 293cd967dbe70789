#include "graph/broadcast.hpp"

#include <algorithm>
#include <string>

namespace graph {

namespace {

std::unexpected<GraphError> cannot_broadcast(std::uint32_t left, std::uint32_t right) {
  return invalid_shape("dimensions " + std::to_string(left) + " and " + std::to_string(right) +
                       " cannot be broadcast");
}

}  // namespace

Result<Dimensions> broadcast(std::span<const std::uint32_t> left,
                             std::span<const std::uint32_t> right) {
  const std::size_t rank = std::max(left.size(), right.size());
  const std::size_t left_missing = rank - left.size();
  const std::size_t right_missing = rank - right.size();
  // Built in the returned value itself (one return statement), so that the
  // extents are not moved once more on the way out.
  Result<Dimensions> output(std::in_place);
  output->resize(rank);
  std::uint32_t* extents = output->data();
  for (std::size_t index = 0; index < rank; ++index) {
    const std::uint32_t l = index < left_missing ? 1U : left[index - left_missing];
    const std::uint32_t r = index < right_missing ? 1U : right[index - right_missing];
    if (l == r || r == 1) {
      extents[index] = l;
    } else if (l == 1) {
      extents[index] = r;
    } else {
      output = cannot_broadcast(l, r);
      break;
    }
  }
  return output;
}

}  // namespace graph
