// Runs shapegraph-checks and the fixture registry (checks_runner_fixture.cpp)
// as processes and reads their reports and exit statuses, as a user would.

#include <doctest/doctest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

namespace {

// Set by CMake: the two executables under test.
constexpr std::string_view checks_executable = SHAPEGRAPH_CHECKS_EXECUTABLE;
constexpr std::string_view fixture_executable = SHAPEGRAPH_CHECKS_FIXTURE;

struct Run {
  int status = -1;  // the exit status, -1 when the process did not exit
  std::string output;
};

Run run(std::string_view executable, std::string_view arguments) {
  // Built by appending: g++ 12 warns falsely (-Wrestrict) on "'" + string.
  std::string command = "'";
  command.append(executable).append("' ").append(arguments).append(" 2>&1");
  FILE* pipe = popen(command.c_str(), "r");
  REQUIRE(pipe != nullptr);
  Run result;
  std::array<char, 4096> buffer{};
  std::size_t read = 0;
  while ((read = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
    result.output.append(buffer.data(), read);
  }
  const int status = pclose(pipe);
  if (WIFEXITED(status)) {
    result.status = WEXITSTATUS(status);
  }
  return result;
}

// True when `pieces` all occur in `text`, in this order, without overlap.
bool in_order(std::string_view text, std::initializer_list<std::string_view> pieces) {
  std::size_t from = 0;
  for (const std::string_view piece : pieces) {
    const std::size_t at = text.find(piece, from);
    if (at == std::string_view::npos) {
      return false;
    }
    from = at + piece.size();
  }
  return true;
}

constexpr std::string_view attention =
    "graph::tests::randomized_attention_preserves_query_and_value_axes";
constexpr std::string_view gemm =
    "graph::tests::randomized_batched_gemm_preserves_matrix_axes_and_broadcasts_batch";
constexpr std::string_view views_preserve = "graph::tests::randomized_views_preserve_element_count";
constexpr std::string_view views_reject =
    "graph::tests::randomized_views_reject_element_count_changes";

TEST_CASE("a failing check is reported under its name with its message and the others still run") {
  const Run fixture = run(fixture_executable, "");
  INFO(fixture.output);
  CHECK(fixture.status != 0);
  CHECK(in_order(fixture.output, {
                                     "PASSED fixture::passes_first",
                                     "TEST CASE:  fixture::fails_an_equality",
                                     "assertion failed: left == right: random case 3\n"
                                     "  left: TensorShape([2, 3])\n"
                                     " right: TensorShape([3, 2])",
                                     "FAILED fixture::fails_an_equality",
                                     "TEST CASE:  fixture::breaks_an_invariant",
                                     "uniform_u32 asked for an empty range: low 5, high 4",
                                     "FAILED fixture::breaks_an_invariant",
                                     "PASSED fixture::runs_a_real_check_after_failures",
                                     "test cases: 4 | 2 passed | 2 failed | 0 skipped\n",
                                     // The failed equality, then the 2 x 256
                                     // expectations of the real check; an
                                     // invariant failure is no assertion.
                                     "assertions: 513 | 512 passed | 1 failed |\n",
                                 }));
}

TEST_CASE("the exit status follows the selected checks only") {
  const Run passing = run(fixture_executable, "--test-case=*pass*,*real*");
  INFO(passing.output);
  CHECK(passing.status == 0);
  CHECK(passing.output.find("FAILED") == std::string::npos);
  CHECK(in_order(passing.output, {"test cases: 2 | 2 passed | 0 failed | 2 skipped"}));
}

TEST_CASE("shapegraph-checks runs all four checks in registry order and names each") {
  const Run all = run(checks_executable, "");
  INFO(all.output);
  CHECK(all.status == 0);
  // 256 cases of each check, with 5 expectations per attention case, 4 per
  // GEMM case, 6 per head split and 2 per growing view.
  CHECK(in_order(all.output,
                 {"PASSED ", attention, "PASSED ", gemm, "PASSED ", views_preserve, "PASSED ",
                  views_reject, "test cases: 4 | 4 passed | 0 failed | 0 skipped\n",
                  "assertions: 4352 | 4352 passed | 0 failed |\n", "Status: SUCCESS!"}));
}

TEST_CASE("doctest's command line selects, lists and picks reporters") {
  const Run one = run(checks_executable, "--test-case=" + std::string(views_reject));
  INFO(one.output);
  CHECK(one.status == 0);
  CHECK(in_order(one.output, {"PASSED ", views_reject, "test cases: 1 | 1 passed | 0 failed",
                              "assertions: 512 | 512 passed | 0 failed"}));
  CHECK(one.output.find(views_preserve) == std::string::npos);

  const Run wildcard = run(checks_executable, "--test-case=*views*");
  CHECK(in_order(wildcard.output, {views_preserve, views_reject, "test cases: 2 | 2 passed"}));
  CHECK(wildcard.output.find(attention) == std::string::npos);

  const Run listed = run(checks_executable, "--list-test-cases");
  CHECK(listed.status == 0);
  CHECK(in_order(listed.output, {attention, gemm, views_preserve, views_reject}));
  CHECK(listed.output.find("PASSED") == std::string::npos);

  // A reporter picked on the command line replaces the per-check lines, in
  // any of doctest's spellings of the option.
  for (const std::string_view xml : {"--reporters=xml", "-r=xml", "--dt-reporters=xml"}) {
    const Run report = run(checks_executable, xml);
    CAPTURE(xml);
    CHECK(report.status == 0);
    CHECK(report.output.starts_with("<?xml"));
    CHECK(in_order(report.output, {"<TestCase name=\"", views_reject}));
    CHECK(report.output.find("PASSED") == std::string::npos);
  }
}

}  // namespace
