#pragma once

// The normalizations over the channel axis (axis 1) of convolutional
// models: batch normalization in its inference form, with stored
// statistics, and group normalization.

#include <bit>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "graph/op/arity.hpp"
#include "graph/op/kind_declaration.hpp"
#include "graph/op/norm_options.hpp"
#include "graph/op/type_check.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// A group normalization's channel groups and the epsilon added to each
// group's variance.
//
//   graph::GroupNormOptions{.groups = 32, .epsilon = 1e-5F}
struct GroupNormOptions {
  std::uint32_t groups = 1;
  float epsilon = 1e-5F;

  // Compares epsilon bit for bit, as NormOptions does.
  friend bool operator==(const GroupNormOptions& left, const GroupNormOptions& right) noexcept {
    return left.groups == right.groups && std::bit_cast<std::uint32_t>(left.epsilon) ==
                                              std::bit_cast<std::uint32_t>(right.epsilon);
  }
};

}  // namespace graph

namespace graph::op {

// The payload of the BatchNorm kind: the epsilon added to the variance.
struct BatchNorm {
  static constexpr std::string_view name = "BatchNorm";
  float epsilon = 1e-5F;
  friend bool operator==(const BatchNorm& left, const BatchNorm& right) noexcept {
    return std::bit_cast<std::uint32_t>(left.epsilon) ==
           std::bit_cast<std::uint32_t>(right.epsilon);
  }
};

// The payload of the GroupNorm kind.
struct GroupNorm {
  static constexpr std::string_view name = "GroupNorm";
  GroupNormOptions options;
  friend bool operator==(const GroupNorm&, const GroupNorm&) = default;
};

// Batch normalization of x (input 0, [N, C, ...]) with stored statistics:
// (x - mean) / sqrt(variance + epsilon) * scale + bias, with scale, bias,
// mean and variance (inputs 1 to 4) each [C]; the result has x's shape.
// Checks, in order: exactly five inputs; x has a channel axis, rank 2 or
// more ("BatchNorm input must have a channel axis"); the four others are
// [C] ("BatchNorm scale, bias, mean and variance must be [channels]");
// epsilon finite and above 0 ("BatchNorm epsilon must be finite and
// positive").
//
// Example: x [8, 64, 56, 56] with four [64] operands gives [8, 64, 56, 56].
[[nodiscard]] Result<TensorShape> batch_norm_shape(InputShapes inputs, const BatchNorm& payload);

// batch_norm_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> batch_norm_shape_into(InputShapes inputs, const BatchNorm& payload,
                                                 TensorShape& output);

// Group normalization of x (input 0, [N, C, ...]) over groups of C /
// groups channels (and every axis after them), with a scale and a bias
// (inputs 1, 2) each [C]; the result has x's shape. Checks, in order:
// exactly three inputs; x has a channel axis ("GroupNorm input must have a
// channel axis"); groups at least 1 and dividing C ("GroupNorm groups must
// be positive and divide the channels"); scale and bias [C] ("GroupNorm
// scale and bias must be [channels]"); epsilon finite and above 0
// ("GroupNorm epsilon must be finite and positive").
//
// Example: x [2, 64, 32, 32], scale and bias [64], 32 groups give
// [2, 64, 32, 32].
[[nodiscard]] Result<TensorShape> group_norm_shape(InputShapes inputs, const GroupNorm& payload);

// group_norm_shape, writing the result over `output`, which must not be an
// input. On refusal `output` is unchanged.
[[nodiscard]] Result<void> group_norm_shape_into(InputShapes inputs, const GroupNorm& payload,
                                                 TensorShape& output);

// The rules that the two kinds run, chosen by their payloads.
[[nodiscard]] inline Result<void> shape_rule_into(const BatchNorm& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return batch_norm_shape_into(inputs, payload, output);
}
[[nodiscard]] inline Result<void> shape_rule_into(const GroupNorm& payload, InputShapes inputs,
                                                  TensorShape& output) {
  return group_norm_shape_into(inputs, payload, output);
}

// Write " { epsilon: 1e-05 }" and " { groups: 32, epsilon: 1e-05 }", the
// text that follows the kinds' names in a listing.
void write_options(std::ostream& out, const BatchNorm& payload);
void write_options(std::ostream& out, const GroupNorm& payload);

// The types, as the other normalizations': a float input, its weights (and
// statistics) of its type; the result is its type.
[[nodiscard]] inline Result<ElementType> type_rule(const BatchNorm& /*payload*/, InputTypes types) {
  return norm_types("BatchNorm", types, 5);
}
[[nodiscard]] inline Result<ElementType> type_rule(const GroupNorm& /*payload*/, InputTypes types) {
  return norm_types("GroupNorm", types, 3);
}

// The BatchNorm kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::BatchNorm> {
  using Payload = BatchNorm;
  static constexpr Operands operands = Operands::exactly(5);
  static Cost cost(const BatchNorm& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

// The GroupNorm kind's declaration (kind_declaration.hpp).
template <>
struct Kind<KindTag::GroupNorm> {
  using Payload = GroupNorm;
  static constexpr Operands operands = Operands::exactly(3);
  static Cost cost(const GroupNorm& /*payload*/, const CostQuery& query) noexcept {
    return movement_cost(query);
  }
};

}  // namespace graph::op
