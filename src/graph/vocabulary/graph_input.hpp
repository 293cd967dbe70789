#pragma once

// GraphInput: one named input of a graph, a host input or a parameter.

#include <cstdint>
#include <string>

#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/ids.hpp"
#include "graph/vocabulary/tensor_shape.hpp"

namespace graph {

// Whether an input is fed by the host at run time or is a model parameter.
enum class GraphInputKind : std::uint8_t { Host, Parameter };

struct GraphInput {
  std::string name;  // as the caller gave it; never empty, not necessarily unique
  GraphInputKind kind = GraphInputKind::Host;
  ValueId value;                        // the value that stands for this input
  TensorShape shape;                    // fixed when the input was added
  ElementType type = ElementType::F32;  // likewise

  friend bool operator==(const GraphInput&, const GraphInput&) = default;
};

}  // namespace graph
