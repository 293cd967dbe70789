/*
 * Turns a shape into its element count or its text. The stream operator and to_string both end in
 * write_shape, so a bare extent list and a TensorShape render alike.
 */
#include "graph/vocabulary/tensor_shape.hpp"

#include <ostream>

#include "graph/support/stream_text.hpp"
#include "graph/vocabulary/invariant_failure.hpp"

namespace graph {

std::uint64_t TensorShape::elements() const {
  const std::optional<std::uint64_t> count = checked_element_count(dimensions);
  if (!count) {
    throw InvariantFailure("attempt to multiply with overflow");
  }
  return *count;
}

void write_shape(std::ostream& out, std::span<const std::uint32_t> extents) {
  out << "TensorShape([";
  // Empty before the first extent only, so a scalar gives TensorShape([]) and no comma is left
  // over.
  const char* separator = "";
  for (const std::uint32_t extent : extents) {
    out << separator << extent;
    separator = ", ";
  }
  out << "])";
}

std::ostream& operator<<(std::ostream& out, const TensorShape& shape) {
  write_shape(out, shape.dimensions);
  return out;
}

std::string to_string(const TensorShape& shape) { return detail::stream_text(shape); }

}  // namespace graph
