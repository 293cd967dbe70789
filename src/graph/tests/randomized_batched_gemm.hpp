#pragma once

// The randomized check of ComputeGraph::gemm_with_options.
//
// Each case draws, in this order: a batch triple (tests::broadcast_batch);
// rows, inner and columns (tests::dimension); transpose_left and
// transpose_right (a coin each). It adds
//
//   host input "left"   the batch's left axes,  then [rows, inner]
//                       ([inner, rows] when transpose_left)
//   parameter "right"   the batch's right axes, then [inner, columns]
//                       ([columns, inner] when transpose_right)
//
// and expects the GEMM to be accepted with the broadcast batch axes followed
// by [rows, columns], under all four combinations of the flags. The
// expectation comes from the batch triple, not from the broadcasting rule
// under test.
//
// One RandomSource from the fixed seed runs on across 256 cases; the first
// failing case stops the check, its message naming the case.
//
// Example:
//
//   graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch();

#include <cstdint>
#include <vector>

#include "graph/tests/check.hpp"
#include "graph/tests/random_source.hpp"
#include "graph/vocabulary/options.hpp"

namespace graph::tests {

// The seed: the ASCII letters of "jemm", the first in the most significant
// byte.
inline constexpr std::uint64_t gemm_seed = 0x6A656D6D;

// One case: the two operand shapes as stored, the options, and the result
// shape that the check expects.
struct GemmCase {
  std::vector<std::uint32_t> left;
  std::vector<std::uint32_t> right;
  GemmOptions options;
  std::vector<std::uint32_t> expected;
};

GemmCase draw_gemm_case(RandomSource& random);

// Builds the case's graph and checks it; throws CheckFailure when it fails,
// naming "random case `case_index`".
void run_gemm_case(const GemmCase& drawn, std::uint64_t case_index);

void randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch();

extern const Check randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch_entry;

}  // namespace graph::tests
