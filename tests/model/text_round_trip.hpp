#pragma once

// The text form's promise, for the graphs that the model test and the
// fuzzer build: parse_text(to_text(g)) == g, and the text read back writes
// the same text; both graphs pass graph::verify.
//
//   if (auto fault = text_round_trip_fault(graph)) {
//     report(*fault);   // the reader's error, or which comparison failed
//   }
//
// Only a graph whose counters started at 0 can be read back equal: a text
// replays the calls on a new graph, and no public call starts a graph's
// counters anywhere else.

#include <optional>
#include <string>

#include "graph/graph.hpp"

namespace graph::model {

// Nothing when `graph` reads back equal from its text, else what differed.
[[nodiscard]] std::optional<std::string> text_round_trip_fault(const ComputeGraph& graph);

}  // namespace graph::model
