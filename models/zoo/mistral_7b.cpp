// Mistral-7B (v0.1): Llama's pre-RMS-norm decoder of 32 layers, width 4096,
// 32 query heads of 128, with 8 key/value heads (grouped-query attention),
// a sliding window of 4096 key positions, SwiGLU MLP 14336, vocabulary
// 32000; batch 2 at 8192 tokens. Rotary embedding is written as in
// llama2_7b.cpp; the attention is one flash attention with grouped heads
// and the window, on the key and value heads as they are. The weights are
// bf16, as released, and so is every value after the embedding look-up.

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
constexpr std::uint32_t tokens = 8192;
constexpr std::uint32_t vocabulary = 32000;
constexpr std::uint32_t width = 4096;
constexpr std::uint32_t heads = 32;
constexpr std::uint32_t kv_heads = 8;
constexpr std::uint32_t head_width = 128;
constexpr std::uint32_t half_width = head_width / 2;
constexpr std::uint32_t layer_count = 32;
constexpr std::uint32_t mlp_width = 14336;
constexpr std::uint32_t window = 4096;
constexpr float epsilon = 1e-5F;
constexpr ElementType bf16 = ElementType::BF16;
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
enum Invariant : std::size_t { RopeCos, RopeSin };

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
  const ValueId ln1 = at("ln1", b.rms_norm(a.in, w[InputNorm], detail::last_axis(epsilon)));
  const ValueId q = at("q", b.gemm_with_options(ln1, w[QueryWeight], detail::out_by_in));
  const ValueId q_heads = detail::split_heads(at, "q", q, query_layout);
  const ValueId k = at("k", b.gemm_with_options(ln1, w[KeyWeight], detail::out_by_in));
  const ValueId k_heads = detail::split_heads(at, "k", k, kv_layout);
  const ValueId v = at("v", b.gemm_with_options(ln1, w[ValueWeight], detail::out_by_in));
  const ValueId v_heads = detail::split_heads(at, "v", v, kv_layout);
  const ValueId q_rope = rotary(at, "q", q_heads, a.invariant[RopeCos], a.invariant[RopeSin]);
  const ValueId k_rope = rotary(at, "k", k_heads, a.invariant[RopeCos], a.invariant[RopeSin]);

  // Query head h reads key/value head h / (heads / kv_heads); each query
  // attends the `window` key positions up to its own.
  const ValueId attn_heads =
      at("attn",
         b.flash_attention_with_options(q_rope, k_rope, v_heads,
                                        {.causal = true, .grouped_heads = true, .window = window}));
  const ValueId merged = detail::merge_heads(at, attn_heads, query_layout);
  const ValueId attn_out =
      at("attn_out", b.gemm_with_options(merged, w[OutputWeight], detail::out_by_in));
  const ValueId residual1 = at("residual1", b.add(a.in, attn_out));

  // SwiGLU.
  const ValueId ln2 =
      at("ln2", b.rms_norm(residual1, w[PostAttentionNorm], detail::last_axis(epsilon)));
  const ValueId gate = at("mlp_gate", b.gemm_with_options(ln2, w[GateWeight], detail::out_by_in));
  const ValueId gate_act = at("mlp_gate_act", b.unary(UnaryOp::Silu, gate));
  const ValueId up = at("mlp_up", b.gemm_with_options(ln2, w[UpWeight], detail::out_by_in));
  const ValueId hidden = at("mlp_hidden", b.mul(gate_act, up));
  const ValueId down =
      at("mlp_down", b.gemm_with_options(hidden, w[DownWeight], detail::out_by_in));
  return at("out", b.add(residual1, down));
}

}  // namespace

ModelResult<Model> build_mistral_7b(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId input_ids = at.host_input("input_ids", {batch, tokens}, ElementType::I64);
  const ValueId rope_cos = at.host_input("rope_cos", {tokens, half_width}, bf16);
  const ValueId rope_sin = at.host_input("rope_sin", {tokens, half_width}, bf16);
  const ValueId embed_tokens = at.parameter("embed_tokens.weight", {vocabulary, width}, bf16);
  const ValueId embeddings = at("embeddings", g.gather(embed_tokens, input_ids, 0));

  const std::array<detail::LayerInvariant, 2> invariant{{
      {.name = "rope_cos", .value = rope_cos},
      {.name = "rope_sin", .value = rope_sin},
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
  const ValueId final_norm =
      at("final_norm", g.rms_norm(layers_out, norm_weight, detail::last_axis(epsilon)));
  const ValueId lm_head = at.parameter("lm_head.weight", {vocabulary, width}, bf16);
  const ValueId logits = at("logits", g.gemm_with_options(final_norm, lm_head, detail::out_by_in));
  at.output("logits", logits);
  return detail::finish("mistral_7b", std::move(g), std::move(log));
}

}  // namespace graph::models
