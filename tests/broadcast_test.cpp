#include <doctest/doctest.h>

#include "graph/graph.hpp"

TEST_CASE("smoke") {
  graph::ComputeGraph g;
  auto x = g.host_input("x", {2, 3});
  REQUIRE(x);
  auto v = g.view(*x, {6});
  REQUIRE(v);
  CHECK(*g.value_shape(*v) == graph::TensorShape{6});
}
