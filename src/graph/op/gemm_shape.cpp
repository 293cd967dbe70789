#include "graph/op/gemm_shape.hpp"

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<TensorShape> gemm_shape(InputShapes inputs, const GemmOptions& options) {
  return shape_result(gemm_shape_into, inputs, options);
}

Result<ElementType> type_rule(const GemmOptions& options, InputTypes types) {
  auto operands = one_type("Gemm", types, 2, TypeClass::Numeric);
  if (!operands || !options.result || *options.result == *operands) {
    return operands;
  }
  const ElementType from = *operands;
  const ElementType to = *options.result;
  const bool widens = (to == ElementType::I32 && (from == ElementType::I8 || from == ElementType::U8)) ||
                      (to == ElementType::F32 && is_float(from) && bits(from) < 32);
  if (!widens) {
    return invalid_type("Gemm result type " + std::string(name(to)) +
                        " is not an accumulator for " + std::string(name(from)));
  }
  return to;
}

}  // namespace graph::op
