#include <doctest/doctest.h>

#include <string>
#include <string_view>
#include <tuple>

#include "graph/tests/randomized_attention.hpp"
#include "graph/tests/randomized_batched_gemm.hpp"
#include "graph/tests/randomized_views.hpp"
#include "graph/tests/registry.hpp"

namespace {

TEST_CASE("the registry holds the four checks in name order, each beside its function") {
  struct Expected {
    std::string_view name;
    void (*run)();
    std::string_view file;
  };
  const Expected expected[] = {
      {"graph::tests::randomized_attention_preserves_query_and_value_axes",
       &graph::tests::randomized_attention_preserves_query_and_value_axes,
       "src/graph/tests/randomized_attention.cpp"},
      {"graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch",
       &graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch,
       "src/graph/tests/randomized_batched_gemm.cpp"},
      {"graph::tests::randomized_views_preserve_element_count",
       &graph::tests::randomized_views_preserve_element_count,
       "src/graph/tests/randomized_views.cpp"},
      {"graph::tests::randomized_views_reject_element_count_changes",
       &graph::tests::randomized_views_reject_element_count_changes,
       "src/graph/tests/randomized_views.cpp"},
  };
  const auto registry = graph::tests::registry();
  REQUIRE(registry.size() == std::size(expected));
  for (std::size_t index = 0; index < registry.size(); ++index) {
    const graph::tests::Check& check = *registry[index];
    CAPTURE(index);
    CHECK(std::string_view(check.name) == expected[index].name);
    CHECK((check.run == expected[index].run));
    CHECK(std::string_view(check.location.file_name()).ends_with(expected[index].file));
    CHECK(check.location.line() > 0);
  }
}

// The harness runs checks in doctest's default order, by file and then
// line; that is registry order only while the locations ascend with it.
TEST_CASE("registry order is the order of the checks' locations") {
  const auto registry = graph::tests::registry();
  for (std::size_t index = 1; index < registry.size(); ++index) {
    const auto& before = registry[index - 1]->location;
    const auto& after = registry[index]->location;
    CAPTURE(registry[index]->name);
    CHECK(std::tuple(std::string(before.file_name()), before.line()) <
          std::tuple(std::string(after.file_name()), after.line()));
  }
}

}  // namespace
