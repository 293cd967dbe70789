#pragma once

// Relation: a fact about extents that a rule asks about or a caller
// assumes, and Decision: what the symbols' ranges and the assumptions say
// of it.
//
//   Relation::equal(a, b)         a == b
//   Relation::less_equal(a, b)    a <= b
//   Relation::divides(k, a)       k divides a (a multiple of k)
//
// A Decision is proven when the relation holds at every admissible binding
// (one that gives each symbol a value in its range and divisor and keeps
// every assumption), disproven when it holds at none, and undecided
// otherwise or when the bounds cannot tell.

#include <cstdint>
#include <iosfwd>
#include <string>

#include "graph/symbolic/extent.hpp"

namespace graph {

enum class Decision : std::uint8_t { proven, disproven, undecided };

struct Relation {
  enum class Kind : std::uint8_t { equal, less_equal, divides };

  Kind kind = Kind::equal;
  Extent left;   // k for divides
  Extent right;  // a for divides

  [[nodiscard]] static Relation equal(Extent a, Extent b) {
    return {Kind::equal, std::move(a), std::move(b)};
  }
  [[nodiscard]] static Relation less_equal(Extent a, Extent b) {
    return {Kind::less_equal, std::move(a), std::move(b)};
  }
  [[nodiscard]] static Relation divides(std::uint32_t k, Extent a) {
    return {Kind::divides, Extent(k), std::move(a)};
  }

  friend bool operator==(const Relation&, const Relation&) = default;
};

// Renders as a == b, a <= b, or k divides a: sequence <= 256.
std::ostream& operator<<(std::ostream& out, const Relation& relation);
std::string to_string(const Relation& relation);

// Renders as proven, disproven or undecided.
std::ostream& operator<<(std::ostream& out, Decision decision);

}  // namespace graph
