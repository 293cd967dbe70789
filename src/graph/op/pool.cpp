/*
 * Computes the shape that pooling gives for one input, and prints the pooling options. The shape
 * rule first validates the rank and the option lists, then copies the input's shape to the output
 * and replaces the spatial extents one by one. Sizes are worked out in 64 bits and narrowed only
 * after a range check. The order of the checks decides which refusal is reported when several
 * apply.
 */
#include "graph/op/pool.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <ostream>
#include <span>

#include "graph/op/shape_result.hpp"

namespace graph {

std::ostream& operator<<(std::ostream& out, PoolOp op) {
  switch (op) {
    case PoolOp::Max: return out << "Max";
    case PoolOp::Average: return out << "Average";
  }
  return out << "PoolOp(" << static_cast<unsigned>(op) << ')';
}

}  // namespace graph

namespace graph::op {

namespace {

constexpr std::uint64_t most_extent = std::numeric_limits<std::uint32_t>::max();

}  // namespace

Result<void> pool_shape_into(InputShapes inputs, const Pool& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 1); !arity) {
    return arity;
  }
  const Dimensions& x = inputs[0]->dimensions;
  const PoolOptions& options = payload.options;
  if (!windowed_rank(x.size())) {
    return shape_refusal("Pool input must have 1 to 3 spatial axes after batch and channels");
  }
  // Skips axis 0, so an empty batch is accepted.
  if (!all_positive(std::span<const std::uint32_t>(x).subspan(1))) {
    return shape_refusal("Pool input channel and spatial extents must be positive");
  }
  const std::size_t spatial = x.size() - 2;
  if (options.window.size() != spatial) {
    return shape_refusal("Pool window must have one entry per spatial axis");
  }
  if (!fits_spatial_axes(options.stride, spatial) ||
      !fits_spatial_axes(options.dilation, spatial) ||
      !fits_spatial_axes(options.padding_before, spatial) ||
      !fits_spatial_axes(options.padding_after, spatial)) {
    return shape_refusal("Pool lists must be empty or have one entry per spatial axis");
  }
  // A zero stride has to be refused here because the stride is a divisor below.
  if (!all_positive(options.window) || !all_positive(options.stride) ||
      !all_positive(options.dilation)) {
    return shape_refusal("Pool window, stride and dilation must be positive");
  }
  // Batch and channel extents keep these copied values. From here on, a refusal leaves the output
  // modified.
  output.dimensions.assign(x);
  // A separate pass, so that bad padding on a later axis is reported ahead of a window that does
  // not fit on an earlier one.
  for (std::size_t axis = 0; axis < spatial; ++axis) {
    const std::uint64_t span = dilated(options.window[axis], entry_or(options.dilation, axis, 1));
    const std::uint32_t before = entry_or(options.padding_before, axis, 0);
    const std::uint32_t after = entry_or(options.padding_after, axis, 0);
    if (before >= span || after >= span) {
      return shape_refusal("Pool padding must be smaller than the dilated window");
    }
  }
  for (std::size_t axis = 0; axis < spatial; ++axis) {
    const std::uint64_t in = x[2 + axis];
    const std::uint64_t before = entry_or(options.padding_before, axis, 0);
    const std::uint64_t padded = in + before + entry_or(options.padding_after, axis, 0);
    const std::uint64_t span = dilated(options.window[axis], entry_or(options.dilation, axis, 1));
    // Guards the unsigned subtraction below, which would wrap for a window larger than the padded
    // input.
    if (padded < span) {
      return shape_refusal("Pool dilated window must fit the padded input");
    }
    const std::uint64_t stride = entry_or(options.stride, axis, 1);
    const std::uint64_t room = padded - span;
    // Input 112, padding 1 and 1, window 3 and stride 2 leave room 111, and 111 / 2 + 1 = 56.
    std::uint64_t extent = room / stride + 1;
    // Rounded up: one more window when the last stride does not end on
    // the padded input's end, unless that window would start past the
    // input and its left padding.
    if (options.ceil_mode && room % stride != 0 && extent * stride < in + before) {
      ++extent;
    }
    if (extent > most_extent) {
      return shape_refusal("Pool result extent exceeds 32 bits");
    }
    output.dimensions[2 + axis] = static_cast<std::uint32_t>(extent);
  }
  // The op does not affect the extents, so an unknown one is reported only when the geometry is
  // valid.
  if (!is_known(payload.op)) {
    return shape_refusal("Pool op is not a known PoolOp");
  }
  return {};
}

Result<TensorShape> pool_shape(InputShapes inputs, const Pool& payload) {
  return shape_result(pool_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Pool& payload) {
  const PoolOptions& options = payload.options;
  out << " { op: " << payload.op << ", window: ";
  write_spatial_list(out, options.window);
  out << ", ";
  write_window_lists(out, options.stride, options.dilation, options.padding_before,
                     options.padding_after);
  out << ", ceil_mode: " << (options.ceil_mode ? "true" : "false") << " }";
}

}  // namespace graph::op
