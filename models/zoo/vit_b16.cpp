// ViT-B/16 at 224 pixels: a pre-LN encoder of 12 layers, width 768, 12
// heads of 64, MLP 3072, on 16 x 16 patches of an RGB image plus a class
// token, 1000 classes; batch 2. The patch embedding is written without a
// convolution: the image is cut into patches by view and permute, and the
// convolution's weight, flattened the same way, multiplies them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "blocks.hpp"
#include "graph_models.hpp"
#include "recorder.hpp"

namespace graph::models {
namespace {

using detail::LayerArgs;
using detail::Recorder;

// Every shape below is built from these constants, so a change of size belongs here and not in the
// calls.
constexpr std::uint32_t batch = 2;
constexpr std::uint32_t image = 224;
constexpr std::uint32_t channels = 3;
constexpr std::uint32_t patch = 16;
// The division must come out even: patch_grid splits each image side into grid * patch pixels, and
// 14 * 16 = 224 keeps the view's element count.
constexpr std::uint32_t grid = image / patch;                   // 14 patches a side
constexpr std::uint32_t patch_count = grid * grid;              // 196
// The values in one flattened patch. It equals width here, but this is the projection's input size
// and width its output size, so the two are not interchangeable.
constexpr std::uint32_t patch_size = channels * patch * patch;  // 768
constexpr std::uint32_t tokens = patch_count + 1;               // and the class token
constexpr std::uint32_t width = 768;
constexpr std::uint32_t heads = 12;
// heads * head_width is 12 * 64 = 768, the same as width; the attention weights are shaped width
// by width and rely on that.
constexpr std::uint32_t head_width = 64;
constexpr std::uint32_t layer_count = 12;
constexpr std::uint32_t mlp_width = 3072;
constexpr std::uint32_t classes = 1000;
constexpr float epsilon = 1e-12F;
constexpr detail::HeadLayout head_layout{
    .batch = batch, .tokens = tokens, .heads = heads, .head_width = head_width};

// The attention's weights (self_attention's eight) come after the first
// norm's.
using Weights = detail::PreLnWeights<8>;

template <class Builder>
ValueId layer(Recorder<Builder>& at, const LayerArgs& a) {
  return detail::pre_ln_layer<8>(
      at, a.in, a.weights, {.epsilon = epsilon, .residual = detail::Residual::sublayer_first},
      [](auto& in_layer, ValueId ln1, std::span<const ValueId, 8> weights) {
        return detail::self_attention(in_layer, ln1, weights, head_layout, false);
      });
}

}  // namespace

ModelResult<Model> build_vit_b16(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  // Patches: [batch, channel, patch row, row, patch column, column], then
  // the patch axes first and each patch flattened channel, row, column.
  const ValueId pixels = at.host_input("pixel_values", {batch, channels, image, image});
  const ValueId projection_weight = at.parameter("embeddings.patch_embeddings.projection.weight",
                                                 {width, channels, patch, patch});
  const ValueId projection_bias =
      at.parameter("embeddings.patch_embeddings.projection.bias", {width});
  const ValueId patch_grid =
      at("patch_grid", g.view(pixels, {batch, channels, grid, patch, grid, patch}));
  const ValueId patch_perm = at("patch_perm", g.permute(patch_grid, {0, 2, 4, 1, 3, 5}));
  const ValueId patches = at("patches", g.view(patch_perm, {batch, patch_count, patch_size}));
  const ValueId patch_weight = at("patch_weight", g.view(projection_weight, {width, patch_size}));
  const ValueId patch_embeds =
      detail::linear(at, "patch_embeds", patches, patch_weight, projection_bias, detail::out_by_in);

  // The class token goes before the patches of every image.
  const ValueId cls_token = at.parameter("embeddings.cls_token", {1, 1, width});
  const ValueId cls_expanded = at("cls_expanded", g.expand(cls_token, {batch, 1, width}));
  const ValueId all_tokens = at("tokens", g.concat({cls_expanded, patch_embeds}, 1));
  const ValueId positions = at.parameter("embeddings.position_embeddings", {1, tokens, width});
  const ValueId embeddings = at("embeddings", g.add(all_tokens, positions));

  const std::array<detail::LayerWeight, Weights::count> weights{{
      {.name = "layernorm_before.weight", .shape = {width}},
      {.name = "layernorm_before.bias", .shape = {width}},
      {.name = "attention.attention.query.weight", .shape = {width, width}},
      {.name = "attention.attention.query.bias", .shape = {width}},
      {.name = "attention.attention.key.weight", .shape = {width, width}},
      {.name = "attention.attention.key.bias", .shape = {width}},
      {.name = "attention.attention.value.weight", .shape = {width, width}},
      {.name = "attention.attention.value.bias", .shape = {width}},
      {.name = "attention.output.dense.weight", .shape = {width, width}},
      {.name = "attention.output.dense.bias", .shape = {width}},
      {.name = "layernorm_after.weight", .shape = {width}},
      {.name = "layernorm_after.bias", .shape = {width}},
      {.name = "intermediate.dense.weight", .shape = {mlp_width, width}},
      {.name = "intermediate.dense.bias", .shape = {mlp_width}},
      {.name = "output.dense.weight", .shape = {width, mlp_width}},
      {.name = "output.dense.bias", .shape = {width}},
  }};
  const ValueId layers_out = detail::layer_stack(
      at, {.count = layer_count, .carried = embeddings, .invariant = {}, .weights = weights},
      layers, [](auto& in_layer, const LayerArgs& args) { return layer(in_layer, args); });

  // The head classifies the class token.
  const ValueId norm_weight = at.parameter("layernorm.weight", {width});
  const ValueId norm_bias = at.parameter("layernorm.bias", {width});
  const ValueId final_norm = at(
      "final_norm", g.layer_norm(layers_out, norm_weight, norm_bias, detail::last_axis(epsilon)));
  const ValueId cls_out =
      at("cls_out", g.slice(final_norm, {.axis = 1, .start = 0, .stop = 1, .step = 1}));
  const ValueId cls_flat = at("cls_flat", g.view(cls_out, {batch, width}));
  const ValueId classifier_weight = at.parameter("classifier.weight", {classes, width});
  const ValueId classifier_bias = at.parameter("classifier.bias", {classes});
  const ValueId class_logits = detail::linear(at, "class_logits", cls_flat, classifier_weight,
                                              classifier_bias, detail::out_by_in);
  at.output("class_logits", class_logits);
  return detail::finish("vit_b16", std::move(g), std::move(log));
}

}  // namespace graph::models
