#pragma once

// The harness of shapegraph-checks: hands a check registry to doctest, which
// reads the command line, runs the selected checks, reports and returns the
// exit status.
//
// Each registry entry becomes one doctest test case under the entry's name
// and source location, run by the entry's function itself: a check that
// returns has passed, and whatever it throws (a CheckFailure, or an
// InvariantFailure from below) fails that check alone, with the exception's
// message in the report, while the other checks still run.
//
// doctest's command line works unchanged: --test-case=*views* selects by
// name with wildcards, --list-test-cases lists, --reporters=xml (or junit,
// console) picks a reporter. Unless the command line picks one, the report
// comes from the "checks" reporter: doctest's console report plus one line
// per check with its outcome, so that passing checks are named too, then the
// usual summary, its numbers unpadded:
//
//   [doctest] PASSED graph::tests::randomized_views_preserve_element_count (0.412 ms)
//   ...
//   [doctest] test cases: 4 | 4 passed | 0 failed | 0 skipped
//   [doctest] assertions: 4352 | 4352 passed | 0 failed |
//
// The assertions are the expectations that the checks state through the
// helpers of check_failure.hpp, held or failed, counted while a check runs.
//
// With no arguments every check runs, in registry order: doctest orders by
// file and line, and each entry sits above its check in a file whose name
// sorts in registry order.
//
// Example (a whole main):
//
//   int main(int argc, char** argv) {
//     return graph::tests::run_checks(graph::tests::registry(), argc, argv);
//   }

#include <span>

#include "graph/tests/check.hpp"

namespace graph::tests {

// Registers `checks` with doctest and runs them under the command line
// `argv`. Returns 0 when every selected check passed, non-zero otherwise.
// Call it once per process: doctest's registry is process-wide.
int run_checks(std::span<const Check* const> checks, int argc, const char* const* argv);

}  // namespace graph::tests
