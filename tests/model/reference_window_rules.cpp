/*
 * Works out the result shape of a convolution, a transposed convolution or a pool from the operand
 * extents and options, or returns the message of the first rule that is broken. Each rule function
 * checks the rank, expands the option lists to one entry per spatial axis through per_axis, checks
 * the values, and then builds the result from the batch and channel extents plus one computed
 * extent per axis. The order of the checks matters twice over: it decides which message a doubly
 * wrong call gets, and later steps index, divide and subtract on the strength of earlier ones.
 */
#include "model/reference_window_rules.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/builder_call.hpp"

namespace graph::model {

namespace {

RuleAnswer refuse_with(const char* message) { return std::unexpected(std::string(message)); }

// A list read with its default: one signed entry per spatial axis, or
// nothing when its length is neither 0 nor `axes`.
std::optional<std::vector<std::int64_t>> per_axis(const Dimensions& list, std::size_t axes,
                                                  std::int64_t fallback) {
  // An empty list is accepted for any number of axes, so a caller whose list has no default must
  // check its length first, as reference_pool does for the window.
  if (list.empty()) {
    return std::vector<std::int64_t>(axes, fallback);
  }
  if (list.size() != axes) {
    return std::nullopt;
  }
  std::vector<std::int64_t> entries;
  // Entries widen from unsigned 32 bits to signed 64, so adding two paddings cannot wrap.
  for (const std::uint32_t entry : list) {
    entries.push_back(entry);
  }
  return entries;
}

}  // namespace

RuleAnswer reference_convolution(const Extents& x, const Extents& weights, const Extents* bias,
                                 const ConvolutionOptions& options) {
  const std::size_t rank = x.size();
  // Also guards the code below: x[0] and x[1] exist, and rank - 2 cannot wrap.
  if (rank < 3 || rank > 5) {
    return refuse_with("Convolution input must have 1 to 3 spatial axes after batch and channels");
  }
  if (weights.size() != rank) {
    return refuse_with("Convolution weights must have the input's rank");
  }
  const std::size_t axes = rank - 2;
  const auto stride = per_axis(options.stride, axes, 1);
  const auto dilation = per_axis(options.dilation, axes, 1);
  const auto before = per_axis(options.padding_before, axes, 0);
  const auto after = per_axis(options.padding_after, axes, 0);
  // Has to come before the loops below, which dereference all four lists.
  if (!stride || !dilation || !before || !after) {
    return refuse_with("Convolution lists must be empty or have one entry per spatial axis");
  }
  for (std::size_t i = 0; i < axes; ++i) {
    if ((*stride)[i] < 1 || (*dilation)[i] < 1) {
      return refuse_with("Convolution stride and dilation must be positive");
    }
  }
  const std::int64_t groups = options.groups;
  const std::int64_t out_channels = weights[0];
  // Testing groups < 1 first keeps the remainder from dividing by zero. Zero output channels need
  // the middle test, since 0 is a multiple of every group count.
  if (groups < 1 || out_channels < groups || out_channels % groups != 0) {
    return refuse_with("Convolution groups must be positive and divide the output channels");
  }
  // Both halves are needed: with 7 input channels, 3 groups and weights[1] of 2, the quotient 7 /
  // 3 = 2 matches and only the remainder refuses the call.
  if (x[1] % groups != 0 || x[1] / groups != weights[1]) {
    return refuse_with("Convolution input channels must be the weights' channels times groups");
  }
  // A zero kernel extent would make the unsigned k - 1 in the span below wrap around.
  for (std::size_t i = 2; i < rank; ++i) {
    if (weights[i] == 0) {
      return refuse_with("Convolution kernel extents must be positive");
    }
  }
  if (bias != nullptr && *bias != Extents{weights[0]}) {
    return refuse_with("Convolution bias must be [output channels]");
  }
  Extents result{x[0], weights[0]};
  for (std::size_t i = 0; i < axes; ++i) {
    // In unsigned 64 bits: the span of the dilated kernel reaches 2^64 - 2^33.
    const std::uint64_t padded =
        std::uint64_t{x[2 + i]} + static_cast<std::uint64_t>((*before)[i] + (*after)[i]);
    const std::uint64_t span =
        static_cast<std::uint64_t>((*dilation)[i]) * (weights[2 + i] - std::uint64_t{1}) + 1;
    // Compared before subtracting, because padded - span is unsigned and would wrap. Once it
    // passes, the extent is at least 1, so only the upper limit remains to be tested.
    if (span > padded) {
      return refuse_with("Convolution dilated kernel must fit the padded input");
    }
    // For extent 224, padding 3 and 3, kernel 7 and stride 2: padded is 230, span is 7, and 223 /
    // 2 + 1 = 112. The division drops a last partial step.
    const std::uint64_t extent = (padded - span) / static_cast<std::uint64_t>((*stride)[i]) + 1;
    if (extent > UINT32_MAX) {
      return refuse_with("Convolution result extent exceeds 32 bits");
    }
    result.push_back(static_cast<std::uint32_t>(extent));
  }
  return result;
}

RuleAnswer reference_transposed_convolution(const Extents& x, const Extents& weights,
                                            const Extents* bias,
                                            const TransposedConvolutionOptions& options) {
  const std::size_t rank = x.size();
  if (rank < 3 || rank > 5) {
    return refuse_with(
        "TransposedConvolution input must have 1 to 3 spatial axes after batch and channels");
  }
  if (weights.size() != rank) {
    return refuse_with("TransposedConvolution weights must have the input's rank");
  }
  const std::size_t axes = rank - 2;
  const auto stride = per_axis(options.stride, axes, 1);
  const auto dilation = per_axis(options.dilation, axes, 1);
  const auto before = per_axis(options.padding_before, axes, 0);
  const auto after = per_axis(options.padding_after, axes, 0);
  const auto extra = per_axis(options.output_padding, axes, 0);
  if (!stride || !dilation || !before || !after || !extra) {
    return refuse_with(
        "TransposedConvolution lists must be empty or have one entry per spatial axis");
  }
  for (std::size_t i = 0; i < axes; ++i) {
    if ((*stride)[i] < 1 || (*dilation)[i] < 1) {
      return refuse_with("TransposedConvolution stride and dilation must be positive");
    }
  }
  const std::int64_t groups = options.groups;
  if (groups < 1 || weights[0] < groups || weights[0] % groups != 0) {
    return refuse_with(
        "TransposedConvolution groups must be positive and divide the input channels");
  }
  if (x[1] != weights[0]) {
    return refuse_with("TransposedConvolution input channels must be the weights' first extent");
  }
  for (std::size_t i = 2; i < rank; ++i) {
    // Unlike the plain convolution, an empty spatial axis is refused here even if padding is
    // given.
    if (weights[i] == 0 || x[i] == 0) {
      return refuse_with("TransposedConvolution kernel and input spatial extents must be positive");
    }
  }
  for (std::size_t i = 0; i < axes; ++i) {
    // Refused only when it reaches both limits: stride 1 with dilation 3 still allows an output
    // padding of 2.
    if ((*extra)[i] >= (*stride)[i] && (*extra)[i] >= (*dilation)[i]) {
      return refuse_with(
          "TransposedConvolution output padding must be smaller than the stride or the "
          "dilation");
    }
  }
  const std::int64_t out_channels = std::int64_t{weights[1]} * groups;
  // The size is tested first so that an empty bias is never indexed.
  if (bias != nullptr && (bias->size() != 1 || std::int64_t{(*bias)[0]} != out_channels)) {
    return refuse_with("TransposedConvolution bias must be [output channels]");
  }
  // Worked in long double, whose 64-bit significand holds every term
  // exactly; sums past 2^64 only round far above the 32-bit limit.
  const auto checked = [](long double extent) -> RuleAnswer {
    // Negative extents arrive here as they are, since the arithmetic is floating point: input 1,
    // kernel 1 and padding 1 and 1 give -1. The empty Extents returned on success is only a pass
    // mark, and callers ignore its contents.
    if (extent < 1) {
      return refuse_with("TransposedConvolution result extents must be positive");
    }
    if (extent > 4294967295.0L) {
      return refuse_with("TransposedConvolution result extent exceeds 32 bits");
    }
    return Extents{};
  };
  // Zero channels, from weights[1] being 0, are refused here, before any spatial extent is looked
  // at.
  if (RuleAnswer channels = checked(static_cast<long double>(out_channels)); !channels) {
    return channels;
  }
  Extents result{x[0], static_cast<std::uint32_t>(out_channels)};
  for (std::size_t i = 0; i < axes; ++i) {
    // Input 112, stride 2, padding 3 and 3, kernel 7 and output padding 1 give 222 - 3 - 3 + 6 + 1
    // + 1 = 224.
    const long double extent =
        (static_cast<long double>(x[2 + i]) - 1) * static_cast<long double>((*stride)[i]) -
        static_cast<long double>((*before)[i]) - static_cast<long double>((*after)[i]) +
        static_cast<long double>((*dilation)[i]) * (static_cast<long double>(weights[2 + i]) - 1) +
        static_cast<long double>((*extra)[i]) + 1;
    if (RuleAnswer fits = checked(extent); !fits) {
      return fits;
    }
    result.push_back(static_cast<std::uint32_t>(extent));
  }
  return result;
}

RuleAnswer reference_pool(const Extents& x, PoolOp op, const PoolOptions& options) {
  const std::size_t rank = x.size();
  if (rank < 3 || rank > 5) {
    return refuse_with("Pool input must have 1 to 3 spatial axes after batch and channels");
  }
  // Starts at 1 because an empty batch is allowed.
  for (std::size_t i = 1; i < rank; ++i) {
    if (x[i] == 0) {
      return refuse_with("Pool input channel and spatial extents must be positive");
    }
  }
  const std::size_t axes = rank - 2;
  if (options.window.size() != axes) {
    return refuse_with("Pool window must have one entry per spatial axis");
  }
  const auto window = per_axis(options.window, axes, 0);
  const auto stride = per_axis(options.stride, axes, 1);
  const auto dilation = per_axis(options.dilation, axes, 1);
  const auto before = per_axis(options.padding_before, axes, 0);
  const auto after = per_axis(options.padding_after, axes, 0);
  if (!stride || !dilation || !before || !after) {
    return refuse_with("Pool lists must be empty or have one entry per spatial axis");
  }
  for (std::size_t i = 0; i < axes; ++i) {
    if ((*window)[i] < 1 || (*stride)[i] < 1 || (*dilation)[i] < 1) {
      return refuse_with("Pool window, stride and dilation must be positive");
    }
  }
  // Every quantity below is under 2^34 but the dilated window, under 2^64:
  // signed 64 bits hold the rest, and the window is compared first.
  const auto window_span = [&](std::size_t i) {
    // Relies on the loop above having refused a zero window. Window 3 with dilation 2 spans 5.
    return static_cast<std::uint64_t>((*dilation)[i]) *
               static_cast<std::uint64_t>((*window)[i] - 1) +
           1;
  };
  for (std::size_t i = 0; i < axes; ++i) {
    if (static_cast<std::uint64_t>((*before)[i]) >= window_span(i) ||
        static_cast<std::uint64_t>((*after)[i]) >= window_span(i)) {
      return refuse_with("Pool padding must be smaller than the dilated window");
    }
  }
  Extents result{x[0], x[1]};
  for (std::size_t i = 0; i < axes; ++i) {
    const std::int64_t padded = std::int64_t{x[2 + i]} + (*before)[i] + (*after)[i];
    // Passing this bounds the span by padded, so the conversion to signed below keeps its value
    // and padded - span is not negative.
    if (window_span(i) > static_cast<std::uint64_t>(padded)) {
      return refuse_with("Pool dilated window must fit the padded input");
    }
    const auto span = static_cast<std::int64_t>(window_span(i));
    const std::int64_t step = (*stride)[i];
    // Ceil mode adds stride - 1 to round the division up: extent 6, window 3 and stride 2 without
    // padding give 3 instead of 2.
    std::int64_t extent = (padded - span + (options.ceil_mode ? step - 1 : 0)) / step + 1;
    // Drops a last window that would start past the input and its leading padding. Extent 4,
    // window 2, stride 3 and padding 1 and 1 give 3, but the third window starts at 6, not below
    // 5, so 2 remain. A single window starts at 0 and is never dropped.
    if (options.ceil_mode && (extent - 1) * step >= std::int64_t{x[2 + i]} + (*before)[i]) {
      --extent;
    }
    if (extent > std::int64_t{UINT32_MAX}) {
      return refuse_with("Pool result extent exceeds 32 bits");
    }
    result.push_back(static_cast<std::uint32_t>(extent));
  }
  // The op has no effect on the extents and is checked last, so a shape fault is reported ahead of
  // an unknown op.
  if (std::ranges::find(pool_ops, op) == pool_ops.end()) {
    return refuse_with("Pool op is not a known PoolOp");
  }
  return result;
}

}  // namespace graph::model
