/*
 * Works out the result shapes and element types of a Split and prints its options. The shape
 * function finishes every check before it writes, so a refusal leaves the caller's outputs as they
 * were. Both rules fill a span that the caller has already sized.
 */
#include "graph/op/split.hpp"

#include <ostream>
#include <string>

namespace graph::op {

Result<void> split_shapes_into(InputShapes inputs, const Split& payload,
                               std::span<TensorShape> outputs) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  if (payload.sizes.empty()) {
    return shape_refusal("Split needs at least one size");
  }
  const Dimensions& input = inputs[0]->dimensions;
  if (payload.axis >= input.size()) {
    return shape_refusal("Split axis is out of range");
  }
  // Summed in 64 bits so that large sizes cannot wrap round to a matching extent: 4294967295 + 7
  // would come out as 6 in 32 bits.
  std::uint64_t sum = 0;
  for (const std::uint32_t size : payload.sizes) {
    sum += size;
  }
  if (sum != input[payload.axis]) {
    return invalid_shape("Split sizes sum to " + std::to_string(sum) + ", not axis extent " +
                         std::to_string(input[payload.axis]));
  }
  // The loop below indexes sizes by output position, so the two lengths must agree first.
  if (outputs.size() != payload.sizes.size()) {
    return wrong_arity();
  }
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    outputs[i].dimensions = input;
    outputs[i].dimensions[payload.axis] = payload.sizes[i];
  }
  return {};
}

Result<void> type_rule_into(const Split& /*payload*/, InputTypes types,
                            std::span<ElementType> outputs) {
  auto input = input_type(types, 0);
  if (!input) {
    return std::unexpected(std::move(input).error());
  }
  for (ElementType& output : outputs) {
    output = *input;
  }
  return {};
}

void write_options(std::ostream& out, const Split& payload) {
  out << " { axis: " << payload.axis << ", sizes: [";
  const char* separator = "";
  for (const std::uint32_t size : payload.sizes) {
    out << separator << size;
    separator = ", ";
  }
  out << "] }";
}

}  // namespace graph::op
