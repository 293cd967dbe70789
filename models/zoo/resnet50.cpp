// ResNet-50 (torchvision's form, with the stride on each block's 3 x 3
// convolution) at 224 pixels, batch 2: a 7 x 7 stem convolution with batch
// norm, ReLU and a 3 x 3 max pool, four stages of 3, 4, 6 and 3 bottleneck
// blocks, global average pooling and a classifier of 1000 classes. Batch
// norm is in inference form; its running statistics are host inputs, as
// they are buffers, not parameters, of the PyTorch modules. The stages
// differ in shape, so the blocks are appended one by one in either layout.

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "blocks.hpp"
#include "graph_models.hpp"
#include "recorder.hpp"

namespace graph::models {
namespace {

using detail::Recorder;

constexpr std::uint32_t batch = 2;
constexpr std::uint32_t image = 224;
constexpr std::uint32_t channels = 3;
constexpr std::uint32_t stem_width = 64;
constexpr std::uint32_t expansion = 4;
constexpr std::uint32_t classes = 1000;
constexpr float epsilon = 1e-5F;

struct Stage {
  std::uint32_t blocks;
  std::uint32_t width;   // of the block's 1 x 1 and 3 x 3 convolutions
  std::uint32_t stride;  // of its first block
};
constexpr std::array<Stage, 4> stages{{
    {.blocks = 3, .width = 64, .stride = 1},
    {.blocks = 4, .width = 128, .stride = 2},
    {.blocks = 6, .width = 256, .stride = 2},
    {.blocks = 3, .width = 512, .stride = 2},
}};

// A square convolution without bias: its weight [out, in, kernel, kernel],
// its stride and its padding on both sides of both axes.
struct Conv {
  std::uint32_t out;
  std::uint32_t in;
  std::uint32_t kernel;
  std::uint32_t stride = 1;
  std::uint32_t padding = 0;
};

// The same entry on both spatial axes, or no list where it is the default.
Dimensions both_axes(std::uint32_t entry, std::uint32_t fallback) {
  return entry == fallback ? Dimensions{} : Dimensions{entry, entry};
}

// The convolution `conv` of `x` with the weight "{module}.weight" (point
// `conv_point`), then batch norm with "{bn_module}.weight", ".bias",
// ".running_mean" and ".running_var" (point `bn_point`).
ValueId conv_bn(Recorder<ComputeGraph>& at, const std::string& conv_point,
                const std::string& bn_point, ValueId x, const std::string& module,
                const std::string& bn_module, const Conv& conv) {
  ComputeGraph& g = at.builder();
  const auto parameter = [&](const std::string& name, std::initializer_list<std::uint32_t> shape) {
    return at(name, g.parameter(name, shape));
  };
  const auto statistic = [&](const std::string& name) {
    return at(name, g.host_input(name, {conv.out}));
  };
  const ValueId weight =
      parameter(module + ".weight", {conv.out, conv.in, conv.kernel, conv.kernel});
  const ValueId convolved =
      at(conv_point, g.convolution(x, weight,
                                   {.stride = both_axes(conv.stride, 1),
                                    .padding_before = both_axes(conv.padding, 0),
                                    .padding_after = both_axes(conv.padding, 0)}));
  const ValueId scale = parameter(bn_module + ".weight", {conv.out});
  const ValueId bias = parameter(bn_module + ".bias", {conv.out});
  const ValueId mean = statistic(bn_module + ".running_mean");
  const ValueId variance = statistic(bn_module + ".running_var");
  return at(bn_point, g.batch_norm(convolved, scale, bias, mean, variance, epsilon));
}

// Bottleneck block `prefix` ("layer2.0.") on `x` of `in` channels: 1 x 1
// to `width`, 3 x 3 with `stride`, 1 x 1 to width * expansion, plus `x`
// or, where the shape changes, its downsample branch; then ReLU.
ValueId bottleneck(Recorder<ComputeGraph>& at, const std::string& prefix, ValueId x,
                   std::uint32_t in, std::uint32_t width, std::uint32_t stride) {
  ComputeGraph& g = at.builder();
  const std::uint32_t out = width * expansion;
  const auto unit = [&](std::string_view point, std::string_view bn_point, ValueId input,
                        std::string_view module, std::string_view bn_module, const Conv& conv) {
    return conv_bn(at, prefix + std::string(point), prefix + std::string(bn_point), input,
                   prefix + std::string(module), prefix + std::string(bn_module), conv);
  };
  const ValueId bn1 =
      unit("conv1", "bn1", x, "conv1", "bn1", {.out = width, .in = in, .kernel = 1});
  const ValueId relu1 = at(prefix + "relu1", g.unary(UnaryOp::Relu, bn1));
  const ValueId bn2 =
      unit("conv2", "bn2", relu1, "conv2", "bn2",
           {.out = width, .in = width, .kernel = 3, .stride = stride, .padding = 1});
  const ValueId relu2 = at(prefix + "relu2", g.unary(UnaryOp::Relu, bn2));
  const ValueId bn3 =
      unit("conv3", "bn3", relu2, "conv3", "bn3", {.out = out, .in = width, .kernel = 1});
  ValueId shortcut = x;
  if (stride != 1 || in != out) {
    shortcut = unit("shortcut_conv", "shortcut", x, "downsample.0", "downsample.1",
                    {.out = out, .in = in, .kernel = 1, .stride = stride});
  }
  const ValueId sum = at(prefix + "sum", g.add(bn3, shortcut));
  return at(prefix + "out", g.unary(UnaryOp::Relu, sum));
}

}  // namespace

ModelResult<Model> build_resnet50(Layers /*layers*/) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId pixels = at.host_input("pixel_values", {batch, channels, image, image});
  const ValueId bn1 =
      conv_bn(at, "conv1", "bn1", pixels, "conv1", "bn1",
              {.out = stem_width, .in = channels, .kernel = 7, .stride = 2, .padding = 3});
  const ValueId relu = at("relu", g.unary(UnaryOp::Relu, bn1));
  ValueId x = at(
      "maxpool",
      g.pool(
          PoolOp::Max, relu,
          {.window = {3, 3}, .stride = {2, 2}, .padding_before = {1, 1}, .padding_after = {1, 1}}));

  std::uint32_t in = stem_width;
  for (std::size_t s = 0; s < stages.size(); ++s) {
    const Stage& stage = stages[s];
    for (std::uint32_t block = 0; block < stage.blocks; ++block) {
      const std::string prefix =
          "layer" + std::to_string(s + 1) + "." + std::to_string(block) + ".";
      x = bottleneck(at, prefix, x, in, stage.width, block == 0 ? stage.stride : 1);
      in = stage.width * expansion;
    }
  }

  // Global average pooling: the mean over the two spatial axes.
  const ValueId pooled =
      at("pooled", g.reduce(x, {.op = ReduceOp::Mean, .axes = {2, 3}, .keep_dims = false}));
  const ValueId fc_weight = at.parameter("fc.weight", {classes, in});
  const ValueId fc_bias = at.parameter("fc.bias", {classes});
  const ValueId class_logits =
      detail::linear(at, "class_logits", pooled, fc_weight, fc_bias, detail::out_by_in);
  at.output("class_logits", class_logits);
  return detail::finish("resnet50", std::move(g), std::move(log));
}

}  // namespace graph::models
