/*
 * Lists the check entries, each defined beside its check, in one fixed table for the harness.
 */
#include "graph/tests/registry.hpp"

#include <array>

#include "graph/tests/randomized_attention.hpp"
#include "graph/tests/randomized_batched_gemm.hpp"
#include "graph/tests/randomized_views.hpp"

namespace graph::tests {

std::span<const Check* const> registry() noexcept {
  // Static storage keeps the table alive after the call, so the returned span stays valid; it
  // holds addresses, not copies.
  static constexpr std::array<const Check*, 4> entries{
      &randomized_attention_preserves_query_and_value_axes_entry,
      &randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch_entry,
      &randomized_views_preserve_element_count_entry,
      &randomized_views_reject_element_count_changes_entry,
  };
  return entries;
}

}  // namespace graph::tests
