/*
 * Decides the result shapes of batch and group normalization and writes their options as text.
 * Each rule checks the input count, then the rank of x, then the other operands and options, and
 * copies x's extents to the output only after the last check passes. That order matters: the count
 * check makes indexing the inputs valid, and the rank check makes x[1] valid. The value-returning
 * forms hand the same rules to shape_result, so the checks are written once.
 */
#include "graph/op/channel_norms.hpp"

#include <ostream>

#include "graph/op/shape_result.hpp"
#include "graph/support/float_text.hpp"

namespace graph::op {

namespace {

// Whether `shape` is [channels].
bool per_channel(const TensorShape& shape, std::uint32_t channels) {
  // The rank test comes first so that a scalar's empty extents are not indexed. Nothing is
  // broadcast here: [1] fails against 64 channels.
  return shape.dimensions.size() == 1 && shape.dimensions[0] == channels;
}

}  // namespace

Result<void> batch_norm_shape_into(InputShapes inputs, const BatchNorm& payload,
                                   TensorShape& output) {
  if (auto arity = exact_arity(inputs, 5); !arity) {
    return arity;
  }
  const Dimensions& x = inputs[0]->dimensions;
  if (x.size() < 2) {
    return shape_refusal("BatchNorm input must have a channel axis");
  }
  // The four operands share one message, so a refusal does not tell which one failed.
  for (std::size_t i = 1; i < 5; ++i) {
    if (!per_channel(*inputs[i], x[1])) {
      return shape_refusal("BatchNorm scale, bias, mean and variance must be [channels]");
    }
  }
  if (!valid_epsilon(payload.epsilon)) {
    return shape_refusal("BatchNorm epsilon must be finite and positive");
  }
  output.dimensions.assign(x);
  return {};
}

Result<TensorShape> batch_norm_shape(InputShapes inputs, const BatchNorm& payload) {
  return shape_result(batch_norm_shape_into, inputs, payload);
}

Result<void> group_norm_shape_into(InputShapes inputs, const GroupNorm& payload,
                                   TensorShape& output) {
  if (auto arity = exact_arity(inputs, 3); !arity) {
    return arity;
  }
  const Dimensions& x = inputs[0]->dimensions;
  const GroupNormOptions& options = payload.options;
  if (x.size() < 2) {
    return shape_refusal("GroupNorm input must have a channel axis");
  }
  // Zero is tested first because a remainder by 0 is undefined. For 64 channels, 32 groups pass,
  // while 48 leave a remainder of 16 and are refused.
  if (options.groups == 0 || x[1] % options.groups != 0) {
    return shape_refusal("GroupNorm groups must be positive and divide the channels");
  }
  if (!per_channel(*inputs[1], x[1]) || !per_channel(*inputs[2], x[1])) {
    return shape_refusal("GroupNorm scale and bias must be [channels]");
  }
  if (!valid_epsilon(options.epsilon)) {
    return shape_refusal("GroupNorm epsilon must be finite and positive");
  }
  output.dimensions.assign(x);
  return {};
}

Result<TensorShape> group_norm_shape(InputShapes inputs, const GroupNorm& payload) {
  return shape_result(group_norm_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const BatchNorm& payload) {
  out << " { epsilon: ";
  write_exact_float(out, payload.epsilon);
  out << " }";
}

void write_options(std::ostream& out, const GroupNorm& payload) {
  out << " { groups: " << payload.options.groups << ", epsilon: ";
  write_exact_float(out, payload.options.epsilon);
  out << " }";
}

}  // namespace graph::op
