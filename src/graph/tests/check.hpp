#pragma once

// Check: one entry of a check registry, the table that shapegraph-checks
// hands to its harness.
//
// An entry names a randomized check, says where it is defined and holds the
// function that runs it. The function takes nothing and returns nothing: a
// check passes by returning and fails by throwing (see check_failure.hpp).
// Every check runs; none is skipped or expected to fail.
//
// Where a check is defined is the line that defines its function, with the
// columns that bracket the function's name. An entry finds that line from
// where it is written: it sits right above its check's definition, in the
// check's own source file, and its last argument is
// std::source_location::current(), on the line just above the definition
// (an explicit call, because the line of a defaulted current() in a braced
// initializer differs between compilers). The definition line starts with
// "void " and the function's name, the entry's name after its last "::".
// checks_registry_test reads each check's source file to hold the registry
// to that. Entries are constant-initialized: a registry may hold their
// addresses in a static table.
//
// Example:
//
//   void randomized_views_preserve_element_count();
//   constinit const Check views_preserve_element_count_check{
//       "graph::tests::randomized_views_preserve_element_count",
//       &randomized_views_preserve_element_count, std::source_location::current()};
//   void randomized_views_preserve_element_count() {   // start_line, columns 6 to 45
//     ...
//   }

#include <cstddef>
#include <cstdint>
#include <source_location>
#include <string_view>

namespace graph::tests {

// How many cases each randomized check draws and runs.
inline constexpr std::uint64_t cases_per_check = 256;

// A span of source text: the name of a check's function where it is
// defined. Lines and columns count from 1; end_column is one past the
// name's last character, so end_column - start_column is the name's length.
struct CheckLocation {
  const char* file;
  std::uint32_t start_line;
  std::uint32_t start_column;
  std::uint32_t end_line;
  std::uint32_t end_column;
};

struct Check {
  // "graph::tests::" and the check's function name. A C string, because the
  // harness keeps the pointer for the whole run.
  const char* name;
  void (*run)();
  CheckLocation location;

  // `entry_end` is std::source_location::current() on the entry's last
  // line, the line above the check's definition.
  constexpr Check(const char* check_name, void (*check)(), std::source_location entry_end) noexcept
      : name(check_name), run(check), location(defined_below(check_name, entry_end)) {}

 private:
  // The column of the name in "void name() {".
  static constexpr std::uint32_t name_column = 6;

  static constexpr CheckLocation defined_below(std::string_view check_name,
                                               std::source_location entry_end) noexcept {
    const std::size_t qualifier = check_name.rfind("::");
    const std::string_view function =
        qualifier == std::string_view::npos ? check_name : check_name.substr(qualifier + 2);
    const std::uint32_t line = entry_end.line() + 1;
    return {entry_end.file_name(), line, name_column, line,
            name_column + static_cast<std::uint32_t>(function.size())};
  }
};

}  // namespace graph::tests
