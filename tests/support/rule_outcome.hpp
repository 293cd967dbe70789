#pragma once

// Runs an operation kind's shape rule on literal input shapes and renders
// the outcome as text: the result shape's rendering, or the error's. Tables
// of cases then read as "these inputs give this text".

#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace graph::testing {

inline std::string rule_outcome(const op::OpKind& kind, const std::vector<TensorShape>& inputs) {
  std::vector<const TensorShape*> views;
  for (const TensorShape& shape : inputs) {
    views.push_back(&shape);
  }
  const Result<ShapeList> shapes = kind.result_shapes(views);
  if (!shapes) {
    return to_string(shapes.error());
  }
  std::string text;
  for (const TensorShape& shape : *shapes) {
    // Appended piece by piece: g++ 12 at -O3 gives a false -Wrestrict
    // warning for `"literal" + std::string&&`, an error under CI's -Werror.
    if (!text.empty()) {
      text += ' ';
    }
    text += to_string(shape);
  }
  return text;
}

// The rendering of InvalidShape(message), for expected outcomes.
inline std::string refused(const std::string& message) {
  return to_string(GraphError(GraphError::InvalidShape{message}));
}

}  // namespace graph::testing
