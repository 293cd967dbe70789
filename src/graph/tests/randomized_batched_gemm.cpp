/*
 * Checks the result shape of a batched matrix product whose operands may each be stored
 * transposed. draw_gemm_case picks the logical sizes and the flags, then derives the stored shapes
 * through append_matrix, while the expected shape is built from the logical sizes alone.
 * run_gemm_case hands shapes and flags to a new graph and compares.
 */
#include "graph/tests/randomized_batched_gemm.hpp"

#include <source_location>
#include <string>
#include <utility>

#include "graph/building/compute_graph.hpp"
#include "graph/tests/broadcast_batch.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/dimension.hpp"
#include "graph/tests/run_cases.hpp"

namespace graph::tests {

namespace {

// Appends a matrix's two axes, swapped when it is stored transposed.
void append_matrix(std::vector<std::uint32_t>& shape, std::uint32_t outer, std::uint32_t inner,
                   bool transposed) {
  // For a logical 2 by 3 matrix this appends [2, 3], or [3, 2] when transposed, so undoing the
  // transpose gives back the logical sizes.
  if (transposed) {
    shape.insert(shape.end(), {inner, outer});
  } else {
    shape.insert(shape.end(), {outer, inner});
  }
}

}  // namespace

GemmCase draw_gemm_case(RandomSource& random) {
  BatchTriple batch = broadcast_batch(random);
  const std::uint32_t rows = dimension(random);
  const std::uint32_t inner = dimension(random);
  const std::uint32_t columns = dimension(random);

  GemmCase drawn;
  // Both flags are drawn before any shape is built, because append_matrix needs them; swapping the
  // two draws would change the cases that the seed gives.
  drawn.options.transpose_left = random.coin();
  drawn.options.transpose_right = random.coin();
  drawn.left = std::move(batch.left);
  append_matrix(drawn.left, rows, inner, drawn.options.transpose_left);
  drawn.right = std::move(batch.right);
  append_matrix(drawn.right, inner, columns, drawn.options.transpose_right);
  drawn.expected = std::move(batch.output);
  // The flags play no part here: transposed storage changes the operands' axes, not the product's.
  drawn.expected.insert(drawn.expected.end(), {rows, columns});
  return drawn;
}

void run_gemm_case(const GemmCase& drawn, std::uint64_t case_index) {
  ComputeGraph graph;
  const ValueId left = require(graph.host_input("left", drawn.left));
  const ValueId right = require(graph.parameter("right", drawn.right));
  const ValueId output = require(graph.gemm_with_options(left, right, drawn.options));
  // The index goes into the message because the shapes alone do not tell which of the cases
  // failed.
  assert_equal(graph.value_shape(output), TensorShape(drawn.expected),
               "random case " + std::to_string(case_index));
}

constinit const Check randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch_entry{
    "graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch",
    &randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch,
    std::source_location::current()};
void randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch() {
  run_cases(gemm_seed, draw_gemm_case, run_gemm_case);
}

}  // namespace graph::tests
