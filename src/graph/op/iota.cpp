/*
 * Gives an iota its shape, its listing text and its type. The shape rule copies the payload's
 * extents once the axis is known to exist, and the type rule refuses an element type too narrow
 * for the last count along that axis.
 */
#include "graph/op/iota.hpp"

#include <limits>
#include <ostream>
#include <span>
#include <string>

#include "graph/op/shape_result.hpp"

namespace graph::op {

Result<void> iota_shape_into(InputShapes inputs, const Iota& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 0); !arity) {
    return arity;
  }
  if (payload.axis >= payload.shape.size()) {
    return shape_refusal("Iota axis is out of range");
  }
  output.dimensions.assign(std::span<const std::uint32_t>(payload.shape));
  return {};
}

Result<TensorShape> iota_shape(InputShapes inputs, const Iota& payload) {
  return shape_result(iota_shape_into, inputs, payload);
}

void write_options(std::ostream& out, const Iota& payload) {
  out << " { shape: ";
  write_shape(out, payload.shape);
  out << ", axis: " << payload.axis << ", type: " << payload.type << " }";
}

std::uint64_t largest_count(ElementType type) noexcept {
  switch (type) {
    // A float with a p-bit significand holds each integer up to 2^p, but not 2^p + 1: F32 holds
    // 16777216 and skips 16777217.
    case ElementType::F64: return std::uint64_t{1} << 53U;
    case ElementType::F32: return std::uint64_t{1} << 24U;
    case ElementType::F16: return std::uint64_t{1} << 11U;
    case ElementType::BF16: return std::uint64_t{1} << 8U;
    case ElementType::F8E4M3FN: return std::uint64_t{1} << 4U;
    case ElementType::F8E5M2: return std::uint64_t{1} << 3U;
    case ElementType::I64: return std::numeric_limits<std::int64_t>::max();
    case ElementType::I32: return std::numeric_limits<std::int32_t>::max();
    case ElementType::I16: return std::numeric_limits<std::int16_t>::max();
    case ElementType::I8: return std::numeric_limits<std::int8_t>::max();
    case ElementType::U64: return std::numeric_limits<std::uint64_t>::max();
    case ElementType::U32: return std::numeric_limits<std::uint32_t>::max();
    case ElementType::U16: return std::numeric_limits<std::uint16_t>::max();
    case ElementType::U8: return std::numeric_limits<std::uint8_t>::max();
    case ElementType::Bool: return 0;
  }
  // Reached only by a value outside the enumeration, since the cases above have no default.
  return 0;
}

Result<ElementType> type_rule(const Iota& payload, InputTypes /*types*/) {
  if (auto numeric = of_class("Iota", "type", payload.type, TypeClass::Numeric); !numeric) {
    return numeric;
  }
  // The shape rule has checked the axis; a kind built by hand may not have
  // been, and counts nothing then.
  const std::uint64_t extent =
      payload.axis < payload.shape.size() ? payload.shape[payload.axis] : 0;
  // The last count is extent - 1, so I8 takes an extent of 128 (last count 127) and refuses 129.
  // The test for zero comes first because the unsigned subtraction would wrap to the largest
  // 64-bit value and refuse an empty axis. Extents have 32 bits, so I64, U64, U32 and F64 are
  // never refused here.
  if (extent > 0 && extent - 1 > largest_count(payload.type)) {
    std::string message = "Iota axis extent ";
    message += std::to_string(extent);
    message += " cannot be counted in ";
    message += name(payload.type);
    return invalid_type(std::move(message));
  }
  return payload.type;
}

}  // namespace graph::op
