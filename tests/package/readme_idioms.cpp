// The calls that the docs' prose and tour show (README.md, docs/*.md),
// written the way a user copies them, so that an outside project compiling
// with -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror finds each one
// warning-free on every compiler the package is checked with. The pages' own
// code blocks are compiled from the pages themselves (see
// find_package/CMakeLists.txt).
//
// It also checks what the pages say of them, and prints one line per idiom;
// any difference ends it with a message and exit status 1.

#include <cstdint>
#include <fstream>
#include <graph/graph.hpp>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <version>
#if defined(__cpp_lib_format)
#include <format>
#endif

namespace {

graph::ValueId checked(const graph::Result<graph::ValueId>& result) {
  if (!result) {
    throw std::runtime_error("refused: " + graph::to_string(result.error()));
  }
  return *result;
}

void expect(bool holds, const std::string& what) {
  if (!holds) {
    throw std::runtime_error(what);
  }
}

template <class T>
std::string streamed(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: readme_idioms <output.dot>\n";
    return 2;
  }
  try {
    graph::ComputeGraph g;
    g.reserve(16, 16);
    const auto x = checked(g.host_input("x", {2, 16, 256}));
    const auto w = checked(g.parameter("w", {256, 256}));
    const auto bias = checked(g.parameter("bias", {256}));

    // The tour's projection, and the options of a flash attention named one
    // field at a time, both fields, or not at all.
    const auto q = checked(g.gemm_with_options(x, w, {.transpose_right = true}));
    const auto heads = checked(g.view(q, {2, 16, 4, 64}));
    const auto k = checked(g.view(checked(g.gemm(x, w)), {2, 16, 4, 64}));
    const auto causal = checked(g.flash_attention_with_options(heads, k, k, {.causal = true}));
    const auto scaled = checked(g.flash_attention_with_options(
        heads, k, k, {.scale = graph::AttentionScale::value(0.125F)}));
    const auto both = checked(g.flash_attention_with_options(
        heads, k, k, {.causal = true, .scale = graph::AttentionScale::value(0.125F)}));
    const auto plain = checked(g.flash_attention(heads, k, k));
    for (const graph::ValueId attention : {causal, scaled, both, plain}) {
      expect(*g.value_shape(attention) == *g.value_shape(heads),
             graph::to_string(attention) + " changed the shape of the heads");
    }
    // Operations 4 and 7: the causal attention and the plain one.
    expect(g.operations()[4].kind != g.operations()[7].kind,
           "a causal attention reads back like an unmasked one");
    std::cout << "flash attention options: " << graph::to_string(*g.value_shape(both)) << '\n';

    // Heads merged back, a residual add and a GELU MLP with a broadcast bias.
    const auto merged = checked(g.view(both, {2, 16, 256}));
    const auto residual = checked(g.add(x, merged));
    const auto hidden = checked(g.gelu(checked(g.add(checked(g.gemm(residual, w)), bias))));
    expect(*g.value_shape(hidden) == graph::TensorShape{2, 16, 256}, "the MLP changed the shape");

    // The listing, through operator<< and to_string alike.
    expect(streamed(g) == graph::to_string(g), "operator<< and to_string differ on the graph");
    std::cout << "listing: " << graph::to_string(g).substr(0, graph::to_string(g).find('\n'))
              << '\n';

    // Reading the graph back.
    std::uint64_t edges = 0;
    for (const graph::Operation& operation : g.operations()) {
      edges += operation.inputs.size();
      for (const graph::ValueId result : operation.results) {
        expect(g.value_shape(result) != nullptr, graph::to_string(result) + " has no shape");
      }
      expect(operation.id.number < g.next_operation(), "an operation id beyond next_operation");
    }
    expect(g.inputs().size() + g.operations().size() == g.next_value(),
           "next_value is not one past the last value");
    std::cout << "read back: " << g.inputs().size() << " inputs, " << g.operations().size()
              << " operations, " << edges << " edges\n";

#if defined(__cpp_lib_format)
    const auto refused = g.view(hidden, {1000});
    expect(std::format("{}", *g.value_shape(hidden)) == streamed(*g.value_shape(hidden)) &&
               std::format("{}", hidden) == streamed(hidden) &&
               std::format("{}", refused.error()) == streamed(refused.error()),
           "std::format and operator<< differ");
    std::cout << "std::format: " << std::format("{}", *g.value_shape(hidden)) << '\n';
#else
    std::cout << "std::format: not in this standard library\n";
#endif

    std::ofstream(argv[1]) << graph::to_dot(g);
  } catch (const std::exception& error) {
    std::cerr << "readme_idioms: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
