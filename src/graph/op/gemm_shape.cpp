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

namespace graph::op {

// A multiply and an add per result element and step of the inner axis.
Cost Kind<KindTag::Gemm>::cost(const GemmOptions& payload, const CostQuery& query) noexcept {
  const TensorShape& left = *query.inputs[0];
  const std::size_t rank = left.dimensions.size();
  const std::uint64_t inner = left.dimensions[payload.transpose_left ? rank - 2 : rank - 1];
  return {.flops = saturating_times(2, saturating_times(element_count(query.result), inner)),
          .bytes = read_and_written(query)};
}

}  // namespace graph::op
