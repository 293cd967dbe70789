#pragma once

// What one run of an operation costs, as each kind's declaration tells it
// (kind_declaration.hpp): its FLOPs and the bytes it moves, from the shapes
// and sizes of its inputs and results. The summary (analysis/summary.hpp)
// adds these up; the helpers below are the costs that most kinds share.
//
// Counts saturate: a result past 2^64 - 1 stays there.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "graph/op/arity.hpp"
#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

inline constexpr std::uint64_t saturated_count = std::numeric_limits<std::uint64_t>::max();

[[nodiscard]] constexpr std::uint64_t saturating_plus(std::uint64_t a, std::uint64_t b) noexcept {
  return b > saturated_count - a ? saturated_count : a + b;
}
[[nodiscard]] constexpr std::uint64_t saturating_times(std::uint64_t a, std::uint64_t b) noexcept {
  if (a == 0 || b == 0) {
    return 0;
  }
  return a > saturated_count / b ? saturated_count : a * b;
}

// The product of dimensions [first, last) of `shape`, saturating; 0 when
// any of them is 0.
[[nodiscard]] inline std::uint64_t extent_product(const TensorShape& shape, std::size_t first,
                                                  std::size_t last) noexcept {
  const auto& dims = shape.dimensions;
  for (std::size_t axis = first; axis < last; ++axis) {
    if (dims[axis] == 0) {
      return 0;
    }
  }
  std::uint64_t result = 1;
  for (std::size_t axis = first; axis < last; ++axis) {
    result = saturating_times(result, dims[axis]);
  }
  return result;
}
[[nodiscard]] inline std::uint64_t element_count(const TensorShape& shape) noexcept {
  return extent_product(shape, 0, shape.dimensions.size());
}
// A value of n elements takes n * bits(type) / 8 bytes (bool is one byte).
[[nodiscard]] inline std::uint64_t byte_count(const TensorShape& shape, ElementType type) noexcept {
  return saturating_times(element_count(shape), bits(type) / 8U);
}

// What a kind's cost reads: its inputs' shapes (in input order), its first
// result's shape, and the bytes of all its inputs and of all its results.
struct CostQuery {
  InputShapes inputs;
  const TensorShape& result;
  std::uint64_t input_bytes = 0;
  std::uint64_t result_bytes = 0;
};

// One run's FLOPs and the bytes it reads and writes.
struct Cost {
  std::uint64_t flops = 0;
  std::uint64_t bytes = 0;
  friend bool operator==(Cost, Cost) = default;
};

// The bytes of a kind that reads every input once and writes its results.
[[nodiscard]] constexpr std::uint64_t read_and_written(const CostQuery& query) noexcept {
  return saturating_plus(query.input_bytes, query.result_bytes);
}

// A kind that only moves data (a copy, a gather, a reshuffle, a
// normalization counted as data movement): no FLOPs, its inputs read and
// its results written.
[[nodiscard]] constexpr Cost movement_cost(const CostQuery& query) noexcept {
  return {.flops = 0, .bytes = read_and_written(query)};
}

// An element-wise kind: one FLOP per result element.
[[nodiscard]] inline Cost elementwise_cost(const CostQuery& query) noexcept {
  return {.flops = element_count(query.result), .bytes = read_and_written(query)};
}

// A kind that makes its result from its options alone: its result written.
[[nodiscard]] constexpr Cost creation_cost(const CostQuery& query) noexcept {
  return {.flops = 0, .bytes = query.result_bytes};
}

}  // namespace graph::op
