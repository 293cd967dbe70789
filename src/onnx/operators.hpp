#pragma once

// The operator handlers, by family. operators.cpp maps each ONNX operator
// to one of them.

#include "onnx/importer.hpp"

namespace graph::onnx::detail {

namespace elementwise {
Outcome<> add(Node& node);
Outcome<> sub(Node& node);
Outcome<> mul(Node& node);
Outcome<> div(Node& node);
Outcome<> pow(Node& node);
Outcome<> mod(Node& node);
Outcome<> max(Node& node);
Outcome<> min(Node& node);
Outcome<> sum(Node& node);
Outcome<> mean(Node& node);
Outcome<> equal(Node& node);
Outcome<> less(Node& node);
Outcome<> less_or_equal(Node& node);
Outcome<> greater(Node& node);
Outcome<> greater_or_equal(Node& node);
Outcome<> logical_and(Node& node);
Outcome<> logical_or(Node& node);
Outcome<> logical_xor(Node& node);
Outcome<> logical_not(Node& node);
Outcome<> where(Node& node);
Outcome<> relu(Node& node);
Outcome<> sigmoid(Node& node);
Outcome<> tanh(Node& node);
Outcome<> exp(Node& node);
Outcome<> log(Node& node);
Outcome<> sqrt(Node& node);
Outcome<> neg(Node& node);
Outcome<> abs(Node& node);
Outcome<> reciprocal(Node& node);
Outcome<> sin(Node& node);
Outcome<> cos(Node& node);
Outcome<> floor(Node& node);
Outcome<> ceil(Node& node);
Outcome<> round(Node& node);
Outcome<> sign(Node& node);
Outcome<> softplus(Node& node);
Outcome<> hard_swish(Node& node);
Outcome<> hard_sigmoid(Node& node);
Outcome<> leaky_relu(Node& node);
Outcome<> elu(Node& node);
Outcome<> clip(Node& node);
Outcome<> erf(Node& node);
Outcome<> gelu(Node& node);
}  // namespace elementwise

namespace matrix {
Outcome<> matmul(Node& node);
Outcome<> gemm(Node& node);
}  // namespace matrix

namespace shape {
Outcome<> identity(Node& node);
Outcome<> dropout(Node& node);
Outcome<> reshape(Node& node);
Outcome<> flatten(Node& node);
Outcome<> squeeze(Node& node);
Outcome<> unsqueeze(Node& node);
Outcome<> transpose(Node& node);
Outcome<> expand(Node& node);
Outcome<> tile(Node& node);
Outcome<> concat(Node& node);
Outcome<> split(Node& node);
Outcome<> slice(Node& node);
Outcome<> gather(Node& node);
Outcome<> shape(Node& node);
Outcome<> size(Node& node);
Outcome<> cast(Node& node);
Outcome<> cast_like(Node& node);
Outcome<> constant(Node& node);
Outcome<> constant_of_shape(Node& node);
Outcome<> range(Node& node);
// Refuses an operator whose result's shape depends on its operands' values.
Outcome<> data_dependent(Node& node);
}  // namespace shape

namespace normalize {
Outcome<> softmax(Node& node);
Outcome<> layer_normalization(Node& node);
Outcome<> reduce_sum(Node& node);
Outcome<> reduce_mean(Node& node);
Outcome<> reduce_max(Node& node);
Outcome<> reduce_min(Node& node);
Outcome<> reduce_prod(Node& node);
Outcome<> reduce_l1(Node& node);
Outcome<> reduce_l2(Node& node);
Outcome<> reduce_log_sum_exp(Node& node);
Outcome<> reduce_sum_square(Node& node);
Outcome<> arg_max(Node& node);
Outcome<> arg_min(Node& node);
Outcome<> cum_sum(Node& node);
}  // namespace normalize

}  // namespace graph::onnx::detail
