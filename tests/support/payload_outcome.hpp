#pragma once

// Runs the shape rule of a kind that is given by its payload (op::Permute,
// op::Slice, ...) on literal input shapes and renders the outcome as
// rule_outcome does: the result shape's rendering, or the error's.
//
// Both forms of the rule run: the one that returns the shape, and the
// dispatch overload shape_rule_into, writing over a shape that already
// holds more extents than any result here, on the heap. They must agree, so
// a rule that forgets to size its output, or a dispatch that runs another
// kind's rule, fails every case.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/op/arity.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::testing {

template <class Payload>
std::string payload_outcome(Result<TensorShape> (*rule)(op::InputShapes, const Payload&),
                            const Payload& payload, const std::vector<TensorShape>& inputs) {
  std::vector<const TensorShape*> views;
  for (const TensorShape& shape : inputs) {
    views.push_back(&shape);
  }
  const Result<TensorShape> shape = rule(views, payload);

  TensorShape written{9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  const Result<void> dispatched = shape_rule_into(payload, views, written);
  CHECK(dispatched.has_value() == shape.has_value());
  if (!shape) {
    if (!dispatched) {
      CHECK(dispatched.error() == shape.error());
    }
    return to_string(shape.error());
  }
  CHECK(written == *shape);
  return to_string(*shape);
}

}  // namespace graph::testing
