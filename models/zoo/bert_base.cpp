// BERT-base, uncased: a post-LN encoder of 12 layers, width 768, 12 heads
// of 64, MLP 3072, vocabulary 30522, 512 positions, 2 token types; batch 2
// at 512 tokens, without a padding mask. Outputs the sequence output and
// the pooled first token.

#include <array>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "blocks.hpp"
#include "graph_models.hpp"
#include "recorder.hpp"

namespace graph::models {
namespace {

using detail::LayerArgs;
using detail::Recorder;

// Builds the whole graph in one pass: three embeddings are summed and normalised, the layer stack
// transforms them, and a small pooler reads the result. Each value goes through the recorder as it
// is built, so the log follows the order of the builder calls. The constants fix every extent at
// compile time, and the weight enum ties the table of shapes in the build function to the indices
// the layer uses. Both outputs are registered before the graph and log are handed over at the end.
constexpr std::uint32_t batch = 2;
constexpr std::uint32_t tokens = 512;
constexpr std::uint32_t vocabulary = 30522;
// tokens must not exceed this, since the position slice stops at tokens; at 512 of 512 it takes
// the whole table.
constexpr std::uint32_t positions = 512;
constexpr std::uint32_t token_types = 2;
constexpr std::uint32_t width = 768;
constexpr std::uint32_t heads = 12;
// heads * head_width must equal width (12 * 64 = 768), because the heads are split and merged by
// views, which keep the element count.
constexpr std::uint32_t head_width = 64;
constexpr std::uint32_t layer_count = 12;
constexpr std::uint32_t mlp_width = 3072;
constexpr float epsilon = 1e-12F;
constexpr detail::HeadLayout head_layout{
    .batch = batch, .tokens = tokens, .heads = heads, .head_width = head_width};

// A layer's weights, in the order of its parameters and sequences.
enum Weight : std::size_t {
  // The order carries meaning: self_attention takes eight consecutive entries from here as weight
  // and bias pairs, and gelu_mlp takes four from MlpUpWeight. An entry inserted inside either run
  // would shift the wrong weights into place.
  QueryWeight,
  QueryBias,
  KeyWeight,
  KeyBias,
  ValueWeight,
  ValueBias,
  AttnOutWeight,
  AttnOutBias,
  AttnNormWeight,
  AttnNormBias,
  MlpUpWeight,
  MlpUpBias,
  MlpDownWeight,
  MlpDownBias,
  OutNormWeight,
  OutNormBias,
  // Must stay last, as it sizes the weight table.
  WeightCount
};

// Normalises after each residual sum rather than before the block, so the value handed to the next
// layer is already normalised.
template <class Builder>
ValueId layer(Recorder<Builder>& at, const LayerArgs& a) {
  Builder& b = at.builder();
  const auto& w = a.weights;
  // Entries 0 to 7, QueryWeight to AttnOutBias. The false leaves attention non-causal, so a token
  // also sees the ones after it.
  const ValueId attn_out =
      detail::self_attention(at, a.in, w.subspan<QueryWeight, 8>(), head_layout, false);
  const ValueId residual1 = at("residual1", b.add(attn_out, a.in));
  const ValueId ln1 = at("ln1", b.layer_norm(residual1, w[AttnNormWeight], w[AttnNormBias],
                                             detail::last_axis(epsilon)));
  const ValueId mlp_down =
      detail::gelu_mlp(at, ln1, w.subspan<MlpUpWeight, 4>(), detail::out_by_in);
  // The second residual adds ln1, the normalised sum, and not residual1; that is what makes the
  // layer post-LN.
  const ValueId residual2 = at("residual2", b.add(mlp_down, ln1));
  return at("out",
            b.layer_norm(residual2, w[OutNormWeight], w[OutNormBias], detail::last_axis(epsilon)));
}

}  // namespace

ModelResult<Model> build_bert_base(Layers layers) {
  ComputeGraph g;
  detail::PointLog log;
  Recorder<ComputeGraph> at(g, log, "");

  const ValueId input_ids = at.host_input("input_ids", {batch, tokens}, ElementType::I64);
  const ValueId token_type_ids = at.host_input("token_type_ids", {batch, tokens}, ElementType::I64);
  const ValueId word_table = at.parameter("embeddings.word_embeddings.weight", {vocabulary, width});
  // Looking up [2, 512] ids along axis 0 of the [30522, 768] table gives one row per id: [2, 512,
  // 768].
  const ValueId word_embed = at("word_embed", g.gather(word_table, input_ids, 0));
  const ValueId type_table =
      at.parameter("embeddings.token_type_embeddings.weight", {token_types, width});
  const ValueId type_embed = at("type_embed", g.gather(type_table, token_type_ids, 0));
  const ValueId word_type = at("embed_word_type", g.add(word_embed, type_embed));
  const ValueId position_table =
      at.parameter("embeddings.position_embeddings.weight", {positions, width});
  // The slice is [512, 768] with no batch axis, so the sum below broadcasts the same positions
  // over both sequences.
  const ValueId pos_embed =
      at("pos_embed", g.slice(position_table, {.axis = 0, .start = 0, .stop = tokens, .step = 1}));
  const ValueId embed_sum = at("embed_sum", g.add(word_type, pos_embed));
  const ValueId embed_norm_weight = at.parameter("embeddings.LayerNorm.weight", {width});
  const ValueId embed_norm_bias = at.parameter("embeddings.LayerNorm.bias", {width});
  const ValueId embeddings =
      at("embeddings",
         g.layer_norm(embed_sum, embed_norm_weight, embed_norm_bias, detail::last_axis(epsilon)));

  // Rows must follow the Weight enum, since the layer finds its weights by index. Shapes are [out,
  // in]: the up projection maps 768 to 3072 and is therefore {mlp_width, width}. The attention
  // weights are square, so swapping two of them would not show up as a shape mismatch.
  const std::array<detail::LayerWeight, WeightCount> weights{{
      {.name = "attention.self.query.weight", .shape = {width, width}},
      {.name = "attention.self.query.bias", .shape = {width}},
      {.name = "attention.self.key.weight", .shape = {width, width}},
      {.name = "attention.self.key.bias", .shape = {width}},
      {.name = "attention.self.value.weight", .shape = {width, width}},
      {.name = "attention.self.value.bias", .shape = {width}},
      {.name = "attention.output.dense.weight", .shape = {width, width}},
      {.name = "attention.output.dense.bias", .shape = {width}},
      {.name = "attention.output.LayerNorm.weight", .shape = {width}},
      {.name = "attention.output.LayerNorm.bias", .shape = {width}},
      {.name = "intermediate.dense.weight", .shape = {mlp_width, width}},
      {.name = "intermediate.dense.bias", .shape = {mlp_width}},
      {.name = "output.dense.weight", .shape = {width, mlp_width}},
      {.name = "output.dense.bias", .shape = {width}},
      {.name = "output.LayerNorm.weight", .shape = {width}},
      {.name = "output.LayerNorm.bias", .shape = {width}},
  }};
  // The lambda is needed because layer is a template and cannot be passed on without fixing its
  // builder type. The normalised embeddings are the first layer's input.
  const ValueId layers_out = detail::layer_stack(
      at, {.count = layer_count, .carried = embeddings, .invariant = {}, .weights = weights},
      layers, [](auto& in_layer, const LayerArgs& args) { return layer(in_layer, args); });

  // The pooler reads the first token of every sequence.
  const ValueId first_token =
      at("first_token", g.slice(layers_out, {.axis = 1, .start = 0, .stop = 1, .step = 1}));
  // The slice keeps its axis, giving [2, 1, 768]; the view drops it so that the pooler works on a
  // plain [2, 768] matrix.
  const ValueId first_token_flat = at("first_token_flat", g.view(first_token, {batch, width}));
  const ValueId pooler_weight = at.parameter("pooler.dense.weight", {width, width});
  const ValueId pooler_bias = at.parameter("pooler.dense.bias", {width});
  const ValueId pooled_pre = detail::linear(at, "pooled_pre", first_token_flat, pooler_weight,
                                            pooler_bias, detail::out_by_in);
  const ValueId pooled = at("pooled", g.unary(UnaryOp::Tanh, pooled_pre));
  at.output("layers_out", layers_out);
  at.output("pooled", pooled);
  // g and log are moved from here, so every value and output has to be recorded earlier.
  return detail::finish("bert_base", std::move(g), std::move(log));
}

}  // namespace graph::models
