#pragma once

// The checks that Convolution and TransposedConvolution make first, on the
// ranks and the per-axis lists, before each weighs its channels and
// extents its own way. Each kind gives the messages, which name it.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// A convolution's refusal of each check of check_convolution_frame.
struct ConvolutionFrameMessages {
  std::string_view rank;
  std::string_view weights_rank;
  std::string_view lists;
  std::string_view stride_and_dilation;
};

// In this order: the input is [N, C, spatial...] with 1 to 3 spatial axes;
// the weights have its rank; each of `lists` is empty or has one entry per
// spatial axis; no entry of `stride` or `dilation` (two of `lists`) is 0.
[[nodiscard]] Result<void> check_convolution_frame(
    const Dimensions& x, const Dimensions& weights,
    std::initializer_list<std::span<const std::uint32_t>> lists,
    std::span<const std::uint32_t> stride, std::span<const std::uint32_t> dilation,
    const ConvolutionFrameMessages& messages);

}  // namespace graph::op
