/*
 * Words and returns the refusals for the inline checks in the header. Those checks only learn that
 * something failed, so one_type_refusal walks the same inputs again to find which rule broke:
 * arity first, then agreement, then class.
 */
#include "graph/op/type_check.hpp"

#include <string>

namespace graph::op {

std::string_view class_name(TypeClass kinds) noexcept {
  switch (kinds) {
    case TypeClass::Any: return "a known type";
    case TypeClass::Numeric: return "numeric";
    case TypeClass::SignedNumeric: return "signed numeric";
    case TypeClass::Float: return "float";
    case TypeClass::Integer: return "integer";
    case TypeClass::Bool: return "bool";
  }
  // Reached only by a value outside the enumeration, as each enumerator returns above.
  return "a known type";
}

std::unexpected<GraphError> wrong_class(std::string_view kind, std::string_view what,
                                        TypeClass kinds, ElementType type) {
  std::string message(kind);
  message += ' ';
  message += what;
  message += " must be ";
  message += class_name(kinds);
  message += ", not ";
  message += name(type);
  return invalid_type(std::move(message));
}

std::unexpected<GraphError> mismatch(std::string_view kind, std::string_view what,
                                     ElementType first, ElementType other) {
  std::string message(kind);
  message += ' ';
  message += what;
  message += " must have one element type, not ";
  message += name(first);
  message += " and ";
  message += name(other);
  return invalid_type(std::move(message));
}

Result<ElementType> one_type_refusal(std::string_view kind, InputTypes types, std::size_t count,
                                     TypeClass kinds) {
  // With a count of 0 the size comparison can never fail, so the empty test is what protects
  // front() below.
  if (types.empty() || types.size() < count) {
    return missing_input();
  }
  // Inputs past count are dropped, so a disagreement among them is not reported; a count of 0
  // keeps them all.
  if (count != 0) {
    types = types.first(count);
  }
  const ElementType first = types.front();
  for (const ElementType other : types.subspan(1)) {
    if (other != first) {
      return mismatch(kind, "operands", first, other);
    }
  }
  // All types agree by now, so the class is what failed: two i32 inputs where Float is wanted give
  // "operands must be float, not i32".
  return wrong_class(kind, types.size() == 1 ? "input" : "operands", kinds, first);
}

Result<ElementType> missing_input() { return invalid_shape("wrong input arity"); }

}  // namespace graph::op
