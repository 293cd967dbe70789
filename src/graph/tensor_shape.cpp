#include "graph/tensor_shape.hpp"

#include <limits>
#include <ostream>

#include "graph/invariant_failure.hpp"
#include "graph/stream_text.hpp"

namespace graph {

std::optional<std::uint64_t> checked_element_count(
    std::span<const std::uint32_t> extents) noexcept {
  std::uint64_t product = 1;
  for (const std::uint32_t extent : extents) {
    // While the product fits 32 bits, multiplying by a 32-bit extent cannot
    // leave 64 bits, so the division that proves it is needed only beyond.
    if (product > std::numeric_limits<std::uint32_t>::max() && extent != 0 &&
        product > std::numeric_limits<std::uint64_t>::max() / extent) {
      return std::nullopt;
    }
    product *= extent;
  }
  return product;
}

std::uint64_t TensorShape::elements() const {
  const std::optional<std::uint64_t> count = checked_element_count(dimensions);
  if (!count) {
    throw InvariantFailure("attempt to multiply with overflow");
  }
  return *count;
}

std::ostream& operator<<(std::ostream& out, const TensorShape& shape) {
  out << "TensorShape([";
  const char* separator = "";
  for (const std::uint32_t extent : shape.dimensions) {
    out << separator << extent;
    separator = ", ";
  }
  return out << "])";
}

std::string to_string(const TensorShape& shape) { return detail::stream_text(shape); }

}  // namespace graph
