// Llama's decoder (llama_decoder.hpp). Rotary embedding is written with
// slice, mul, sub, add and concat on host-computed cos and sin tables. The
// weights are bf16, as released, and so is every value after the embedding
// look-up, the rotary tables included, but where the reference
// implementations compute in f32: each RMS norm casts its input to f32,
// normalizes it there, casts the result back to bf16 and only then
// multiplies it by its bf16 weight, and the logits are cast to f32. The
// graph's RMS norm takes a scale of its input's type, so the norm in f32 is
// given a unit scale (an f32 full of ones): x * rsqrt(mean(x^2) + eps)
// exactly, with the reference's roundings. The attention's softmax, which
// the reference also computes in f32, is inside the fused flash attention,
// whose inputs and result are bf16 as the reference's are; it has no type of
// its own in the graph.

#include "llama_decoder.hpp"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "blocks.hpp"
#include "recorder.hpp"

namespace graph::models::detail {
namespace {

constexpr std::uint32_t batch = 2;
constexpr std::uint32_t vocabulary = 32000;
constexpr std::uint32_t width = 4096;
constexpr std::uint32_t heads = 32;
constexpr std::uint32_t head_width = 128;
constexpr std::uint32_t half_width = head_width / 2;
constexpr std::uint32_t layer_count = 32;
constexpr float epsilon = 1e-5F;
constexpr ElementType bf16 = ElementType::BF16;
constexpr ElementType f32 = ElementType::F32;

// A layer's weights, in the order of its parameters and sequences.
enum Weight : std::size_t {
  InputNorm,
  QueryWeight,
  KeyWeight,
  ValueWeight,
  OutputWeight,
  PostAttentionNorm,
  GateWeight,
  UpWeight,
  DownWeight,
  WeightCount
};

// The values every layer reads unchanged.
enum Invariant : std::size_t { RopeCos, RopeSin, UnitScale };

// RMS norm of `x` as the reference computes it: x cast to f32
// ("{name}_f32"), normalized there with `unit_scale` ("{name}_rms"), cast
// back to bf16 ("{name}_rms_bf16"), then multiplied by the bf16 `weight`
// ("{name}").
template <class Builder>
ValueId rms_norm(Recorder<Builder>& at, const std::string& name, ValueId x, ValueId unit_scale,
                 ValueId weight) {
  Builder& b = at.builder();
  const ValueId wide = at(name + "_f32", b.cast(x, f32));
  const ValueId normed = at(name + "_rms", b.rms_norm(wide, unit_scale, last_axis(epsilon)));
  const ValueId narrow = at(name + "_rms_bf16", b.cast(normed, bf16));
  return at(name, b.mul(weight, narrow));
}

// Rotary embedding of `x` [batch, heads, tokens, head_width] by halves:
// column j turns with column j + head_width / 2, as
// x * cos + rotate_half(x) * sin does with cos and sin repeated twice.
template <class Builder>
ValueId rotary(Recorder<Builder>& at, const std::string& name, ValueId x, ValueId cos,
               ValueId sin) {
  Builder& b = at.builder();
  const ValueId lo =
      at(name + "_lo", b.slice(x, {.axis = 3, .start = 0, .stop = half_width, .step = 1}));
  const ValueId hi =
      at(name + "_hi", b.slice(x, {.axis = 3, .start = half_width, .stop = head_width, .step = 1}));
  const ValueId lo_cos = at(name + "_lo_cos", b.mul(lo, cos));
  const ValueId hi_sin = at(name + "_hi_sin", b.mul(hi, sin));
  const ValueId rot_lo = at(name + "_rot_lo", b.sub(lo_cos, hi_sin));
  const ValueId hi_cos = at(name + "_hi_cos", b.mul(hi, cos));
  const ValueId lo_sin = at(name + "_lo_sin", b.mul(lo, sin));
  const ValueId rot_hi = at(name + "_rot_hi", b.add(hi_cos, lo_sin));
  return at(name + "_rope", b.concat({rot_lo, rot_hi}, 3));
}

// Causal attention of q [batch, heads, tokens, head_width] on k and v
// [batch, kv_heads, tokens, head_width], in the decoder's layout of groups
// and with its window: query head h reads key/value head
// h / (heads / kv_heads).
template <class Builder>
ValueId grouped_attention(Recorder<Builder>& at, const LlamaDecoder& d, ValueId q, ValueId k,
                          ValueId v) {
  Builder& b = at.builder();
  AttentionOptions options = attention(true);
  options.window = d.window;
  if (d.groups == KeyValueGroups::ByAttentionOption) {
    options.grouped_heads = true;
    return at("attn", b.flash_attention_with_options(q, k, v, options));
  }
  // The group axis of the query broadcasts against an axis of 1 in the key
  // and value.
  const std::uint32_t group = heads / d.kv_heads;
  const ValueId q_group =
      at("q_group", b.view(q, {batch, d.kv_heads, group, d.tokens, head_width}));
  const ValueId k_group = at("k_group", b.view(k, {batch, d.kv_heads, 1, d.tokens, head_width}));
  const ValueId v_group = at("v_group", b.view(v, {batch, d.kv_heads, 1, d.tokens, head_width}));
  const ValueId attn =
      at("attn", b.flash_attention_with_options(q_group, k_group, v_group, options));
  return at("attn_heads", b.view(attn, {batch, heads, d.tokens, head_width}));
}

template <class Builder>
ValueId layer(Recorder<Builder>& at, const LlamaDecoder& d, const LayerArgs& a) {
  Builder& b = at.builder();
  const auto& w = a.weights;
  const HeadLayout query_layout{
      .batch = batch, .tokens = d.tokens, .heads = heads, .head_width = head_width};
  const HeadLayout kv_layout{
      .batch = batch, .tokens = d.tokens, .heads = d.kv_heads, .head_width = head_width};
  const ValueId ln1 = rms_norm(at, "ln1", a.in, a.invariant[UnitScale], w[InputNorm]);
  const ValueId q = at("q", b.gemm_with_options(ln1, w[QueryWeight], out_by_in));
  const ValueId q_heads = split_heads(at, "q", q, query_layout);
  const ValueId k = at("k", b.gemm_with_options(ln1, w[KeyWeight], out_by_in));
  const ValueId k_heads = split_heads(at, "k", k, kv_layout);
  const ValueId v = at("v", b.gemm_with_options(ln1, w[ValueWeight], out_by_in));
  const ValueId v_heads = split_heads(at, "v", v, kv_layout);
  const ValueId q_rope = rotary(at, "q", q_heads, a.invariant[RopeCos], a.invariant[RopeSin]);
  const ValueId k_rope = rotary(at, "k", k_heads, a.invariant[RopeCos], a.invariant[RopeSin]);
  const ValueId attn_heads = grouped_attention(at, d, q_rope, k_rope, v_heads);
  const ValueId merged = merge_heads(at, attn_heads, query_layout);
  const ValueId attn_out = at("attn_out", b.gemm_with_options(merged, w[OutputWeight], out_by_in));
  const ValueId residual1 = at("residual1", b.add(a.in, attn_out));

  // SwiGLU.
  const ValueId ln2 = rms_norm(at, "ln2", residual1, a.invariant[UnitScale], w[PostAttentionNorm]);
  const ValueId gate = at("mlp_gate", b.gemm_with_options(ln2, w[GateWeight], out_by_in));
  const ValueId gate_act = at("mlp_gate_act", b.unary(UnaryOp::Silu, gate));
  const ValueId up = at("mlp_up", b.gemm_with_options(ln2, w[UpWeight], out_by_in));
  const ValueId hidden = at("mlp_hidden", b.mul(gate_act, up));
  const ValueId down = at("mlp_down", b.gemm_with_options(hidden, w[DownWeight], out_by_in));
  return at("out", b.add(residual1, down));
}

}  // namespace

ModelResult<Model> build_llama_decoder(const LlamaDecoder& d, Layers layers) {
  ComputeGraph g;
  PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId input_ids = at.host_input("input_ids", {batch, d.tokens}, ElementType::I64);
  const ValueId rope_cos = at.host_input("rope_cos", {d.tokens, half_width}, bf16);
  const ValueId rope_sin = at.host_input("rope_sin", {d.tokens, half_width}, bf16);
  const ValueId unit_scale = at("rms_unit_scale", g.full({width}, 1, f32));
  const ValueId embed_tokens = at.parameter("embed_tokens.weight", {vocabulary, width}, bf16);
  const ValueId embeddings = at("embeddings", g.gather(embed_tokens, input_ids, 0));

  const std::array<LayerInvariant, 3> invariant{{
      {.name = "rope_cos", .value = rope_cos},
      {.name = "rope_sin", .value = rope_sin},
      {.name = "rms_unit_scale", .value = unit_scale},
  }};
  const std::uint32_t kv_width = d.kv_heads * head_width;
  const std::array<LayerWeight, WeightCount> weights{{
      {.name = "input_layernorm.weight", .shape = {width}, .type = bf16},
      {.name = "self_attn.q_proj.weight", .shape = {heads * head_width, width}, .type = bf16},
      {.name = "self_attn.k_proj.weight", .shape = {kv_width, width}, .type = bf16},
      {.name = "self_attn.v_proj.weight", .shape = {kv_width, width}, .type = bf16},
      {.name = "self_attn.o_proj.weight", .shape = {width, heads * head_width}, .type = bf16},
      {.name = "post_attention_layernorm.weight", .shape = {width}, .type = bf16},
      {.name = "mlp.gate_proj.weight", .shape = {d.mlp_width, width}, .type = bf16},
      {.name = "mlp.up_proj.weight", .shape = {d.mlp_width, width}, .type = bf16},
      {.name = "mlp.down_proj.weight", .shape = {width, d.mlp_width}, .type = bf16},
  }};
  const ValueId layers_out = layer_stack(
      at, {.count = layer_count, .carried = embeddings, .invariant = invariant, .weights = weights},
      layers, [&d](auto& in_layer, const LayerArgs& args) { return layer(in_layer, d, args); });

  const ValueId norm_weight = at.parameter("norm.weight", {width}, bf16);
  const ValueId final_norm = rms_norm(at, "final_norm", layers_out, unit_scale, norm_weight);
  const ValueId lm_head = at.parameter("lm_head.weight", {vocabulary, width}, bf16);
  const ValueId head = at("lm_head", g.gemm_with_options(final_norm, lm_head, out_by_in));
  const ValueId logits = at("logits", g.cast(head, f32));
  at.output("logits", logits);
  return finish(std::string(d.name), std::move(g), std::move(log));
}

}  // namespace graph::models::detail
