#pragma once

// run_cases: the case loop that every randomized check shares.
//
// A check makes one RandomSource from its fixed seed and keeps it for all of
// its cases, so that each case depends on every draw before it and the same
// seed gives the same cases on every run. Each case is drawn whole, then
// checked on a graph of its own; the first failure (a CheckFailure or an
// InvariantFailure) leaves the loop at once, so later cases do not run.
//
// `check_case` takes the drawn case and, if it wants it for its messages,
// the case's index (0 to cases_per_check - 1).
//
// Example:
//
//   run_cases(view_seed, draw_growing_view_case, run_growing_view_case);
//   run_cases(gemm_seed, draw_gemm_case, run_gemm_case);   // (case, index)

#include <cstdint>
#include <type_traits>

#include "graph/tests/check.hpp"
#include "graph/tests/random_source.hpp"

namespace graph::tests {

template <class Draw, class CheckCase>
void run_cases(std::uint64_t seed, Draw draw, CheckCase check_case) {
  auto random = RandomSource::from_seed(seed);
  for (std::uint64_t case_index = 0; case_index < cases_per_check; ++case_index) {
    if constexpr (std::is_invocable_v<CheckCase, decltype(draw(random)), std::uint64_t>) {
      check_case(draw(random), case_index);
    } else {
      check_case(draw(random));
    }
  }
}

}  // namespace graph::tests
