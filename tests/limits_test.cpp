// Identifier counters at their limit. A graph whose counters start near
// 4294967295 (graph_with_counters, for tests only) must hand out 4294967294
// as its last id; any call that would need another one throws
// InvariantFailure("attempt to add with overflow") and leaves the graph
// exactly as it was, readable and still answering refusals with errors.
//
// Each step is also run on the reference model, which checks the whole
// observable state of the graph after every call.

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "model/conformance.hpp"
#include "model/outcome.hpp"
#include "model/reference_model.hpp"
#include "support/graph_at_limit.hpp"

namespace {

using graph::ValueId;
using graph::model::BuilderCall;
using graph::model::CallKind;
using graph::model::input_call;
using graph::model::operation_call;
using graph::model::Outcome;

constexpr std::uint32_t limit = 4294967295U;
const std::string overflow = "attempt to add with overflow";

// Every value of these tests is f32.
Outcome accepted(std::uint32_t value, std::vector<std::uint32_t> extents) {
  return Outcome::accepted(ValueId{value}, std::move(extents), graph::ElementType::F32);
}

struct Step {
  BuilderCall call;
  Outcome expected;
};

// Runs `steps` on a graph whose counters start at the given numbers,
// requiring each step's outcome, agreement with the model after every call,
// and, where a step throws, a graph equal to what it was before the step.
graph::ComputeGraph run_steps(std::uint32_t next_value, std::uint32_t next_operation,
                              const std::vector<Step>& steps) {
  graph::ComputeGraph graph = graph::graph_with_counters(next_value, next_operation);
  graph::model::ReferenceModel model(next_value, next_operation);
  for (const Step& step : steps) {
    CAPTURE(graph::model::describe(step.call));
    const graph::ComputeGraph before = graph;
    const graph::model::CallCheck check = graph::model::check_call(graph, model, step.call);
    CHECK(graph::model::describe(check.outcome) == graph::model::describe(step.expected));
    CHECK_FALSE(check.fault.has_value());
    if (check.outcome.kind != Outcome::Kind::Accepted || !check.outcome.value) {
      CHECK(graph == before);
    }
  }
  return graph;
}

// Three 2x2 inputs, a, b and c, which every operation accepts together.
std::vector<Step> three_inputs(std::uint32_t first) {
  return {
      {input_call(CallKind::HostInput, "a", {2, 2}), accepted(first, {2, 2})},
      {input_call(CallKind::Parameter, "b", {2, 2}), accepted(first + 1, {2, 2})},
      {input_call(CallKind::HostInput, "c", {2, 2}), accepted(first + 2, {2, 2})},
  };
}

// Every builder call that needs one more id, on a, b and c.
std::vector<BuilderCall> calls_needing_an_id(std::uint32_t a) {
  const std::uint32_t b = a + 1;
  const std::uint32_t c = a + 2;
  return {
      input_call(CallKind::HostInput, "d", {2, 2}),
      input_call(CallKind::Parameter, "d", {}),
      operation_call(CallKind::View, {a}, {4}),
      operation_call(CallKind::GemmWithOptions, {a, b}),
      operation_call(CallKind::FlashAttentionWithOptions, {a, b, c}),
      operation_call(CallKind::Gelu, {a}),
      operation_call(CallKind::Add, {a, b}),
      operation_call(CallKind::Gemm, {a, a}),
      operation_call(CallKind::FlashAttention, {c, b, a}),
  };
}

}  // namespace

TEST_CASE("the last value id handed out is 4294967294 and the next call throws") {
  const graph::ComputeGraph graph = run_steps(
      limit - 3, 0,
      {
          {input_call(CallKind::HostInput, "x", {8}), accepted(limit - 3, {8})},
          {operation_call(CallKind::View, {limit - 3}, {2, 4}), accepted(limit - 2, {2, 4})},
          {operation_call(CallKind::Gelu, {limit - 2}), accepted(limit - 1, {2, 4})},
          {input_call(CallKind::Parameter, "y", {1}), Outcome::threw(overflow)},
          {operation_call(CallKind::Gelu, {limit - 1}), Outcome::threw(overflow)},
      });
  CHECK(graph.next_value() == limit);
  CHECK(graph.operations().back().results[0] == ValueId{4294967294U});
}

TEST_CASE("every call needing a value id throws at an exhausted value counter") {
  for (const BuilderCall& call : calls_needing_an_id(limit - 3)) {
    CAPTURE(graph::model::describe(call));
    std::vector<Step> steps = three_inputs(limit - 3);
    steps.push_back({call, Outcome::threw(overflow)});
    // Once more: the failed call must not have changed what the next one sees.
    steps.push_back({call, Outcome::threw(overflow)});
    run_steps(limit - 3, 0, steps);
  }
}

TEST_CASE("every operation throws at an exhausted operation counter while inputs still work") {
  for (const BuilderCall& call : calls_needing_an_id(0)) {
    CAPTURE(graph::model::describe(call));
    std::vector<Step> steps = three_inputs(0);
    const bool is_input = graph::model::adds_input(call.kind);
    steps.push_back({call, is_input ? accepted(3, call.extents) : Outcome::threw(overflow)});
    run_steps(0, limit, steps);
  }
}

TEST_CASE("the last operation id handed out is 4294967294") {
  const graph::ComputeGraph graph =
      run_steps(0, limit - 2,
                {
                    {input_call(CallKind::HostInput, "x", {3, 4}), accepted(0, {3, 4})},
                    {input_call(CallKind::Parameter, "w", {4, 5}), accepted(1, {4, 5})},
                    {operation_call(CallKind::Gemm, {0, 1}), accepted(2, {3, 5})},
                    {operation_call(CallKind::Gelu, {2}), accepted(3, {3, 5})},
                    {operation_call(CallKind::Add, {2, 3}), Outcome::threw(overflow)},
                });
  REQUIRE(graph.operations().size() == 2);
  CHECK(graph.operations().back().id == graph::OperationId{4294967294U});
}

TEST_CASE("at the limit, refusals still come back as errors, before any overflow") {
  std::vector<Step> steps = three_inputs(limit - 3);
  const std::vector<Step> refusals = {
      {input_call(CallKind::HostInput, "", {2}), Outcome::refused("EmptyName")},
      {operation_call(CallKind::View, {limit - 3}, {5}),
       Outcome::refused(R"(InvalidShape("view must preserve element count"))")},
      {operation_call(CallKind::Gemm, {limit - 3, limit}),
       Outcome::refused("UnknownValue(ValueId(4294967295))")},
      {operation_call(CallKind::Add, {limit, limit - 1}),
       Outcome::refused("UnknownValue(ValueId(4294967295))")},
      {operation_call(CallKind::FlashAttention, {limit - 1, limit - 2, limit - 4}),
       Outcome::refused("UnknownValue(ValueId(4294967291))")},
      {operation_call(CallKind::ValueShape, {limit}),
       Outcome::accepted(std::nullopt, std::nullopt, std::nullopt)},
      {operation_call(CallKind::ValueShape, {limit - 1}),
       Outcome::accepted(std::nullopt, {{2, 2}}, graph::ElementType::F32)},
  };
  steps.insert(steps.end(), refusals.begin(), refusals.end());
  // Both counters exhausted: every refusal is still a refusal.
  run_steps(limit - 3, limit, steps);
}

TEST_CASE("after an overflow the graph stays readable, copyable and usable") {
  std::vector<Step> steps = three_inputs(limit - 3);
  steps.push_back(
      {operation_call(CallKind::Add, {limit - 3, limit - 2}), Outcome::threw(overflow)});
  steps.push_back({operation_call(CallKind::View, {limit - 1}, {0}),
                   Outcome::refused(R"(InvalidShape("view must preserve element count"))")});
  const graph::ComputeGraph graph = run_steps(limit - 3, 7, steps);

  const graph::ComputeGraph copy = graph;
  CHECK(copy == graph);
  CHECK(graph.inputs().size() == 3);
  CHECK(graph.operations().empty());
  CHECK(graph.next_operation() == 7);
  for (const auto [value, shape] : graph.shapes()) {
    CHECK(shape == graph::TensorShape{2, 2});
    CHECK(graph.values().contains(value));
  }
  CHECK(graph.inputs().back().value == ValueId{4294967294U});
}
