#pragma once

// failure_of: runs a piece of randomized-check code and gives the message of
// the CheckFailure it raises, or "no failure", so that a table of cases can
// compare messages as plain text.

#include <string>

#include "graph/tests/check_failure.hpp"

namespace graph::testing {

template <class Action>
std::string failure_of(Action action) {
  try {
    action();
  } catch (const graph::tests::CheckFailure& failure) {
    return failure.what();
  }
  return "no failure";
}

}  // namespace graph::testing
