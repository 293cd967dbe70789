// T5-small: an encoder and a decoder of 6 pre-RMS-norm layers each, width
// 512, 8 heads of 64, ReLU MLP 2048, vocabulary 32128, no biases; batch 2,
// the encoder at 512 tokens with a padding mask, the decoder at 128 with
// causal self-attention and cross-attention on the encoder's output.
// Attention is unscaled, as T5's weights expect. Each stack's relative
// position bias is looked up once, from host-computed bucket indices, and
// given to every self-attention of the stack as its bias. The head is tied
// to the shared embedding, its input scaled by 1/sqrt(width).

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "blocks.hpp"
#include "graph_models.hpp"
#include "recorder.hpp"

namespace graph::models {
namespace {

using detail::LayerArgs;
using detail::Recorder;

constexpr std::uint32_t batch = 2;
constexpr std::uint32_t encoder_tokens = 512;
constexpr std::uint32_t decoder_tokens = 128;
constexpr std::uint32_t vocabulary = 32128;
constexpr std::uint32_t width = 512;
constexpr std::uint32_t heads = 8;
constexpr std::uint32_t head_width = 64;
constexpr std::uint32_t inner = heads * head_width;
constexpr std::uint32_t layer_count = 6;
constexpr std::uint32_t mlp_width = 2048;
constexpr std::uint32_t buckets = 32;
constexpr float epsilon = 1e-6F;

constexpr detail::HeadLayout encoder_layout{
    .batch = batch, .tokens = encoder_tokens, .heads = heads, .head_width = head_width};
constexpr detail::HeadLayout decoder_layout{
    .batch = batch, .tokens = decoder_tokens, .heads = heads, .head_width = head_width};

// T5's attention scores are not scaled (its projections have no biases
// either).
[[nodiscard]] AttentionOptions unscaled(bool causal) {
  return AttentionOptions{.causal = causal, .scale = AttentionScale::value(1.0F)};
}

// The four projections of an attention, in the order of their parameters.
enum Projection : std::size_t { Query, Key, Value, Output, ProjectionCount };

// An attention of `x` on `memory` (x itself for self-attention) with the
// weights w[Query] ... w[Output] stored [out, in]. Self-attention ("attn")
// records q, k, v with their heads, "attn", its merge and "attn_out"; any
// other `name` records "{name}_q" ... "{name}", "{name}_seq",
// "{name}_merged" and "{name}_out". Returns "{name}_out".
template <class Builder>
ValueId attention(Recorder<Builder>& at, std::string_view name, ValueId x, ValueId memory,
                  std::span<const ValueId> w, const detail::HeadLayout& query_layout,
                  const detail::HeadLayout& memory_layout, const AttentionOptions& options) {
  Builder& b = at.builder();
  const std::string prefix = name == "attn" ? "" : std::string(name) + "_";
  const auto heads_of = [&](std::string_view what, ValueId source, ValueId weight,
                            const detail::HeadLayout& layout) {
    const std::string point = prefix + std::string(what);
    const ValueId projection = at(point, b.gemm_with_options(source, weight, detail::out_by_in));
    return detail::split_heads(at, point, projection, layout);
  };
  const ValueId q_heads = heads_of("q", x, w[Query], query_layout);
  const ValueId k_heads = heads_of("k", memory, w[Key], memory_layout);
  const ValueId v_heads = heads_of("v", memory, w[Value], memory_layout);
  const ValueId attn = at(name, b.flash_attention_with_options(q_heads, k_heads, v_heads, options));
  const ValueId merged = detail::merge_heads(at, attn, query_layout, name);
  return at(std::string(name) + "_out", b.gemm_with_options(merged, w[Output], detail::out_by_in));
}

// The feed-forward block: up ("mlp_up"), ReLU ("mlp_act"), down
// ("mlp_down"), the weights wi and wo stored [out, in].
template <class Builder>
ValueId relu_mlp(Recorder<Builder>& at, ValueId x, ValueId wi, ValueId wo) {
  Builder& b = at.builder();
  const ValueId up = at("mlp_up", b.gemm_with_options(x, wi, detail::out_by_in));
  const ValueId act = at("mlp_act", b.unary(UnaryOp::Relu, up));
  return at("mlp_down", b.gemm_with_options(act, wo, detail::out_by_in));
}

// An encoder layer's weights, in the order of its parameters and sequences.
enum EncoderWeight : std::size_t {
  EncoderAttention,  // q, k, v, o
  EncoderAttentionNorm = EncoderAttention + ProjectionCount,
  EncoderMlpIn,
  EncoderMlpOut,
  EncoderMlpNorm,
  EncoderWeightCount
};

// A decoder layer's weights.
enum DecoderWeight : std::size_t {
  DecoderSelfAttention,  // q, k, v, o
  DecoderSelfNorm = DecoderSelfAttention + ProjectionCount,
  DecoderCrossAttention,  // q, k, v, o
  DecoderCrossNorm = DecoderCrossAttention + ProjectionCount,
  DecoderMlpIn,
  DecoderMlpOut,
  DecoderMlpNorm,
  DecoderWeightCount
};

// The values every encoder layer reads unchanged, and every decoder layer.
enum EncoderInvariant : std::size_t { EncoderBias, EncoderMask };
enum DecoderInvariant : std::size_t { EncoderOutput, DecoderBias, DecoderMask };

template <class Builder>
ValueId encoder_layer(Recorder<Builder>& at, const LayerArgs& a) {
  Builder& b = at.builder();
  const auto& w = a.weights;
  AttentionOptions options = unscaled(false);
  options.bias = a.invariant[EncoderBias];
  options.mask = a.invariant[EncoderMask];
  const ValueId ln1 =
      at("ln1", b.rms_norm(a.in, w[EncoderAttentionNorm], detail::last_axis(epsilon)));
  const ValueId attn_out =
      attention(at, "attn", ln1, ln1, w.subspan(EncoderAttention, ProjectionCount), encoder_layout,
                encoder_layout, options);
  const ValueId residual1 = at("residual1", b.add(a.in, attn_out));
  const ValueId ln2 =
      at("ln2", b.rms_norm(residual1, w[EncoderMlpNorm], detail::last_axis(epsilon)));
  const ValueId mlp_down = relu_mlp(at, ln2, w[EncoderMlpIn], w[EncoderMlpOut]);
  return at("out", b.add(residual1, mlp_down));
}

template <class Builder>
ValueId decoder_layer(Recorder<Builder>& at, const LayerArgs& a) {
  Builder& b = at.builder();
  const auto& w = a.weights;
  AttentionOptions self_options = unscaled(true);
  self_options.bias = a.invariant[DecoderBias];
  AttentionOptions cross_options = unscaled(false);
  cross_options.mask = a.invariant[DecoderMask];
  const ValueId ln1 = at("ln1", b.rms_norm(a.in, w[DecoderSelfNorm], detail::last_axis(epsilon)));
  const ValueId attn_out =
      attention(at, "attn", ln1, ln1, w.subspan(DecoderSelfAttention, ProjectionCount),
                decoder_layout, decoder_layout, self_options);
  const ValueId residual1 = at("residual1", b.add(a.in, attn_out));
  const ValueId ln2 =
      at("ln2", b.rms_norm(residual1, w[DecoderCrossNorm], detail::last_axis(epsilon)));
  const ValueId cross_out = attention(at, "cross", ln2, a.invariant[EncoderOutput],
                                      w.subspan(DecoderCrossAttention, ProjectionCount),
                                      decoder_layout, encoder_layout, cross_options);
  const ValueId residual2 = at("residual2", b.add(residual1, cross_out));
  const ValueId ln3 =
      at("ln3", b.rms_norm(residual2, w[DecoderMlpNorm], detail::last_axis(epsilon)));
  const ValueId mlp_down = relu_mlp(at, ln3, w[DecoderMlpIn], w[DecoderMlpOut]);
  return at("out", b.add(residual2, mlp_down));
}

// A stack's relative position bias, [1, heads, q, k]: the table [buckets,
// heads] looked up by the host's bucket indices [q, k] ("{stack}.position_
// bias_rows", [q, k, heads]), heads first ("{stack}.position_bias_heads")
// and viewed with an axis of 1 for the batch ("{stack}.position_bias").
ValueId position_bias(Recorder<ComputeGraph>& at, const std::string& stack, ValueId bucket_ids,
                      ValueId table, std::uint32_t tokens) {
  ComputeGraph& g = at.builder();
  const ValueId rows = at(stack + ".position_bias_rows", g.gather(table, bucket_ids, 0));
  const ValueId per_head = at(stack + ".position_bias_heads", g.permute(rows, {2, 0, 1}));
  return at(stack + ".position_bias", g.view(per_head, {1, heads, tokens, tokens}));
}

// The weights of an attention "{module}.q.weight" ... "{module}.o.weight".
std::array<detail::LayerWeight, ProjectionCount> attention_weights(std::string_view q,
                                                                   std::string_view k,
                                                                   std::string_view v,
                                                                   std::string_view o) {
  return {{
      {.name = q, .shape = {inner, width}},
      {.name = k, .shape = {inner, width}},
      {.name = v, .shape = {inner, width}},
      {.name = o, .shape = {width, inner}},
  }};
}

}  // namespace

ModelResult<Model> build_t5_small(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  constexpr ElementType i64 = ElementType::I64;
  const ValueId input_ids = at.host_input("input_ids", {batch, encoder_tokens}, i64);
  const ValueId attention_mask = at.host_input("attention_mask", {batch, encoder_tokens}, i64);
  const ValueId decoder_input_ids =
      at.host_input("decoder_input_ids", {batch, decoder_tokens}, i64);
  const ValueId encoder_buckets =
      at.host_input("encoder.position_buckets", {encoder_tokens, encoder_tokens}, i64);
  const ValueId decoder_buckets =
      at.host_input("decoder.position_buckets", {decoder_tokens, decoder_tokens}, i64);
  const ValueId shared = at.parameter("shared.weight", {vocabulary, width});

  // The padding mask (1 a token, 0 padding) as the keys every query of
  // every head may attend.
  const ValueId mask_zero = at("mask_zero", g.constant(0, i64));
  const ValueId keep =
      at("attention_keep", g.compare(CompareOp::NotEqual, attention_mask, mask_zero));
  const ValueId keep_keys = at("attention_keep_keys", g.view(keep, {batch, 1, 1, encoder_tokens}));

  // Encoder.
  const ValueId encoder_embeddings = at("encoder.embeddings", g.gather(shared, input_ids, 0));
  const ValueId encoder_table = at.parameter(
      "encoder.layers.0.layer.0.SelfAttention.relative_attention_bias.weight", {buckets, heads});
  const ValueId encoder_bias =
      position_bias(at, "encoder", encoder_buckets, encoder_table, encoder_tokens);
  const auto encoder_attention =
      attention_weights("layer.0.SelfAttention.q.weight", "layer.0.SelfAttention.k.weight",
                        "layer.0.SelfAttention.v.weight", "layer.0.SelfAttention.o.weight");
  const std::array<detail::LayerWeight, EncoderWeightCount> encoder_weights{{
      encoder_attention[Query],
      encoder_attention[Key],
      encoder_attention[Value],
      encoder_attention[Output],
      {.name = "layer.0.layer_norm.weight", .shape = {width}},
      {.name = "layer.1.DenseReluDense.wi.weight", .shape = {mlp_width, width}},
      {.name = "layer.1.DenseReluDense.wo.weight", .shape = {width, mlp_width}},
      {.name = "layer.1.layer_norm.weight", .shape = {width}},
  }};
  const std::array<detail::LayerInvariant, 2> encoder_invariant{{
      {.name = "encoder.position_bias", .value = encoder_bias},
      {.name = "attention_keep_keys", .value = keep_keys},
  }};
  const ValueId encoder_hidden = detail::layer_stack(
      at,
      {.count = layer_count,
       .carried = encoder_embeddings,
       .invariant = encoder_invariant,
       .weights = encoder_weights,
       .parameters = "encoder.layers",
       .points = "encoder.layer.",
       .result = "encoder.layers_out"},
      layers, [](auto& in_layer, const LayerArgs& args) { return encoder_layer(in_layer, args); });
  const ValueId encoder_norm = at.parameter("encoder.final_layer_norm.weight", {width});
  const ValueId encoder_out = at(
      "encoder.final_norm", g.rms_norm(encoder_hidden, encoder_norm, detail::last_axis(epsilon)));

  // Decoder.
  const ValueId decoder_embeddings =
      at("decoder.embeddings", g.gather(shared, decoder_input_ids, 0));
  const ValueId decoder_table = at.parameter(
      "decoder.layers.0.layer.0.SelfAttention.relative_attention_bias.weight", {buckets, heads});
  const ValueId decoder_bias =
      position_bias(at, "decoder", decoder_buckets, decoder_table, decoder_tokens);
  const auto cross_attention =
      attention_weights("layer.1.EncDecAttention.q.weight", "layer.1.EncDecAttention.k.weight",
                        "layer.1.EncDecAttention.v.weight", "layer.1.EncDecAttention.o.weight");
  const std::array<detail::LayerWeight, DecoderWeightCount> decoder_weights{{
      encoder_attention[Query],
      encoder_attention[Key],
      encoder_attention[Value],
      encoder_attention[Output],
      {.name = "layer.0.layer_norm.weight", .shape = {width}},
      cross_attention[Query],
      cross_attention[Key],
      cross_attention[Value],
      cross_attention[Output],
      {.name = "layer.1.layer_norm.weight", .shape = {width}},
      {.name = "layer.2.DenseReluDense.wi.weight", .shape = {mlp_width, width}},
      {.name = "layer.2.DenseReluDense.wo.weight", .shape = {width, mlp_width}},
      {.name = "layer.2.layer_norm.weight", .shape = {width}},
  }};
  const std::array<detail::LayerInvariant, 3> decoder_invariant{{
      {.name = "encoder.final_norm", .value = encoder_out},
      {.name = "decoder.position_bias", .value = decoder_bias},
      {.name = "attention_keep_keys", .value = keep_keys},
  }};
  const ValueId decoder_hidden = detail::layer_stack(
      at,
      {.count = layer_count,
       .carried = decoder_embeddings,
       .invariant = decoder_invariant,
       .weights = decoder_weights,
       .parameters = "decoder.layers",
       .points = "decoder.layer.",
       .result = "decoder.layers_out"},
      layers, [](auto& in_layer, const LayerArgs& args) { return decoder_layer(in_layer, args); });
  const ValueId decoder_norm = at.parameter("decoder.final_layer_norm.weight", {width});
  const ValueId decoder_out = at(
      "decoder.final_norm", g.rms_norm(decoder_hidden, decoder_norm, detail::last_axis(epsilon)));

  // The head, tied to the shared embedding, reads the decoder's output
  // scaled by 1/sqrt(width).
  const ValueId head_scale =
      at("head_scale", g.constant(1.0 / std::sqrt(double{width}), ElementType::F32));
  const ValueId head_input = at("head_input", g.mul(decoder_out, head_scale));
  const ValueId logits = at("logits", g.gemm_with_options(head_input, shared, detail::out_by_in));
  at.output("logits", logits);
  at.output("encoder.final_norm", encoder_out);
  return detail::finish("t5_small", std::move(g), std::move(log));
}

}  // namespace graph::models
