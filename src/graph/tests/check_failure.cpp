/*
 * Words the failure messages and passes each counted expectation to a per-thread counter, which
 * CountingExpectations objects set and restore.
 */
#include "graph/tests/check_failure.hpp"

namespace graph::tests {

namespace {

// The counter in place on this thread, null when there is none.
thread_local ExpectationCounter* thread_counter = nullptr;

}  // namespace

// Only the counter's address is kept, so the counter must outlive this scope.
CountingExpectations::CountingExpectations(ExpectationCounter& counter) noexcept
    : previous_(thread_counter) {
  thread_counter = &counter;
}

// Nested scopes on a thread must end in reverse order, or this puts back the wrong counter.
CountingExpectations::~CountingExpectations() { thread_counter = previous_; }

void count_expectation(bool held) noexcept {
  if (thread_counter != nullptr) {
    thread_counter->count(held);
  }
}

std::string refused_message(const GraphError& error) {
  return "required result was an error: " + to_string(error);
}

std::string absent_message() { return "required value was absent"; }

std::string inequality_message(std::string_view left, std::string_view right,
                               std::string_view own_message) {
  std::string text = "assertion failed: left == right";
  if (!own_message.empty()) {
    text.append(": ").append(own_message);
  }
  // The extra space before "right" below lines its colon up with the one after "left".
  text.append("\n  left: ").append(left);
  text.append("\n right: ").append(right);
  return text;
}

std::string assertion_message(std::string_view condition) {
  return std::string("assertion failed: ").append(condition);
}

void assert_that(bool holds, std::string_view condition) {
  // Counted before the throw, so that a failed expectation is tallied too.
  count_expectation(holds);
  if (!holds) {
    throw CheckFailure(assertion_message(condition));
  }
}

}  // namespace graph::tests
