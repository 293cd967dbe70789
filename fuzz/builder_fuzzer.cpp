// libFuzzer target: decodes the input bytes into steps (see call_decoder.hpp
// for the layout): builder calls, run on a real ComputeGraph and on the
// reference model of tests/model, and the actions of actions.hpp on the
// whole graph (renderings, copies, moves, reserve, failed allocations, ...).
// It aborts on the first fault: a disagreement with the model, a changed
// state after a refusal or a failed allocation, a broken rendering, an
// exception other than the counters' InvariantFailure, a final graph whose
// text form does not read back equal. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer, so memory errors, leaks
// and undefined behaviour stop it too.
//
//   build/fuzz/fuzz/shapegraph-fuzz-builder fuzz/corpus

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include "actions.hpp"
#include "call_decoder.hpp"
#include "model/conformance.hpp"
#include "support/graph_at_limit.hpp"

namespace {

// Enough for long sequences; bounded so that one input stays fast.
constexpr int max_steps = 512;

// Step bytes from here on select an action rather than a builder call.
constexpr std::uint8_t first_action_code = 128;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  graph::fuzz::CallDecoder decoder(std::span<const std::uint8_t>(data, size));
  const graph::model::StartingCounters start = decoder.start();
  graph::fuzz::Session session{
      graph::graph_with_counters(start.next_value, start.next_operation, start.next_sequence),
      graph::model::ReferenceModel(start.next_value, start.next_operation, start.next_sequence),
      std::nullopt};
  const std::span<const graph::fuzz::Action> actions = graph::fuzz::actions();
  for (int index = 0; index < max_steps && !decoder.done(); ++index) {
    const std::uint8_t code = decoder.byte();
    std::string step;
    graph::fuzz::Fault fault;
    if (code < first_action_code) {
      const graph::model::BuilderCall call = decoder.call(
          static_cast<graph::model::CallKind>(code % graph::model::call_kind_count), session.model);
      step = graph::model::describe(call);
      fault = graph::fuzz::builder_call(session, call);
    } else {
      const graph::fuzz::Action& action = actions[(code - first_action_code) % actions.size()];
      step = action.name;
      fault = action.run(session, decoder);
    }
    if (!fault) {
      fault = graph::fuzz::check_session(session);
    }
    if (fault) {
      std::fprintf(stderr,
                   "step %d (graph started at ValueId(%u), OperationId(%u), "
                   "ValueSequenceId(%u)): %s: %s\n",
                   index, start.next_value, start.next_operation, start.next_sequence, step.c_str(),
                   fault->c_str());
      std::abort();
    }
  }
  if (const graph::fuzz::Fault fault = graph::fuzz::sample_dot(session)) {
    std::fprintf(stderr, "the DOT sample: %s\n", fault->c_str());
    std::abort();
  }
  const bool started_at_zero =
      start.next_value == 0 && start.next_operation == 0 && start.next_sequence == 0;
  if (const graph::fuzz::Fault fault = graph::fuzz::text_round_trip(session, started_at_zero)) {
    std::fprintf(stderr, "the text form: %s\n", fault->c_str());
    std::abort();
  }
  return 0;
}
