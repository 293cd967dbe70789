#pragma once

// Check: one entry of a check registry, the table that shapegraph-checks
// hands to its harness.
//
// An entry names a randomized check, says where it is defined and holds the
// function that runs it. The function takes nothing and returns nothing: a
// check passes by returning and fails by throwing (see check_failure.hpp).
// Every check runs; none is skipped or expected to fail.
//
// Each entry is defined in its check's own source file, right above the
// check's definition, so that its location, captured where the entry is
// written, points the reader at the check itself. Entries are constant-
// initialized: a registry may hold their addresses in a static table.
//
// Example:
//
//   void randomized_views_preserve_element_count();
//   constinit const Check views_preserve_element_count_check{
//       "graph::tests::randomized_views_preserve_element_count",
//       &randomized_views_preserve_element_count};

#include <cstdint>
#include <source_location>

namespace graph::tests {

// How many cases each randomized check draws and runs.
inline constexpr std::uint64_t cases_per_check = 256;

struct Check {
  // "graph::tests::" and the check's function name. A C string, because the
  // harness keeps the pointer for the whole run.
  const char* name;
  void (*run)();
  std::source_location location;

  constexpr Check(const char* check_name, void (*check)(),
                  std::source_location where = std::source_location::current()) noexcept
      : name(check_name), run(check), location(where) {}
};

}  // namespace graph::tests
