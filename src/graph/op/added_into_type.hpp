#pragma once

// The type rule of the kinds that add values into a copy of their input at
// integer positions (IndexAdd, ScatterAdd): operand 1, the positions, of an
// integer type; operand 2, the values added, of the input's type; the input
// numeric, and the result of its type. Checked in this order; the refusals
// name the kind, what it calls its positions, and the pair "input and <its
// name for the values added>".

#include <string_view>

#include "graph/op/type_check.hpp"

namespace graph::op {

[[nodiscard]] inline Result<ElementType> added_into_type(std::string_view kind,
                                                         std::string_view positions,
                                                         std::string_view input_and_added,
                                                         InputTypes types) {
  if (types.size() < 3) {
    return missing_input();
  }
  if (auto integer = of_class(kind, positions, types[1], TypeClass::Integer); !integer) {
    return integer;
  }
  if (types[0] != types[2]) {
    return mismatch(kind, input_and_added, types[0], types[2]);
  }
  return of_class(kind, "input", types[0], TypeClass::Numeric);
}

}  // namespace graph::op
