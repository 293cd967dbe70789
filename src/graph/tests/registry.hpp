#pragma once

// The check registry of shapegraph-checks: the four randomized property
// checks, fixed when the executable is built, in registry order (which is
// also the order of their names):
//
//   1. graph::tests::randomized_attention_preserves_query_and_value_axes
//   2. graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch
//   3. graph::tests::randomized_views_preserve_element_count
//   4. graph::tests::randomized_views_reject_element_count_changes
//
// Example:
//
//   for (const graph::tests::Check* check : graph::tests::registry()) {
//     std::cout << check->name << '\n';
//   }

#include <span>

#include "graph/tests/check.hpp"

namespace graph::tests {

[[nodiscard]] std::span<const Check* const> registry() noexcept;

}  // namespace graph::tests
