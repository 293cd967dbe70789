#pragma once

// The shape rules of the operation kinds that real models need (permute,
// the element-wise kinds, softmax, the normalizations, reduce, slice,
// concat, gather and expand), as the reference model states them: written
// out afresh from each kind's published rule, as plainly as possible, and
// sharing no code with the library's rules.
//
//   reference_slice({4, 10}, {.axis = 1, .start = 1, .stop = 8, .step = 3});   // [4, 3]
//   reference_concat({{2, 3}, {2, 4}}, 0);
//       // "Concat inputs must match outside the concatenation axis"
//
// An answer is the result's extents or the message of the InvalidShape
// refusal. Only concat can be called with the wrong number of inputs (none).

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "model/builder_call.hpp"
#include "model/reference_rules.hpp"

namespace graph::model {

// Flash attention with its extended options, on query, key and value, then
// the bias and the mask when the options name them: after the plain checks
// (ranks, widths and rows, the scale), a window must be at least 1, grouped
// heads need rank three everywhere, key and value batch axes broadcast, the
// query's broadcast with theirs (with grouped heads all but the heads
// axis, where the query's heads must be a whole multiple of theirs), and
// the bias, then the mask, must broadcast to the scores [batch..., query
// rows, key rows].
[[nodiscard]] RuleAnswer reference_extended_attention(const std::vector<Extents>& inputs,
                                                      const AttentionOptions& options);

// `axes` is a permutation of 0 .. rank - 1 (the empty list for a scalar);
// result axis i is input axis axes[i].
[[nodiscard]] RuleAnswer reference_permute(const Extents& input, const Extents& axes);
// Flip: one or more distinct axes of the input; the input's shape.
[[nodiscard]] RuleAnswer reference_flip(const Extents& input, const Extents& axes);

// The element-wise functions of two inputs broadcast them as add does; then
// the op must be one of binary_ops.
[[nodiscard]] RuleAnswer reference_binary(const Extents& left, const Extents& right, BinaryOp op);

// The element-wise functions of one input keep its shape, whatever it is;
// the op must be one of unary_ops; then LeakyRelu and Elu need a finite
// alpha, and every other function an alpha of zero.
[[nodiscard]] RuleAnswer reference_unary(const Extents& input, UnaryOp op, float alpha);

// axis < rank, so a scalar is always refused; the shape is kept.
[[nodiscard]] RuleAnswer reference_softmax(const Extents& input, std::uint32_t axis);

// axis < rank of x; scale and bias both exactly x[axis:]; epsilon finite
// and > 0. The shape of x is kept.
[[nodiscard]] RuleAnswer reference_layer_norm(const Extents& x, const Extents& scale,
                                              const Extents& bias, NormOptions options);

// As layer_norm, with a scale and no bias.
[[nodiscard]] RuleAnswer reference_rms_norm(const Extents& x, const Extents& scale,
                                            NormOptions options);

// One or more distinct axes below the rank, then an op among reduce_ops;
// the axes are dropped, or set to 1 under keep_dims.
[[nodiscard]] RuleAnswer reference_reduce(const Extents& input, const ReduceOptions& options);

// axis < rank, then start <= stop <= extent, then step >= 1; the extent
// becomes the number of elements start, start + step, ... below stop.
[[nodiscard]] RuleAnswer reference_slice(const Extents& input, SliceOptions options);

// At least one input; equal ranks; axis < rank; equal extents off the axis;
// the sum along the axis at most 4294967295.
[[nodiscard]] RuleAnswer reference_concat(const std::vector<Extents>& inputs, std::uint32_t axis);

// axis < rank of the table; the table's axes before it, the indices' axes,
// the table's axes after it.
[[nodiscard]] RuleAnswer reference_gather(const Extents& table, const Extents& indices,
                                          std::uint32_t axis);

// The input fits under the target at the right, each of its extents equal
// to the target's or 1; the result is the target.
[[nodiscard]] RuleAnswer reference_expand(const Extents& input, const Extents& target);

// Comparisons and the logical functions broadcast their two inputs as add
// does; then the op must be one of compare_ops, or of logical_ops.
[[nodiscard]] RuleAnswer reference_compare(const Extents& left, const Extents& right, CompareOp op);
[[nodiscard]] RuleAnswer reference_logical(const Extents& left, const Extents& right, LogicalOp op);

// The condition broadcast with the first branch, that with the second; a
// clash is named as that pairwise broadcast names it.
[[nodiscard]] RuleAnswer reference_where(const Extents& condition, const Extents& when_true,
                                         const Extents& when_false);

// The shape itself, once axis < rank (a scalar has no axis to count along).
[[nodiscard]] RuleAnswer reference_iota(const Extents& shape, std::uint32_t axis);

// The two ranks equal, axis < rank, then off the axis every extent of the
// indices at most the input's (the first axis that does not fit is named);
// the result is the indices' shape.
[[nodiscard]] RuleAnswer reference_gather_elements(const Extents& input, const Extents& indices,
                                                   std::uint32_t axis);

// As gather_elements for the input and the indices, then the updates
// exactly the indices' shape; the result is the input's shape.
[[nodiscard]] RuleAnswer reference_scatter_add(const Extents& input, const Extents& indices,
                                               const Extents& updates, std::uint32_t axis);

// axis < rank of the input, then an index of rank 1, then the source
// exactly the input with the index's length along the axis; the result is
// the input's shape.
[[nodiscard]] RuleAnswer reference_index_add(const Extents& input, const Extents& index,
                                             const Extents& source, std::uint32_t axis);

// axis < rank, then k at most the extent along it (k = 0 and k = the extent
// pass); both results are the input with k along the axis.
[[nodiscard]] RuleAnswer reference_top_k(const Extents& input, const TopKOptions& options);

// At least one size, axis < rank, the sizes adding up (without wrapping) to
// the extent along it; one result per size, the input with that size along
// the axis. Every result's shape, in order.
[[nodiscard]] std::expected<std::vector<Extents>, std::string> reference_split(
    const Extents& input, std::uint32_t axis, const Extents& sizes);

// The input's shape, once each bound (low first) fits under it at the right,
// every extent of the bound the input's or 1.
[[nodiscard]] RuleAnswer reference_clamp(const Extents& input, const Extents& low,
                                         const Extents& high);

// axis < rank; an axis with elements to point to; an op of arg_ops; the
// input without the axis, or with it 1 under keep_dims.
[[nodiscard]] RuleAnswer reference_arg_reduce(const Extents& input, ArgOp op,
                                              ArgReduceOptions options);

// The input's shape, once axis < rank.
[[nodiscard]] RuleAnswer reference_cumulative(const Extents& input, std::uint32_t axis);

// depth >= 1, then axis <= rank; the indices' shape with depth inserted
// before their axis `axis` (after the last, for axis = rank).
[[nodiscard]] RuleAnswer reference_one_hot(const Extents& indices, std::uint32_t depth,
                                           std::uint32_t axis);

// One repeat per axis, none of them 0, each product at most 4294967295; the
// products.
[[nodiscard]] RuleAnswer reference_tile(const Extents& input, const Extents& repeats);

// A known mode; a fill value (when given, else null) only for Constant and
// of rank 0; one before and one after width per axis; then axis by axis,
// Reflect widths below the extent, Edge an axis with elements where it
// pads, and a sum within 32 bits; the sums.
[[nodiscard]] RuleAnswer reference_pad(const Extents& input, const Extents* fill,
                                       const PadOptions& options);

// One size per axis, none of them 0, then no empty input axis; the sizes.
[[nodiscard]] RuleAnswer reference_resize(const Extents& input, const Extents& sizes);

}  // namespace graph::model
