#pragma once

// The randomized check of ComputeGraph::gemm_with_options.
//
// Each case draws a batch triple (tests::broadcast_batch), then rows, inner
// and columns (tests::dimension), then transpose_left and transpose_right
// (a coin each). It adds the host input "left", the batch's left axes then
// [rows, inner] ([inner, rows] when transposed), and the parameter "right",
// the batch's right axes then [inner, columns] ([columns, inner] when
// transposed), and expects the GEMM to be accepted with the broadcast batch
// axes followed by [rows, columns] under all four combinations of flags.
//
// One RandomSource from the fixed seed "jemm" runs on across 256 cases; the
// first failing case stops the check, its message naming the case.
//
// Example:
//
//   graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch();

#include "graph/tests/check.hpp"

namespace graph::tests {

void randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch();

extern const Check randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch_entry;

}  // namespace graph::tests
