// GPT-2 small (124M): a pre-LN decoder of 12 layers, width 768, 12 heads of
// 64, MLP 3072, vocabulary 50257, 1024 positions; batch 2 at 1024 tokens.
// Weights are stored [in, out] as in the released checkpoint, and the head
// is tied to the token embedding.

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

// Builds the GPT-2 small graph from token ids to logits. Token and position embeddings are summed
// and handed, with a table of weight shapes, to the shared layer stack; a final norm and a product
// with the embedding matrix follow. The stack calls back into the per-layer code here, once for a
// repeat body or once per unrolled layer. A Recorder keeps the first refused call and poisons what
// follows, so the code runs straight through without checking for errors between steps.
constexpr std::uint32_t batch = 2;
constexpr std::uint32_t tokens = 1024;
constexpr std::uint32_t vocabulary = 50257;
constexpr std::uint32_t positions = 1024;
constexpr std::uint32_t width = 768;
constexpr std::uint32_t heads = 12;
constexpr std::uint32_t head_width = 64;
constexpr std::uint32_t layer_count = 12;
constexpr std::uint32_t mlp_width = 3072;
constexpr float epsilon = 1e-5F;
// Heads times head width must equal the model width, 12 * 64 = 768, for the heads to be split and
// merged without losing elements.
constexpr detail::HeadLayout head_layout{
    .batch = batch, .tokens = tokens, .heads = heads, .head_width = head_width};

// The attention's weights, in the order of its parameters and sequences.
enum AttentionWeight : std::size_t {
  QkvWeight,
  QkvBias,
  AttnOutWeight,
  AttnOutBias,
  // Must stay last: its value, 4, sizes the span that attention takes.
  AttentionWeightCount
};
using Weights = detail::PreLnWeights<AttentionWeightCount>;

template <class Builder>
ValueId attention(Recorder<Builder>& at, ValueId ln1,
                  std::span<const ValueId, AttentionWeightCount> w) {
  // Taken from the recorder because in the repeat layout the values belong to the body's
  // RegionBuilder, not to the graph.
  Builder& b = at.builder();
  const ValueId qkv = detail::linear(at, "qkv", ln1, w[QkvWeight], w[QkvBias], detail::in_by_out);
  // The fused projection holds q, k and v side by side.
  const ValueId q = at("q", b.slice(qkv, {.axis = 2, .start = 0, .stop = width, .step = 1}));
  // Of the 2304 columns, q takes 0 to 767, k 768 to 1535 and v 1536 to 2303.
  const ValueId k =
      at("k", b.slice(qkv, {.axis = 2, .start = width, .stop = 2 * width, .step = 1}));
  const ValueId v =
      at("v", b.slice(qkv, {.axis = 2, .start = 2 * width, .stop = 3 * width, .step = 1}));
  const ValueId q_heads = detail::split_heads(at, "q", q, head_layout);
  const ValueId k_heads = detail::split_heads(at, "k", k, head_layout);
  const ValueId v_heads = detail::split_heads(at, "v", v, head_layout);
  const ValueId attn = at(
      "attn", b.flash_attention_with_options(q_heads, k_heads, v_heads, detail::attention(true)));
  const ValueId merged = detail::merge_heads(at, attn, head_layout);
  return detail::linear(at, "attn_out", merged, w[AttnOutWeight], w[AttnOutBias],
                        detail::in_by_out);
}

template <class Builder>
ValueId layer(Recorder<Builder>& at, const LayerArgs& a) {
  // The lambda is generic because the recorder's builder type differs between the two layouts.
  return detail::pre_ln_layer<AttentionWeightCount>(
      at, a.in, a.weights, {.epsilon = epsilon, .mlp_stored = detail::in_by_out},
      [](auto& in_layer, ValueId ln1, auto weights) { return attention(in_layer, ln1, weights); });
}

}  // namespace

ModelResult<Model> build_gpt2(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId input_ids = at.host_input("input_ids", {batch, tokens}, ElementType::I64);
  const ValueId wte = at.parameter("wte.weight", {vocabulary, width});
  const ValueId tok_embed = at("tok_embed", g.gather(wte, input_ids, 0));
  const ValueId wpe = at.parameter("wpe.weight", {positions, width});
  // The rows are [1024, 768] and broadcast over the batch in the sum below; tokens must not exceed
  // positions.
  const ValueId pos_embed =
      at("pos_embed", g.slice(wpe, {.axis = 0, .start = 0, .stop = tokens, .step = 1}));
  const ValueId embeddings = at("embeddings", g.add(tok_embed, pos_embed));

  // Order matters, since weights reach a layer by position: the four attn entries must follow
  // AttentionWeight.
  const std::array<detail::LayerWeight, Weights::count> weights{{
      {.name = "ln_1.weight", .shape = {width}},
      {.name = "ln_1.bias", .shape = {width}},
      {.name = "attn.c_attn.weight", .shape = {width, 3 * width}},
      {.name = "attn.c_attn.bias", .shape = {3 * width}},
      {.name = "attn.c_proj.weight", .shape = {width, width}},
      {.name = "attn.c_proj.bias", .shape = {width}},
      {.name = "ln_2.weight", .shape = {width}},
      {.name = "ln_2.bias", .shape = {width}},
      {.name = "mlp.c_fc.weight", .shape = {width, mlp_width}},
      {.name = "mlp.c_fc.bias", .shape = {mlp_width}},
      {.name = "mlp.c_proj.weight", .shape = {mlp_width, width}},
      {.name = "mlp.c_proj.bias", .shape = {width}},
  }};
  const ValueId layers_out = detail::layer_stack(
      at, {.count = layer_count, .carried = embeddings, .invariant = {}, .weights = weights},
      layers, [](auto& in_layer, const LayerArgs& args) { return layer(in_layer, args); });

  const ValueId ln_f_weight = at.parameter("ln_f.weight", {width});
  const ValueId ln_f_bias = at.parameter("ln_f.bias", {width});
  const ValueId final_norm = at(
      "final_norm", g.layer_norm(layers_out, ln_f_weight, ln_f_bias, detail::last_axis(epsilon)));
  // wte is stored [vocabulary, width], the reverse of the layers' matrices, hence out_by_in; the
  // result is [2, 1024, 50257].
  const ValueId logits = at("logits", g.gemm_with_options(final_norm, wte, detail::out_by_in));
  at.output("logits", logits);
  // The recorder refers to both moved objects, so it must not be used after this.
  return detail::finish("gpt2", std::move(g), std::move(log));
}

}  // namespace graph::models
