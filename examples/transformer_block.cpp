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

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <graph/graph.hpp>
#include <iostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

struct Sizes {
  std::uint32_t batch = 2;
  std::uint32_t sequence = 16;
  std::uint32_t heads = 4;
  std::uint32_t head_width = 16;
  std::uint32_t model = 64;  // heads * head_width
  std::uint32_t hidden = 256;
  std::uint32_t layers = 3;
};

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

// The body's arguments: the activations the layer carries, then one entry
// of each per-layer weight sequence, in this order.
enum Argument : std::size_t {
  X,
  Norm1Scale,
  Norm1Bias,
  Query,
  Key,
  Value,
  Output,
  Norm2Scale,
  Norm2Bias,
  MlpUp,
  MlpDown,
};

// One decoder layer, on x [batch, sequence, model]; returns the layer's
// output, of the same shape. Weights are stored [in, out].
graph::ValueId decoder_layer(graph::RegionBuilder& b, const Sizes& s) {
  const std::span<const graph::ValueId> a = b.arguments();
  const graph::NormOptions norm{.axis = 2, .epsilon = 1e-5F};

  // Attention. Each projection [batch, sequence, model] is split into its
  // heads: a view to [batch, sequence, heads, head_width], then a permute
  // to [batch, heads, sequence, head_width]. Head h owns columns
  // h * head_width to h * head_width + head_width - 1.
  const graph::ValueId normed = checked(b.layer_norm(a[X], a[Norm1Scale], a[Norm1Bias], norm));
  const auto heads = [&](graph::ValueId weight) {
    const graph::ValueId projected = checked(b.gemm(normed, weight));
    const graph::ValueId split =
        checked(b.view(projected, {s.batch, s.sequence, s.heads, s.head_width}));
    return checked(b.permute(split, {0, 2, 1, 3}));
  };
  const graph::ValueId q = heads(a[Query]);
  const graph::ValueId k = heads(a[Key]);
  const graph::ValueId v = heads(a[Value]);
  const graph::ValueId attention = checked(b.flash_attention_with_options(
      q, k, v, {.causal = true, .scale = graph::AttentionScale::inverse_sqrt_query_width()}));
  // The merge is the split's inverse: permute back, then view the heads as
  // one row of the model's width per token.
  const graph::ValueId by_token = checked(b.permute(attention, {0, 2, 1, 3}));
  const graph::ValueId merged = checked(b.view(by_token, {s.batch, s.sequence, s.model}));
  const graph::ValueId residual = checked(b.add(a[X], checked(b.gemm(merged, a[Output]))));

  // MLP.
  const graph::ValueId normed2 = checked(b.layer_norm(residual, a[Norm2Scale], a[Norm2Bias], norm));
  const graph::ValueId up = checked(b.gelu(checked(b.gemm(normed2, a[MlpUp]))));
  return checked(b.add(residual, checked(b.gemm(up, a[MlpDown]))));
}

// The per-layer weights, in the body's argument order after X.
struct LayerWeight {
  std::string_view name;
  std::vector<std::uint32_t> shape;
};

std::vector<LayerWeight> layer_weights(const Sizes& s) {
  return {
      {.name = "ln_1.scale", .shape = {s.model}},
      {.name = "ln_1.bias", .shape = {s.model}},
      {.name = "attention.query", .shape = {s.model, s.model}},
      {.name = "attention.key", .shape = {s.model, s.model}},
      {.name = "attention.value", .shape = {s.model, s.model}},
      {.name = "attention.output", .shape = {s.model, s.model}},
      {.name = "ln_2.scale", .shape = {s.model}},
      {.name = "ln_2.bias", .shape = {s.model}},
      {.name = "mlp.up", .shape = {s.model, s.hidden}},
      {.name = "mlp.down", .shape = {s.hidden, s.model}},
  };
}

// Builds the decoder on `x` and returns its output, of the same shape.
graph::ValueId decoder(graph::ComputeGraph& g, const Sizes& s, graph::ValueId x) {
  // One parameter per layer and weight ("layers.0.mlp.up", ...), and one
  // sequence per weight ("layers.mlp.up") that hands layer i its entry i.
  std::vector<graph::ValueSequenceId> sequences;
  for (const LayerWeight& weight : layer_weights(s)) {
    std::vector<graph::ValueId> per_layer;
    for (std::uint32_t layer = 0; layer < s.layers; ++layer) {
      const std::string name = "layers." + std::to_string(layer) + "." + std::string(weight.name);
      per_layer.push_back(checked(g.parameter(name, weight.shape)));
    }
    sequences.push_back(checked(g.sequence("layers." + std::string(weight.name), per_layer)));
  }

  // The body is built once, in a RegionBuilder numbered on its own; x is
  // carried from each layer to the next.
  const std::vector<graph::ValueId> results = checked(
      g.repeat({.count = s.layers, .carried = {x}, .invariant = {}, .iterated = sequences},
               [&s](graph::RegionBuilder& body) -> graph::Result<std::vector<graph::ValueId>> {
                 return std::vector<graph::ValueId>{decoder_layer(body, s)};
               }));

  const graph::ValueId scale = checked(g.parameter("ln_f.scale", {s.model}));
  const graph::ValueId bias = checked(g.parameter("ln_f.bias", {s.model}));
  return checked(g.layer_norm(results[0], scale, bias, {.axis = 2, .epsilon = 1e-5F}));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    std::cerr << "usage: transformer_block [output.dot]\n";
    return 2;
  }
  try {
    const Sizes sizes;
    graph::ComputeGraph g;
    const graph::ValueId x = checked(g.host_input("x", {sizes.batch, sizes.sequence, sizes.model}));
    const graph::ValueId y = decoder(g, sizes, x);
    checked(g.output(y));
    std::cout << g;

    // A request the graph cannot accept is refused with a GraphError and
    // changes nothing.
    const auto refused = g.view(y, {sizes.batch, sizes.sequence, sizes.model + 1});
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
