// Llama-2-7B: a pre-RMS-norm decoder of 32 layers, width 4096, 32 query
// heads of 128 and 32 key/value heads, SwiGLU MLP 11008, vocabulary 32000;
// batch 2 at 4096 tokens. Rotary embedding is written with slice, mul, sub,
// add and concat on host-computed cos and sin tables, and the key/value
// heads are shared by groups of query heads through batch broadcasting.
// The weights are bf16, as released, and so is every value after the
// embedding look-up, the rotary tables included, but where the reference
// implementation computes in f32: each RMS norm casts its input to f32,
// normalizes it there, casts the result back to bf16 and only then
// multiplies it by its bf16 weight, and the logits are cast to f32. The
// graph's RMS norm takes a scale of its input's type, so the norm in f32
// is given a unit scale (an f32 full of ones): x * rsqrt(mean(x^2) + eps)
// exactly, with the reference's roundings. The attention's softmax, which
// the reference also computes in f32, is inside the fused flash attention,
// whose inputs and result are bf16 as the reference's are; it has no type
// of its own in the graph.

#include <array>
#include <cstddef>
#include <cstdint>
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
constexpr std::uint32_t tokens = 4096;
constexpr std::uint32_t vocabulary = 32000;
constexpr std::uint32_t width = 4096;
constexpr std::uint32_t heads = 32;
constexpr std::uint32_t kv_heads = 32;
constexpr std::uint32_t group = heads / kv_heads;
constexpr std::uint32_t head_width = 128;
constexpr std::uint32_t half_width = head_width / 2;
constexpr std::uint32_t layer_count = 32;
constexpr std::uint32_t mlp_width = 11008;
constexpr float epsilon = 1e-5F;
constexpr ElementType bf16 = ElementType::BF16;
constexpr ElementType f32 = ElementType::F32;
constexpr detail::HeadLayout query_layout{
    .batch = batch, .tokens = tokens, .heads = heads, .head_width = head_width};
constexpr detail::HeadLayout kv_layout{
    .batch = batch, .tokens = tokens, .heads = kv_heads, .head_width = head_width};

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
  const ValueId normed =
      at(name + "_rms", b.rms_norm(wide, unit_scale, detail::last_axis(epsilon)));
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

template <class Builder>
ValueId layer(Recorder<Builder>& at, const LayerArgs& a) {
  Builder& b = at.builder();
  const auto& w = a.weights;
  const ValueId ln1 = rms_norm(at, "ln1", a.in, a.invariant[UnitScale], w[InputNorm]);
  const ValueId q = at("q", b.gemm_with_options(ln1, w[QueryWeight], detail::out_by_in));
  const ValueId q_heads = detail::split_heads(at, "q", q, query_layout);
  const ValueId k = at("k", b.gemm_with_options(ln1, w[KeyWeight], detail::out_by_in));
  const ValueId k_heads = detail::split_heads(at, "k", k, kv_layout);
  const ValueId v = at("v", b.gemm_with_options(ln1, w[ValueWeight], detail::out_by_in));
  const ValueId v_heads = detail::split_heads(at, "v", v, kv_layout);
  const ValueId q_rope = rotary(at, "q", q_heads, a.invariant[RopeCos], a.invariant[RopeSin]);
  const ValueId k_rope = rotary(at, "k", k_heads, a.invariant[RopeCos], a.invariant[RopeSin]);

  // Query head h reads key/value head h / group: the group axis of the
  // query broadcasts against an axis of 1 in the key and value.
  const ValueId q_group =
      at("q_group", b.view(q_rope, {batch, kv_heads, group, tokens, head_width}));
  const ValueId k_group = at("k_group", b.view(k_rope, {batch, kv_heads, 1, tokens, head_width}));
  const ValueId v_group = at("v_group", b.view(v_heads, {batch, kv_heads, 1, tokens, head_width}));
  const ValueId attn = at(
      "attn", b.flash_attention_with_options(q_group, k_group, v_group, detail::attention(true)));
  const ValueId attn_heads = at("attn_heads", b.view(attn, {batch, heads, tokens, head_width}));
  const ValueId merged = detail::merge_heads(at, attn_heads, query_layout);
  const ValueId attn_out =
      at("attn_out", b.gemm_with_options(merged, w[OutputWeight], detail::out_by_in));
  const ValueId residual1 = at("residual1", b.add(a.in, attn_out));

  // SwiGLU.
  const ValueId ln2 = rms_norm(at, "ln2", residual1, a.invariant[UnitScale], w[PostAttentionNorm]);
  const ValueId gate = at("mlp_gate", b.gemm_with_options(ln2, w[GateWeight], detail::out_by_in));
  const ValueId gate_act = at("mlp_gate_act", b.unary(UnaryOp::Silu, gate));
  const ValueId up = at("mlp_up", b.gemm_with_options(ln2, w[UpWeight], detail::out_by_in));
  const ValueId hidden = at("mlp_hidden", b.mul(gate_act, up));
  const ValueId down =
      at("mlp_down", b.gemm_with_options(hidden, w[DownWeight], detail::out_by_in));
  return at("out", b.add(residual1, down));
}

}  // namespace

ModelResult<Model> build_llama2_7b(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId input_ids = at.host_input("input_ids", {batch, tokens}, ElementType::I64);
  const ValueId rope_cos = at.host_input("rope_cos", {tokens, half_width}, bf16);
  const ValueId rope_sin = at.host_input("rope_sin", {tokens, half_width}, bf16);
  const ValueId unit_scale = at("rms_unit_scale", g.full({width}, 1, f32));
  const ValueId embed_tokens = at.parameter("embed_tokens.weight", {vocabulary, width}, bf16);
  const ValueId embeddings = at("embeddings", g.gather(embed_tokens, input_ids, 0));

  const std::array<detail::LayerInvariant, 3> invariant{{
      {.name = "rope_cos", .value = rope_cos},
      {.name = "rope_sin", .value = rope_sin},
      {.name = "rms_unit_scale", .value = unit_scale},
  }};
  const std::array<detail::LayerWeight, WeightCount> weights{{
      {.name = "input_layernorm.weight", .shape = {width}, .type = bf16},
      {.name = "self_attn.q_proj.weight", .shape = {heads * head_width, width}, .type = bf16},
      {.name = "self_attn.k_proj.weight", .shape = {kv_heads * head_width, width}, .type = bf16},
      {.name = "self_attn.v_proj.weight", .shape = {kv_heads * head_width, width}, .type = bf16},
      {.name = "self_attn.o_proj.weight", .shape = {width, heads * head_width}, .type = bf16},
      {.name = "post_attention_layernorm.weight", .shape = {width}, .type = bf16},
      {.name = "mlp.gate_proj.weight", .shape = {mlp_width, width}, .type = bf16},
      {.name = "mlp.up_proj.weight", .shape = {mlp_width, width}, .type = bf16},
      {.name = "mlp.down_proj.weight", .shape = {width, mlp_width}, .type = bf16},
  }};
  const ValueId layers_out = detail::layer_stack(
      at, {.count = layer_count, .carried = embeddings, .invariant = invariant, .weights = weights},
      layers, [](auto& in_layer, const LayerArgs& args) { return layer(in_layer, args); });

  const ValueId norm_weight = at.parameter("norm.weight", {width}, bf16);
  const ValueId final_norm = rms_norm(at, "final_norm", layers_out, unit_scale, norm_weight);
  const ValueId lm_head = at.parameter("lm_head.weight", {vocabulary, width}, bf16);
  const ValueId head = at("lm_head", g.gemm_with_options(final_norm, lm_head, detail::out_by_in));
  const ValueId logits = at("logits", g.cast(head, f32));
  at.output("logits", logits);
  return detail::finish("llama2_7b", std::move(g), std::move(log));
}

}  // namespace graph::models
