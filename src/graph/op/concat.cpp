#include "graph/op/concat.hpp"

#include <cstddef>
#include <limits>
#include <ostream>
#include <span>

#include "graph/op/shape_result.hpp"

namespace graph::op {

namespace {

// True when `left` and `right`, of equal rank, agree on every axis but
// `axis`.
bool match_outside(std::span<const std::uint32_t> left, std::span<const std::uint32_t> right,
                   std::size_t axis) {
  for (std::size_t index = 0; index < left.size(); ++index) {
    if (index != axis && left[index] != right[index]) {
      return false;
    }
  }
  return true;
}

}  // namespace

Result<void> concat_shape_into(InputShapes inputs, const Concat& payload, TensorShape& output) {
  if (inputs.empty()) {
    return wrong_arity();
  }
  const Dimensions& first = inputs[0]->dimensions;
  for (const TensorShape* shape : inputs) {
    if (shape->dimensions.size() != first.size()) {
      return shape_refusal("Concat inputs must have the same rank");
    }
  }
  const std::uint32_t axis = payload.axis;
  if (axis >= first.size()) {
    return shape_refusal("Concat axis is out of range");
  }
  // The sum is checked only once every input has matched, so it is kept
  // in 64 bits, and stops growing once it is past 32 bits (where 64 bits
  // would be safe from overflow only for fewer than 2^32 inputs).
  constexpr std::uint64_t largest_extent = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t sum = 0;
  for (const TensorShape* shape : inputs) {
    if (!match_outside(first, shape->dimensions, axis)) {
      return shape_refusal("Concat inputs must match outside the concatenation axis");
    }
    if (sum <= largest_extent) {
      sum += shape->dimensions[axis];
    }
  }
  if (sum > largest_extent) {
    return shape_refusal("Concat result extent exceeds 32 bits");
  }
  output.dimensions.assign(first);
  output.dimensions[axis] = static_cast<std::uint32_t>(sum);
  return {};
}

Result<TensorShape> concat_shape(InputShapes inputs, const Concat& payload) {
  return shape_result(concat_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Concat& payload) {
  out << " { axis: " << payload.axis << " }";
}

}  // namespace graph::op
