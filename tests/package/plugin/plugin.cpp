// A plugin: a shared object that links shapegraph into itself, the way a
// code generator's backend loaded with dlopen would. Its one entry point
// multiplies a [rows, inner] by an [inner_right, columns] matrix and reports
// the element count of the product, or 0 when the graph refused a call.

#include <cstdint>
#include <graph/graph.hpp>

extern "C" std::uint64_t shapegraph_plugin_gemm_elements(std::uint32_t rows, std::uint32_t inner,
                                                         std::uint32_t inner_right,
                                                         std::uint32_t columns) {
  graph::ComputeGraph g;
  const auto left = g.host_input("left", {rows, inner});
  const auto right = g.parameter("right", {inner_right, columns});
  if (!left || !right) {
    return 0;
  }
  const auto product = g.gemm(*left, *right);
  return product ? g.value_shape(*product)->elements() : 0;
}
