#pragma once

// value_of: what a builder call or a lookup gave, for a test that needs it
// to succeed. A refusal or an absent value fails the running test case at
// the call, naming what went wrong, where a plain dereference would read a
// missing value and could bring down the whole test binary with every test
// case after it.
//
// Example:
//
//   const graph::ValueId x = value_of(g.host_input("x", {2, 3}));
//   CHECK(value_of(g.value_shape(x)) == graph::TensorShape{2, 3});

#include <doctest/doctest.h>

#include <source_location>
#include <utility>

#include "graph/graph.hpp"

namespace graph::testing {

// The value of a builder call that the test needs to succeed.
template <class T>
T value_of(Result<T> result, std::source_location where = std::source_location::current()) {
  if (!result) {
    ADD_FAIL_AT(where.file_name(), static_cast<int>(where.line()),
                "required result was refused: ", to_string(result.error()));
  }
  return *std::move(result);
}

// The value behind a lookup that the test needs to find something.
template <class T>
const T& value_of(const T* value, std::source_location where = std::source_location::current()) {
  if (value == nullptr) {
    ADD_FAIL_AT(where.file_name(), static_cast<int>(where.line()), "required value was absent");
  }
  return *value;
}

}  // namespace graph::testing
