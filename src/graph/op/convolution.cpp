/*
 * Computes a convolution's result shape, its listing text and its cost estimate. The shape rule
 * settles rank and list lengths through check_convolution_frame, then channels, kernel and bias,
 * and only then walks the spatial axes, so the later steps can index without further checks.
 * convolution_shape runs the same rule through shape_result, and the cost reads the already
 * inferred result shape from its query.
 */
#include "graph/op/convolution.hpp"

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

}  // namespace

Result<void> convolution_shape_into(InputShapes inputs, const Convolution& payload,
                                    TensorShape& output) {
  if (inputs.size() != 2 && inputs.size() != 3) {
    return wrong_arity();
  }
  const Dimensions& x = inputs[0]->dimensions;
  const Dimensions& weights = inputs[1]->dimensions;
  const ConvolutionOptions& options = payload.options;
  // Has to come before any indexing: it leaves x with a batch, a channel and at least one spatial
  // axis and the weights with the same rank, so weights[0], x[1] and the subtraction of 2 below
  // are valid.
  if (Result<void> framed = check_convolution_frame(
          x, weights,
          {options.stride, options.dilation, options.padding_before, options.padding_after},
          options.stride, options.dilation,
          {.rank = "Convolution input must have 1 to 3 spatial axes after batch and channels",
           .weights_rank = "Convolution weights must have the input's rank",
           .lists = "Convolution lists must be empty or have one entry per spatial axis",
           .stride_and_dilation = "Convolution stride and dilation must be positive"});
      !framed) {
    return framed;
  }
  const std::size_t spatial = x.size() - 2;
  const std::uint32_t groups = options.groups;
  const std::uint32_t out_channels = weights[0];
  // The zero test comes first because it guards the remainder. Zero output channels would pass the
  // remainder test, since 0 % groups is 0, and are refused by the comparison with groups.
  if (groups == 0 || out_channels < groups || out_channels % groups != 0) {
    return shape_refusal("Convolution groups must be positive and divide the output channels");
  }
  // Multiplied in 64 bits: 65536 channels times 65536 groups would wrap to 0 in 32 bits and match
  // an input without channels.
  if (std::uint64_t{weights[1]} * groups != x[1]) {
    return shape_refusal("Convolution input channels must be the weights' channels times groups");
  }
  if (!all_positive(std::span<const std::uint32_t>(weights).subspan(2))) {
    return shape_refusal("Convolution kernel extents must be positive");
  }
  if (inputs.size() == 3 &&
      (inputs[2]->dimensions.size() != 1 || inputs[2]->dimensions[0] != out_channels)) {
    return shape_refusal("Convolution bias must be [output channels]");
  }
  // Sets the rank and keeps the batch extent; every other extent is overwritten. A refusal inside
  // the loop therefore leaves output partly written.
  output.dimensions.assign(x);
  output.dimensions[1] = out_channels;
  for (std::size_t axis = 0; axis < spatial; ++axis) {
    const std::uint64_t padded = std::uint64_t{x[2 + axis]} +
                                 entry_or(options.padding_before, axis, 0) +
                                 entry_or(options.padding_after, axis, 0);
    const std::uint64_t kernel = dilated(weights[2 + axis], entry_or(options.dilation, axis, 1));
    // Keeps the unsigned subtraction below from wrapping.
    if (padded < kernel) {
      return shape_refusal("Convolution dilated kernel must fit the padded input");
    }
    // Input 224 with padding 3 and 3 is 230; with kernel 7 and stride 2, 223 / 2 + 1 gives 112.
    // Large paddings can push the extent past 32 bits, hence the check before narrowing.
    const std::uint64_t extent = (padded - kernel) / entry_or(options.stride, axis, 1) + 1;
    if (extent > most_extent) {
      return shape_refusal("Convolution result extent exceeds 32 bits");
    }
    output.dimensions[2 + axis] = static_cast<std::uint32_t>(extent);
  }
  return {};
}

Result<TensorShape> convolution_shape(InputShapes inputs, const Convolution& payload) {
  return shape_result(convolution_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Convolution& payload) {
  const ConvolutionOptions& options = payload.options;
  out << " { ";
  write_window_lists(out, options.stride, options.dilation, options.padding_before,
                     options.padding_after);
  out << ", groups: " << options.groups << " }";
}

}  // namespace graph::op

namespace graph::op {

// A multiply and an add per result element, input channel of its group and
// kernel tap: the weights' extents after the first.
Cost Kind<KindTag::Convolution>::cost(const Convolution& /*payload*/,
                                      const CostQuery& query) noexcept {
  // The weights' second extent is already per group, so groups needs no division here. A result
  // [1, 64, 112, 112] with weights [64, 3, 7, 7] costs 2 * 802816 * 147 flops; a bias adds none.
  const TensorShape& weights = *query.inputs[1];
  return {.flops = saturating_times(
              2, saturating_times(element_count(query.result),
                                  extent_product(weights, 1, weights.dimensions.size()))),
          .bytes = read_and_written(query)};
}

}  // namespace graph::op
