// ShapeMap equality: the same shapes under the same keys. Maps built from
// different first keys, sizes or shapes differ.

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace {

// A map of `shapes` under consecutive keys from `first`.
graph::ShapeMap map_of(std::uint32_t first, const std::vector<graph::TensorShape>& shapes) {
  graph::ShapeMap map;
  for (const graph::TensorShape& shape : shapes) {
    map.insert(graph::ValueId{first++}, shape);
  }
  return map;
}

}  // namespace

TEST_CASE("shape maps are equal when they hold the same shapes under the same keys") {
  using graph::TensorShape;
  const std::vector<TensorShape> two{{2, 3}, {4}};
  struct Case {
    std::string name;
    graph::ShapeMap left;
    graph::ShapeMap right;
    bool equal;
  };
  const std::vector<Case> cases{
      {"the same", map_of(5, two), map_of(5, two), true},
      {"both empty", graph::ShapeMap(), map_of(5, {}), true},
      {"first keys differ", map_of(5, two), map_of(6, two), false},
      {"first keys differ from 0", map_of(0, two), map_of(1, two), false},
      {"one more shape", map_of(5, two), map_of(5, {{2, 3}, {4}, {}}), false},
      {"a shape differs", map_of(5, two), map_of(5, {{2, 3}, {5}}), false},
      {"empty against one", graph::ShapeMap(), map_of(0, {{}}), false},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    CHECK((c.left == c.right) == c.equal);
    CHECK((c.right == c.left) == c.equal);
  }
}
