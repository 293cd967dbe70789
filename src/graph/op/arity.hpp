#pragma once

// The input shapes that a shape rule receives, and the two arity checks that
// every rule starts with.

#include <cstdint>
#include <span>

#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/pending_refusal.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The shapes of an operation's inputs, one per input in input order; a value
// named twice appears twice. Rules read them and never change them.
using InputShapes = std::span<const TensorShape* const>;

// The refusal InvalidShape("wrong input arity").
[[nodiscard]] std::unexpected<GraphError> wrong_arity();

// Passes when there are exactly `count` inputs; otherwise
// InvalidShape("wrong input arity"), for too few and too many alike.
[[nodiscard]] inline Result<void> exact_arity(InputShapes inputs, std::uint64_t count) {
  if (inputs.size() != count) {
    return wrong_arity();
  }
  return {};
}

// exact_arity's check told as a PendingRefusal, for the rules that return
// one.
[[nodiscard]] constexpr PendingRefusal exact_arity_refusal(InputShapes inputs,
                                                           std::uint64_t count) noexcept {
  if (inputs.size() != count) {
    return PendingRefusal::fixed("wrong input arity");
  }
  return {};
}

// The shape at position `index` (from 0), or InvalidShape("wrong input arity")
// when there is no such input.
[[nodiscard]] Result<const TensorShape*> input(InputShapes inputs, std::uint64_t index);

}  // namespace graph::op
