#pragma once

// The element type of every graph value the importer makes. The graph
// itself does not record types yet, so the importer keeps them here, in one
// place: when the builders hold a type per value, this table goes and its
// two calls read the builder instead.

#include <cstdint>
#include <vector>

#include "graph/vocabulary/element_type.hpp"
#include "graph/vocabulary/ids.hpp"

namespace graph::onnx::detail {

class ValueTypes {
 public:
  // Records `type` for `value`, a value just created.
  void set(ValueId value, ElementType type) {
    if (types_.size() <= value.number) {
      types_.resize(std::size_t{value.number} + 1, ElementType::F32);
    }
    types_[value.number] = type;
  }
  [[nodiscard]] ElementType of(ValueId value) const { return types_.at(value.number); }
  [[nodiscard]] std::vector<ElementType> release() && { return std::move(types_); }

 private:
  std::vector<ElementType> types_;
};

}  // namespace graph::onnx::detail
