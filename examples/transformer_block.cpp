// One transformer block, built with every kind of operation the graph
// offers: projections (batched GEMM), a head split by view, flash attention,
// a merge of the heads, residual adds and a GELU MLP. Every shape is checked
// and inferred as the block is built; the program prints the graph's listing
// and, given a file name, writes the graph as Graphviz DOT:
//
//   transformer_block block.dot && dot -Tsvg block.dot -o block.svg
//
// Layer normalisation is left out: the graph has no operation for it.

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <graph/graph.hpp>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

struct Sizes {
  std::uint32_t batch = 2;
  std::uint32_t sequence = 16;
  std::uint32_t heads = 4;
  std::uint32_t head_width = 16;
  std::uint32_t model = 64;  // heads * head_width
  std::uint32_t hidden = 256;
};

// Every builder call returns graph::Result<graph::ValueId>: the new value,
// or the GraphError that says why the graph refused the request. All shapes
// here fit, so a refusal would be a bug in this program.
graph::ValueId checked(const graph::Result<graph::ValueId>& result) {
  if (!result) {
    throw std::runtime_error("refused: " + graph::to_string(result.error()));
  }
  return *result;
}

// The query, key or value of every head: [batch, heads, sequence, head_width].
//
// The weight is stored [heads * head_width, model], output features first,
// so that a view splits it into one [head_width, model] matrix per head. The
// GEMM reads each of them transposed, and the heads axis broadcasts against
// the input's axis of 1.
graph::ValueId project_heads(graph::ComputeGraph& g, const Sizes& s, graph::ValueId x_heads,
                             const std::string& name) {
  const graph::ValueId weight = checked(g.parameter(name, {s.model, s.model}));
  const graph::ValueId per_head = checked(g.view(weight, {s.heads, s.head_width, s.model}));
  return checked(g.gemm_with_options(x_heads, per_head, {.transpose_right = true}));
}

// Builds the block on `x` ([batch, sequence, model]) and returns its output,
// of the same shape.
graph::ValueId transformer_block(graph::ComputeGraph& g, const Sizes& s, graph::ValueId x) {
  // Attention. A view gives x an axis of 1 where the heads will be.
  const graph::ValueId x_heads = checked(g.view(x, {s.batch, 1, s.sequence, s.model}));
  const graph::ValueId q = project_heads(g, s, x_heads, "attention.query.weight");
  const graph::ValueId k = project_heads(g, s, x_heads, "attention.key.weight");
  const graph::ValueId v = project_heads(g, s, x_heads, "attention.value.weight");
  const graph::ValueId heads = checked(g.flash_attention(q, k, v));

  // Merge: each head's output through its slice of the output projection,
  // then the heads summed. There is no reduction operation, so the sum is a
  // product with a row of ones over the heads axis.
  const graph::ValueId out_weight =
      checked(g.parameter("attention.output.weight", {s.model, s.model}));
  const graph::ValueId out_per_head = checked(g.view(out_weight, {s.heads, s.head_width, s.model}));
  const graph::ValueId per_head = checked(g.gemm(heads, out_per_head));
  const graph::ValueId flat = checked(g.view(per_head, {s.batch, s.heads, s.sequence * s.model}));
  const graph::ValueId ones = checked(g.parameter("attention.head_sum", {1, s.heads}));
  const graph::ValueId summed = checked(g.gemm(ones, flat));
  const graph::ValueId attention = checked(g.view(summed, {s.batch, s.sequence, s.model}));
  const graph::ValueId residual = checked(g.add(x, attention));

  // MLP. The bias is one row, broadcast over batch and sequence.
  const graph::ValueId up_weight = checked(g.parameter("mlp.up.weight", {s.model, s.hidden}));
  const graph::ValueId up_bias = checked(g.parameter("mlp.up.bias", {s.hidden}));
  const graph::ValueId down_weight = checked(g.parameter("mlp.down.weight", {s.hidden, s.model}));
  const graph::ValueId up = checked(g.add(checked(g.gemm(residual, up_weight)), up_bias));
  const graph::ValueId down = checked(g.gemm(checked(g.gelu(up)), down_weight));
  return checked(g.add(residual, down));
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
    const graph::ValueId y = transformer_block(g, sizes, x);
    std::cout << g << "output " << y << ": " << *g.value_shape(y) << '\n';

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
