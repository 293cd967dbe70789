// What an outside project does with shapegraph: builds a small (one-head)
// transformer block through every front door, prints the graph's listing,
// and writes the graph as DOT to the file named on the command line.
//
// The inputs' names carry quotes, backslashes, line breaks, braces, a NUL
// and a byte that is not UTF-8, so that rendering the DOT with `dot` also
// checks that no name breaks out of its label. The last line printed gives
// the node and edge counts that a DOT reader must find.

#include <cstdint>
#include <fstream>
#include <graph/graph.hpp>
#include <iostream>
#include <stdexcept>
#include <string>

namespace {

graph::ValueId checked(const graph::Result<graph::ValueId>& result) {
  if (!result) {
    throw std::runtime_error("refused: " + graph::to_string(result.error()));
  }
  return *result;
}

void expect_shape(const graph::ComputeGraph& g, graph::ValueId value,
                  const graph::TensorShape& expected) {
  if (*g.value_shape(value) != expected) {
    throw std::runtime_error(graph::to_string(value) + " has " +
                             graph::to_string(*g.value_shape(value)));
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: consumer <output.dot>\n";
    return 2;
  }
  using namespace std::string_literals;
  try {
    graph::ComputeGraph g;
    const auto x = checked(g.host_input("x \"tokens\"\n{batch, sequence}", {2, 8, 32}));
    const auto w_q = checked(g.parameter("w_q\\", {32, 32}));
    const auto w_k = checked(g.parameter("w_k\0stored [out, in]"s, {32, 32}));
    const auto w_v = checked(g.parameter("w_v <|> \xff", {32, 32}));
    const auto w_o = checked(g.parameter("w_o\r\n\t", {32, 32}));

    const auto q = checked(g.gemm(x, w_q));
    const auto k = checked(g.gemm_with_options(x, w_k, {.transpose_right = true}));
    const auto v = checked(g.gemm(x, w_v));
    const auto attention = checked(g.flash_attention_with_options(
        q, k, v, {.causal = true, .scale = graph::AttentionScale::value(0.17677669F)}));
    // The shorthand door: not causal, scaled by 1/sqrt(32); same shape.
    const auto unmasked = checked(g.flash_attention(q, k, v));
    expect_shape(g, unmasked, *g.value_shape(attention));

    const auto residual = checked(g.add(x, checked(g.gemm(attention, w_o))));
    // Batch and sequence as one axis of 16 rows for the MLP.
    const auto rows = checked(g.view(residual, {16, 32}));
    const auto up = checked(g.parameter("mlp.up", {32, 128}));
    const auto down = checked(g.parameter("mlp.down", {128, 32}));
    const auto hidden = checked(g.gelu(checked(g.gemm(rows, up))));
    const auto out = checked(g.add(rows, checked(g.gemm(hidden, down))));
    expect_shape(g, out, {16, 32});

    // A refusal changes nothing.
    const graph::ComputeGraph before = g;
    const auto refused = g.add(out, hidden);
    if (refused || g != before) {
      throw std::runtime_error("a mismatched add was not refused cleanly");
    }

    std::cout << g;
    std::ofstream dot(argv[1]);
    dot << graph::to_dot(g);
    if (!dot.flush()) {
      throw std::runtime_error("cannot write "s + argv[1]);
    }

    std::uint64_t edges = 0;
    for (const graph::Operation& operation : g.operations()) {
      edges += operation.inputs.size();
    }
    std::cout << "dot: " << g.inputs().size() + g.operations().size() << " nodes, " << edges
              << " edges\n";
  } catch (const std::exception& error) {
    std::cerr << "consumer: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
