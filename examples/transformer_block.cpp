// A small GPT-style decoder: token activations through three pre-norm
// layers, each with layer normalisation, causal multi-head attention (the
// heads split by a view and a permute, and merged back the same way), a
// GELU MLP and residual adds, then a final layer norm. The three layers
// are ONE repeat: its body is the layer, written once, and each layer's
// weights come from per-layer weight sequences. Every shape is checked and
// inferred as the graph is built; the program prints the graph's listing
// and, given a file name, writes the graph as Graphviz DOT:
//
//   transformer_block block.dot && dot -Tsvg block.dot -o block.svg

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <graph/graph.hpp>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr std::uint32_t batch = 2;
constexpr std::uint32_t tokens = 16;
constexpr std::uint32_t heads = 4;
constexpr std::uint32_t head_width = 16;
constexpr std::uint32_t width = heads * head_width;
constexpr std::uint32_t hidden = 4 * width;
constexpr std::uint32_t layers = 3;

// Every builder call returns a graph::Result: the new value, or the
// GraphError that says why the graph refused the request. All shapes here
// fit, so a refusal would be a bug in this program.
template <class T>
T checked(graph::Result<T> result) {
  if (!result) {
    throw std::runtime_error("refused: " + graph::to_string(result.error()));
  }
  return *std::move(result);
}

// A layer's weights, each stored [in, out]: one sequence of each, and the
// body's arguments after x, in this order.
struct LayerWeight {
  std::string name;
  std::vector<std::uint32_t> shape;
};
std::vector<LayerWeight> layer_weights() {
  return {
      {.name = "ln_1.scale", .shape = {width}},
      {.name = "ln_1.bias", .shape = {width}},
      {.name = "attention.query", .shape = {width, width}},
      {.name = "attention.key", .shape = {width, width}},
      {.name = "attention.value", .shape = {width, width}},
      {.name = "attention.output", .shape = {width, width}},
      {.name = "ln_2.scale", .shape = {width}},
      {.name = "ln_2.bias", .shape = {width}},
      {.name = "mlp.up", .shape = {width, hidden}},
      {.name = "mlp.down", .shape = {hidden, width}},
  };
}
enum Argument : std::size_t {
  X,
  Ln1Scale,
  Ln1Bias,
  Query,
  Key,
  Value,
  Output,
  Ln2Scale,
  Ln2Bias,
  Up,
  Down
};

// One decoder layer on x [batch, tokens, width]: the body of the repeat.
graph::ValueId decoder_layer(graph::RegionBuilder& b) {
  const std::span<const graph::ValueId> a = b.arguments();
  const graph::NormOptions norm{.axis = 2, .epsilon = 1e-5F};

  // Attention. Each projection is split into its heads: a view to
  // [batch, tokens, heads, head_width], then a permute to
  // [batch, heads, tokens, head_width]. Head h owns columns
  // h * head_width to h * head_width + head_width - 1.
  const graph::ValueId normed = checked(b.layer_norm(a[X], a[Ln1Scale], a[Ln1Bias], norm));
  const auto split_heads = [&](graph::ValueId weight) {
    const graph::ValueId projected = checked(b.gemm(normed, weight));
    const graph::ValueId split = checked(b.view(projected, {batch, tokens, heads, head_width}));
    return checked(b.permute(split, {0, 2, 1, 3}));
  };
  const graph::ValueId q = split_heads(a[Query]);
  const graph::ValueId k = split_heads(a[Key]);
  const graph::ValueId v = split_heads(a[Value]);
  const graph::ValueId attention = checked(b.flash_attention_with_options(
      q, k, v, {.causal = true, .scale = graph::AttentionScale::inverse_sqrt_query_width()}));
  // The merge is the split's inverse: permute back, then view the heads as
  // one row of the model's width per token.
  const graph::ValueId by_token = checked(b.permute(attention, {0, 2, 1, 3}));
  const graph::ValueId merged = checked(b.view(by_token, {batch, tokens, width}));
  const graph::ValueId residual = checked(b.add(a[X], checked(b.gemm(merged, a[Output]))));

  // MLP.
  const graph::ValueId normed2 = checked(b.layer_norm(residual, a[Ln2Scale], a[Ln2Bias], norm));
  const graph::ValueId up = checked(b.gelu(checked(b.gemm(normed2, a[Up]))));
  return checked(b.add(residual, checked(b.gemm(up, a[Down]))));
}

// The decoder on x: one parameter per layer and weight ("layers.0.mlp.up"),
// one sequence per weight ("layers.mlp.up", whose entry i is layer i's),
// the repeat, and a final layer norm.
graph::ValueId decoder(graph::ComputeGraph& g, graph::ValueId x) {
  std::vector<graph::ValueSequenceId> sequences;
  for (const LayerWeight& weight : layer_weights()) {
    std::vector<graph::ValueId> per_layer;
    for (std::uint32_t layer = 0; layer < layers; ++layer) {
      const std::string name = "layers." + std::to_string(layer) + "." + weight.name;
      per_layer.push_back(checked(g.parameter(name, weight.shape)));
    }
    sequences.push_back(checked(g.sequence("layers." + weight.name, per_layer)));
  }
  const std::vector<graph::ValueId> results = checked(
      g.repeat({.count = layers, .carried = {x}, .invariant = {}, .iterated = sequences},
               [](graph::RegionBuilder& body) -> graph::Result<std::vector<graph::ValueId>> {
                 return std::vector<graph::ValueId>{decoder_layer(body)};
               }));
  const graph::ValueId scale = checked(g.parameter("ln_f.scale", {width}));
  const graph::ValueId bias = checked(g.parameter("ln_f.bias", {width}));
  return checked(g.layer_norm(results[0], scale, bias, {.axis = 2, .epsilon = 1e-5F}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: transformer_block [output.dot]\n";
    return 2;
  }
  try {
    graph::ComputeGraph g;
    const graph::ValueId y = decoder(g, checked(g.host_input("x", {batch, tokens, width})));
    checked(g.output(y));
    std::cout << g;

    // A request the graph cannot accept is refused with a GraphError and
    // changes nothing.
    const auto refused = g.view(y, {batch, tokens, width + 1});
    std::cout << "a view to the wrong size is refused: " << refused.error() << '\n';

    if (argc == 2) {
      std::ofstream dot(argv[1]);
      dot << graph::to_dot(g);
      if (!dot.flush()) {
        std::cerr << "transformer_block: cannot write " << argv[1] << '\n';
        return 1;
      }
    }
  } catch (const std::exception& error) {
    std::cerr << "transformer_block: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
