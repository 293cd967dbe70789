/*
 * Works out the element type of a call's result, or the message that refuses it. Rules over
 * operands take their types in operand order and lean on in() for group membership and on
 * first_other() or direct comparison for agreement, with one constant table behind every group
 * test. The literal and iota rules also read bit widths and float limits from that table to decide
 * whether numbers fit. Checks run in a fixed order and the first failure supplies the message, so
 * reordering them changes what is reported. List lengths are not tested: callers must pass a type
 * for each operand a rule reads.
 */
#include "model/reference_type_rules.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>

namespace graph::model {

namespace {

// Bool is a family of its own, so it counts neither as an integer nor as numeric.
enum class Family : std::uint8_t { Float, SignedInteger, UnsignedInteger, Bool };

// The last two fields stay 0 for types that are not floats, so they may be read only after the
// family is known to be Float.
struct Described {
  ElementType type;
  std::string_view text;
  Family family;
  unsigned bits;
  // A float's significand bits, the implicit one included, and its largest
  // exponent.
  int significand = 0;
  // Unbiased: 15 for f16 means that its finite values lie below 2^16.
  int largest_exponent = 0;
};

// The fifteen types as the table of element types gives them.
constexpr std::array<Described, 15> described = {{
    {ElementType::F64, "f64", Family::Float, 64, 53, 1023},
    {ElementType::F32, "f32", Family::Float, 32, 24, 127},
    {ElementType::F16, "f16", Family::Float, 16, 11, 15},
    {ElementType::BF16, "bf16", Family::Float, 16, 8, 127},
    {ElementType::F8E4M3FN, "f8e4m3fn", Family::Float, 8, 4, 8},
    {ElementType::F8E5M2, "f8e5m2", Family::Float, 8, 3, 15},
    {ElementType::I64, "i64", Family::SignedInteger, 64},
    {ElementType::I32, "i32", Family::SignedInteger, 32},
    {ElementType::I16, "i16", Family::SignedInteger, 16},
    {ElementType::I8, "i8", Family::SignedInteger, 8},
    {ElementType::U64, "u64", Family::UnsignedInteger, 64},
    {ElementType::U32, "u32", Family::UnsignedInteger, 32},
    {ElementType::U16, "u16", Family::UnsignedInteger, 16},
    {ElementType::U8, "u8", Family::UnsignedInteger, 8},
    {ElementType::Bool, "bool", Family::Bool, 8},
}};

// Null is how a number outside the enumeration is recognised. A row found lies in the constant
// table, so the pointer stays valid.
const Described* find(ElementType type) {
  for (const Described& row : described) {
    if (row.type == type) {
      return &row;
    }
  }
  return nullptr;
}

std::string_view group_text(TypeGroup group) {
  switch (group) {
    case TypeGroup::Numeric: return "numeric";
    case TypeGroup::SignedNumeric: return "signed numeric";
    case TypeGroup::Float: return "float";
    case TypeGroup::Integer: return "integer";
    case TypeGroup::Bool: return "bool";
    case TypeGroup::Any: break;
  }
  // Serves TypeGroup::Any, which only an unknown type can fail.
  return "a known type";
}

std::unexpected<std::string> refuse(std::string message) {
  return std::unexpected(std::move(message));
}

// "<kind> <what> must be <group>, not <type>", or the type itself.
TypeAnswer in(std::string_view kind, std::string_view what, ElementType type, TypeGroup group) {
  if (!in_group(type, group)) {
    return refuse(std::string(kind) + " " + std::string(what) + " must be " +
                  std::string(group_text(group)) + ", not " + std::string(type_text(type)));
  }
  return type;
}

// The first type that differs from `types[0]`, if any.
std::optional<ElementType> first_other(Types types) {
  // An empty list returns nothing without front() being reached.
  for (const ElementType type : types) {
    if (type != types.front()) {
      return type;
    }
  }
  return std::nullopt;
}

// For Gemm operands f32 and f16 this reads "Gemm operands must have one element type, not f32 and
// f16".
std::string disagreement(std::string_view kind, std::string_view what, ElementType first,
                         ElementType other) {
  return std::string(kind) + " " + std::string(what) + " must have one element type, not " +
         std::string(type_text(first)) + " and " + std::string(type_text(other));
}

}  // namespace

bool known_type(ElementType type) noexcept { return find(type) != nullptr; }

// An unknown type belongs to no group, not even Any, because the table is consulted before the
// group.
bool in_group(ElementType type, TypeGroup group) noexcept {
  const Described* row = find(type);
  if (row == nullptr) {
    return false;
  }
  const bool floating = row->family == Family::Float;
  const bool integer =
      row->family == Family::SignedInteger || row->family == Family::UnsignedInteger;
  switch (group) {
    case TypeGroup::Any: return true;
    case TypeGroup::Numeric: return floating || integer;
    case TypeGroup::SignedNumeric: return floating || row->family == Family::SignedInteger;
    case TypeGroup::Float: return floating;
    case TypeGroup::Integer: return integer;
    case TypeGroup::Bool: return row->family == Family::Bool;
  }
  // Reached only when group is not one of the enumerators above.
  return false;
}

std::string_view type_text(ElementType type) noexcept {
  const Described* row = find(type);
  return row != nullptr ? row->text : "unknown";
}

// Passes the first type through with no check, so even an unknown type is kept.
TypeAnswer reference_kept_type(Types types) { return types.front(); }

// Agreement comes before the group: f32 with bool is refused as a disagreement even where bool is
// outside the group.
TypeAnswer reference_one_type(std::string_view kind, Types types, TypeGroup group) {
  if (const auto other = first_other(types)) {
    return refuse(disagreement(kind, "operands", types.front(), *other));
  }
  return in(kind, types.size() == 1 ? "input" : "operands", types.front(), group);
}

// The types come as query, key, value, then the bias and the mask, each present only if its option
// is set.
TypeAnswer reference_attention_type(Types types, const AttentionOptions& options) {
  // Only the first three must agree; the mask is bool and would fail a test over the whole list.
  TypeAnswer query = reference_one_type("FlashAttention", types.first(3), TypeGroup::Float);
  if (!query) {
    return query;
  }
  // Index of the next optional operand: with both, the bias is types[3] and the mask types[4];
  // with a mask alone, the mask is types[3].
  std::size_t next = 3;
  if (options.bias.has_value()) {
    const ElementType bias = types[next++];
    if (bias != *query) {
      return refuse("FlashAttention bias must have the query's type " +
                    std::string(type_text(*query)) + ", not " + std::string(type_text(bias)));
    }
  }
  if (options.mask.has_value() && types[next] != ElementType::Bool) {
    return refuse("FlashAttention mask must be bool, not " + std::string(type_text(types[next])));
  }
  return query;
}

// Without a requested result type, or with one equal to the operands', the result keeps the
// operand type.
TypeAnswer reference_gemm_type(Types types, const GemmOptions& options) {
  TypeAnswer operands = reference_one_type("Gemm", types.first(2), TypeGroup::Numeric);
  if (!operands || !options.result || *options.result == *operands) {
    return operands;
  }
  const ElementType from = *operands;
  const ElementType to = *options.result;
  // The lookup cannot be null, since the operands have passed the Numeric test, which needs a row.
  const Described& source = *find(from);
  // Only widening to a 32-bit type counts: i8 to i32 and bf16 to f32 pass, while i16 to i32 and
  // f64 to f32 are refused.
  const bool accumulates =
      (to == ElementType::I32 && (from == ElementType::I8 || from == ElementType::U8)) ||
      (to == ElementType::F32 && source.family == Family::Float && source.bits < 32);
  if (!accumulates) {
    return refuse("Gemm result type " + std::string(type_text(to)) + " is not an accumulator for " +
                  std::string(type_text(from)));
  }
  return to;
}

TypeAnswer reference_unary_type(Types types, UnaryOp op) {
  // Float is the default, so an operation not named below accepts floats only.
  TypeGroup group = TypeGroup::Float;
  if (op == UnaryOp::Relu) {
    group = TypeGroup::Numeric;
  } else if (op == UnaryOp::Negate || op == UnaryOp::Abs || op == UnaryOp::Sign) {
    group = TypeGroup::SignedNumeric;
  } else if (op == UnaryOp::Not) {
    group = TypeGroup::Bool;
  }
  return in("Unary", "input", types.front(), group);
}

TypeAnswer reference_reduce_type(Types types, ReduceOp op) {
  // These four accept floats only; the other reductions take integers too.
  const bool fractional =
      op == ReduceOp::Mean || op == ReduceOp::L1 || op == ReduceOp::L2 || op == ReduceOp::LogSumExp;
  return in("Reduce", "input", types.front(), fractional ? TypeGroup::Float : TypeGroup::Numeric);
}

// The group is tested before agreement, the reverse of reference_one_type(): an i32 input with f32
// weights is refused for not being float.
TypeAnswer reference_norm_type(std::string_view kind, Types types) {
  TypeAnswer x = in(kind, "input", types.front(), TypeGroup::Float);
  if (!x) {
    return x;
  }
  if (const auto other = first_other(types)) {
    return refuse(disagreement(kind, "input and weights", types.front(), *other));
  }
  return x;
}

// The input itself is not checked and may have any type; only the indices are restricted.
TypeAnswer reference_gather_elements_type(Types types) {
  if (TypeAnswer indices = in("GatherElements", "indices", types[1], TypeGroup::Integer);
      !indices) {
    return indices;
  }
  return types[0];
}

// Faults are reported in the order indices, disagreement, group, so bool input with bool updates
// gets as far as the last check.
TypeAnswer reference_scatter_add_type(Types types) {
  if (TypeAnswer indices = in("ScatterAdd", "indices", types[1], TypeGroup::Integer); !indices) {
    return indices;
  }
  if (types[0] != types[2]) {
    return refuse("ScatterAdd input and updates must have one element type, not " +
                  std::string(type_text(types[0])) + " and " + std::string(type_text(types[2])));
  }
  return in("ScatterAdd", "input", types[0], TypeGroup::Numeric);
}

// Follows the same order as reference_scatter_add_type(), with "index" and "source" in the
// messages.
TypeAnswer reference_index_add_type(Types types) {
  if (TypeAnswer index = in("IndexAdd", "index", types[1], TypeGroup::Integer); !index) {
    return index;
  }
  if (types[0] != types[2]) {
    return refuse("IndexAdd input and source must have one element type, not " +
                  std::string(type_text(types[0])) + " and " + std::string(type_text(types[2])));
  }
  return in("IndexAdd", "input", types[0], TypeGroup::Numeric);
}

// Gives the type of the values, which is the input's own.
TypeAnswer reference_top_k_type(Types types) {
  return in("TopK", "input", types[0], TypeGroup::Numeric);
}

// As with GatherElements, the input's type is kept unchecked.
TypeAnswer reference_gather_type(Types types) {
  if (TypeAnswer indices = in("Gather", "indices", types[1], TypeGroup::Integer); !indices) {
    return indices;
  }
  return types.front();
}

namespace {

// Without a format argument std::to_chars writes the fewest digits that read back as the same
// double. It adds no terminating null, so the end comes from written.ptr.
std::string shortest(double value) {
  std::array<char, 64> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), value);
  return {text.data(), written.ptr};
}

std::string does_not_fit(std::string_view kind, const std::string& value, ElementType type) {
  return std::string(kind) + " value " + value + " does not fit " + std::string(type_text(type));
}

// Whether a finite `value` rounds, to nearest with ties to even, to a finite
// value of the float type `row`. Its largest finite value has an all-ones
// significand, but in f8e4m3fn, whose all-ones pattern at the top exponent
// is NaN: there it ends in a 0, so a tie rounds down to it.
bool rounds_to_finite(double value, const Described& row) {
  // For f16 the step is 32, the largest value 65504 and halfway 65520, so 65519 fits and 65520
  // does not. For f8e4m3fn the step is also 32, but the largest value is 512 - 64 = 448, and the
  // tie at 464 still fits.
  const bool nan_at_top = row.type == ElementType::F8E4M3FN;
  const int fraction_bits = row.significand - 1;
  // The largest finite value: 2^e times 1.11...1 (or 1.11...10), and the
  // spacing of the values just below it.
  const double step = std::ldexp(1.0, row.largest_exponent - fraction_bits);
  const double largest = std::ldexp(2.0, row.largest_exponent) - (nan_at_top ? 2 * step : step);
  // Halfway to the next step; beyond double's range for f64, where every
  // finite double fits.
  const double halfway = largest + step / 2;
  const double magnitude = std::fabs(value);
  // On a tie the other formats round away from their odd, all-ones significand and so leave the
  // finite range.
  return magnitude < halfway || (magnitude == halfway && nan_at_top);
}

// The smallest and largest integers `row` holds as a literal: u64 no more
// than an i64 holds.
std::pair<std::int64_t, std::int64_t> integer_range(const Described& row) {
  constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
  if (row.family == Family::Bool) {
    return {0, 1};
  }
  if (row.family == Family::UnsignedInteger) {
    // u8 gives 0 to 255. The 64-bit case is split off because shifting by the full width is
    // undefined.
    return {0, row.bits == 64 ? most : (std::int64_t{1} << row.bits) - 1};
  }
  // Handled apart because 1 shifted by 63 is already the minimum, and negating that would
  // overflow.
  if (row.bits == 64) {
    return {std::numeric_limits<std::int64_t>::min(), most};
  }
  // For i8 half is 128, which gives -128 to 127.
  const std::int64_t half = std::int64_t{1} << (row.bits - 1);
  return {-half, half - 1};
}

}  // namespace

TypeAnswer reference_cast_type(ElementType to) {
  if (!known_type(to)) {
    return refuse("Cast type is not a known ElementType");
  }
  return to;
}

// Any known type can be compared, bool included, and the result is bool whatever the operands are.
TypeAnswer reference_compare_type(Types types) {
  if (TypeAnswer operands = reference_one_type("Compare", types, TypeGroup::Any); !operands) {
    return operands;
  }
  return ElementType::Bool;
}

TypeAnswer reference_logical_type(Types types) {
  return reference_one_type("Logical", types, TypeGroup::Bool);
}

// The condition is checked first, then the branches against each other; the branches' type is not
// held to any group.
TypeAnswer reference_where_type(Types types) {
  if (TypeAnswer condition = in("Where", "condition", types[0], TypeGroup::Bool); !condition) {
    return condition;
  }
  if (types[1] != types[2]) {
    return refuse(disagreement("Where", "branches", types[1], types[2]));
  }
  return types[1];
}

TypeAnswer reference_literal_type(std::string_view kind, const NumberArgument& value,
                                  ElementType type) {
  const Described* row = find(type);
  if (row == nullptr) {
    return refuse(std::string(kind) + " type is not a known ElementType");
  }
  if (row->family == Family::Float) {
    const double real =
        std::visit([](auto number) { return static_cast<double>(number); }, value.value);
    // NaN fits every float type, and infinity every one but f8e4m3fn, which has no encoding for
    // it. Both are settled first because rounds_to_finite() expects a finite value.
    const bool fits = std::isnan(real)   ? true
                      : std::isinf(real) ? type != ElementType::F8E4M3FN
                                         : rounds_to_finite(real, *row);
    if (!fits) {
      return refuse(does_not_fit(kind, shortest(real), type));
    }
    return type;
  }
  // An integer type or bool: first a whole number of 64 signed bits.
  std::int64_t whole = 0;
  if (const auto* integer = std::get_if<std::int64_t>(&value.value)) {
    whole = *integer;
  } else {
    const double real = std::get<double>(value.value);
    constexpr double two_to_63 = 9223372036854775808.0;
    // The upper bound is exclusive because 2^63 is one more than an i64 holds, while -2^63 fits
    // exactly. The cast below would be undefined outside this range or for NaN.
    if (!std::isfinite(real) || std::floor(real) != real || real < -two_to_63 ||
        real >= two_to_63) {
      return refuse(does_not_fit(kind, shortest(real), type));
    }
    whole = static_cast<std::int64_t>(real);
  }
  // The narrower range comes second: 3.0 for bool passes as the whole number 3 and is refused here
  // because 3 is above 1.
  const auto [lowest, highest] = integer_range(*row);
  if (whole < lowest || whole > highest) {
    return refuse(does_not_fit(kind, std::to_string(whole), type));
  }
  return type;
}

// The axis must be a valid index into shape; that is not tested here.
TypeAnswer reference_iota_type(const Extents& shape, std::uint32_t axis, ElementType type) {
  if (TypeAnswer numeric = in("Iota", "type", type, TypeGroup::Numeric); !numeric) {
    return numeric;
  }
  const Described& row = *find(type);
  std::uint64_t largest = 0;
  if (row.family == Family::Float) {
    // Up to 2^significand a float holds every integer exactly. For f16 that is 2048, so an extent
    // of 2049, which counts 0 to 2048, passes and 2050 is refused.
    largest = std::uint64_t{1} << row.significand;
  } else if (row.family == Family::UnsignedInteger) {
    largest = row.bits == 64 ? std::numeric_limits<std::uint64_t>::max()
                             : (std::uint64_t{1} << row.bits) - 1;
  } else {
    // For i8 this is 127, so an extent of 128 passes and 129 is refused.
    largest = (std::uint64_t{1} << (row.bits - 1)) - 1;
  }
  const std::uint32_t extent = shape[axis];
  // The test for 0 comes first because extent - 1 would wrap to the largest 32-bit number and
  // refuse an empty axis for the narrower types.
  if (extent > 0 && extent - 1 > largest) {
    return refuse("Iota axis extent " + std::to_string(extent) + " cannot be counted in " +
                  std::string(type_text(type)));
  }
  return type;
}

TypeAnswer reference_arg_reduce_type(Types types) {
  TypeAnswer input = in("ArgReduce", "input", types.front(), TypeGroup::Numeric);
  if (!input) {
    return input;
  }
  // The result holds positions, so it is i64 whatever numeric type was searched.
  return ElementType::I64;
}

// The indices are checked before the requested type, so a call wrong in both is refused for its
// indices.
TypeAnswer reference_one_hot_type(Types types, ElementType type) {
  TypeAnswer indices = in("OneHot", "indices", types.front(), TypeGroup::Integer);
  if (!indices) {
    return indices;
  }
  if (!known_type(type)) {
    return refuse("OneHot type is not a known ElementType");
  }
  return type;
}

TypeAnswer reference_pad_type(Types types) {
  // The second type is there only when the fill value is an operand; with the input alone its type
  // is kept unchecked.
  if (types.size() > 1 && types[1] != types[0]) {
    return refuse("Pad input and fill value must have one element type, not " +
                  std::string(type_text(types[0])) + " and " + std::string(type_text(types[1])));
  }
  return types.front();
}

}  // namespace graph::model
