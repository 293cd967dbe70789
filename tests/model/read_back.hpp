#pragma once

// Reading a graph back as a code generator does: producer() and users() of
// every value, checked against what the operation records themselves say.
//
//   if (auto fault = read_back_fault(graph)) {
//     report(*fault);   // the value, and what each side gave
//   }
//
// The expected answers come from one plain pass over the records: a value's
// producer is the operation listing it among its results, its users are the
// operations listing it among their inputs, in append order, each once. The
// bodies of repeats are read the same way through a UseIndex, nested bodies
// included. A value beyond those held must have no producer and no users.

#include <optional>
#include <string>

#include "graph/graph.hpp"

namespace graph::model {

// Nothing when producer() and users() agree with the records for every value
// of `graph` and of every repeat body in it, else the first disagreement.
[[nodiscard]] std::optional<std::string> read_back_fault(const ComputeGraph& graph);

}  // namespace graph::model
