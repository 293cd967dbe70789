#pragma once

// Conformance: one builder call run on a real graph and on the reference
// model, then everything a caller can observe compared.
//
//   ComputeGraph graph;
//   ReferenceModel model;
//   if (auto fault = check_call(graph, model, call).fault) {
//     report(*fault);   // both outcomes, and what differed
//   }
//
// After every call, accepted or not, the whole observable state of the graph
// must match the model: counters, inputs, operations, the value set, the
// shape of every value, and the absence of values never handed out. Since
// the model does not change on a refusal, this is also the check that a
// refusal left the graph exactly as it was; a call the model expects to
// fail is moreover checked against a copy of the graph taken before it. A
// shape read before a refusal must still be valid, and unchanged, after it.

#include <optional>
#include <string>
#include <string_view>

#include "graph/graph.hpp"
#include "model/builder_call.hpp"
#include "model/outcome.hpp"
#include "model/reference_model.hpp"

namespace graph::model {

// What check_call found: the call's outcome, and the first disagreement.
struct CallCheck {
  Outcome outcome;
  std::optional<std::string> fault;
};

// Runs `call` on both and compares; `fault` is empty when they agree.
[[nodiscard]] CallCheck check_call(ComputeGraph& graph, ReferenceModel& model,
                                   const BuilderCall& call);

// Nothing when `graph` shows exactly the state of `model`, else the first
// difference found.
[[nodiscard]] std::optional<std::string> compare_state(const ComputeGraph& graph,
                                                       const ReferenceModel& model);

// Nothing when `listing`, the graph's listing (to_string(graph)), shows
// every input, operation result, body argument, yield and output with the
// type and shape the model holds for it, line by line, else the first line
// that does not ("f32[2, 3]" where the model expects "bf16[2, 3]").
[[nodiscard]] std::optional<std::string> listing_fault(const ReferenceModel& model,
                                                       std::string_view listing);

}  // namespace graph::model
