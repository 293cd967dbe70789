// doctest's implementation lives in this file: it is the one translation
// unit of the executable that defines it, and the "checks" reporter below
// extends doctest's console reporter, and the assertion counter raises
// doctest's counts of the running test case, which only this unit can see.
#define DOCTEST_CONFIG_IMPLEMENT
#include "graph/tests/harness.hpp"

#include <doctest/doctest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string_view>

#include "graph/tests/check_failure.hpp"

namespace graph::tests {

namespace {

constexpr const char* outcome_reporter_name = "checks";

// doctest's console report, plus one line per check naming its outcome.
class OutcomeReporter : public doctest::ConsoleReporter {
 public:
  explicit OutcomeReporter(const doctest::ContextOptions& options)
      : doctest::ConsoleReporter(options) {}

  void test_case_end(const doctest::CurrentTestCaseStats& stats) override {
    doctest::ConsoleReporter::test_case_end(stats);
    const bool passed = stats.testCaseSuccess;
    if (opt.minimal && passed) {
      return;
    }
    s << doctest::Color::Cyan << "[doctest] "
      << (passed ? doctest::Color::Green : doctest::Color::Red) << (passed ? "PASSED " : "FAILED ")
      << doctest::Color::None << tc->m_name;
    if (!opt.no_time_in_output) {
      std::array<char, 32> seconds{};
      std::snprintf(seconds.data(), seconds.size(), " (%.3f ms)", stats.seconds * 1000);
      s << seconds.data();
    }
    s << "\n";
  }

  // doctest's summary, with every number as it is: doctest pads them all to
  // the width of the largest, and the thousands of assertions that the
  // checks state would turn "test cases: 4" into "test cases:    4".
  void test_run_end(const doctest::TestRunStats& stats) override {
    if (opt.minimal && stats.numTestCasesFailed == 0) {
      return;
    }
    namespace Color = doctest::Color;
    const unsigned cases = stats.numTestCasesPassingFilters;
    const unsigned failed_cases = stats.numTestCasesFailed;
    const int assertions = stats.numAsserts;
    const int failed_assertions = stats.numAssertsFailed;
    const bool any_failed = failed_cases > 0 || failed_assertions > 0;
    separator_to_stream();
    s << std::dec << Color::Cyan << "[doctest] " << Color::None << "test cases: " << cases << " | "
      << (cases == 0 || any_failed ? Color::None : Color::Green) << cases - failed_cases
      << " passed" << Color::None << " | " << (failed_cases > 0 ? Color::Red : Color::None)
      << failed_cases << " failed" << Color::None << " |";
    if (!opt.no_skipped_summary) {
      const unsigned skipped = stats.numTestCases - cases;
      s << " " << (skipped == 0 ? Color::None : Color::Yellow) << skipped << " skipped"
        << Color::None;
    }
    s << "\n"
      << Color::Cyan << "[doctest] " << Color::None << "assertions: " << assertions << " | "
      << (assertions == 0 || any_failed ? Color::None : Color::Green)
      << assertions - failed_assertions << " passed" << Color::None << " | "
      << (failed_assertions > 0 ? Color::Red : Color::None) << failed_assertions << " failed"
      << Color::None << " |\n"
      << Color::Cyan << "[doctest] " << Color::None
      << "Status: " << (failed_cases > 0 ? Color::Red : Color::Green)
      << (failed_cases > 0 ? "FAILURE!" : "SUCCESS!") << Color::None << std::endl;
  }
};

// Adds each expectation that a check states to doctest's assertion counts
// of the running test case, held or failed, as one of doctest's own
// assertions would. A failed expectation is reported once, by the
// CheckFailure that it throws, so the counts are raised directly rather
// than through doctest's assertion macros, which would report it again.
class AssertionCounter final : public ExpectationCounter {
 public:
  void count(bool held) noexcept override {
    if (!doctest::is_running_in_test) {
      return;
    }
    ++doctest::detail::g_cs->numAssertsCurrentTest_atomic;
    if (!held) {
      ++doctest::detail::g_cs->numAssertsFailedCurrentTest_atomic;
    }
  }
};

void register_check(const Check& check) {
  doctest::detail::TestSuite no_suite;
  no_suite.m_test_suite = "";
  doctest::detail::regTest(doctest::detail::TestCase(check.run, check.location.file,
                                                     check.location.start_line, no_suite) *
                           check.name);
}

// True when `argv` picks doctest reporters itself: --reporters=... or -r=...,
// with any number of leading dashes and with or without doctest's dt- prefix,
// as doctest reads them. The "checks" default then stays out, so that, for
// example, --reporters=xml gives pure XML.
bool picks_reporters(int argc, const char* const* argv) {
  constexpr std::array<std::string_view, 4> options = {
      "reporters=", "r=", "dt-reporters=", "dt-r="};
  for (int index = 1; index < argc; ++index) {
    std::string_view argument = argv[index];
    const std::size_t dashes = argument.find_first_not_of('-');
    if (dashes == 0 || dashes == std::string_view::npos) {
      continue;
    }
    argument.remove_prefix(dashes);
    for (const std::string_view option : options) {
      if (argument.starts_with(option) && argument.size() > option.size()) {
        return true;
      }
    }
  }
  return false;
}

}  // namespace

int run_checks(std::span<const Check* const> checks, int argc, const char* const* argv) {
  doctest::registerReporter<OutcomeReporter>(outcome_reporter_name, 0, true);
  for (const Check* check : checks) {
    register_check(*check);
  }
  doctest::Context context;
  if (!picks_reporters(argc, argv)) {
    context.setOption("reporters", outcome_reporter_name);
  }
  context.applyCommandLine(argc, argv);
  AssertionCounter assertions;
  const CountingExpectations counting(assertions);
  return context.run();
}

}  // namespace graph::tests
