#pragma once

// FrontDoors: the operation front doors that every builder offers.
//
// ComputeGraph and RegionBuilder (a repeat's body) append operations the
// same way: look the inputs up, run the kind's shape rule, then record the
// operation and its results (one, but for top_k, split and repeat), or
// refuse and change nothing. This class
// holds those front doors once, for any `Builder` that keeps its values,
// shapes and operations in a detail::Fragment and lets FrontDoors reach it
// through a private `fragment()`. Each door forwards to a function of
// detail::doors that works on the fragment alone, so that every door is
// compiled once (front_doors.cpp; the convolutional kinds' in
// window_doors.cpp), whichever builder calls it; only repeat,
// which takes the caller's body, is a template (repeat_door.hpp). Adding an
// operation kind means its rule file, its entry in op::Kinds (op_kind.hpp)
// and its front door: a forwarding member here and its detail::doors
// function.
//
// Example (the same calls work on a RegionBuilder):
//
//   graph::ComputeGraph g;
//   auto x = g.host_input("x", {8, 128, 512});
//   auto w = g.parameter("w", {512, 2048});
//   auto y = g.gemm(*x, *w);              // ValueId(2), shape [8, 128, 2048]
//   auto bad = g.view(*y, {7});           // InvalidShape("view must ...")
//   g.value_shape(*y);                    // TensorShape([8, 128, 2048])
//   g.value_type(*y);                     // ElementType::F32
//
// Every front door returns the new value, or the GraphError that refused the
// request. A refusal leaves the builder exactly as it was and consumes no
// identifier.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "graph/building/operation_naming.hpp"
#include "graph/op/op_kind.hpp"
#include "graph/records/operation.hpp"
#include "graph/storage/fragment.hpp"
#include "graph/storage/uses.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/options.hpp"
#include "graph/vocabulary/repeat_request.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

class RegionBuilder;

namespace detail {
struct BuilderSizes;
}  // namespace detail

namespace detail::doors {

// The front doors' work on the fragment that a builder appends to: look
// the inputs up, run the kind's shape rule, then record the operation and
// its results. See FrontDoors for what each does.
[[nodiscard]] Result<ValueId> view(Fragment& parts, ValueId input,
                                   std::span<const std::uint32_t> shape);
[[nodiscard]] Result<ValueId> gemm(Fragment& parts, ValueId left, ValueId right,
                                   GemmOptions options);
// flash_attention takes options that are not extended() (causal and scale
// alone), extended_flash_attention any options.
[[nodiscard]] Result<ValueId> flash_attention(Fragment& parts, ValueId query, ValueId key,
                                              ValueId value, const AttentionOptions& options);
[[nodiscard]] Result<ValueId> extended_flash_attention(Fragment& parts, ValueId query, ValueId key,
                                                       ValueId value,
                                                       const AttentionOptions& options);
[[nodiscard]] Result<ValueId> gelu(Fragment& parts, ValueId input);
[[nodiscard]] Result<ValueId> add(Fragment& parts, ValueId left, ValueId right);
[[nodiscard]] Result<ValueId> permute(Fragment& parts, ValueId input,
                                      std::span<const std::uint32_t> axes);
[[nodiscard]] Result<ValueId> binary(Fragment& parts, BinaryOp op, ValueId left, ValueId right);
[[nodiscard]] Result<ValueId> unary(Fragment& parts, UnaryOp op, ValueId input);
[[nodiscard]] Result<ValueId> unary_with_options(Fragment& parts, ValueId input,
                                                 UnaryOptions options);
[[nodiscard]] Result<ValueId> softmax(Fragment& parts, ValueId input, std::uint32_t axis);
[[nodiscard]] Result<ValueId> layer_norm(Fragment& parts, ValueId input, ValueId scale,
                                         ValueId bias, NormOptions options);
[[nodiscard]] Result<ValueId> rms_norm(Fragment& parts, ValueId input, ValueId scale,
                                       NormOptions options);
[[nodiscard]] Result<ValueId> reduce(Fragment& parts, ValueId input, ReduceOptions&& options);
[[nodiscard]] Result<ValueId> slice(Fragment& parts, ValueId input, SliceOptions options);
[[nodiscard]] Result<ValueId> concat(Fragment& parts, std::span<const ValueId> values,
                                     std::uint32_t axis);
[[nodiscard]] Result<ValueId> gather(Fragment& parts, ValueId table, ValueId indices,
                                     std::uint32_t axis);
[[nodiscard]] Result<ValueId> expand(Fragment& parts, ValueId input,
                                     std::span<const std::uint32_t> shape);
[[nodiscard]] Result<ValueId> cast(Fragment& parts, ValueId input, ElementType type);
[[nodiscard]] Result<ValueId> compare(Fragment& parts, CompareOp op, ValueId left, ValueId right);
[[nodiscard]] Result<ValueId> logical(Fragment& parts, LogicalOp op, ValueId left, ValueId right);
[[nodiscard]] Result<ValueId> where(Fragment& parts, ValueId condition, ValueId when_true,
                                    ValueId when_false);
[[nodiscard]] Result<ValueId> constant(Fragment& parts, op::Number value, ElementType type);
[[nodiscard]] Result<ValueId> full(Fragment& parts, std::span<const std::uint32_t> shape,
                                   op::Number value, ElementType type);
[[nodiscard]] Result<ValueId> iota(Fragment& parts, std::span<const std::uint32_t> shape,
                                   std::uint32_t axis, ElementType type);
[[nodiscard]] Result<ValueId> gather_elements(Fragment& parts, ValueId input, ValueId indices,
                                              std::uint32_t axis);
[[nodiscard]] Result<ValueId> scatter_add(Fragment& parts, ValueId input, ValueId indices,
                                          ValueId updates, std::uint32_t axis);
[[nodiscard]] Result<ValueId> index_add(Fragment& parts, ValueId input, ValueId index,
                                        ValueId source, std::uint32_t axis);
[[nodiscard]] Result<TopKResults> top_k(Fragment& parts, ValueId input, TopKOptions options);
[[nodiscard]] Result<std::vector<ValueId>> split(Fragment& parts, ValueId input, std::uint32_t axis,
                                                 std::span<const std::uint32_t> sizes);
[[nodiscard]] Result<ValueId> convolution(Fragment& parts, ValueId input, ValueId weights,
                                          std::optional<ValueId> bias,
                                          ConvolutionOptions&& options);
[[nodiscard]] Result<ValueId> transposed_convolution(Fragment& parts, ValueId input,
                                                     ValueId weights, std::optional<ValueId> bias,
                                                     TransposedConvolutionOptions&& options);
[[nodiscard]] Result<ValueId> pool(Fragment& parts, PoolOp op, ValueId input,
                                   PoolOptions&& options);
[[nodiscard]] Result<ValueId> batch_norm(Fragment& parts, ValueId input, ValueId scale,
                                         ValueId bias, ValueId mean, ValueId variance,
                                         float epsilon);
[[nodiscard]] Result<ValueId> group_norm(Fragment& parts, ValueId input, ValueId scale,
                                         ValueId bias, GroupNormOptions options);
[[nodiscard]] Result<ValueId> clamp(Fragment& parts, ValueId input, ValueId low, ValueId high);
[[nodiscard]] Result<ValueId> arg_reduce(Fragment& parts, ArgOp op, ValueId input,
                                         ArgReduceOptions options);
[[nodiscard]] Result<ValueId> cumulative(Fragment& parts, ValueId input, CumulativeOptions options);
[[nodiscard]] Result<ValueId> one_hot(Fragment& parts, ValueId indices, std::uint32_t depth,
                                      std::uint32_t axis, ElementType type);
[[nodiscard]] Result<ValueId> tile(Fragment& parts, ValueId input,
                                   std::span<const std::uint32_t> repeats);
[[nodiscard]] Result<ValueId> resize(Fragment& parts, ValueId input,
                                     std::span<const std::uint32_t> sizes);
[[nodiscard]] Result<ValueId> pad(Fragment& parts, ValueId input, const PadOptions& options);
[[nodiscard]] Result<ValueId> pad(Fragment& parts, ValueId input, ValueId fill,
                                  const PadOptions& options);

}  // namespace detail::doors

template <class Builder>
class FrontDoors {
 public:
  using Extents = std::span<const std::uint32_t>;
  using ExtentList = std::initializer_list<std::uint32_t>;

  // The shape of `value`, or null when this builder does not hold it.
  // Stored shapes never move: the pointer stays valid across later appends,
  // until the builder is destroyed or assigned to (after a move, it points
  // into the builder moved to).
  [[nodiscard]] const TensorShape* value_shape(ValueId value) const noexcept {
    return fragment().shapes.find(value);
  }

  // The element type of `value`, or nothing when this builder does not
  // hold it.
  [[nodiscard]] std::optional<ElementType> value_type(ValueId value) const noexcept {
    return fragment().shapes.type(value);
  }

  // Reinterprets `input` as `shape`, which must hold the same number of
  // elements and no zero extent.
  [[nodiscard]] Result<ValueId> view(ValueId input, Extents shape) {
    return detail::doors::view(fragment(), input, shape);
  }
  [[nodiscard]] Result<ValueId> view(ValueId input, ExtentList shape) {
    return detail::doors::view(fragment(), input, Extents(shape.begin(), shape.size()));
  }

  // Batched matrix product of `left` and `right`, either operand optionally
  // transposed; batch axes broadcast.
  [[nodiscard]] Result<ValueId> gemm_with_options(ValueId left, ValueId right,
                                                  GemmOptions options) {
    return detail::doors::gemm(fragment(), left, right, options);
  }

  // Flash attention of `query`, `key` and `value`: the result keeps the
  // query's rows and the value's width over the broadcast batch axes. The
  // options' bias and mask, when given, are the operation's fourth and
  // fifth inputs (op/attention_shape.hpp has the checks, options.hpp what
  // each option means).
  //   g.flash_attention_with_options(q, k, v, {.causal = true, .mask = m});
  // The plain options (causal and scale alone) take a door of their own,
  // chosen here, where a caller's options are often constants.
  [[nodiscard]] Result<ValueId> flash_attention_with_options(ValueId query, ValueId key,
                                                             ValueId value,
                                                             const AttentionOptions& options) {
    if (options.extended()) {
      return detail::doors::extended_flash_attention(fragment(), query, key, value, options);
    }
    return detail::doors::flash_attention(fragment(), query, key, value, options);
  }

  // GELU of `input`: same shape as the input.
  [[nodiscard]] Result<ValueId> gelu(ValueId input) {
    return detail::doors::gelu(fragment(), input);
  }

  // Element-wise sum of `left` and `right`, their shapes broadcast under the
  // Numpy rule.
  [[nodiscard]] Result<ValueId> add(ValueId left, ValueId right) {
    return detail::doors::add(fragment(), left, right);
  }

  // gemm_with_options with neither operand transposed.
  [[nodiscard]] Result<ValueId> gemm(ValueId left, ValueId right) {
    return detail::doors::gemm(fragment(), left, right, GemmOptions{});
  }

  // flash_attention_with_options, not causal, scaled by 1/sqrt(query width).
  [[nodiscard]] Result<ValueId> flash_attention(ValueId query, ValueId key, ValueId value) {
    return detail::doors::flash_attention(fragment(), query, key, value, AttentionOptions{});
  }

  // Reorders the axes of `input`: result axis i is input axis axes[i].
  //   g.permute(x, {0, 2, 1, 3});   // [2, 128, 12, 64] -> [2, 12, 128, 64]
  [[nodiscard]] Result<ValueId> permute(ValueId input, Extents axes) {
    return detail::doors::permute(fragment(), input, axes);
  }
  [[nodiscard]] Result<ValueId> permute(ValueId input, ExtentList axes) {
    return detail::doors::permute(fragment(), input, Extents(axes.begin(), axes.size()));
  }

  // Element-wise `op` of `left` and `right`, broadcast like add.
  [[nodiscard]] Result<ValueId> binary(BinaryOp op, ValueId left, ValueId right) {
    return detail::doors::binary(fragment(), op, left, right);
  }
  // binary with Subtract, Multiply and Divide.
  [[nodiscard]] Result<ValueId> sub(ValueId left, ValueId right) {
    return binary(BinaryOp::Subtract, left, right);
  }
  [[nodiscard]] Result<ValueId> mul(ValueId left, ValueId right) {
    return binary(BinaryOp::Multiply, left, right);
  }
  [[nodiscard]] Result<ValueId> div(ValueId left, ValueId right) {
    return binary(BinaryOp::Divide, left, right);
  }

  // Element-wise `op` of one input: same shape as the input. LeakyRelu and
  // Elu take their usual alpha, 0.01 and 1 (op::default_alpha).
  [[nodiscard]] Result<ValueId> unary(UnaryOp op, ValueId input) {
    return detail::doors::unary(fragment(), op, input);
  }

  // unary with an explicit alpha, which LeakyRelu and Elu take (finite) and
  // every other function must leave 0 (recorded as +0, -0 included):
  //   g.unary_with_options(x, {graph::UnaryOp::LeakyRelu, 0.2F});
  [[nodiscard]] Result<ValueId> unary_with_options(ValueId input, UnaryOptions options) {
    return detail::doors::unary_with_options(fragment(), input, options);
  }

  // Softmax along `axis`: same shape as the input.
  [[nodiscard]] Result<ValueId> softmax(ValueId input, std::uint32_t axis) {
    return detail::doors::softmax(fragment(), input, axis);
  }

  // Layer normalisation of `input` over its axes from options.axis on;
  // `scale` and `bias` have exactly that trailing shape.
  [[nodiscard]] Result<ValueId> layer_norm(ValueId input, ValueId scale, ValueId bias,
                                           NormOptions options) {
    return detail::doors::layer_norm(fragment(), input, scale, bias, options);
  }

  // RMS normalisation; as layer_norm, without a bias.
  [[nodiscard]] Result<ValueId> rms_norm(ValueId input, ValueId scale, NormOptions options) {
    return detail::doors::rms_norm(fragment(), input, scale, options);
  }

  // Reduction over options.axes, which are removed or kept as extents of 1.
  [[nodiscard]] Result<ValueId> reduce(ValueId input, ReduceOptions options) {
    return detail::doors::reduce(fragment(), input, std::move(options));
  }

  // The elements start, start + step, ... below stop along options.axis.
  [[nodiscard]] Result<ValueId> slice(ValueId input, SliceOptions options) {
    return detail::doors::slice(fragment(), input, options);
  }

  // Joins one or more `values` along `axis`.
  [[nodiscard]] Result<ValueId> concat(std::span<const ValueId> values, std::uint32_t axis) {
    return detail::doors::concat(fragment(), values, axis);
  }
  [[nodiscard]] Result<ValueId> concat(std::initializer_list<ValueId> values, std::uint32_t axis) {
    return detail::doors::concat(fragment(),
                                 std::span<const ValueId>(values.begin(), values.size()), axis);
  }

  // Looks up `indices` in `table` along `axis`: an embedding look-up is
  // gather(table, tokens, 0).
  [[nodiscard]] Result<ValueId> gather(ValueId table, ValueId indices, std::uint32_t axis) {
    return detail::doors::gather(fragment(), table, indices, axis);
  }

  // Broadcasts `input` to exactly `shape`.
  [[nodiscard]] Result<ValueId> expand(ValueId input, Extents shape) {
    return detail::doors::expand(fragment(), input, shape);
  }
  [[nodiscard]] Result<ValueId> expand(ValueId input, ExtentList shape) {
    return detail::doors::expand(fragment(), input, Extents(shape.begin(), shape.size()));
  }

  // Converts every element of `input` to `type`: same shape.
  [[nodiscard]] Result<ValueId> cast(ValueId input, ElementType type) {
    return detail::doors::cast(fragment(), input, type);
  }

  // Element-wise comparison `op` of `left` and `right`, of one type, broadcast
  // like add: a bool value.
  [[nodiscard]] Result<ValueId> compare(CompareOp op, ValueId left, ValueId right) {
    return detail::doors::compare(fragment(), op, left, right);
  }

  // Element-wise `op` of two bool values, broadcast like add: a bool value.
  [[nodiscard]] Result<ValueId> logical(LogicalOp op, ValueId left, ValueId right) {
    return detail::doors::logical(fragment(), op, left, right);
  }

  // Element by element, `when_true` where the bool `condition` holds, else
  // `when_false`; the three shapes broadcast together.
  [[nodiscard]] Result<ValueId> where(ValueId condition, ValueId when_true, ValueId when_false) {
    return detail::doors::where(fragment(), condition, when_true, when_false);
  }

  // A rank-0 value of `type` holding `value`, which must fit the type
  // (op/constant.hpp): g.constant(0.5, ElementType::F16), g.constant(-1,
  // ElementType::I64), g.constant(true, ElementType::Bool).
  template <class Number>
    requires std::is_arithmetic_v<Number>
  [[nodiscard]] Result<ValueId> constant(Number value, ElementType type) {
    return detail::doors::constant(fragment(), op::number(value), type);
  }

  // A value of `shape` and `type` whose every element is `value`.
  template <class Number>
    requires std::is_arithmetic_v<Number>
  [[nodiscard]] Result<ValueId> full(Extents shape, Number value, ElementType type) {
    return detail::doors::full(fragment(), shape, op::number(value), type);
  }
  template <class Number>
    requires std::is_arithmetic_v<Number>
  [[nodiscard]] Result<ValueId> full(ExtentList shape, Number value, ElementType type) {
    return detail::doors::full(fragment(), Extents(shape.begin(), shape.size()), op::number(value),
                               type);
  }

  // A value of `shape` and numeric `type` counting 0, 1, 2, ... along
  // `axis`: g.iota({2, 3}, 1, ElementType::I32) holds [[0, 1, 2], [0, 1, 2]].
  [[nodiscard]] Result<ValueId> iota(Extents shape, std::uint32_t axis, ElementType type) {
    return detail::doors::iota(fragment(), shape, axis, type);
  }
  [[nodiscard]] Result<ValueId> iota(ExtentList shape, std::uint32_t axis, ElementType type) {
    return detail::doors::iota(fragment(), Extents(shape.begin(), shape.size()), axis, type);
  }

  // The options.k largest elements of `input` along options.axis (the
  // smallest when options.largest is false), and their positions along it:
  // two results, numbered in that order, each the input's shape with k
  // along the axis. The values have the input's (numeric) type, the
  // indices are i64. k may be the axis extent, or 0 (a zero extent).
  //   auto top = g.top_k(*logits, {.axis = 1, .k = 5});   // top->values, top->indices
  [[nodiscard]] Result<TopKResults> top_k(ValueId input, TopKOptions options) {
    return detail::doors::top_k(fragment(), input, options);
  }

  // Cuts `input` along `axis` into pieces of `sizes`, which sum to the axis
  // extent: one result per size, numbered in order, each of the input's
  // type. A size of 0 gives a zero extent.
  //   auto parts = g.split(*qkv, 2, {768, 768, 768});   // three values
  [[nodiscard]] Result<std::vector<ValueId>> split(ValueId input, std::uint32_t axis,
                                                   Extents sizes) {
    return detail::doors::split(fragment(), input, axis, sizes);
  }
  [[nodiscard]] Result<std::vector<ValueId>> split(ValueId input, std::uint32_t axis,
                                                   ExtentList sizes) {
    return detail::doors::split(fragment(), input, axis, Extents(sizes.begin(), sizes.size()));
  }

  // Picks, along `axis`, the element of `input` that each of `indices`
  // names, position by position: the result has the indices' shape and the
  // input's type. The ranks are equal, and off the axis the indices fit
  // inside the input.
  //   g.gather_elements(*x, *idx, 1);   // x [4, 10], idx i64[4, 3] -> [4, 3]
  [[nodiscard]] Result<ValueId> gather_elements(ValueId input, ValueId indices,
                                                std::uint32_t axis) {
    return detail::doors::gather_elements(fragment(), input, indices, axis);
  }

  // A copy of `input` with each of `updates` added to the element that its
  // index in `indices` names along `axis`, at the update's own position off
  // the axis: the input's shape and type. Ranks and indices as for
  // gather_elements; the updates have exactly the indices' shape and the
  // input's (numeric) type.
  //   g.scatter_add(*x, *idx, *upd, 1);   // x [4, 10], idx i64[4, 3], upd [4, 3] -> [4, 10]
  [[nodiscard]] Result<ValueId> scatter_add(ValueId input, ValueId indices, ValueId updates,
                                            std::uint32_t axis) {
    return detail::doors::scatter_add(fragment(), input, indices, updates, axis);
  }

  // A copy of `input` with slice j of `source` along `axis` added to the
  // input's slice index[j]: the input's shape and type. The index is an
  // integer vector; the source is the input with the index's length along
  // the axis, of the input's (numeric) type.
  //   g.index_add(*x, *idx, *src, 0);   // x [10, 4], idx i64[3], src [3, 4] -> [10, 4]
  [[nodiscard]] Result<ValueId> index_add(ValueId input, ValueId index, ValueId source,
                                          std::uint32_t axis) {
    return detail::doors::index_add(fragment(), input, index, source, axis);
  }

  // Convolution of `input` [N, C_in, spatial...] (1 to 3 spatial axes)
  // with `weights` [C_out, C_in / groups, kernel...], plus a `bias`
  // [C_out] in the second form: [N, C_out, out...], each out extent
  // (in + paddings - dilation * (kernel - 1) - 1) / stride + 1 rounded down
  // (op/convolution.hpp). Building the kind allocates its options' box.
  //   g.convolution(x, w, {.stride = {2, 2}, .padding_before = {3, 3},
  //                        .padding_after = {3, 3}});
  [[nodiscard]] Result<ValueId> convolution(ValueId input, ValueId weights,
                                            ConvolutionOptions options) {
    return detail::doors::convolution(fragment(), input, weights, std::nullopt, std::move(options));
  }
  [[nodiscard]] Result<ValueId> convolution(ValueId input, ValueId weights, ValueId bias,
                                            ConvolutionOptions options) {
    return detail::doors::convolution(fragment(), input, weights, bias, std::move(options));
  }

  // Transposed convolution of `input` [N, C_in, spatial...] with `weights`
  // [C_in, C_out / groups, kernel...], plus a `bias` [C_out] in the second
  // form: [N, C_out, out...], each out extent (in - 1) * stride - paddings
  // + dilation * (kernel - 1) + output_padding + 1
  // (op/transposed_convolution.hpp). Building the kind allocates its
  // options' box.
  [[nodiscard]] Result<ValueId> transposed_convolution(ValueId input, ValueId weights,
                                                       TransposedConvolutionOptions options) {
    return detail::doors::transposed_convolution(fragment(), input, weights, std::nullopt,
                                                 std::move(options));
  }
  [[nodiscard]] Result<ValueId> transposed_convolution(ValueId input, ValueId weights, ValueId bias,
                                                       TransposedConvolutionOptions options) {
    return detail::doors::transposed_convolution(fragment(), input, weights, bias,
                                                 std::move(options));
  }

  // `op` (Max or Average) over windows of `input` [N, C, spatial...]:
  // [N, C, out...], each out extent as a convolution's, rounded up under
  // options.ceil_mode (op/pool.hpp). Building the kind allocates its
  // options' box.
  //   g.pool(graph::PoolOp::Max, x, {.window = {3, 3}, .stride = {2, 2},
  //                                  .padding_before = {1, 1}, .padding_after = {1, 1}});
  [[nodiscard]] Result<ValueId> pool(PoolOp op, ValueId input, PoolOptions options) {
    return detail::doors::pool(fragment(), op, input, std::move(options));
  }

  // Batch normalization of `input` [N, C, ...] with stored statistics (the
  // inference form): (x - mean) / sqrt(variance + epsilon) * scale + bias,
  // each of the four [C]; same shape as the input. Its five inputs are
  // more than a record keeps inline: the append allocates their list.
  [[nodiscard]] Result<ValueId> batch_norm(ValueId input, ValueId scale, ValueId bias, ValueId mean,
                                           ValueId variance, float epsilon) {
    return detail::doors::batch_norm(fragment(), input, scale, bias, mean, variance, epsilon);
  }

  // Group normalization of `input` [N, C, ...] over options.groups groups
  // of channels, with `scale` and `bias` [C]; same shape as the input.
  [[nodiscard]] Result<ValueId> group_norm(ValueId input, ValueId scale, ValueId bias,
                                           GroupNormOptions options) {
    return detail::doors::group_norm(fragment(), input, scale, bias, options);
  }

  // Element by element, `input` held between `low` and `high`: min(max(x,
  // low), high). The bounds broadcast to the input's shape, which the
  // result keeps; all three are of one numeric type.
  [[nodiscard]] Result<ValueId> clamp(ValueId input, ValueId low, ValueId high) {
    return detail::doors::clamp(fragment(), input, low, high);
  }

  // The i64 index of the largest (ArgOp::Max) or smallest (ArgOp::Min)
  // element of numeric `input` along options.axis, which the result drops
  // or keeps as 1: g.arg_reduce(ArgOp::Max, logits, {.axis = 2}).
  [[nodiscard]] Result<ValueId> arg_reduce(ArgOp op, ValueId input, ArgReduceOptions options) {
    return detail::doors::arg_reduce(fragment(), op, input, options);
  }

  // The running sum of numeric `input` along options.axis, exclusive of
  // each element itself or not, from either end: same shape and type.
  [[nodiscard]] Result<ValueId> cumulative(ValueId input, CumulativeOptions options) {
    return detail::doors::cumulative(fragment(), input, options);
  }

  // The integer `indices` as one-hot rows of `type` along a new axis of
  // extent `depth` at `axis` (up to the indices' rank, for a last axis):
  // g.one_hot(labels, 10, 1, ElementType::F32) of [8] labels is [8, 10].
  [[nodiscard]] Result<ValueId> one_hot(ValueId indices, std::uint32_t depth, std::uint32_t axis,
                                        ElementType type) {
    return detail::doors::one_hot(fragment(), indices, depth, axis, type);
  }

  // `input` repeated repeats[i] times along each axis i (every repeat at
  // least 1): g.tile(x, {2, 1}) of a [3, 4] value is [6, 4].
  [[nodiscard]] Result<ValueId> tile(ValueId input, Extents repeats) {
    return detail::doors::tile(fragment(), input, repeats);
  }
  [[nodiscard]] Result<ValueId> tile(ValueId input, ExtentList repeats) {
    return detail::doors::tile(fragment(), input, Extents(repeats.begin(), repeats.size()));
  }

  // Float `input` interpolated to `sizes`, one extent of at least 1 per
  // axis: g.resize(image, {1, 3, 64, 64}).
  [[nodiscard]] Result<ValueId> resize(ValueId input, Extents sizes) {
    return detail::doors::resize(fragment(), input, sizes);
  }
  [[nodiscard]] Result<ValueId> resize(ValueId input, ExtentList sizes) {
    return detail::doors::resize(fragment(), input, Extents(sizes.begin(), sizes.size()));
  }

  // `input` with options.before[i] elements added before axis i and
  // options.after[i] after it: zeros (PadMode::Constant), the elements
  // mirrored about the edge (Reflect) or the edge repeated (Edge).
  //   g.pad(x, {.before = {0, 1}, .after = {0, 1}});   // [2, 3] -> [2, 5]
  [[nodiscard]] Result<ValueId> pad(ValueId input, const PadOptions& options) {
    return detail::doors::pad(fragment(), input, options);
  }
  // A Constant pad with a rank-0 `fill` value of the input's type.
  [[nodiscard]] Result<ValueId> pad(ValueId input, ValueId fill, const PadOptions& options) {
    return detail::doors::pad(fragment(), input, fill, options);
  }

  // Appends a repeat loop: `build_body` builds its body on a RegionBuilder
  // whose arguments stand for the carried values, the invariant values and
  // one entry of each iterated sequence, in that order, and returns the
  // yields (one per carried value, of its shape) or an error. Returns the
  // repeat's results, one per carried value with its shape.
  //
  // Checks, in order: EmptyRepeat (count 0 or nothing carried);
  // UnknownValue (the first unknown carried, then invariant, value);
  // UnknownSequence (the first iterated sequence this builder does not
  // hold: a body holds none); ShortSequence (the first with fewer than
  // `count` entries); InvalidShape("Repeat bodies nest at most 64 deep")
  // (the graph is at depth 0 and the body of one of its repeats at depth 1:
  // a repeat inside a body at depth 64 is refused). Then the body is built.
  // It must append to the RegionBuilder it is given, never to this builder:
  // if this builder changed meanwhile, what was added to it is removed and
  // the repeat is refused with InvalidShape("Repeat body must not change
  // the enclosing builder"), whatever the body returned. Otherwise the
  // body's error is returned unchanged. Then YieldArity, UnknownValue (the
  // first yield the body does not hold) and YieldShape (the first yield
  // whose shape differs from its carried value's). Any refusal, and an
  // exception from the body, leaves this builder untouched. Defined in
  // repeat_door.hpp.
  //
  //   auto h = g.repeat({.count = 4, .carried = {x}, .iterated = {weights}},
  //                     [](graph::RegionBuilder& body) ->
  //                     graph::Result<std::vector<graph::ValueId>> {
  //                       auto y = body.gemm(body.arguments()[0], body.arguments()[1]);
  //                       if (!y) return std::unexpected(y.error());
  //                       return std::vector{*y};
  //                     });
  template <class BuildBody>
    requires std::is_invocable_r_v<Result<std::vector<ValueId>>, BuildBody, RegionBuilder&>
  [[nodiscard]] Result<std::vector<ValueId>> repeat(const RepeatRequest& request,
                                                    BuildBody&& build_body);

  // Gives operation `operation` of this builder the name `name`, which ties
  // it to whatever it came from (an ONNX node, a module of the model): any
  // nonempty bytes, kept exactly, replacing the name it had. Names need not
  // be unique. An append never names anything, so a graph that names
  // nothing pays nothing for names; the name of the operation just
  // appended is given after it:
  //   auto y = g.add(*a, *b);
  //   g.name_operation(g.producer(*y)->id, "/layer1/Add");
  // Refuses, changing nothing: EmptyName; InvalidShape("OperationId(7) is
  // not an operation of this builder"); and, while a repeat's body is being
  // built on this builder, InvalidShape("Repeat body must not change the
  // enclosing builder"), as an append would be refused then. Names are part
  // of what a builder holds: copies and moves carry them, == compares them,
  // the text form, the listing and DOT show them, and a repeat's body keeps
  // the names given on its RegionBuilder.
  [[nodiscard]] Result<void> name_operation(OperationId operation, std::string_view name) {
    return detail::name_operation(fragment(), operation, name);
  }

  // The name of operation `operation`, or empty when it has none or this
  // builder does not hold it. The view stays valid until a name of this
  // builder next changes (or the builder is destroyed or assigned to).
  [[nodiscard]] std::string_view operation_name(OperationId operation) const noexcept {
    return fragment().names.find(operation);
  }

  // The operation that made `value`, or null for a graph input or a body
  // argument and for a value this builder does not hold. A search over the
  // operations from the value's share of them: O(log n), a few steps when
  // most operations have one result; nothing stored. The pointer stays valid
  // until the builder is next changed.
  [[nodiscard]] const Operation* producer(ValueId value) const noexcept {
    const detail::Fragment& parts = fragment();
    return parts.values.contains(value)
               ? detail::find_producer(parts.operations, value, (*parts.values.begin()).number,
                                       parts.values.size())
               : nullptr;
  }

  // The operations that read `value`, in append order, each once; empty for
  // a value nothing reads or this builder does not hold. Backed by a use
  // index built on the first call, O(n), and extended by later calls with
  // the operations appended since; then O(1) plus the walk. Safe to call
  // from several threads at once while no one changes the builder. The
  // range stays valid until the builder is next changed. May throw
  // std::bad_alloc while it builds the index.
  [[nodiscard]] UserRange users(ValueId value) const {
    const detail::Fragment& parts = fragment();
    if (!parts.values.contains(value)) {
      return {};
    }
    return static_cast<const Builder&>(*this).use_cache().users(
        parts.operations, (*parts.values.begin()).number, parts.values.size(), value);
  }

 protected:
  FrontDoors() = default;
  friend bool operator==(const FrontDoors&, const FrontDoors&) = default;

 private:
  [[nodiscard]] detail::Fragment& fragment() noexcept {
    return static_cast<Builder&>(*this).fragment();
  }
  [[nodiscard]] const detail::Fragment& fragment() const noexcept {
    return static_cast<const Builder&>(*this).fragment();
  }

  // For repeat: how deep this builder is nested (a graph is at depth 0),
  // the sizes of what a body could wrongly add to it, and the removal of
  // what was added since those sizes were taken.
  [[nodiscard]] std::uint32_t depth() const noexcept;
  [[nodiscard]] detail::BuilderSizes sizes() const noexcept;
  void cut_back_to(const detail::BuilderSizes& sizes) noexcept;
};

}  // namespace graph
