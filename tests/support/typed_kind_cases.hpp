#pragma once

// A table of typed calls that each record one operation: an accepted row
// also checks the recorded kind's rendering, and that the kind's own rules,
// run on the inputs' shapes and types alone, give the same shape and type
// as the append; a refused row, the refusal and that the graph is unchanged.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"
#include "support/typed_call.hpp"

namespace graph::testing {

struct TypedKindCase {
  std::vector<Typed> inputs;
  TypedCall call;
  // "f32[2, 3]" when accepted, else the refusal's rendering.
  std::string expected;
  // The recorded kind as the listing shows it; checked when accepted.
  std::string rendering{};
};

inline void run_typed_kind_cases(const std::vector<TypedKindCase>& cases) {
  for (const TypedKindCase& c : cases) {
    CAPTURE(c.expected);
    const std::optional<AcceptedCall> accepted = check_typed_call(c.inputs, c.call, c.expected);
    if (!accepted) {
      continue;
    }
    REQUIRE(accepted->graph.operations().size() == 1);
    const op::OpKind& kind = accepted->graph.operations()[0].kind;
    CHECK(op::to_string(kind) == c.rendering);

    // The kind's rules, run on their own, agree with the append.
    std::vector<TensorShape> shapes;
    std::vector<ElementType> types;
    for (const Typed& input : c.inputs) {
      shapes.push_back(input.shape);
      types.push_back(input.type);
    }
    CHECK(rule_outcome(kind, shapes) == to_string(accepted->shape));
    const Result<ElementType> rule_type = kind.result_type(types);
    REQUIRE(rule_type.has_value());
    CHECK(*rule_type == accepted->type);
  }
}

}  // namespace graph::testing
