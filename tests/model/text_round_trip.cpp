/*
 * Runs the checks in stages and returns the first failure, so each later stage can assume the
 * earlier ones held.
 */
#include "model/text_round_trip.hpp"

#include "model/verify_fault.hpp"

namespace graph::model {

std::optional<std::string> text_round_trip_fault(const ComputeGraph& graph) {
  if (auto fault = verify_fault(graph)) {
    return fault;
  }
  const std::string text = to_text(graph);
  const auto read = parse_text(text);
  if (!read) {
    return "its text does not read back: " + to_string(read.error());
  }
  if (*read != graph) {
    return "its text reads back to a different graph";
  }
  if (to_text(*read) != text) {
    return "its text read back writes a different text";
  }
  // Equality alone does not replace this: the copy is verified in its own right.
  if (auto fault = verify_fault(*read)) {
    return "its text read back: " + *fault;
  }
  return std::nullopt;
}

}  // namespace graph::model
