#pragma once

// Check failures: how a randomized check stops when one of its expectations
// does not hold, and the helpers that state those expectations.
//
// A failure stops the check at once, from however deep it is found, and the
// harness reports it under the check's name with the message below; the
// other checks still run. That is why a failure is an exception here: the
// harness (doctest) already catches whatever a check throws and keeps its
// what() text. The library itself never throws for a caller's mistake; a
// check throws only for its own failed expectation.
//
// The messages, one form per kind of expectation:
//
//   require(result)          required result was an error: InvalidShape("...")
//   require_present(shape)   required value was absent
//   assert_equal(l, r)       assertion failed: left == right
//                              left: TensorShape([2, 3])
//                             right: TensorShape([3, 2])
//   assert_equal(l, r, "random case 17")
//                            assertion failed: left == right: random case 17
//                              left: absent
//                             right: TensorShape([3, 2])
//   assert_that(cond, "result.is_err()")
//                            assertion failed: result.is_err()
//
// The left side is always what the graph reports and the right side what the
// check expects. A value renders as its operator<< prints it; an optional
// value (a pointer, null when absent) renders as "absent" or as its value.
//
// Each helper call is one expectation, held or failed, and is counted with
// the ExpectationCounter in place on the calling thread, if there is one.
// The harness puts one in place while it runs checks, so that its summary
// counts what the checks assert; elsewhere nothing is counted. A check takes
// no arguments, which is why the counter is found per thread rather than
// handed down.
//
// Example:
//
//   graph::ComputeGraph graph;
//   graph::ValueId x = require(graph.host_input("x", {2, 3}));
//   const graph::TensorShape& shape = require_present(graph.value_shape(x));
//   assert_equal(shape, graph::TensorShape{2, 3});

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "graph/vocabulary/graph_error.hpp"

namespace graph::tests {

// An expectation of a check did not hold; what() is the whole message.
class CheckFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The message texts, kept apart from the helpers so that each can be checked
// on its own.
[[nodiscard]] std::string refused_message(const GraphError& error);
[[nodiscard]] std::string absent_message();
// `own_message`, when not empty, goes on the first line after a colon.
[[nodiscard]] std::string inequality_message(std::string_view left, std::string_view right,
                                             std::string_view own_message);
[[nodiscard]] std::string assertion_message(std::string_view condition);

// The rendering of one side of an equality assertion.
template <class T>
[[nodiscard]] std::string describe(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}

// The rendering of an optional side: "absent" for null, else the value.
template <class T>
[[nodiscard]] std::string describe(const T* value) {
  return value == nullptr ? std::string("absent") : describe(*value);
}

// Counts the expectations stated on a thread while it is in place.
class ExpectationCounter {
 public:
  // One expectation, which held or failed.
  virtual void count(bool held) noexcept = 0;

 protected:
  ExpectationCounter() = default;
  ExpectationCounter(const ExpectationCounter&) = default;
  ExpectationCounter& operator=(const ExpectationCounter&) = default;
  ~ExpectationCounter() = default;
};

// Puts `counter` in place on the calling thread for the scope's lifetime,
// then puts back whichever counter was in place before (or none).
class CountingExpectations {
 public:
  explicit CountingExpectations(ExpectationCounter& counter) noexcept;
  ~CountingExpectations();
  CountingExpectations(const CountingExpectations&) = delete;
  CountingExpectations& operator=(const CountingExpectations&) = delete;

 private:
  ExpectationCounter* previous_;
};

// Counts one expectation with the calling thread's counter, if any.
void count_expectation(bool held) noexcept;

// The value of a builder call that the check needs to succeed.
template <class T>
T require(Result<T> result) {
  count_expectation(result.has_value());
  if (!result) {
    throw CheckFailure(refused_message(result.error()));
  }
  return std::move(*result);
}

// The value behind a lookup that the check needs to find something.
template <class T>
const T& require_present(const T* value) {
  count_expectation(value != nullptr);
  if (value == nullptr) {
    throw CheckFailure(absent_message());
  }
  return *value;
}

// Fails unless left == right.
template <class T>
void assert_equal(const T& left, const T& right, std::string_view own_message = {}) {
  const bool held = left == right;
  count_expectation(held);
  if (!held) {
    throw CheckFailure(inequality_message(describe(left), describe(right), own_message));
  }
}

// Fails unless the optional `left` is present and equal to `right`.
template <class T>
void assert_equal(const T* left, const T& right, std::string_view own_message = {}) {
  const bool held = left != nullptr && *left == right;
  count_expectation(held);
  if (!held) {
    throw CheckFailure(inequality_message(describe(left), describe(right), own_message));
  }
}

// Fails unless `holds`; `condition` is the asserted condition as the
// message quotes it.
void assert_that(bool holds, std::string_view condition);

}  // namespace graph::tests
