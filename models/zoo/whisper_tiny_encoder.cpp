// Whisper-tiny's audio encoder on 30 seconds of audio: 80 log-mel bins by
// 3000 frames, two 1-D convolutions of kernel 3 (the second with stride 2,
// halving the frames to 1500), each followed by GELU, a position table
// added whole, then a pre-LN encoder of 4 layers, width 384, 6 heads of 64,
// MLP 1536, and a final layer norm; batch 2. The key projection has no
// bias.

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

constexpr std::uint32_t batch = 2;
constexpr std::uint32_t mel_bins = 80;
constexpr std::uint32_t frames = 3000;
constexpr std::uint32_t positions = frames / 2;  // after the stride-2 convolution
constexpr std::uint32_t kernel = 3;
constexpr std::uint32_t width = 384;
constexpr std::uint32_t heads = 6;
constexpr std::uint32_t head_width = 64;
constexpr std::uint32_t layer_count = 4;
constexpr std::uint32_t mlp_width = 1536;
constexpr float epsilon = 1e-5F;
constexpr detail::HeadLayout head_layout{
    .batch = batch, .tokens = positions, .heads = heads, .head_width = head_width};

// The attention's weights, in the order of its parameters and sequences.
enum AttentionWeight : std::size_t {
  QueryWeight,
  QueryBias,
  KeyWeight,
  ValueWeight,
  ValueBias,
  AttnOutWeight,
  AttnOutBias,
  AttentionWeightCount
};
using Weights = detail::PreLnWeights<AttentionWeightCount>;

template <class Builder>
ValueId attention(Recorder<Builder>& at, ValueId ln1,
                  std::span<const ValueId, AttentionWeightCount> w) {
  Builder& b = at.builder();
  const ValueId q = detail::linear(at, "q", ln1, w[QueryWeight], w[QueryBias], detail::out_by_in);
  const ValueId q_heads = detail::split_heads(at, "q", q, head_layout);
  // The key projection alone has no bias: its product is the point itself.
  const ValueId k = at("k", b.gemm_with_options(ln1, w[KeyWeight], detail::out_by_in));
  const ValueId k_heads = detail::split_heads(at, "k", k, head_layout);
  const ValueId v = detail::linear(at, "v", ln1, w[ValueWeight], w[ValueBias], detail::out_by_in);
  const ValueId v_heads = detail::split_heads(at, "v", v, head_layout);
  const ValueId attn = at(
      "attn", b.flash_attention_with_options(q_heads, k_heads, v_heads, detail::attention(false)));
  const ValueId merged = detail::merge_heads(at, attn, head_layout);
  return detail::linear(at, "attn_out", merged, w[AttnOutWeight], w[AttnOutBias],
                        detail::out_by_in);
}

template <class Builder>
ValueId layer(Recorder<Builder>& at, const LayerArgs& a) {
  return detail::pre_ln_layer<AttentionWeightCount>(
      at, a.in, a.weights, {.epsilon = epsilon},
      [](auto& in_layer, ValueId ln1, auto weights) { return attention(in_layer, ln1, weights); });
}

}  // namespace

ModelResult<Model> build_whisper_tiny_encoder(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  // Two convolutions along the frames, padded by one on both sides; the
  // second halves them.
  const ValueId features = at.host_input("input_features", {batch, mel_bins, frames});
  const ValueId conv1_weight = at.parameter("conv1.weight", {width, mel_bins, kernel});
  const ValueId conv1_bias = at.parameter("conv1.bias", {width});
  const ValueId conv1 = at("conv1", g.convolution(features, conv1_weight, conv1_bias,
                                                  {.padding_before = {1}, .padding_after = {1}}));
  const ValueId conv1_act = at("conv1_act", g.gelu(conv1));
  const ValueId conv2_weight = at.parameter("conv2.weight", {width, width, kernel});
  const ValueId conv2_bias = at.parameter("conv2.bias", {width});
  const ValueId conv2 =
      at("conv2", g.convolution(conv1_act, conv2_weight, conv2_bias,
                                {.stride = {2}, .padding_before = {1}, .padding_after = {1}}));
  const ValueId conv2_act = at("conv2_act", g.gelu(conv2));

  // Frames first, then one position a frame.
  const ValueId frames_first = at("frames", g.permute(conv2_act, {0, 2, 1}));
  const ValueId position_table = at.parameter("embed_positions.weight", {positions, width});
  const ValueId embeddings = at("embeddings", g.add(frames_first, position_table));

  const std::array<detail::LayerWeight, Weights::count> weights{{
      {.name = "self_attn_layer_norm.weight", .shape = {width}},
      {.name = "self_attn_layer_norm.bias", .shape = {width}},
      {.name = "self_attn.q_proj.weight", .shape = {width, width}},
      {.name = "self_attn.q_proj.bias", .shape = {width}},
      {.name = "self_attn.k_proj.weight", .shape = {width, width}},
      {.name = "self_attn.v_proj.weight", .shape = {width, width}},
      {.name = "self_attn.v_proj.bias", .shape = {width}},
      {.name = "self_attn.out_proj.weight", .shape = {width, width}},
      {.name = "self_attn.out_proj.bias", .shape = {width}},
      {.name = "final_layer_norm.weight", .shape = {width}},
      {.name = "final_layer_norm.bias", .shape = {width}},
      {.name = "fc1.weight", .shape = {mlp_width, width}},
      {.name = "fc1.bias", .shape = {mlp_width}},
      {.name = "fc2.weight", .shape = {width, mlp_width}},
      {.name = "fc2.bias", .shape = {width}},
  }};
  const ValueId layers_out = detail::layer_stack(
      at, {.count = layer_count, .carried = embeddings, .invariant = {}, .weights = weights},
      layers, [](auto& in_layer, const LayerArgs& args) { return layer(in_layer, args); });

  const ValueId norm_weight = at.parameter("layer_norm.weight", {width});
  const ValueId norm_bias = at.parameter("layer_norm.bias", {width});
  const ValueId final_norm = at(
      "final_norm", g.layer_norm(layers_out, norm_weight, norm_bias, detail::last_axis(epsilon)));
  at.output("final_norm", final_norm);
  return detail::finish("whisper_tiny_encoder", std::move(g), std::move(log));
}

}  // namespace graph::models
