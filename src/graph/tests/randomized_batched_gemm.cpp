#include "graph/tests/randomized_batched_gemm.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "graph/compute_graph.hpp"
#include "graph/options.hpp"
#include "graph/tests/broadcast_batch.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/dimension.hpp"
#include "graph/tests/random_source.hpp"

namespace graph::tests {

namespace {

// The ASCII letters of "jemm", the first in the most significant byte.
constexpr std::uint64_t gemm_seed = 0x6A656D6D;

// Appends a matrix's two axes, swapped when it is stored transposed.
void append_matrix(std::vector<std::uint32_t>& shape, std::uint32_t outer, std::uint32_t inner,
                   bool transposed) {
  if (transposed) {
    shape.insert(shape.end(), {inner, outer});
  } else {
    shape.insert(shape.end(), {outer, inner});
  }
}

}  // namespace

constinit const Check randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch_entry{
    "graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch",
    &randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch};
void randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch() {
  auto random = RandomSource::from_seed(gemm_seed);
  for (std::uint64_t case_index = 0; case_index < cases_per_check; ++case_index) {
    BatchTriple batch = broadcast_batch(random);
    const std::uint32_t rows = dimension(random);
    const std::uint32_t inner = dimension(random);
    const std::uint32_t columns = dimension(random);
    GemmOptions options;
    options.transpose_left = random.coin();
    options.transpose_right = random.coin();

    std::vector<std::uint32_t> left_shape = std::move(batch.left);
    append_matrix(left_shape, rows, inner, options.transpose_left);
    std::vector<std::uint32_t> right_shape = std::move(batch.right);
    append_matrix(right_shape, inner, columns, options.transpose_right);
    std::vector<std::uint32_t> expected = std::move(batch.output);
    expected.insert(expected.end(), {rows, columns});

    ComputeGraph graph;
    const ValueId left = require(graph.host_input("left", left_shape));
    const ValueId right = require(graph.parameter("right", right_shape));
    const ValueId output = require(graph.gemm_with_options(left, right, options));
    assert_equal(graph.value_shape(output), TensorShape(expected),
                 "random case " + std::to_string(case_index));
  }
}

}  // namespace graph::tests
