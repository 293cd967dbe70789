#pragma once

// FrontDoors: the operation front doors that every builder offers.
//
// ComputeGraph and RegionBuilder (a repeat's body) append operations the
// same way: look the inputs up, run the kind's shape rule, then record the
// operation and its one result, or refuse and change nothing. This class
// holds those front doors once, for any `Builder` that keeps its values,
// shapes and operations in a detail::Fragment and lets FrontDoors reach it
// through a private `fragment()`. Each door forwards to a function of
// detail::doors that works on the fragment alone, so that every door is
// compiled once (front_doors.cpp), whichever builder calls it; only repeat,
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
#include <type_traits>
#include <utility>
#include <vector>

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
// its one result. See FrontDoors for what each does.
[[nodiscard]] Result<ValueId> view(Fragment& parts, ValueId input,
                                   std::span<const std::uint32_t> shape);
[[nodiscard]] Result<ValueId> gemm(Fragment& parts, ValueId left, ValueId right,
                                   GemmOptions options);
[[nodiscard]] Result<ValueId> flash_attention(Fragment& parts, ValueId query, ValueId key,
                                              ValueId value, AttentionOptions options);
[[nodiscard]] Result<ValueId> gelu(Fragment& parts, ValueId input);
[[nodiscard]] Result<ValueId> add(Fragment& parts, ValueId left, ValueId right);
[[nodiscard]] Result<ValueId> permute(Fragment& parts, ValueId input,
                                      std::span<const std::uint32_t> axes);
[[nodiscard]] Result<ValueId> binary(Fragment& parts, BinaryOp op, ValueId left, ValueId right);
[[nodiscard]] Result<ValueId> unary(Fragment& parts, UnaryOp op, ValueId input);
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
  // query's rows and the value's width over the broadcast batch axes.
  [[nodiscard]] Result<ValueId> flash_attention_with_options(ValueId query, ValueId key,
                                                             ValueId value,
                                                             AttentionOptions options) {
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
    return detail::doors::flash_attention(
        fragment(), query, key, value,
        AttentionOptions{.causal = false, .scale = AttentionScale::inverse_sqrt_query_width()});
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

  // Element-wise `op` of one input: same shape as the input.
  [[nodiscard]] Result<ValueId> unary(UnaryOp op, ValueId input) {
    return detail::doors::unary(fragment(), op, input);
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
  [[nodiscard]] Result<ValueId> batch_norm(ValueId input, ValueId scale, ValueId bias,
                                           ValueId mean, ValueId variance, float epsilon) {
    return detail::doors::batch_norm(fragment(), input, scale, bias, mean, variance, epsilon);
  }

  // Group normalization of `input` [N, C, ...] over options.groups groups
  // of channels, with `scale` and `bias` [C]; same shape as the input.
  [[nodiscard]] Result<ValueId> group_norm(ValueId input, ValueId scale, ValueId bias,
                                           GroupNormOptions options) {
    return detail::doors::group_norm(fragment(), input, scale, bias, options);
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
