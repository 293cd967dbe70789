#pragma once

// ExpectationTally: an ExpectationCounter that keeps the count of held and
// failed expectations, for tests of what the checks and their helpers state.
//
// Example:
//
//   graph::testing::ExpectationTally tally;
//   {
//     const graph::tests::CountingExpectations counting(tally);
//     graph::tests::assert_that(true, "x");
//   }
//   // tally.held == 1, tally.failed == 0

#include <cstdint>

#include "graph/tests/check_failure.hpp"

namespace graph::testing {

class ExpectationTally final : public tests::ExpectationCounter {
 public:
  std::uint64_t held = 0;
  std::uint64_t failed = 0;

  void count(bool holds) noexcept override { ++(holds ? held : failed); }
};

}  // namespace graph::testing
