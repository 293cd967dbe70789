// shapegraph-checks-fixture: a registry with two deliberately failing checks
// between passing ones, run through the very harness of shapegraph-checks.
// checks_runner_test runs it to show how the harness reports failures.

#include <array>
#include <source_location>

#include "graph/tests/check.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/harness.hpp"
#include "graph/tests/random_source.hpp"
#include "graph/tests/randomized_views.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace {

using graph::tests::Check;

// Each entry sits right above its check, as in shapegraph-checks.
void passes_first();
constinit const Check passes_first_entry{"fixture::passes_first", &passes_first,
                                         std::source_location::current()};
void passes_first() {}

void fails_an_equality();
constinit const Check fails_an_equality_entry{"fixture::fails_an_equality", &fails_an_equality,
                                              std::source_location::current()};
void fails_an_equality() {
  graph::tests::assert_equal(graph::TensorShape{2, 3}, graph::TensorShape{3, 2}, "random case 3");
}

// An invariant failure from below the check: a generator asked for an
// empty range.
void breaks_an_invariant();
constinit const Check breaks_an_invariant_entry{
    "fixture::breaks_an_invariant", &breaks_an_invariant, std::source_location::current()};
void breaks_an_invariant() {
  auto random = graph::tests::RandomSource::from_seed(1);
  (void)random.uniform_u32(5, 4);
}

void runs_a_real_check_after_failures();
constinit const Check runs_a_real_check_after_failures_entry{
    "fixture::runs_a_real_check_after_failures", &runs_a_real_check_after_failures,
    std::source_location::current()};
void runs_a_real_check_after_failures() {
  graph::tests::randomized_views_reject_element_count_changes();
}

constexpr std::array<const Check*, 4> fixture_registry{
    &passes_first_entry, &fails_an_equality_entry, &breaks_an_invariant_entry,
    &runs_a_real_check_after_failures_entry};

}  // namespace

int main(int argc, char** argv) { return graph::tests::run_checks(fixture_registry, argc, argv); }
