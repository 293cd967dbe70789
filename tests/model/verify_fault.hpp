#pragma once

// graph::verify's finding as the model test and the fuzzer report faults:
// nothing when every stored record agrees with its kind's rules.
//
//   if (auto fault = verify_fault(graph)) {
//     report(*fault);   // "verify: InvalidShape(\"operation 3 (Gemm): ...\")"
//   }

#include <optional>
#include <string>

#include "graph/graph.hpp"

namespace graph::model {

[[nodiscard]] inline std::optional<std::string> verify_fault(const ComputeGraph& graph) {
  if (auto verified = verify(graph); !verified) {
    return "verify: " + to_string(verified.error());
  }
  return std::nullopt;
}

}  // namespace graph::model
