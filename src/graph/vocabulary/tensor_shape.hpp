#pragma once

// TensorShape: the shape of one tensor value, its extents listed from the
// outermost axis (axis 0) inwards.
//
// Any list is a valid shape: the empty list is a scalar of rank 0 with one
// element, and extents of 0 are allowed. Nothing is checked on construction;
// the shape rules decide what they accept. Shapes up to rank 6 are stored
// inline, so building or copying one allocates nothing.
//
// Example:
//
//   graph::TensorShape shape{4, 1, 32};
//   shape.rank();        // 3
//   shape.elements();    // 128
//   std::cout << shape;  // TensorShape([4, 1, 32])

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <limits>
#include <optional>
#include <span>
#include <string>

#include "graph/support/small_vector.hpp"

namespace graph {

// The extent list of a shape: contiguous and indexable like std::vector,
// inline up to rank 6.
using Dimensions = SmallVector<std::uint32_t, 6>;

struct TensorShape {
  Dimensions dimensions;

  TensorShape() = default;
  TensorShape(std::initializer_list<std::uint32_t> extents) : dimensions(extents) {}
  explicit TensorShape(std::span<const std::uint32_t> extents) : dimensions(extents) {}
  explicit TensorShape(Dimensions extents) noexcept : dimensions(std::move(extents)) {}

  // The number of axes.
  [[nodiscard]] std::uint64_t rank() const noexcept { return dimensions.size(); }

  // The product of the extents, 1 for rank 0. Throws
  // InvariantFailure("attempt to multiply with overflow") when a running
  // product leaves 64 bits, even if a later extent is 0. Use
  // checked_element_count where the shape comes from a caller.
  [[nodiscard]] std::uint64_t elements() const;

  friend bool operator==(const TensorShape&, const TensorShape&) = default;
};

// The product of `extents` in axis order, or nothing as soon as a running
// product exceeds 64 bits. Never throws. Inline, since every view runs it
// twice.
[[nodiscard]] inline std::optional<std::uint64_t> checked_element_count(
    std::span<const std::uint32_t> extents) noexcept {
  constexpr std::uint64_t all_32_bits = std::numeric_limits<std::uint32_t>::max();
  constexpr std::uint64_t all_64_bits = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t product = 1;
  std::size_t axis = 0;
  // While the product fits 32 bits, multiplying by a 32-bit extent cannot
  // leave 64 bits: no check is needed until the product grows past that.
  for (; axis < extents.size() && product <= all_32_bits; ++axis) {
    product *= extents[axis];
  }
  for (; axis < extents.size(); ++axis) {
    const std::uint32_t extent = extents[axis];
    if (extent != 0 && product > all_64_bits / extent) {
      return std::nullopt;
    }
    product *= extent;
  }
  return product;
}

// Renders as TensorShape([4, 1, 32]); the scalar as TensorShape([]).
std::ostream& operator<<(std::ostream& out, const TensorShape& shape);

// Writes `extents` as the shape of those extents renders, for a record that
// keeps a shape's extents in a list of its own.
void write_shape(std::ostream& out, std::span<const std::uint32_t> extents);
std::string to_string(const TensorShape& shape);

}  // namespace graph

namespace graph {

// The result shapes of one operation, in result order. Every kind the
// builder appends has exactly one, which is kept inline.
using ShapeList = SmallVector<TensorShape, 1>;

}  // namespace graph
