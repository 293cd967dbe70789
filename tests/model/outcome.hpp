#pragma once

// Outcome: what one builder call did, in a form that the library's answer
// and the reference model's prediction share, so the two compare directly.
//
//   Outcome::accepted(ValueId{2}, {3, 5}, F32)    gemm handed out ValueId(2)
//   Outcome::refused("EmptyName")                 the GraphError's rendering
//   Outcome::threw("attempt to add with overflow") an InvariantFailure
//
// value_shape is a read: it is "accepted" with the shape and the element
// type (value_type's answer), or with neither when the graph does not know
// the value.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "model/builder_call.hpp"

namespace graph::model {

struct Outcome {
  enum class Kind : std::uint8_t { Accepted, Refused, Threw };

  Kind kind = Kind::Accepted;
  std::optional<ValueId> value;                     // the id a builder call handed out
  std::optional<std::vector<std::uint32_t>> shape;  // its shape, or value_shape's answer
  std::optional<ElementType> type;                  // its type, or value_type's answer
  std::string text;  // Refused: to_string(GraphError); Threw: the exception's what()

  static Outcome accepted(std::optional<ValueId> value,
                          std::optional<std::vector<std::uint32_t>> shape,
                          std::optional<ElementType> type);
  static Outcome refused(std::string rendering);
  static Outcome threw(std::string message);

  friend bool operator==(const Outcome&, const Outcome&) = default;
};

// Runs `call` on `graph` and records what it did. An InvariantFailure is
// caught and recorded; so is any other exception, marked as unexpected.
[[nodiscard]] Outcome perform(ComputeGraph& graph, const BuilderCall& call);

// One line, e.g. "accepted ValueId(2) with shape f32[3, 5]".
[[nodiscard]] std::string describe(const Outcome& outcome);

}  // namespace graph::model
