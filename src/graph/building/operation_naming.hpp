#pragma once

// Naming the operations of a builder: the work behind FrontDoors'
// name_operation, and the guard that keeps a builder's names fixed while a
// repeat's body is built on it. Not part of the public interface.

#include <string_view>

#include "graph/storage/fragment.hpp"
#include "graph/vocabulary/graph_error.hpp"
#include "graph/vocabulary/ids.hpp"

namespace graph::detail {

// Gives operation `operation` of `parts` the name `name`. Refuses, changing
// nothing: EmptyName; InvalidShape("OperationId(7) is not an operation of
// this builder"); InvalidShape("Repeat body must not change the enclosing
// builder") while a body is being built on `parts`.
[[nodiscard]] Result<void> name_operation(Fragment& parts, OperationId operation,
                                          std::string_view name);

// Counts a body as open on `parts` for as long as it lives.
class BodyBeingBuilt {
 public:
  explicit BodyBeingBuilt(Fragment& parts) noexcept : parts_(parts) { ++parts_.open_bodies.count; }
  BodyBeingBuilt(const BodyBeingBuilt&) = delete;
  BodyBeingBuilt& operator=(const BodyBeingBuilt&) = delete;
  ~BodyBeingBuilt() { --parts_.open_bodies.count; }

 private:
  Fragment& parts_;
};

}  // namespace graph::detail
