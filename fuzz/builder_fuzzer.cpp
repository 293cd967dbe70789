// libFuzzer target: decodes the input bytes into builder calls (see
// call_decoder.hpp for the layout), runs each on a real ComputeGraph and on
// the reference model of tests/model, and aborts on the first disagreement:
// a different result shape or error rendering, a changed state after a
// refusal, an exception other than the counters' InvariantFailure. Built with
// AddressSanitizer and UndefinedBehaviorSanitizer, so memory errors, leaks
// and undefined behaviour stop it too.
//
//   build/fuzz/fuzz/shapegraph-fuzz-builder fuzz/corpus

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "call_decoder.hpp"
#include "model/conformance.hpp"
#include "support/graph_at_limit.hpp"

namespace {

// Enough for long sequences; bounded so that one input stays fast.
constexpr int max_calls = 512;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  graph::fuzz::CallDecoder decoder(std::span<const std::uint8_t>(data, size));
  const graph::model::StartingCounters start = decoder.start();
  graph::ComputeGraph graph = graph::graph_with_counters(start.next_value, start.next_operation);
  graph::model::ReferenceModel model(start.next_value, start.next_operation);
  for (int index = 0; index < max_calls; ++index) {
    const std::optional<graph::model::BuilderCall> call = decoder.next(model);
    if (!call) {
      break;
    }
    const graph::model::CallCheck check = graph::model::check_call(graph, model, *call);
    if (check.fault) {
      std::fprintf(stderr, "call %d (graph started at ValueId(%u), OperationId(%u)): %s: %s\n",
                   index, start.next_value, start.next_operation,
                   graph::model::describe(*call).c_str(), check.fault->c_str());
      std::abort();
    }
  }
  return 0;
}
