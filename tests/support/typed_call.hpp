#pragma once

// One builder call on a graph of typed host inputs, checked against the
// text it must give: the result's type and shape ("f32[2, 3]") when
// accepted, else the refusal's rendering, with the graph left as it was.
// The tables of the typed kinds and of the type rules are rows of these.
//
// Example:
//
//   const auto accepted = check_typed_call(
//       {{{2, 3}, E::F32}, {{2, 3}, E::F32}},
//       [](ComputeGraph& g, TypedInputs v) { return g.add(v[0], v[1]); }, "f32[2, 3]");
//   if (accepted) { /* more checks on accepted->graph and accepted->result */ }

#include <doctest/doctest.h>

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "graph/vocabulary/typed_shape.hpp"
#include "support/value_of.hpp"

namespace graph::testing {

// A host input's shape and element type.
struct Typed {
  TensorShape shape;
  ElementType type;
};

using TypedInputs = std::span<const ValueId>;
using TypedCall = std::function<Result<ValueId>(ComputeGraph&, TypedInputs)>;

// The rendering of InvalidType(message), for expected outcomes.
inline std::string refused_type(const std::string& message) {
  return to_string(GraphError(GraphError::InvalidType{message}));
}

// What an accepted call left: the graph, and the result's shape and type.
struct AcceptedCall {
  ComputeGraph graph;
  TensorShape shape;
  ElementType type;
};

// Runs `call` on a graph holding one host input per entry of `inputs` and
// checks its outcome against `expected`. Gives what the call left when it
// was accepted, for checks of its own; nothing when it was refused.
inline std::optional<AcceptedCall> check_typed_call(const std::vector<Typed>& inputs,
                                                    const TypedCall& call,
                                                    const std::string& expected) {
  ComputeGraph g;
  std::vector<ValueId> values;
  for (const Typed& input : inputs) {
    values.push_back(value_of(g.host_input("in", input.shape.dimensions, input.type)));
  }
  const ComputeGraph before = g;
  const Result<ValueId> result = call(g, values);
  if (!result) {
    CHECK(to_string(result.error()) == expected);
    CHECK(g == before);
    return std::nullopt;
  }
  TensorShape shape = value_of(g.value_shape(*result));
  const ElementType type = g.value_type(*result).value_or(ElementType(255));
  CHECK(to_string(TypedShape{type, shape}) == expected);
  return AcceptedCall{std::move(g), std::move(shape), type};
}

}  // namespace graph::testing
