#pragma once

// The shape rules of the windowed kinds (convolution, transposed or not,
// and pool), as the reference
// model states them: written out afresh from the kind's published rule,
// in signed 64-bit arithmetic over whole lists, sharing no code with the
// library's rule.
//
//   reference_convolution({1, 3, 224, 224}, {64, 3, 7, 7}, nullptr,
//                         {.stride = {2, 2}, .padding_before = {3, 3},
//                          .padding_after = {3, 3}});   // [1, 64, 112, 112]

#include "graph/graph.hpp"
#include "model/reference_rules.hpp"

namespace graph::model {

// x [N, C_in, s...] with 1 to 3 spatial axes s; weights of x's rank,
// [C_out, C_in / groups, k...]; each list empty (the default: stride and
// dilation 1, padding 0) or one entry per spatial axis; strides and
// dilations >= 1; groups >= 1, C_out >= groups and a multiple of it; C_in
// = weights[1] * groups; every k >= 1; a bias (when given) exactly
// [C_out]; per axis the padded input at least dilation * (k - 1) + 1; each
// result extent at most 4294967295.
[[nodiscard]] RuleAnswer reference_convolution(const Extents& x, const Extents& weights,
                                               const Extents* bias,
                                               const ConvolutionOptions& options);

// x [N, C_in, s...] with 1 to 3 spatial axes s; weights of x's rank,
// [C_in, C_out / groups, k...]; each list empty or one entry per spatial
// axis; strides and dilations >= 1; groups >= 1, weights[0] >= groups and
// a multiple of it; C_in = weights[0]; every k and every s >= 1; each
// output padding below its stride or its dilation; a bias (when given)
// exactly [weights[1] * groups]; then C_out and every
// (s - 1) * stride - paddings + dilation * (k - 1) + output padding + 1
// at least 1 and at most 4294967295.
// x [N, C, s...] with 1 to 3 spatial axes; C and every s >= 1; the window
// one entry per spatial axis, the other lists empty or one per axis;
// window, stride and dilation entries >= 1; each padding below the dilated
// window d = dilation * (window - 1) + 1; s + paddings >= d; then PyTorch's
// pooling_output_shape, (s + paddings - d + (ceil_mode ? stride - 1 : 0))
// / stride + 1, less one under ceil_mode when the last window would start
// at or past s + padding_before; at most 4294967295; last, the op is one
// of pool_ops.
[[nodiscard]] RuleAnswer reference_pool(const Extents& x, PoolOp op, const PoolOptions& options);

[[nodiscard]] RuleAnswer reference_transposed_convolution(
    const Extents& x, const Extents& weights, const Extents* bias,
    const TransposedConvolutionOptions& options);

}  // namespace graph::model
