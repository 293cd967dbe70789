/*
 * Checks the parts of a convolution's geometry that need only ranks and option lists, stopping at
 * the first refusal. The caller supplies the wording of each refusal, and channels and kernel
 * extents are left to it.
 */
#include "graph/op/convolution_frame.hpp"

#include <algorithm>

#include "graph/op/spatial_window.hpp"

namespace graph::op {

Result<void> check_convolution_frame(const Dimensions& x, const Dimensions& weights,
                                     std::initializer_list<std::span<const std::uint32_t>> lists,
                                     std::span<const std::uint32_t> stride,
                                     std::span<const std::uint32_t> dilation,
                                     const ConvolutionFrameMessages& messages) {
  if (!windowed_rank(x.size())) {
    return detail::shape_refusal_copy(messages.rank);
  }
  if (weights.size() != x.size()) {
    return detail::shape_refusal_copy(messages.weights_rank);
  }
  // Cannot wrap, because the rank check above has already refused shapes without spatial axes.
  const std::size_t spatial = x.size() - 2;
  if (!std::ranges::all_of(lists, [spatial](std::span<const std::uint32_t> list) {
        return fits_spatial_axes(list, spatial);
      })) {
    return detail::shape_refusal_copy(messages.lists);
  }
  // Only these two lists must be positive; a padding entry may be 0.
  if (!all_positive(stride) || !all_positive(dilation)) {
    return detail::shape_refusal_copy(messages.stride_and_dilation);
  }
  return {};
}

}  // namespace graph::op
