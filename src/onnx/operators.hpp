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
// A new handler needs this same signature and also a row in the operator table, without which
// handler_for returns null for its operator.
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
// Pad with its widths known while reading; wrap mode and negative widths refused.
Outcome<> pad(Node& node);
// Resize to sizes, or by scales, known while reading.
Outcome<> resize(Node& node);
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

namespace indexing {
Outcome<> top_k(Node& node);
Outcome<> gather_elements(Node& node);
// ScatterElements with reduction add; any other reduction is refused.
Outcome<> scatter_elements(Node& node);
Outcome<> one_hot(Node& node);
}  // namespace indexing

namespace normalize {
// Operand 0 of Softmax, LogSoftmax or Hardmax as the value to work on and
// the axis to work along: before opset 13 the axes from `axis` on, viewed
// as one. `shape` is the operand's, to view a result back to.
struct SoftmaxOperand {
  ValueId value;
  std::uint32_t axis = 0;
  Dimensions shape;
};
Outcome<SoftmaxOperand> softmax_operand(Node& node);
// Defines result `index` as `result` (worked out on operand.value) viewed
// back to operand.shape.
Outcome<> define_softmax_result(Node& node, std::size_t index, ValueId result,
                                const SoftmaxOperand& operand);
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

// Operators composed of several kinds (composed.cpp).
namespace composed {
Outcome<> log_softmax(Node& node);
Outcome<> hardmax(Node& node);
Outcome<> negative_log_likelihood_loss(Node& node);
Outcome<> softmax_cross_entropy_loss(Node& node);
Outcome<> reduce_log_sum(Node& node);
Outcome<> mean_variance_normalization(Node& node);
Outcome<> trilu(Node& node);
Outcome<> eye_like(Node& node);
Outcome<> depth_to_space(Node& node);
Outcome<> space_to_depth(Node& node);
Outcome<> bit_shift(Node& node);
Outcome<> dequantize_linear(Node& node);
Outcome<> matmul_integer(Node& node);
Outcome<> einsum(Node& node);
Outcome<> gather_nd(Node& node);
Outcome<> local_response_normalization(Node& node);
}  // namespace composed

// Element-wise functions composed from the kinds (activations.cpp).
namespace activations {
Outcome<> prelu(Node& node);
Outcome<> selu(Node& node);
Outcome<> celu(Node& node);
Outcome<> thresholded_relu(Node& node);
Outcome<> shrink(Node& node);
Outcome<> softsign(Node& node);
Outcome<> sinh(Node& node);
Outcome<> cosh(Node& node);
Outcome<> asinh(Node& node);
Outcome<> acosh(Node& node);
Outcome<> atanh(Node& node);
Outcome<> is_nan(Node& node);
Outcome<> is_inf(Node& node);
}  // namespace activations

// The recurrent layers, unrolled (recurrent.cpp).
namespace recurrent {
Outcome<> rnn(Node& node);
Outcome<> gru(Node& node);
Outcome<> lstm(Node& node);
}  // namespace recurrent

// The optimizers of domain ai.onnx.preview.training (training.cpp): the
// handler for `op_type` there, or null.
[[nodiscard]] Handler training_handler_for(std::string_view op_type) noexcept;

namespace training {
Outcome<> adagrad(Node& node);
Outcome<> momentum(Node& node);
Outcome<> adam(Node& node);
}  // namespace training

namespace window {
Outcome<> conv(Node& node);
Outcome<> conv_transpose(Node& node);
Outcome<> max_pool(Node& node);
Outcome<> average_pool(Node& node);
Outcome<> global_max_pool(Node& node);
Outcome<> global_average_pool(Node& node);
Outcome<> batch_normalization(Node& node);
Outcome<> group_normalization(Node& node);
}  // namespace window

}  // namespace graph::onnx::detail
