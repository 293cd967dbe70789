/*
 * Holds the Gemm rules kept out of line: the shape rule's value-returning form and the check of a
 * named result type.
 */
#include "graph/op/gemm_shape.hpp"

#include <string>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options) {
  return shape_result(gemm_shape_into, inputs, options);
}

Result<ElementType> accumulator_type(ElementType result, InputTypes types) {
  auto operands = one_type("Gemm", types, 2, TypeClass::Numeric);
  if (!operands || *operands == result) {
    return operands;
  }
  const ElementType from = *operands;
  // I8 to I32 and F16 to F32 widen; I16 to I32 and F64 to F32 are refused. Equal types have
  // already returned above.
  const bool widens =
      (result == ElementType::I32 && (from == ElementType::I8 || from == ElementType::U8)) ||
      (result == ElementType::F32 && is_float(from) && bits(from) < 32);
  if (!widens) {
    return invalid_type("Gemm result type " + std::string(name(result)) +
                        " is not an accumulator for " + std::string(name(from)));
  }
  return result;
}

}  // namespace graph::op
