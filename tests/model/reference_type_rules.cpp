#include "model/reference_type_rules.hpp"

#include <array>
#include <optional>
#include <utility>

namespace graph::model {

namespace {

enum class Family : std::uint8_t { Float, SignedInteger, UnsignedInteger, Bool };

struct Described {
  ElementType type;
  std::string_view text;
  Family family;
  unsigned bits;
};

// The fifteen types as the table of element types gives them.
constexpr std::array<Described, 15> described = {{
    {ElementType::F64, "f64", Family::Float, 64},
    {ElementType::F32, "f32", Family::Float, 32},
    {ElementType::F16, "f16", Family::Float, 16},
    {ElementType::BF16, "bf16", Family::Float, 16},
    {ElementType::F8E4M3FN, "f8e4m3fn", Family::Float, 8},
    {ElementType::F8E5M2, "f8e5m2", Family::Float, 8},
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
  for (const ElementType type : types) {
    if (type != types.front()) {
      return type;
    }
  }
  return std::nullopt;
}

std::string disagreement(std::string_view kind, std::string_view what, ElementType first,
                         ElementType other) {
  return std::string(kind) + " " + std::string(what) + " must have one element type, not " +
         std::string(type_text(first)) + " and " + std::string(type_text(other));
}

}  // namespace

bool known_type(ElementType type) noexcept { return find(type) != nullptr; }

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
  return false;
}

std::string_view type_text(ElementType type) noexcept {
  const Described* row = find(type);
  return row != nullptr ? row->text : "unknown";
}

TypeAnswer reference_kept_type(Types types) { return types.front(); }

TypeAnswer reference_one_type(std::string_view kind, Types types, TypeGroup group) {
  if (const auto other = first_other(types)) {
    return refuse(disagreement(kind, "operands", types.front(), *other));
  }
  return in(kind, types.size() == 1 ? "input" : "operands", types.front(), group);
}

TypeAnswer reference_gemm_type(Types types, const GemmOptions& options) {
  TypeAnswer operands = reference_one_type("Gemm", types.first(2), TypeGroup::Numeric);
  if (!operands || !options.result || *options.result == *operands) {
    return operands;
  }
  const ElementType from = *operands;
  const ElementType to = *options.result;
  const Described& source = *find(from);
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
  TypeGroup group = TypeGroup::Float;
  if (op == UnaryOp::Relu) {
    group = TypeGroup::Numeric;
  } else if (op == UnaryOp::Negate) {
    group = TypeGroup::SignedNumeric;
  } else if (op == UnaryOp::Not) {
    group = TypeGroup::Bool;
  }
  return in("Unary", "input", types.front(), group);
}

TypeAnswer reference_reduce_type(Types types, ReduceOp op) {
  return in("Reduce", "input", types.front(),
            op == ReduceOp::Mean ? TypeGroup::Float : TypeGroup::Numeric);
}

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

TypeAnswer reference_gather_type(Types types) {
  if (TypeAnswer indices = in("Gather", "indices", types[1], TypeGroup::Integer); !indices) {
    return indices;
  }
  return types.front();
}

}  // namespace graph::model
