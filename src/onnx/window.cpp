// Convolution, pooling and the channel normalizations: Conv, ConvTranspose,
// MaxPool, AveragePool, GlobalMaxPool, GlobalAveragePool,
// BatchNormalization (its inference form) and GroupNormalization. ONNX's
// auto_pad is translated into explicit paddings here; pads list the
// padding before each spatial axis, then after each.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::window {
namespace {

// ONNX's values for the attributes a windowed node (Conv, ConvTranspose,
// MaxPool, AveragePool) leaves out; a per-axis list left out is its
// number on every spatial axis. kernel_shape is required of a pool.
struct WindowDefaults {
  static constexpr std::string_view auto_pad = "NOTSET";
  static constexpr std::uint32_t stride = 1;
  static constexpr std::uint32_t dilation = 1;
  static constexpr std::uint32_t padding = 0;
  static constexpr std::uint32_t output_padding = 0;
  static constexpr std::int64_t group = 1;
  static constexpr std::int64_t ceil_mode = 0;
  static constexpr std::int64_t storage_order = 0;
};

// The per-axis geometry of a windowed node, read from its attributes.
struct Geometry {
  Dimensions kernel;
  Dimensions stride;
  Dimensions dilation;
  Dimensions before;
  Dimensions after;
};

// The extent a window of `kernel` elements spaced `dilation` apart covers,
// dilation * (kernel - 1) + 1; absent when it passes 2^62, which no
// padding the graph holds can match (and below which the sums of a span
// and a few extents stay within 64 bits).
std::optional<std::int64_t> window_span(std::uint32_t dilation, std::uint32_t kernel) {
  const std::int64_t span =
      std::int64_t{kernel} == 0
          ? 1 - std::int64_t{dilation}
          : static_cast<std::int64_t>(std::min<std::uint64_t>(
                std::uint64_t{dilation} * (std::uint64_t{kernel} - 1), std::uint64_t{1} << 62)) +
                1;
  if (span > (std::int64_t{1} << 62)) {
    return std::nullopt;
  }
  return span;
}

// `name`, one entry per spatial axis in 1 .. 2^32 - 1 (or 0 .. for
// paddings), or `fallback` on every axis when the node does not give it.
Outcome<Dimensions> per_axis(const Node& node, std::string_view name, std::size_t axes,
                             std::uint32_t fallback, std::int64_t least) {
  auto listed = node.ints_attribute(name);
  if (!listed) {
    return failed(listed);
  }
  Dimensions entries;
  if (!*listed) {
    for (std::size_t i = 0; i < axes; ++i) {
      entries.push_back(fallback);
    }
    return entries;
  }
  if ((*listed)->size() != axes) {
    return refuse(fill("{} has {} entries for {} spatial axes", name, (*listed)->size(), axes));
  }
  for (const std::int64_t entry : **listed) {
    if (entry < least || entry > std::numeric_limits<std::uint32_t>::max()) {
      return refuse(fill("{} entry {} is out of range", name, entry));
    }
    entries.push_back(static_cast<std::uint32_t>(entry));
  }
  return entries;
}

// The kernel, strides, dilations and paddings of a node over `spatial`
// input extents, with auto_pad made explicit. `kernel` is the weights' or
// the window's extents; `transposed` pads as ConvTranspose's SAME does.
Outcome<Geometry> geometry(const Node& node, std::span<const std::uint32_t> spatial,
                           Dimensions kernel, bool transposed,
                           std::span<const std::uint32_t> output_padding = {}) {
  const std::size_t axes = spatial.size();
  Geometry g;
  g.kernel = std::move(kernel);
  auto stride = per_axis(node, "strides", axes, WindowDefaults::stride, 1);
  auto dilation = per_axis(node, "dilations", axes, WindowDefaults::dilation, 1);
  auto auto_pad = node.string_attribute("auto_pad", WindowDefaults::auto_pad);
  if (!stride || !dilation || !auto_pad) {
    return std::unexpected(!stride     ? stride.error()
                           : !dilation ? dilation.error()
                                       : auto_pad.error());
  }
  g.stride = std::move(*stride);
  g.dilation = std::move(*dilation);
  if (*auto_pad == "NOTSET") {
    auto pads = node.ints_attribute("pads");
    if (!pads) {
      return failed(pads);
    }
    for (std::size_t i = 0; i < axes; ++i) {
      std::int64_t before = WindowDefaults::padding;
      std::int64_t after = WindowDefaults::padding;
      if (*pads) {
        if ((*pads)->size() != 2 * axes) {
          return refuse(fill("pads has {} entries for {} spatial axes", (*pads)->size(), axes));
        }
        before = (**pads)[i];
        after = (**pads)[axes + i];
      }
      if (before < 0 || after < 0 || before > UINT32_MAX || after > UINT32_MAX) {
        return refuse("negative or oversized pads have no equivalent");
      }
      g.before.push_back(static_cast<std::uint32_t>(before));
      g.after.push_back(static_cast<std::uint32_t>(after));
    }
    return g;
  }
  const bool upper = *auto_pad == "SAME_UPPER";
  if (*auto_pad == "VALID") {
    for (std::size_t i = 0; i < axes; ++i) {
      g.before.push_back(0);
      g.after.push_back(0);
    }
    return g;
  }
  if (!upper && *auto_pad != "SAME_LOWER") {
    return refuse(
        fill("auto_pad {} is not one of NOTSET, SAME_UPPER, SAME_LOWER, VALID", *auto_pad));
  }
  for (std::size_t i = 0; i < axes; ++i) {
    const std::int64_t in = spatial[i];
    const std::int64_t step = g.stride[i];
    const auto span = window_span(g.dilation[i], g.kernel[i]);
    if (!span) {
      return refuse("the padding auto_pad asks for exceeds 2^32 - 1");
    }
    std::int64_t total = 0;
    if (transposed) {
      // The result is in * stride: what the formula gives beyond it,
      // stride * (in - 1) + extra + span - in * stride, is padding.
      const std::int64_t extra = output_padding.empty() ? 0 : output_padding[i];
      total = *span + extra - step;
    } else {
      // (out - 1) * stride + span - in, where in - (out - 1) * stride
      // lies in 1 .. stride (is stride for an empty axis).
      const std::int64_t out = (in + step - 1) / step;
      total = *span - (in - (out - 1) * step);
    }
    if (total < 0) {
      total = 0;
    }
    if (total > 2 * std::int64_t{UINT32_MAX}) {
      return refuse("the padding auto_pad asks for exceeds 2^32 - 1");
    }
    const std::int64_t small = total / 2;
    const std::int64_t large = total - small;
    g.before.push_back(static_cast<std::uint32_t>(upper ? small : large));
    g.after.push_back(static_cast<std::uint32_t>(upper ? large : small));
  }
  return g;
}

// The input [N, C, spatial...], refused when it has no spatial axis.
Outcome<const Value*> windowed_input(const Node& node) {
  auto input = node.required(0);
  if (!input) {
    return input;
  }
  if ((*input)->shape.dimensions.size() < 3) {
    return refuse(fill("{} needs an input of rank 3 or more, not {}", node.op_type(),
                       describe((*input)->type, (*input)->shape)));
  }
  return input;
}

// The kernel_shape attribute, checked against the weights' extents.
Outcome<> kernel_matches(const Node& node, std::span<const std::uint32_t> kernel) {
  auto listed = node.ints_attribute("kernel_shape");
  if (!listed) {
    return failed(listed);
  }
  if (*listed) {
    const std::vector<std::int64_t>& given = **listed;
    bool same = given.size() == kernel.size();
    for (std::size_t i = 0; same && i < given.size(); ++i) {
      same = given[i] == kernel[i];
    }
    if (!same) {
      return refuse("kernel_shape differs from the weights' kernel extents");
    }
  }
  return {};
}

// ConvTranspose's output_shape (its spatial extents, or the whole result
// shape) as paddings: what the formula gives beyond each extent is split
// as ONNX splits it (the larger half first unless auto_pad is
// SAME_UPPER); an extent the formula falls short of is made up by output
// padding at the end.
Outcome<> fit_output_shape(const Node& node, std::span<const std::uint32_t> spatial, Geometry& g,
                           Dimensions& output_padding) {
  auto listed = node.ints_attribute("output_shape");
  auto auto_pad = node.string_attribute("auto_pad", WindowDefaults::auto_pad);
  if (!listed || !auto_pad) {
    return std::unexpected(!listed ? listed.error() : auto_pad.error());
  }
  std::span<const std::int64_t> target(**listed);
  if (target.size() == spatial.size() + 2) {
    target = target.subspan(2);
  }
  if (target.size() != spatial.size()) {
    return refuse(
        fill("output_shape has {} entries for {} spatial axes", target.size(), spatial.size()));
  }
  for (std::size_t i = 0; i < spatial.size(); ++i) {
    if (target[i] < 1 || target[i] > UINT32_MAX) {
      return refuse(fill("output_shape entry {} is out of range", target[i]));
    }
    // stride * (in - 1) + output padding + span - target: each term is
    // below 2^64 in size, their sum is checked.
    const auto span = window_span(g.dilation[i], g.kernel[i]);
    std::int64_t total = 0;
    if (!span ||
        __builtin_mul_overflow(std::int64_t{g.stride[i]}, std::int64_t{spatial[i]} - 1, &total) ||
        __builtin_add_overflow(total, std::int64_t{output_padding[i]} + *span - target[i],
                               &total) ||
        total < -std::int64_t{UINT32_MAX} || total > 2 * std::int64_t{UINT32_MAX}) {
      return refuse(fill("output_shape entry {} is out of range", target[i]));
    }
    if (total < 0) {
      output_padding[i] = static_cast<std::uint32_t>(output_padding[i] - total);
      g.before[i] = 0;
      g.after[i] = 0;
      continue;
    }
    const std::int64_t small = total / 2;
    const bool upper = *auto_pad == "SAME_UPPER";
    g.before[i] = static_cast<std::uint32_t>(upper ? small : total - small);
    g.after[i] = static_cast<std::uint32_t>(upper ? total - small : small);
  }
  return {};
}

Outcome<> convolution_node(Node& node, bool transposed) {
  auto input = windowed_input(node);
  auto weights = node.required(1);
  if (!input || !weights) {
    return std::unexpected(!input ? input.error() : weights.error());
  }
  const Dimensions& x = (*input)->shape.dimensions;
  const Dimensions& w = (*weights)->shape.dimensions;
  if (w.size() != x.size()) {
    return refuse(fill("the weights {} do not have the input's rank",
                       describe((*weights)->type, (*weights)->shape)));
  }
  const std::span<const std::uint32_t> spatial = std::span<const std::uint32_t>(x).subspan(2);
  const Dimensions kernel(std::span<const std::uint32_t>(w).subspan(2));
  if (auto checked = kernel_matches(node, kernel); !checked) {
    return checked;
  }
  auto group = node.int_attribute("group", WindowDefaults::group);
  if (!group) {
    return failed(group);
  }
  if (*group < 1 || *group > UINT32_MAX) {
    return refuse(fill("group {} is out of range", *group));
  }
  Dimensions output_padding;
  if (transposed) {
    auto extra =
        per_axis(node, "output_padding", spatial.size(), WindowDefaults::output_padding, 0);
    if (!extra) {
      return failed(extra);
    }
    output_padding = std::move(*extra);
  }
  auto g = geometry(node, spatial, kernel, transposed, output_padding);
  if (!g) {
    return failed(g);
  }
  if (transposed && node.attribute("output_shape") != nullptr) {
    if (auto fitted = fit_output_shape(node, spatial, *g, output_padding); !fitted) {
      return fitted;
    }
  }
  auto x_id = node.operand(0);
  auto w_id = node.operand(1);
  if (!x_id || !w_id) {
    return std::unexpected(!x_id ? x_id.error() : w_id.error());
  }
  std::optional<ValueId> bias;
  if (node.input(2) != nullptr) {
    auto b_id = node.operand(2);
    if (!b_id) {
      return failed(b_id);
    }
    bias = *b_id;
  }
  const auto groups = static_cast<std::uint32_t>(*group);
  Result<ValueId> appended = [&]() -> Result<ValueId> {
    if (transposed) {
      TransposedConvolutionOptions options{g->stride, g->dilation,    g->before,
                                           g->after,  output_padding, groups};
      return bias ? node.graph().transposed_convolution(*x_id, *w_id, *bias, std::move(options))
                  : node.graph().transposed_convolution(*x_id, *w_id, std::move(options));
    }
    ConvolutionOptions options{g->stride, g->dilation, g->before, g->after, groups};
    return bias ? node.graph().convolution(*x_id, *w_id, *bias, std::move(options))
                : node.graph().convolution(*x_id, *w_id, std::move(options));
  }();
  auto result = node.append(std::move(appended));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

Outcome<> pool_node(Node& node, PoolOp op, bool global) {
  auto input = windowed_input(node);
  if (!input) {
    return failed(input);
  }
  if (node.wants_output(1)) {
    return refuse("its indices output has no equivalent");
  }
  const Dimensions& x = (*input)->shape.dimensions;
  const std::span<const std::uint32_t> spatial = std::span<const std::uint32_t>(x).subspan(2);
  PoolOptions options;
  if (global) {
    options.window = Dimensions(spatial);
  } else {
    auto storage = node.int_attribute("storage_order", WindowDefaults::storage_order);
    auto ceil = node.int_attribute("ceil_mode", WindowDefaults::ceil_mode);
    auto listed = node.ints_attribute("kernel_shape");
    if (!storage || !ceil || !listed) {
      return std::unexpected(!storage ? storage.error() : !ceil ? ceil.error() : listed.error());
    }
    if (*storage != 0) {
      return refuse("storage_order 1 (column-major indices) has no equivalent");
    }
    if (!*listed) {
      return refuse("kernel_shape is required");
    }
    auto window = per_axis(node, "kernel_shape", spatial.size(), 1, 1);
    if (!window) {
      return failed(window);
    }
    auto g = geometry(node, spatial, *window, false);
    if (!g) {
      return failed(g);
    }
    options = PoolOptions{std::move(g->kernel), std::move(g->stride), std::move(g->dilation),
                          std::move(g->before), std::move(g->after),  *ceil != 0};
  }
  auto id = node.operand(0);
  if (!id) {
    return failed(id);
  }
  auto result = node.append(node.graph().pool(op, *id, std::move(options)));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

}  // namespace

Outcome<> conv(Node& node) { return convolution_node(node, false); }
Outcome<> conv_transpose(Node& node) { return convolution_node(node, true); }
Outcome<> max_pool(Node& node) { return pool_node(node, PoolOp::Max, false); }
Outcome<> average_pool(Node& node) { return pool_node(node, PoolOp::Average, false); }
Outcome<> global_max_pool(Node& node) { return pool_node(node, PoolOp::Max, true); }
Outcome<> global_average_pool(Node& node) { return pool_node(node, PoolOp::Average, true); }

// ONNX's values for the attributes a BatchNormalization leaves out
// (is_test before opset 7, spatial before 9, training_mode from 14).
struct BatchNormalizationDefaults {
  static constexpr float epsilon = 1e-5F;
  static constexpr std::int64_t is_test = 0;
  static constexpr std::int64_t spatial = 1;
  static constexpr std::int64_t training_mode = 0;
};

Outcome<> batch_normalization(Node& node) {
  for (std::size_t i = 1; i < node.output_count(); ++i) {
    if (node.wants_output(i)) {
      return refuse("its running mean and variance outputs (training) have no equivalent");
    }
  }
  auto training = node.int_attribute("training_mode", BatchNormalizationDefaults::training_mode);
  auto spatial = node.int_attribute("spatial", BatchNormalizationDefaults::spatial);
  auto epsilon = node.float_attribute("epsilon", BatchNormalizationDefaults::epsilon);
  if (!training || !spatial || !epsilon) {
    return std::unexpected(!training  ? training.error()
                           : !spatial ? spatial.error()
                                      : epsilon.error());
  }
  if (*training != 0) {
    return refuse("training_mode has no equivalent: only the inference form is read");
  }
  if (node.opset() < 7) {
    auto is_test = node.int_attribute("is_test", BatchNormalizationDefaults::is_test);
    if (!is_test) {
      return failed(is_test);
    }
    if (*is_test == 0) {
      return refuse(
          "is_test 0 (training, its default before opset 7) has no equivalent: only the "
          "inference form is read");
    }
  }
  if (*spatial != 1) {
    return refuse("spatial 0 (statistics per element) has no equivalent");
  }
  std::array<ValueId, 5> ids{};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (auto required = node.required(i); !required) {
      return failed(required);
    }
    auto id = node.operand(i);
    if (!id) {
      return failed(id);
    }
    ids[i] = *id;
  }
  auto result =
      node.append(node.graph().batch_norm(ids[0], ids[1], ids[2], ids[3], ids[4], *epsilon));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

// ONNX's value for the epsilon a GroupNormalization leaves out; num_groups
// is required.
constexpr float group_normalization_epsilon = 1e-5F;

Outcome<> group_normalization(Node& node) {
  auto input = node.required(0);
  auto scale = node.required(1);
  auto bias = node.required(2);
  if (!input || !scale || !bias) {
    return std::unexpected(!input ? input.error() : !scale ? scale.error() : bias.error());
  }
  auto groups = node.int_attribute("num_groups", 0);
  auto epsilon = node.float_attribute("epsilon", group_normalization_epsilon);
  if (!groups || !epsilon) {
    return std::unexpected(!groups ? groups.error() : epsilon.error());
  }
  if (node.attribute("num_groups") == nullptr) {
    return refuse("num_groups is required");
  }
  if (*groups < 1 || *groups > UINT32_MAX) {
    return refuse(fill("num_groups {} is out of range", *groups));
  }
  const Dimensions& x = (*input)->shape.dimensions;
  if (x.size() < 2) {
    return refuse(fill("GroupNormalization needs an input of rank 2 or more, not {}",
                       describe((*input)->type, (*input)->shape)));
  }
  const auto group_count = static_cast<std::uint32_t>(*groups);
  const std::uint32_t channels = x[1];
  auto x_id = node.operand(0);
  if (!x_id) {
    return failed(x_id);
  }
  // Before opset 21, scale and bias hold one entry per group: each is
  // repeated over its group's channels.
  const auto per_channel = [&](std::size_t index) -> Outcome<ValueId> {
    auto id = node.operand(index);
    if (!id) {
      return id;
    }
    const Dimensions& shape = node.input(index)->shape.dimensions;
    if (shape.size() != 1 || shape[0] != group_count || group_count == channels ||
        channels % group_count != 0) {
      return id;
    }
    auto column = node.append(node.graph().view(*id, {group_count, 1}));
    if (!column) {
      return column;
    }
    auto spread = node.append(node.graph().expand(*column, {group_count, channels / group_count}));
    if (!spread) {
      return spread;
    }
    return node.append(node.graph().view(*spread, {channels}));
  };
  auto scale_id = per_channel(1);
  if (!scale_id) {
    return failed(scale_id);
  }
  auto bias_id = per_channel(2);
  if (!bias_id) {
    return failed(bias_id);
  }
  auto result =
      node.append(node.graph().group_norm(*x_id, *scale_id, *bias_id, {group_count, *epsilon}));
  if (!result) {
    return failed(result);
  }
  return node.define_graph(0, *result);
}

}  // namespace graph::onnx::detail::window
