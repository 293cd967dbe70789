#include "graph/op/constant.hpp"

#include <cmath>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>

#include "graph/support/float_text.hpp"

namespace graph::op {

namespace {

// The magnitude from which a finite double rounds beyond a float type's
// largest value (to infinity, or for f8e4m3fn to no value): the largest
// value plus half the spacing of the values just below it. Where exactly
// halfway goes is real_fits' choice.
[[nodiscard]] double overflow_threshold(ElementType type) noexcept {
  switch (type) {
    case ElementType::F32: return (2.0 - 0x1p-24) * 0x1p127;
    case ElementType::F16: return (2.0 - 0x1p-11) * 0x1p15;
    case ElementType::BF16: return (2.0 - 0x1p-8) * 0x1p127;
    case ElementType::F8E4M3FN: return 464.0;  // 448 and the next step, 480, is NaN
    case ElementType::F8E5M2: return (2.0 - 0x1p-3) * 0x1p15;
    default: return std::numeric_limits<double>::infinity();
  }
}

[[nodiscard]] bool real_fits(double value, ElementType type) noexcept {
  if (std::isnan(value)) {
    return true;
  }
  if (std::isinf(value)) {
    return type != ElementType::F8E4M3FN;
  }
  // A value exactly halfway rounds to the even significand: past the
  // largest value (all ones) in every type but f8e4m3fn, whose largest
  // value, 1.110 x 2^8, is the even one, so 464 rounds down to 448.
  const double magnitude = std::fabs(value);
  const double threshold = overflow_threshold(type);
  return magnitude < threshold || (type == ElementType::F8E4M3FN && magnitude == threshold);
}

[[nodiscard]] bool integer_fits(std::int64_t value, ElementType type) noexcept {
  switch (type) {
    case ElementType::I64: return true;
    case ElementType::I32: return std::in_range<std::int32_t>(value);
    case ElementType::I16: return std::in_range<std::int16_t>(value);
    case ElementType::I8: return std::in_range<std::int8_t>(value);
    case ElementType::U64: return value >= 0;
    case ElementType::U32: return std::in_range<std::uint32_t>(value);
    case ElementType::U16: return std::in_range<std::uint16_t>(value);
    case ElementType::U8: return std::in_range<std::uint8_t>(value);
    case ElementType::Bool: return value == 0 || value == 1;
    default: return false;
  }
}

// InvalidType("<kind> value <text> does not fit <type>"), the text written
// by `write`.
template <class Write>
[[nodiscard]] std::unexpected<GraphError> does_not_fit(std::string_view kind, ElementType type,
                                                       Write write) {
  std::ostringstream message;
  message << kind << " value ";
  write(message);
  message << " does not fit " << type;
  return invalid_type(std::move(message).str());
}

}  // namespace

Result<Literal> literal_for(std::string_view kind, Number value, ElementType type) {
  if (is_integer(type) || type == ElementType::Bool) {
    if (const auto* integer = std::get_if<std::int64_t>(&value)) {
      return Literal::integer(*integer);
    }
    const double real = std::get<double>(value);
    // -2^63 and every integral double below 2^63 convert exactly.
    if (std::isfinite(real) && std::trunc(real) == real && real >= -0x1p63 && real < 0x1p63) {
      return Literal::integer(static_cast<std::int64_t>(real));
    }
    return does_not_fit(kind, type, [real](std::ostream& out) { write_double(out, real); });
  }
  return std::visit([](auto number) { return Literal::real(static_cast<double>(number)); }, value);
}

Result<ElementType> literal_type(std::string_view kind, Literal value, ElementType type) {
  if (!is_known(type)) {
    std::string message(kind);
    message += " type is not a known ElementType";
    return invalid_type(std::move(message));
  }
  const bool fits =
      is_float(type) ? real_fits(value.as_real(), type) : integer_fits(value.as_integer(), type);
  if (!fits) {
    return does_not_fit(kind, type, [&](std::ostream& out) { write_literal(out, value, type); });
  }
  return type;
}

void write_literal(std::ostream& out, Literal value, ElementType type) {
  if (is_float(type) || !is_known(type)) {
    write_exact_double(out, value.as_real());
  } else {
    out << value.as_integer();
  }
}

Result<void> constant_shape_into(InputShapes inputs, const Constant& /*payload*/,
                                 TensorShape& output) {
  if (auto arity = exact_arity(inputs, 0); !arity) {
    return arity;
  }
  output.dimensions.resize_for_overwrite(0);
  return {};
}

Result<void> full_shape_into(InputShapes inputs, const Full& payload, TensorShape& output) {
  if (auto arity = exact_arity(inputs, 0); !arity) {
    return arity;
  }
  output.dimensions.assign(std::span<const std::uint32_t>(payload.shape));
  return {};
}

void write_options(std::ostream& out, const Constant& payload) {
  out << " { value: ";
  write_literal(out, payload.value, payload.type);
  out << ", type: " << payload.type << " }";
}

void write_options(std::ostream& out, const Full& payload) {
  out << " { shape: ";
  write_shape(out, payload.shape);
  out << ", value: ";
  write_literal(out, payload.value, payload.type);
  out << ", type: " << payload.type << " }";
}

Result<ElementType> type_rule(const Constant& payload, InputTypes /*types*/) {
  return literal_type("Constant", payload.value, payload.type);
}

Result<ElementType> type_rule(const Full& payload, InputTypes /*types*/) {
  return literal_type("Full", payload.value, payload.type);
}

}  // namespace graph::op
