/*
 * Pins down the assertion helpers that the randomized checks are written with: the exact text each
 * raises on failure, and how each call is counted. The failing calls run inside failure_of, which
 * turns what was raised into a string, or "no failure" when nothing was. The later tests put a
 * CountingExpectations in place for a scope and read its ExpectationTally once that scope has
 * ended. The graphs here are tiny and serve only to produce granted, refused and absent results.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "graph/building/compute_graph.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/tensor_shape.hpp"
#include "support/checks_failure_of.hpp"
#include "support/expectation_tally.hpp"

namespace {

using graph::GraphError;
using graph::TensorShape;
using graph::testing::ExpectationTally;
using graph::testing::failure_of;

TEST_CASE("a refused required builder call carries the GraphError's rendering") {
  const graph::Result<graph::ValueId> refused =
      std::unexpected(GraphError(GraphError::InvalidShape{"view must preserve element count"}));
  CHECK(failure_of([&] { (void)graph::tests::require(refused); }) ==
        R"(required result was an error: InvalidShape("view must preserve element count"))");

  graph::ComputeGraph graph;
  CHECK(failure_of([&] { (void)graph::tests::require(graph.host_input("", {1})); }) ==
        "required result was an error: EmptyName");
  // Nothing has been added to the graph yet, so id 4 names no value and the error carries that id.
  CHECK(failure_of([&] { (void)graph::tests::require(graph.view(graph::ValueId{4}, {1})); }) ==
        "required result was an error: UnknownValue(ValueId(4))");

  // A granted call hands back its value and raises nothing.
  const graph::ValueId input = graph::tests::require(graph.host_input("x", {2, 3}));
  // The refused calls above used up no id: the first granted input still gets 0.
  CHECK(input == graph::ValueId{0});
}

TEST_CASE("an absent required value has its own message") {
  graph::ComputeGraph graph;
  CHECK(failure_of([&] { (void)graph::tests::require_present(graph.value_shape({9})); }) ==
        "required value was absent");
  const graph::ValueId input = graph::tests::require(graph.host_input("x", {2, 3}));
  // Comparing addresses shows that the helper hands back a reference to the very shape value_shape
  // points at, not to a copy.
  CHECK(&graph::tests::require_present(graph.value_shape(input)) == graph.value_shape(input));
}

TEST_CASE("a failed equality puts left and right on labelled lines") {
  const TensorShape expected{3, 2};
  const TensorShape reported{2, 3};
  // A typed null pointer, so that the calls below pick the overload whose left side may be absent;
  // a bare nullptr would not say which type it points to.
  const TensorShape* const absent = nullptr;
  struct Case {
    std::string raised;
    std::string expected;
  };
  // Each failure_of runs while this array is being built, so the loop below only compares finished
  // strings.
  const Case cases[] = {
      {failure_of([&] { graph::tests::assert_equal(reported, expected); }),
       "assertion failed: left == right\n"
       "  left: TensorShape([2, 3])\n"
       " right: TensorShape([3, 2])"},
      {failure_of([] { graph::tests::assert_equal(std::uint64_t{6}, std::uint64_t{12}); }),
       "assertion failed: left == right\n"
       "  left: 6\n"
       " right: 12"},
      {failure_of([&] { graph::tests::assert_equal(&reported, expected, "random case 17"); }),
       "assertion failed: left == right: random case 17\n"
       "  left: TensorShape([2, 3])\n"
       " right: TensorShape([3, 2])"},
      {failure_of([&] { graph::tests::assert_equal(absent, expected, "random case 0"); }),
       "assertion failed: left == right: random case 0\n"
       "  left: absent\n"
       " right: TensorShape([3, 2])"},
      // Equal sides raise nothing; an optional side only when present.
      {failure_of([&] { graph::tests::assert_equal(expected, TensorShape{3, 2}); }), "no failure"},
      {failure_of([&] { graph::tests::assert_equal(&expected, TensorShape{3, 2}, "c"); }),
       "no failure"},
  };
  for (const Case& c : cases) {
    CHECK(c.raised == c.expected);
  }
}

TEST_CASE("a plain assertion quotes its condition") {
  // The quoted text is simply the second argument; no variable called result exists here, so the
  // condition is not derived from the expression tested.
  CHECK(failure_of([] { graph::tests::assert_that(false, "result.is_err()"); }) ==
        "assertion failed: result.is_err()");
  CHECK(failure_of([] { graph::tests::assert_that(true, "result.is_err()"); }) == "no failure");
}

TEST_CASE("every helper call counts one expectation, held or failed") {
  graph::ComputeGraph graph;
  // This setup call to require runs before any counter is in place, so it adds nothing to the
  // tallies below.
  const graph::ValueId input = graph::tests::require(graph.host_input("x", {2, 3}));
  const TensorShape shape{2, 3};
  const TensorShape* const absent = nullptr;
  struct Case {
    const char* call;
    // The lambdas capture the graph and shapes by reference and run only in the loop below, so
    // those locals must outlive the array.
    std::function<void()> state;
    bool holds;
  };
  // The input has 2 x 3 = 6 elements, so a view as {6} is granted and one as {7} is refused.
  const Case cases[] = {
      {"require, granted", [&] { (void)graph::tests::require(graph.view(input, {6})); }, true},
      {"require, refused", [&] { (void)graph::tests::require(graph.view(input, {7})); }, false},
      {"require_present, found",
       [&] { (void)graph::tests::require_present(graph.value_shape(input)); }, true},
      {"require_present, absent",
       [&] { (void)graph::tests::require_present(graph.value_shape({9})); }, false},
      {"assert_equal, equal", [&] { graph::tests::assert_equal(shape, TensorShape{2, 3}); }, true},
      {"assert_equal, unequal", [&] { graph::tests::assert_equal(shape, TensorShape{3, 2}); },
       false},
      {"optional assert_equal, equal", [&] { graph::tests::assert_equal(&shape, shape, "c"); },
       true},
      {"optional assert_equal, absent", [&] { graph::tests::assert_equal(absent, shape, "c"); },
       false},
      {"assert_that, held", [] { graph::tests::assert_that(true, "c"); }, true},
      {"assert_that, failed", [] { graph::tests::assert_that(false, "c"); }, false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.call);
    // A fresh tally for each case keeps the counts at 0 or 1; a shared one would let a missed
    // count hide behind a double one.
    ExpectationTally tally;
    {
      const graph::tests::CountingExpectations counting(tally);
      CHECK((failure_of(c.state) == "no failure") == c.holds);
    }
    // Both sides are checked, so a failing call must add one to failed and leave held at 0, rather
    // than count as stated and then fail.
    CHECK(tally.held == (c.holds ? 1U : 0U));
    CHECK(tally.failed == (c.holds ? 0U : 1U));
  }
}

TEST_CASE("a counter counts on its own thread while in place, then the one before returns") {
  ExpectationTally outer;
  ExpectationTally inner;
  graph::tests::assert_that(true, "no counter in place");
  {
    const graph::tests::CountingExpectations counting_outer(outer);
    graph::tests::assert_that(true, "outer");
    {
      const graph::tests::CountingExpectations counting_inner(inner);
      graph::tests::assert_that(true, "inner");
      // Another thread has no counter in place.
      std::thread([] { graph::tests::assert_that(true, "other thread"); }).join();
    }
    graph::tests::assert_that(true, "outer again");
  }
  graph::tests::assert_that(true, "none again");
  // The two are "outer" and "outer again". The inner assertion goes to the inner tally alone, and
  // those made before and after both scopes reach neither.
  CHECK(outer.held == 2);
  CHECK(inner.held == 1);
}

}  // namespace
