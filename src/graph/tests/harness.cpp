// doctest's implementation lives in this file: it is the one translation
// unit of the executable that defines it, and the "checks" reporter below
// extends doctest's console reporter, which only this unit can see.
#define DOCTEST_CONFIG_IMPLEMENT
#include "graph/tests/harness.hpp"

#include <doctest/doctest.h>

#include <array>
#include <cstdio>
#include <string_view>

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
};

void register_check(const Check& check) {
  doctest::detail::TestSuite no_suite;
  no_suite.m_test_suite = "";
  doctest::detail::regTest(doctest::detail::TestCase(check.run, check.location.file,
                                                     static_cast<int>(check.location.start_line),
                                                     no_suite) *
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
  return context.run();
}

}  // namespace graph::tests
