// std::format of identifiers, shapes and errors: the text of their
// renderings, laid out with the standard string options. Built where the
// standard library has <format> (CI: clang with libc++); elsewhere this file
// holds no test.

#include <doctest/doctest.h>

#include <version>

#if defined(__cpp_lib_format)

#include <format>
#include <string>
#include <vector>

#include "graph/graph.hpp"

using graph::GraphError;

TEST_CASE("std::format writes exactly the renderings") {
  CHECK(std::format("{}", graph::TensorShape{4, 1, 32}) == "TensorShape([4, 1, 32])");
  CHECK(std::format("{}", graph::TensorShape{}) == "TensorShape([])");
  CHECK(std::format("{}", graph::ValueId{7}) == "ValueId(7)");
  CHECK(std::format("{}", graph::OperationId{3}) == "OperationId(3)");
  // This is the largest 32-bit unsigned number, so a rendering that went through a signed type
  // would show up here.
  CHECK(std::format("{}", graph::ValueSequenceId{4294967295}) == "ValueSequenceId(4294967295)");

  const GraphError errors[] = {
      GraphError::EmptyName{},
      GraphError::UnknownValue{graph::ValueId{5}},
      GraphError::ShortSequence{graph::ValueSequenceId{1}, 2, 3},
      GraphError::InvalidShape{"quote \" backslash \\ line\n"},
  };
  // Formatting must agree with to_string for each error, including the message whose characters
  // need escaping.
  for (const GraphError& error : errors) {
    CHECK(std::format("{}", error) == graph::to_string(error));
  }
  // The index relies on InvalidShape being fourth in the array. In the raw literal, \n is a
  // backslash and an n: the message's line break comes out escaped.
  CHECK(std::format("{}", errors[3]) == R"(InvalidShape("quote \" backslash \\ line\n"))");
}

TEST_CASE("std::format writes a graph's listing and an operation kind as operator<< does") {
  using Yields = graph::Result<std::vector<graph::ValueId>>;
  // The sequence holds two entries because the repeat runs twice and takes one per pass. The body
  // adds the carried value and that entry, both [2, 3], so the carried shape is kept.
  graph::ComputeGraph g;
  const graph::ValueId x = *g.host_input("x", {2, 3});
  const auto w = *g.sequence("w", {x, x});
  const auto results = g.repeat({2, {x}, {}, {w}}, [](graph::RegionBuilder& body) -> Yields {
    return std::vector{*body.add(body.arguments()[0], body.arguments()[1])};
  });
  REQUIRE(g.output(results->front()));
  CHECK(std::format("{}", g) == graph::to_string(g));
  const graph::op::OpKind& kind = g.operations().front().kind;
  CHECK(std::format("{}", kind) == graph::op::to_string(kind));
  // A precision cuts the text, here to the six letters of the kind's name.
  CHECK(std::format("{:.6}", kind) == "Repeat");
}

TEST_CASE("std::format lays the renderings out like strings") {
  // ValueId(7) has 10 characters, so a width of 12 adds two. TensorShape([2]) has 16, so centring
  // in 20 puts two on each side. The bar makes trailing padding visible.
  CHECK(std::format("{:>12}|", graph::ValueId{7}) == "  ValueId(7)|");
  CHECK(std::format("{:*<12}|", graph::ValueId{7}) == "ValueId(7)**|");
  CHECK(std::format("{:^20}|", graph::TensorShape{2}) == "  TensorShape([2])  |");
  CHECK(std::format("{:.9}", graph::TensorShape{2}) == "TensorSha");
  CHECK(std::format("{} then {}", GraphError(GraphError::EmptyName{}), graph::ValueId{0}) ==
        "EmptyName then ValueId(0)");
}

#endif  // defined(__cpp_lib_format)
