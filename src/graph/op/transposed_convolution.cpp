/*
 * Infers the result shape of a transposed convolution, prints its options and estimates its cost.
 * The shape function checks the frame first, then groups, channels, extents and bias, and later
 * steps rely on what earlier ones established. Extents are computed in 64 bits with large products
 * capped, and narrowed to 32 bits only after a range check. The last range checks run while the
 * output is being filled.
 */
#include "graph/op/transposed_convolution.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>

#include "graph/op/convolution_frame.hpp"
#include "graph/op/shape_result.hpp"

namespace graph::op {

namespace {

constexpr std::uint64_t most_extent = std::numeric_limits<std::uint32_t>::max();

// A product of two extents, held at 2^40 from above: far past any result
// extent, and low enough that sums of a few of them cannot wrap.
constexpr std::uint64_t product_limit = std::uint64_t{1} << 40U;
// Dividing the limit tests the product before it is formed, and the zero test keeps that division
// valid. A product of exactly 2^40 is returned as it is, and anything larger becomes 2^40.
constexpr std::uint64_t held_product(std::uint64_t left, std::uint64_t right) {
  return left != 0 && right > product_limit / left ? product_limit : left * right;
}

}  // namespace

Result<void> transposed_convolution_shape_into(InputShapes inputs,
                                               const TransposedConvolution& payload,
                                               TensorShape& output) {
  if (inputs.size() != 2 && inputs.size() != 3) {
    return wrong_arity();
  }
  const Dimensions& x = inputs[0]->dimensions;
  const Dimensions& weights = inputs[1]->dimensions;
  const TransposedConvolutionOptions& options = payload.options;
  // Must come before any indexing below: it establishes that x has at least three axes, so that
  // x.size() - 2 cannot wrap, and that the weights have as many.
  if (Result<void> framed = check_convolution_frame(
          x, weights,
          {options.stride, options.dilation, options.padding_before, options.padding_after,
           options.output_padding},
          options.stride, options.dilation,
          {.rank = "TransposedConvolution input must have 1 to 3 spatial axes after batch and "
                   "channels",
           .weights_rank = "TransposedConvolution weights must have the input's rank",
           .lists = "TransposedConvolution lists must be empty or have one entry per spatial axis",
           .stride_and_dilation = "TransposedConvolution stride and dilation must be positive"});
      !framed) {
    return framed;
  }
  const std::size_t spatial = x.size() - 2;
  const std::uint32_t groups = options.groups;
  // The zero test comes first because groups is a divisor. The smaller-than test also refuses a
  // channel extent of 0, which the remainder alone would let through, since 0 % groups is 0.
  if (groups == 0 || weights[0] < groups || weights[0] % groups != 0) {
    return shape_refusal(
        "TransposedConvolution groups must be positive and divide the input channels");
  }
  if (x[1] != weights[0]) {
    return shape_refusal("TransposedConvolution input channels must be the weights' first extent");
  }
  // The extent formula subtracts 1 from each of these unsigned values, so a zero would wrap to a
  // huge number.
  if (!all_positive(std::span<const std::uint32_t>(weights).subspan(2)) ||
      !all_positive(std::span<const std::uint32_t>(x).subspan(2))) {
    return shape_refusal("TransposedConvolution kernel and input spatial extents must be positive");
  }
  for (std::size_t axis = 0; axis < spatial; ++axis) {
    const std::uint32_t extra = entry_or(options.output_padding, axis, 0);
    // Refused only when it reaches both limits. With stride 2 and dilation 1, an output padding of
    // 1 passes and 2 does not; with both left at their default of 1, only 0 passes.
    if (extra >= entry_or(options.stride, axis, 1) &&
        extra >= entry_or(options.dilation, axis, 1)) {
      return shape_refusal(
          "TransposedConvolution output padding must be smaller than the stride or the dilation");
    }
  }
  // Kept in 64 bits so that the bias is compared with the true product, not a wrapped one. The
  // bias is checked before the product's own range, so a bad bias is reported first.
  const std::uint64_t out_channels = std::uint64_t{weights[1]} * groups;
  if (inputs.size() == 3 &&
      (inputs[2]->dimensions.size() != 1 || inputs[2]->dimensions[0] != out_channels)) {
    return shape_refusal("TransposedConvolution bias must be [output channels]");
  }
  if (out_channels == 0) {
    return shape_refusal("TransposedConvolution result extents must be positive");
  }
  if (out_channels > most_extent) {
    return shape_refusal("TransposedConvolution result extent exceeds 32 bits");
  }
  // Copying x sets the rank and the batch extent; the channel and spatial entries are then
  // overwritten.
  output.dimensions.assign(x);
  output.dimensions[1] = static_cast<std::uint32_t>(out_channels);
  // For extent 56, kernel 3, stride 2, dilation 1, output padding 1 and padding 1 on both sides,
  // gained is 110 + 2 + 1 + 1 = 114 and lost is 2, giving 112.
  for (std::size_t axis = 0; axis < spatial; ++axis) {
    // Every term below 2^41, so neither the sum nor the padding it loses
    // can wrap.
    const std::uint64_t gained =
        held_product(x[2 + axis] - std::uint64_t{1}, entry_or(options.stride, axis, 1)) +
        held_product(entry_or(options.dilation, axis, 1), weights[2 + axis] - std::uint64_t{1}) +
        entry_or(options.output_padding, axis, 0) + 1;
    const std::uint64_t lost = std::uint64_t{entry_or(options.padding_before, axis, 0)} +
                               entry_or(options.padding_after, axis, 0);
    // Compared before subtracting, since the unsigned difference would wrap. Equality is refused
    // too, as it would give an extent of 0.
    if (gained <= lost) {
      return shape_refusal("TransposedConvolution result extents must be positive");
    }
    const std::uint64_t extent = gained - lost;
    // A capped product is still caught here: the two paddings together stay below 2^33, so 2^40
    // less the padding is far above the limit.
    if (extent > most_extent) {
      return shape_refusal("TransposedConvolution result extent exceeds 32 bits");
    }
    output.dimensions[2 + axis] = static_cast<std::uint32_t>(extent);
  }
  return {};
}

Result<TensorShape> transposed_convolution_shape(InputShapes inputs,
                                                 const TransposedConvolution& payload) {
  return shape_result(transposed_convolution_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const TransposedConvolution& payload) {
  const TransposedConvolutionOptions& options = payload.options;
  out << " { ";
  write_window_lists(out, options.stride, options.dilation, options.padding_before,
                     options.padding_after);
  out << ", output_padding: ";
  write_spatial_list(out, options.output_padding);
  out << ", groups: " << options.groups << " }";
}

}  // namespace graph::op

namespace graph::op {

// As a convolution's, counted from the input: each input element meets
// C_out / groups * kernel weights.
Cost Kind<KindTag::TransposedConvolution>::cost(const TransposedConvolution& /*payload*/,
                                                const CostQuery& query) noexcept {
  // Both inputs are read without a check, so the query must hold at least two.
  const TensorShape& input = *query.inputs[0];
  const TensorShape& weights = *query.inputs[1];
  // Two operations per input element and weight it meets; the bias is not counted. Input [1, 64,
  // 56, 56] has 200704 elements, and weights [64, 32, 3, 3] give 32 * 3 * 3 = 288 each, so flops
  // is 115605504.
  return {.flops = saturating_times(
              2, saturating_times(element_count(input),
                                  extent_product(weights, 1, weights.dimensions.size()))),
          .bytes = read_and_written(query)};
}

}  // namespace graph::op
