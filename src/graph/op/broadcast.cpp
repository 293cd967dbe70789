#include "graph/op/broadcast.hpp"

#include <utility>

namespace graph {

Result<Dimensions> broadcast(std::span<const std::uint32_t> left,
                             std::span<const std::uint32_t> right) {
  // Built in the returned value itself (one return statement), so that the
  // extents are not moved once more on the way out.
  Result<Dimensions> output(std::in_place);
  if (auto written = broadcast_into(left, right, *output); !written) {
    output = std::unexpected(std::move(written).error());
  }
  return output;
}

}  // namespace graph
