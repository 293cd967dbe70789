#include <doctest/doctest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graph/tests/check.hpp"
#include "graph/tests/check_failure.hpp"
#include "graph/tests/random_source.hpp"
#include "graph/tests/randomized_attention.hpp"
#include "graph/tests/randomized_batched_gemm.hpp"
#include "graph/tests/randomized_views.hpp"
#include "graph/vocabulary/tensor_shape.hpp"
#include "support/checks_failure_of.hpp"
#include "support/expectation_tally.hpp"

namespace {

using graph::TensorShape;
using graph::testing::ExpectationTally;
using graph::testing::failure_of;
using graph::tests::cases_per_check;
using graph::tests::RandomSource;

// The cases that a check draws from its seed, in its order.
template <class Case>
std::vector<Case> drawn_cases(std::uint64_t seed, Case (*draw)(RandomSource&)) {
  auto random = RandomSource::from_seed(seed);
  std::vector<Case> cases;
  for (std::uint64_t index = 0; index < cases_per_check; ++index) {
    cases.push_back(draw(random));
  }
  return cases;
}

std::string shape_text(const std::vector<std::uint32_t>& extents) {
  return graph::to_string(TensorShape(extents));
}

// The batch axes of a shape: all but its last two.
std::vector<std::uint32_t> batch_of(const std::vector<std::uint32_t>& shape) {
  return {shape.begin(), shape.end() - 2};
}

// The seed's letters, the first in the most significant byte.
std::string seed_letters(std::uint64_t seed) {
  std::string letters;
  for (; seed != 0; seed >>= 8U) {
    letters.insert(letters.begin(), static_cast<char>(seed & 0xFFU));
  }
  return letters;
}

// The seeds are fixed texts of the checks, and so are the cases they draw.
// The first case of each was computed outside this code base, from a
// separate implementation of std::mt19937_64 and of RandomSource's
// mappings, drawing in the documented order.
TEST_CASE("each seed spells its check's word and draws its known first case") {
  CHECK(seed_letters(graph::tests::attention_seed) == "attn");
  CHECK(seed_letters(graph::tests::gemm_seed) == "jemm");
  CHECK(seed_letters(graph::tests::split_hd_seed) == "split_hd");
  CHECK(seed_letters(graph::tests::view_seed) == "view");

  auto random = RandomSource::from_seed(graph::tests::attention_seed);
  const auto attention = graph::tests::draw_attention_case(random);
  CHECK(attention.query == std::vector<std::uint32_t>{112, 114, 1, 67, 64, 47});
  CHECK(attention.key == std::vector<std::uint32_t>{112, 114, 68, 1, 72, 47});
  CHECK(attention.value == std::vector<std::uint32_t>{112, 114, 68, 1, 72, 45});
  CHECK(attention.expected == std::vector<std::uint32_t>{112, 114, 68, 67, 64, 45});
  CHECK_FALSE(attention.options.causal);
  CHECK_FALSE(attention.options.scale.as_value().has_value());
  // The second case takes the value form: 10596163 / 2^24 + 0.01.
  const auto second = graph::tests::draw_attention_case(random);
  CHECK(second.query == std::vector<std::uint32_t>{70, 78, 41, 118});
  CHECK(second.options.scale.as_value() == 10596163 * 0x1.0p-24F + 0.01F);

  random = RandomSource::from_seed(graph::tests::gemm_seed);
  const auto gemm = graph::tests::draw_gemm_case(random);
  CHECK(gemm.left == std::vector<std::uint32_t>{117, 84});
  CHECK(gemm.right == std::vector<std::uint32_t>{10, 84});
  CHECK(gemm.expected == std::vector<std::uint32_t>{117, 10});
  CHECK_FALSE(gemm.options.transpose_left);
  CHECK(gemm.options.transpose_right);

  random = RandomSource::from_seed(graph::tests::split_hd_seed);
  const auto split = graph::tests::draw_head_split_case(random);
  CHECK(std::vector{split.batch, split.rows, split.heads, split.head_width} ==
        std::vector<std::uint32_t>{1, 78, 26, 100});

  random = RandomSource::from_seed(graph::tests::view_seed);
  const auto growing = graph::tests::draw_growing_view_case(random);
  CHECK(growing.elements == 273);
  CHECK(growing.surplus == 1);
}

// Every case states the same expectations, so the count of what a check
// states is the count of the cases it ran, times that number.
TEST_CASE("each check runs 256 cases and states every expectation of each") {
  struct Case {
    const char* check;
    void (*run)();
    std::uint64_t per_case;
  };
  const Case cases[] = {
      // Three inputs and the attention required, then the result's shape.
      {"attention", &graph::tests::randomized_attention_preserves_query_and_value_axes, 5},
      // Two inputs and the GEMM required, then the result's shape.
      {"gemm", &graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch,
       4},
      // Input and view required, both shapes present, shape and count equal.
      {"views preserve", &graph::tests::randomized_views_preserve_element_count, 6},
      // Input required, the view refused.
      {"views reject", &graph::tests::randomized_views_reject_element_count_changes, 2},
  };
  for (const Case& c : cases) {
    CAPTURE(c.check);
    ExpectationTally tally;
    {
      const graph::tests::CountingExpectations counting(tally);
      c.run();
    }
    CHECK(tally.held == 256 * c.per_case);
    CHECK(tally.failed == 0);
  }
}

// What the seeds give matters: a seed that never drew rank 0 or rank 4, or
// never one of the scale forms, would leave that path unchecked.
TEST_CASE("the attention seed's 256 cases reach every rank, flag and scale form") {
  std::set<std::size_t> ranks;
  std::set<std::pair<bool, bool>> causal_and_symbolic;
  bool rows_differ = false;
  bool widths_differ = false;
  for (const auto& drawn :
       drawn_cases(graph::tests::attention_seed, graph::tests::draw_attention_case)) {
    ranks.insert(drawn.expected.size() - 2);
    const std::optional<float> scale = drawn.options.scale.as_value();
    causal_and_symbolic.insert({drawn.options.causal, !scale.has_value()});
    if (scale) {
      CHECK((*scale >= 0.01F && *scale < 1.011F));
    }
    // Key and value share their batch axes and rows; query and key their
    // width; the result keeps the query's rows and the value's width.
    CHECK(batch_of(drawn.key) == batch_of(drawn.value));
    CHECK(drawn.key[drawn.key.size() - 2] == drawn.value[drawn.value.size() - 2]);
    CHECK(drawn.query.back() == drawn.key.back());
    CHECK(drawn.expected[drawn.expected.size() - 2] == drawn.query[drawn.query.size() - 2]);
    CHECK(drawn.expected.back() == drawn.value.back());
    rows_differ =
        rows_differ || drawn.query[drawn.query.size() - 2] != drawn.key[drawn.key.size() - 2];
    widths_differ = widths_differ || drawn.key.back() != drawn.value.back();
  }
  CHECK(ranks == std::set<std::size_t>{0, 1, 2, 3, 4});
  CHECK(causal_and_symbolic.size() == 4);
  CHECK(rows_differ);
  CHECK(widths_differ);
}

TEST_CASE("the GEMM seed's 256 cases reach every rank and all four transpose flags") {
  std::set<std::size_t> ranks;
  std::set<std::pair<bool, bool>> flags;
  for (const auto& drawn : drawn_cases(graph::tests::gemm_seed, graph::tests::draw_gemm_case)) {
    ranks.insert(drawn.expected.size() - 2);
    flags.insert({drawn.options.transpose_left, drawn.options.transpose_right});
    // The contracted axis agrees wherever each flag puts it.
    const std::uint32_t left_inner =
        drawn.options.transpose_left ? drawn.left[drawn.left.size() - 2] : drawn.left.back();
    const std::uint32_t right_inner =
        drawn.options.transpose_right ? drawn.right.back() : drawn.right[drawn.right.size() - 2];
    CHECK(left_inner == right_inner);
  }
  CHECK(ranks == std::set<std::size_t>{0, 1, 2, 3, 4});
  CHECK(flags.size() == 4);
}

TEST_CASE("the view seeds' cases stay in their ranges and include a single head") {
  bool single_head = false;
  for (const auto& drawn :
       drawn_cases(graph::tests::split_hd_seed, graph::tests::draw_head_split_case)) {
    CHECK((drawn.batch <= 8 && drawn.rows <= 256 && drawn.heads <= 32 && drawn.head_width <= 128));
    single_head = single_head || drawn.heads == 1;
  }
  CHECK(single_head);
  for (const auto& drawn :
       drawn_cases(graph::tests::view_seed, graph::tests::draw_growing_view_case)) {
    CHECK((drawn.elements >= 2 && drawn.elements <= 4096));
    CHECK((drawn.surplus >= 1 && drawn.surplus <= 16));
  }
}

// A case that the library must answer differently from what it expects
// shows that each check really looks at the graph's answer, and how its
// failure reads.
TEST_CASE("a case with a wrong expectation fails with the case's number") {
  auto random = RandomSource::from_seed(graph::tests::attention_seed);
  auto attention = graph::tests::draw_attention_case(random);
  const std::string reported = shape_text(attention.expected);
  attention.expected.back() += 1;
  CHECK(failure_of([&] { graph::tests::run_attention_case(attention, 41); }) ==
        "assertion failed: left == right: random case 41\n  left: " + reported +
            "\n right: " + shape_text(attention.expected));

  random = RandomSource::from_seed(graph::tests::gemm_seed);
  auto gemm = graph::tests::draw_gemm_case(random);
  const std::string gemm_reported = shape_text(gemm.expected);
  gemm.expected.insert(gemm.expected.begin(), 1);
  CHECK(failure_of([&] { graph::tests::run_gemm_case(gemm, 255); }) ==
        "assertion failed: left == right: random case 255\n  left: " + gemm_reported +
            "\n right: " + shape_text(gemm.expected));
}

TEST_CASE("a case that the library refuses fails with the GraphError") {
  const std::string refused = "required result was an error: InvalidShape(";

  auto random = RandomSource::from_seed(graph::tests::attention_seed);
  auto attention = graph::tests::draw_attention_case(random);
  attention.key.back() += 1;  // query and key widths now differ
  CHECK(failure_of([&] { graph::tests::run_attention_case(attention, 0); }).starts_with(refused));

  random = RandomSource::from_seed(graph::tests::gemm_seed);
  auto gemm = graph::tests::draw_gemm_case(random);
  gemm.options.transpose_left = !gemm.options.transpose_left;
  gemm.left.back() = gemm.left[gemm.left.size() - 2] + 1;  // contracted axes differ
  CHECK(failure_of([&] { graph::tests::run_gemm_case(gemm, 0); }).starts_with(refused));

  // A zero batch, row count or head width empties both shapes, and the
  // view's zero extent, wherever it stands, is refused.
  const std::string zero_extent =
      R"(required result was an error: InvalidShape("view dimensions must be nonzero"))";
  CHECK(failure_of([] { graph::tests::run_head_split_case({0, 3, 2, 4}); }) == zero_extent);
  CHECK(failure_of([] { graph::tests::run_head_split_case({2, 0, 2, 4}); }) == zero_extent);
  CHECK(failure_of([] { graph::tests::run_head_split_case({2, 3, 2, 0}); }) == zero_extent);

  // A view that keeps the element count is accepted, which the second view
  // check must report.
  CHECK(failure_of([] { graph::tests::run_growing_view_case({.elements = 6, .surplus = 0}); }) ==
        "assertion failed: result.is_err()");
}

// The drawn batch triples give key and value the same batch axes, so only a
// case written out gives the value batch axes that the key lacks.
TEST_CASE("an attention case whose value alone has batch axes passes") {
  const graph::tests::AttentionCase value_batch{.query = {8, 64},
                                                .key = {16, 64},
                                                .value = {2, 16, 32},
                                                .options = {},
                                                .expected = {2, 8, 32}};
  CHECK(failure_of([&] { graph::tests::run_attention_case(value_batch, 0); }) == "no failure");
}

TEST_CASE("the extreme drawn cases pass") {
  // The largest head split: [8, 256, 4096] viewed as [256, 256, 128].
  CHECK(failure_of([] { graph::tests::run_head_split_case({8, 256, 32, 128}); }) == "no failure");
  CHECK(failure_of([] { graph::tests::run_head_split_case({1, 1, 1, 1}); }) == "no failure");
  CHECK(failure_of([] { graph::tests::run_growing_view_case({2, 1}); }) == "no failure");
  CHECK(failure_of([] { graph::tests::run_growing_view_case({4096, 16}); }) == "no failure");
}

}  // namespace
