// flip(x, axes): one or more distinct axes of x, any element type, x's shape
// and type; its listing, text form and summary.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace {

using graph::ComputeGraph;
using graph::ElementType;
using graph::GraphError;
using graph::TensorShape;
using graph::ValueId;

}  // namespace

// Applies flip to a graph with a single host input and checks what is recorded, then carries one
// accepted flip through the listing, the text form, the parser and the summary. In the table, a
// row with no refusal must give back the input's shape and type and record the axes; a refused row
// must leave the graph equal to a copy taken before the call.
TEST_CASE("flip keeps its input's shape and type along one or more distinct axes") {
  struct Case {
    std::string name;
    std::vector<std::uint32_t> input;
    ElementType type;
    std::vector<std::uint32_t> axes;
    std::optional<GraphError> refusal;
  };
  const GraphError out_of_range =
      GraphError::InvalidShape{"Flip axes must be one or more distinct input axes"};
  const Case cases[] = {
      {"one axis", {2, 3, 4}, ElementType::F32, {1}, std::nullopt},
      {"several, in any order", {2, 3, 4}, ElementType::BF16, {2, 0}, std::nullopt},
      {"every axis of a bool", {2, 3}, ElementType::Bool, {0, 1}, std::nullopt},
      {"an integer, an empty axis", {0, 5}, ElementType::I64, {0}, std::nullopt},
      {"no axis", {2, 3}, ElementType::F32, {}, out_of_range},
      {"an axis twice", {2, 3}, ElementType::F32, {1, 1}, out_of_range},
      {"an axis past the rank", {2, 3}, ElementType::F32, {2}, out_of_range},
      {"a scalar", {}, ElementType::F32, {0}, out_of_range},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    ComputeGraph g;
    const ValueId x = *g.host_input("x", std::span<const std::uint32_t>(c.input), c.type);
    // Taken after the input is added but before the flip, so equality later shows that the refused
    // call itself added nothing.
    const ComputeGraph before = g;
    const auto flipped = g.flip(x, std::span<const std::uint32_t>(c.axes));
    if (c.refusal) {
      REQUIRE_FALSE(flipped.has_value());
      CHECK(flipped.error() == *c.refusal);
      CHECK(g == before);
      continue;
    }
    REQUIRE_MESSAGE(flipped.has_value(), graph::to_string(flipped.error()));
    CHECK(*g.value_shape(*flipped) == TensorShape(std::span<const std::uint32_t>(c.input)));
    CHECK(g.value_type(*flipped) == c.type);
    // get_if gives null when another kind was recorded, so the pointer is required before the axes
    // are read. They are compared in the order given: {2, 0} must not come back as {0, 2}.
    const auto* payload = g.operations().back().kind.get_if<graph::op::Flip>();
    REQUIRE(payload != nullptr);
    CHECK(std::vector<std::uint32_t>(payload->axes.begin(), payload->axes.end()) == c.axes);
  }
}

TEST_CASE("flip in the listing, the text form and the summary") {
  ComputeGraph g;
  const ValueId x = *g.host_input("x", {2, 3, 4}, ElementType::F16);
  const ValueId y = *g.flip(x, {2, 0});
  REQUIRE(g.output(y));
  CHECK(graph::to_string(g).find("Flip { axes: [2, 0] }") != std::string::npos);
  const std::string text = graph::to_text(g);
  CHECK(text.find("%1 = flip %0 {axes: [2, 0]} : f16[2, 3, 4]\n") != std::string::npos);
  const auto read = graph::parse_text(text);
  REQUIRE_MESSAGE(read.has_value(), graph::to_string(read.error()));
  CHECK(*read == g);
  CHECK(graph::verify(*read).has_value());
  // A flip reads its input and writes its result: 48 bytes each.
  const graph::GraphSummary s = graph::summary(g);
  // The tensor has 2 * 3 * 4 = 24 elements of two bytes, hence 48 bytes; one read and one write
  // make 96.
  CHECK(s.kind(graph::op::OpKind::Tag::Flip) ==
        graph::KindCost{.operations = 1, .flops = 0, .bytes = 96});
}
