#include "graph/building/operation_naming.hpp"

#include <string>

#include "graph/building/region_builder.hpp"

namespace graph::detail {

Result<void> name_operation(Fragment& parts, OperationId operation, std::string_view name) {
  if (name.empty()) {
    return std::unexpected<GraphError>(GraphError::EmptyName{});
  }
  // Operations are numbered consecutively from the first one's number.
  // (A number below the first wraps around past the count.)
  const bool held = !parts.operations.empty() &&
                    operation.number - parts.operations.front().id.number < parts.operations.size();
  if (!held) {
    return std::unexpected<GraphError>(
        GraphError::InvalidShape{"OperationId(" + std::to_string(operation.number) +
                                 ") is not an operation of this builder"});
  }
  if (parts.open_bodies.count != 0) {
    return std::unexpected<GraphError>(RepeatSteps::changed_enclosing());
  }
  parts.names.assign(operation, name);
  return {};
}

}  // namespace graph::detail
