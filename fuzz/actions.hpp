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

// What one input may render in all, counted in the extents the listing or
// the DOT text writes. Under AddressSanitizer a rendering costs about a
// microsecond per extent, so this keeps one input's renderings to a second
// or two, far within the fuzzer's timeout; a rendering that would go past
// it is skipped.
inline constexpr std::uint64_t default_render_budget = 1'000'000;

// What the actions work on: the graph, its model, a shape read earlier
// that must stay where it is, and what is left of the rendering budget.
struct Session {
  ComputeGraph graph;
  model::ReferenceModel model;
  struct Held {
    ValueId value;
    const TensorShape* shape = nullptr;
    TensorShape copy;
  };
  std::optional<Held> held;
  // The extents this input may still render (see actions.cpp).
  std::uint64_t render_budget = default_render_budget;
};

struct Action {
  std::string_view name;
  Fault (*run)(Session& session, CallDecoder& decoder);
};

// The actions, in the order their step bytes select them.
[[nodiscard]] std::span<const Action> actions();

// One builder call, run on both the graph and the model and compared.
[[nodiscard]] Fault builder_call(Session& session, const model::BuilderCall& call);

// With SHAPEGRAPH_FUZZ_DOT_SAMPLES set, the DOT text of the session's graph,
// drawn with options that its size picks, checked and perhaps kept as a
// sample for Graphviz; otherwise nothing.
[[nodiscard]] Fault sample_dot(Session& session);

// The text form of the session's graph reads back equal to it
// (model/text_round_trip.hpp), when the graph's counters started at 0 and
// the rendering budget allows; otherwise nothing.
[[nodiscard]] Fault text_round_trip(Session& session, bool started_at_zero);

// The checks after every step: the graph matches the model, and a held
// shape is still where it was read, and unchanged.
[[nodiscard]] Fault check_session(const Session& session);

}  // namespace graph::fuzz
