#pragma once

// The fuzzer's steps beyond single builder calls: renderings, copies,
// moves, assignment, comparison, reserve, the initializer-list front doors,
// the append pipeline's public steps, a shape held across later steps, and a
// failed allocation in the middle of a call. Each is one entry of a table,
// so that covering a new public call is one more entry.
//
// Every action reads its arguments from the decoder, runs on the session's
// graph, and returns a fault when the graph broke a promise: a rendering
// that is cut short or lets a name break its line, a copy that differs, a
// moved-from graph that is not empty, a failed call that changed the graph.
// After each action, the graph must still match the reference model.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "call_decoder.hpp"
#include "graph/graph.hpp"
#include "model/reference_model.hpp"

namespace graph::fuzz {

using Fault = std::optional<std::string>;

// What the actions work on: the graph, its model, and a shape read earlier
// that must stay where it is.
struct Session {
  ComputeGraph graph;
  model::ReferenceModel model;
  struct Held {
    ValueId value;
    const TensorShape* shape = nullptr;
    TensorShape copy;
  };
  std::optional<Held> held;
};

struct Action {
  std::string_view name;
  Fault (*run)(Session& session, CallDecoder& decoder);
};

// The actions, in the order their step bytes select them.
[[nodiscard]] std::span<const Action> actions();

// One builder call, run on both the graph and the model and compared.
[[nodiscard]] Fault builder_call(Session& session, const model::BuilderCall& call);

// The checks after every step: the graph matches the model, and a held
// shape is still where it was read, and unchanged.
[[nodiscard]] Fault check_session(const Session& session);

}  // namespace graph::fuzz
