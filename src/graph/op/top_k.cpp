/*
 * Gives a TopK its two result shapes and element types, and prints its options. Both results share
 * one shape, while their types differ: the first follows the input and the second is fixed. Each
 * rule checks the length of the caller's span before writing to it.
 */
#include "graph/op/top_k.hpp"

#include <ostream>
#include <string>

namespace graph::op {

Result<void> top_k_shapes_into(InputShapes inputs, const TopK& payload,
                               std::span<TensorShape> outputs) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& input = inputs[0]->dimensions;
  const TopKOptions& options = payload.options;
  if (options.axis >= input.size()) {
    return shape_refusal("TopK axis is out of range");
  }
  // An equal k passes and keeps the whole axis: for an extent of 4, k 4 is accepted and k 5
  // refused.
  if (options.k > input[options.axis]) {
    return invalid_shape("TopK k " + std::to_string(options.k) + " exceeds axis extent " +
                         std::to_string(input[options.axis]));
  }
  if (outputs.size() != result_count(payload)) {
    return wrong_arity();
  }
  for (TensorShape& output : outputs) {
    output.dimensions = input;
    output.dimensions[options.axis] = options.k;
  }
  return {};
}

Result<void> type_rule_into(const TopK& /*payload*/, InputTypes types,
                            std::span<ElementType> outputs) {
  auto input = input_type(types, 0);
  if (!input) {
    return std::unexpected(std::move(input).error());
  }
  // Only the refusal is used here; on success the type is the one already held in input.
  if (auto numeric = of_class("TopK", "input", *input, TypeClass::Numeric); !numeric) {
    return std::unexpected(std::move(numeric).error());
  }
  // Guards the two fixed indexes below, whose order is that of TopKResults.
  if (outputs.size() != 2) {
    return wrong_arity();
  }
  outputs[0] = *input;
  outputs[1] = ElementType::I64;
  return {};
}

void write_options(std::ostream& out, const TopK& payload) {
  const TopKOptions& options = payload.options;
  out << " { axis: " << options.axis << ", k: " << options.k
      << ", largest: " << (options.largest ? "true" : "false")
      << ", sorted: " << (options.sorted ? "true" : "false") << " }";
}

}  // namespace graph::op
