#pragma once

// The pieces that several models' layers share, written once over any
// builder: a linear layer, the split of a projection into heads and the
// merge back, the attention and MLP blocks and the pre-LN layer around
// them. Each records its points under the names models/POINTS.md gives
// them.

#include <cstddef>
#include <cstdint>
#include <graph/graph.hpp>
#include <span>
#include <string>
#include <string_view>

#include "recorder.hpp"

namespace graph::models::detail {

// PyTorch's Linear: the weight is stored [out, in] and read transposed.
inline constexpr GemmOptions out_by_in{.transpose_left = false, .transpose_right = true};
// GPT-2's Conv1D: the weight is stored [in, out].
inline constexpr GemmOptions in_by_out{.transpose_left = false, .transpose_right = false};

// x times `weight`, plus `bias`: the product is the point "{name}_mm", the
// sum the point "{name}".
template <class Builder>
ValueId linear(Recorder<Builder>& at, std::string_view name, ValueId x, ValueId weight,
               ValueId bias, GemmOptions options) {
  Builder& b = at.builder();
  const ValueId product = at(std::string(name) + "_mm", b.gemm_with_options(x, weight, options));
  return at(name, b.add(product, bias));
}

// The extents of an attention: [batch, tokens, heads * head_width] in and
// out, [batch, heads, tokens, head_width] per head.
struct HeadLayout {
  std::uint32_t batch = 0;
  std::uint32_t tokens = 0;
  std::uint32_t heads = 0;
  std::uint32_t head_width = 0;
};

// Head h of a projection owns its columns h * head_width to
// h * head_width + head_width - 1: a view to [batch, tokens, heads,
// head_width] ("{name}_split") and a permute of the tokens and heads axes
// ("{name}_heads").
template <class Builder>
ValueId split_heads(Recorder<Builder>& at, std::string_view name, ValueId projection,
                    const HeadLayout& layout) {
  Builder& b = at.builder();
  const ValueId split =
      at(std::string(name) + "_split",
         b.view(projection, {layout.batch, layout.tokens, layout.heads, layout.head_width}));
  return at(std::string(name) + "_heads", b.permute(split, {0, 2, 1, 3}));
}

// The exact inverse of split_heads: the permute back ("{name}_seq") and the
// view to [batch, tokens, heads * head_width] ("{name}_merged").
template <class Builder>
ValueId merge_heads(Recorder<Builder>& at, ValueId heads, const HeadLayout& layout,
                    std::string_view name = "attn") {
  Builder& b = at.builder();
  const ValueId sequence_major = at(std::string(name) + "_seq", b.permute(heads, {0, 2, 1, 3}));
  return at(
      std::string(name) + "_merged",
      b.view(sequence_major, {layout.batch, layout.tokens, layout.heads * layout.head_width}));
}

// Every model's attention: scaled by 1/sqrt(head width), causal or not.
[[nodiscard]] inline AttentionOptions attention(bool causal) {
  return AttentionOptions{.causal = causal, .scale = AttentionScale::inverse_sqrt_query_width()};
}

// Normalisation over the last axis of [batch, tokens, width].
[[nodiscard]] inline NormOptions last_axis(float epsilon) {
  return NormOptions{.axis = 2, .epsilon = epsilon};
}

// Self-attention with separate query, key and value projections, as BERT
// and ViT write it: `weights` holds, in this order, the query weight and
// bias, the key's, the value's and the output projection's, each weight
// stored [out, in]. Records q, k, v with their heads, "attn", the merge and
// "attn_out", and returns "attn_out".
template <class Builder>
ValueId self_attention(Recorder<Builder>& at, ValueId x, std::span<const ValueId, 8> weights,
                       const HeadLayout& layout, bool causal) {
  Builder& b = at.builder();
  const auto& w = weights;
  const ValueId q = linear(at, "q", x, w[0], w[1], out_by_in);
  const ValueId q_heads = split_heads(at, "q", q, layout);
  const ValueId k = linear(at, "k", x, w[2], w[3], out_by_in);
  const ValueId k_heads = split_heads(at, "k", k, layout);
  const ValueId v = linear(at, "v", x, w[4], w[5], out_by_in);
  const ValueId v_heads = split_heads(at, "v", v, layout);
  const ValueId attn =
      at("attn", b.flash_attention_with_options(q_heads, k_heads, v_heads, attention(causal)));
  const ValueId merged = merge_heads(at, attn, layout);
  return linear(at, "attn_out", merged, w[6], w[7], out_by_in);
}

// The feed-forward block of GPT-2, BERT and ViT: a linear layer up
// ("mlp_up"), GELU ("mlp_act") and a linear layer down ("mlp_down").
// `weights` holds the up weight and bias, then the down weight and bias,
// stored as `stored` says.
template <class Builder>
ValueId gelu_mlp(Recorder<Builder>& at, ValueId x, std::span<const ValueId, 4> weights,
                 GemmOptions stored) {
  const ValueId up = linear(at, "mlp_up", x, weights[0], weights[1], stored);
  const ValueId act = at("mlp_act", at.builder().gelu(up));
  return linear(at, "mlp_down", act, weights[2], weights[3], stored);
}

// Where a pre-LN layer's weights stand: the first norm's weight and bias,
// then the `attention_weights` its attention reads, then the second norm's
// weight and bias and the MLP's four (as gelu_mlp takes them).
template <std::size_t attention_weights>
struct PreLnWeights {
  static constexpr std::size_t ln1 = 0;
  static constexpr std::size_t attention = ln1 + 2;
  static constexpr std::size_t ln2 = attention + attention_weights;
  static constexpr std::size_t mlp = ln2 + 2;
  static constexpr std::size_t count = mlp + 4;
};

// Which side of a residual sum the layer's input stands on: GPT-2 and
// Whisper add the sublayer to the input, ViT the input to the sublayer.
enum class Residual : std::uint8_t { input_first, sublayer_first };

// How a pre-LN layer normalises, stores its MLP and sums its residuals.
struct PreLnOptions {
  float epsilon = 0.0F;
  GemmOptions mlp_stored = out_by_in;
  Residual residual = Residual::input_first;
};

// The pre-LN encoder layer of GPT-2, ViT and Whisper: "ln1", the attention
// on it, "residual1", "ln2", gelu_mlp on it and "out". `attention(at, ln1,
// weights)` builds the attention from its `attention_weights` weights (in
// PreLnWeights' order) and returns its output projection.
template <std::size_t attention_weights, class Builder, class Attention>
ValueId pre_ln_layer(Recorder<Builder>& at, ValueId in, std::span<const ValueId> weights,
                     const PreLnOptions& options, Attention&& attention) {
  using Layout = PreLnWeights<attention_weights>;
  Builder& b = at.builder();
  const auto& w = weights;
  const auto residual = [&](ValueId input, ValueId sublayer) {
    return options.residual == Residual::input_first ? b.add(input, sublayer)
                                                     : b.add(sublayer, input);
  };
  const ValueId ln1 =
      at("ln1", b.layer_norm(in, w[Layout::ln1], w[Layout::ln1 + 1], last_axis(options.epsilon)));
  const ValueId attn_out =
      attention(at, ln1, w.template subspan<Layout::attention, attention_weights>());
  const ValueId residual1 = at("residual1", residual(in, attn_out));
  const ValueId ln2 = at("ln2", b.layer_norm(residual1, w[Layout::ln2], w[Layout::ln2 + 1],
                                             last_axis(options.epsilon)));
  const ValueId mlp_down =
      gelu_mlp(at, ln2, w.template subspan<Layout::mlp, 4>(), options.mlp_stored);
  return at("out", residual(residual1, mlp_down));
}

// The model, or the first refusal that stopped it.
ModelResult<Model> finish(std::string name, ComputeGraph&& graph, PointLog&& log);

}  // namespace graph::models::detail
