#pragma once

// TypedShape: a value's element type and shape side by side, as listings,
// DOT labels and tools show them: f32[8, 128, 512], and i64[] for a scalar.
//
// It refers to a shape it does not own, for rendering what a graph stores.
//
// Example:
//
//   graph::TensorShape shape{2, 3};
//   std::cout << graph::TypedShape{graph::ElementType::BF16, shape};   // bf16[2, 3]

#include <iosfwd>
#include <string>

#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

struct TypedShape {
  ElementType type;
  const TensorShape& shape;
};

// Writes the type's name, then the extents in square brackets joined by a
// comma and a space: f32[8, 128, 512].
std::ostream& operator<<(std::ostream& out, const TypedShape& typed);
[[nodiscard]] std::string to_string(const TypedShape& typed);

}  // namespace graph
