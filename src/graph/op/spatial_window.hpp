#pragma once

// The per-axis lists that the windowed kinds (Convolution,
// TransposedConvolution, Pool) share, and the arithmetic of a window
// sliding over a padded axis.
//
// Each list holds one entry per spatial axis, the axes after an input's
// batch and channel axes; an empty list stands for its default on every
// spatial axis (1 for a stride or a dilation, 0 for a padding).
//
//   graph::ConvolutionOptions{.stride = {2, 2}, .padding_before = {1, 1},
//                             .padding_after = {1, 1}}

#include <cstdint>
#include <iosfwd>
#include <span>

#include "graph/vocabulary/tensor_shape.hpp"

namespace graph::op {

// The fewest and most spatial axes a windowed kind takes.
inline constexpr std::size_t fewest_spatial_axes = 1;
inline constexpr std::size_t most_spatial_axes = 3;

// Whether a rank is [N, C, spatial...] with 1 to 3 spatial axes.
[[nodiscard]] constexpr bool windowed_rank(std::size_t rank) noexcept {
  return rank >= 2 + fewest_spatial_axes && rank <= 2 + most_spatial_axes;
}

// Whether `list` is empty or has one entry per spatial axis.
[[nodiscard]] constexpr bool fits_spatial_axes(std::span<const std::uint32_t> list,
                                               std::size_t spatial) noexcept {
  return list.empty() || list.size() == spatial;
}

// Entry `axis` of `list`, or `fallback` for an empty list.
[[nodiscard]] constexpr std::uint32_t entry_or(std::span<const std::uint32_t> list,
                                               std::size_t axis, std::uint32_t fallback) noexcept {
  return list.empty() ? fallback : list[axis];
}

// Whether no entry of `list` is 0.
[[nodiscard]] bool all_positive(std::span<const std::uint32_t> list) noexcept;

// The extent that a window of `extent` taps spaced `dilation` apart
// covers: dilation * (extent - 1) + 1, for an extent of at least 1.
[[nodiscard]] constexpr std::uint64_t dilated(std::uint32_t extent,
                                              std::uint32_t dilation) noexcept {
  return std::uint64_t{dilation} * (std::uint64_t{extent} - 1) + 1;
}

// Writes "[2, 2]", or "[]" for an empty list.
void write_spatial_list(std::ostream& out, std::span<const std::uint32_t> list);

// Writes the lists every windowed kind holds, as its listing and its text
// form both show them: "stride: [2, 2], dilation: [], padding_before:
// [1, 1], padding_after: [1, 1]".
void write_window_lists(std::ostream& out, std::span<const std::uint32_t> stride,
                        std::span<const std::uint32_t> dilation,
                        std::span<const std::uint32_t> padding_before,
                        std::span<const std::uint32_t> padding_after);

}  // namespace graph::op
