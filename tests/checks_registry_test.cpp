/*
 * Checks the registry against the checks it lists: names, functions and order, then the source
 * locations. The expected entries are written out by hand, while the locations are verified by
 * opening the source files they name and reading the recorded line, so the sources must be
 * readable at those paths when the tests run.
 */
#include <doctest/doctest.h>

#include <cstdint>
#include <fstream>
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
  // The loop indexes expected by the registry's size, so a longer registry has to stop the test
  // here.
  REQUIRE(registry.size() == std::size(expected));
  for (std::size_t index = 0; index < registry.size(); ++index) {
    const graph::tests::Check& check = *registry[index];
    CAPTURE(index);
    CHECK(std::string_view(check.name) == expected[index].name);
    CHECK((check.run == expected[index].run));
    // Only the end of the path is compared, since what precedes it depends on how the compiler was
    // given the file.
    CHECK(std::string_view(check.location.file).ends_with(expected[index].file));
  }
}

// The line `number` of the file at `path`, counted from 1; empty past the end.
std::string source_line(const char* path, std::uint32_t number) {
  std::ifstream source(path);
  REQUIRE_MESSAGE(source.is_open(), "cannot read ", path);
  std::string line;
  std::uint32_t read = 0;
  // The count is tested first, so no line past the wanted one is read. For number 3, three reads
  // leave the third line in place; if the file ends sooner, read stays below number and the result
  // is empty.
  while (read < number && std::getline(source, line)) {
    ++read;
  }
  return read == number ? line : std::string();
}

TEST_CASE("each entry locates its check's name on the line that defines the check") {
  for (const graph::tests::Check* check : graph::tests::registry()) {
    const graph::tests::CheckLocation& where = check->location;
    const std::string_view name = check->name;
    // Keeps what follows the last "::", so check names must be qualified.
    const std::string function(name.substr(name.rfind("::") + 2));
    const std::string line = source_line(where.file, where.start_line);
    CAPTURE(name);
    CAPTURE(line);
    CHECK(where.end_line == where.start_line);
    // The whole opening must stand on one line from column 1, so reformatting a check's definition
    // can fail this test.
    CHECK(line.starts_with("void " + function + "() {"));
    REQUIRE(where.start_column >= 1);
    REQUIRE(where.end_column >= where.start_column);
    // Columns count from 1 and the end is exclusive. After "void " a name starts at column 6; one
    // of three letters ends at 9, giving substr(5, 3).
    CHECK(line.substr(where.start_column - 1, where.end_column - where.start_column) == function);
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
    // Converting to std::string compares the paths' text rather than pointers. The two view checks
    // share a file, so their lines decide.
    CHECK(std::tuple(std::string(before.file), before.start_line) <
          std::tuple(std::string(after.file), after.start_line));
  }
}

}  // namespace
