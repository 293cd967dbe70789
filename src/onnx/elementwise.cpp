// Element-wise operators: the arithmetic binaries and their variadic forms,
// comparisons, logic and selection (each computed here when its operands
// are known), and the unary functions.

#include <cmath>
#include <limits>

#include "graph/op/broadcast.hpp"
#include "onnx/attribute.hpp"
#include "onnx/compose.hpp"
#include "onnx/operators.hpp"
#include "onnx/text.hpp"

namespace graph::onnx::detail::elementwise {
namespace {

// The attributes read here, with ONNX's defaults for them (the same in
// every opset that has the attribute, unless noted).
constexpr Attribute<std::int64_t> mod_fmod{"fmod", 0};
// Before opset 7 the binary operators broadcast B only when `broadcast` is
// 1, its axes lined up with A's from `axis` on (by default, with A's last).
constexpr std::int64_t numpy_broadcasting = 7;
// Only legacy_shape reads this; it matters when the node also carries `axis`.
constexpr Attribute<std::int64_t> legacy_broadcast{"broadcast", 0};
// A bare name rather than an Attribute with a default, because legacy_shape must tell an absent
// `axis` from one that is given as 0.
constexpr std::string_view legacy_axis = "axis";
constexpr Attribute<float> leaky_relu_alpha{"alpha", 0.01F};
constexpr Attribute<float> elu_alpha{"alpha", 1.0F};
constexpr Attribute<float> hard_sigmoid_alpha{"alpha", 0.2F};
constexpr Attribute<float> hard_sigmoid_beta{"beta", 0.5F};
constexpr Attribute<std::string_view> gelu_approximate{"approximate", "none"};
// Clip's bounds are attributes before opset 11 (operands from then on),
// by default the extremes of f32 whatever the operand's type; a missing
// bound operand is the extreme of the operand's own type.
constexpr std::int64_t clip_bounds_become_operands = 11;
constexpr std::string_view clip_min = "min";
constexpr std::string_view clip_max = "max";
// Held as a double, but the value is exactly an f32's, so clip can negate it and cast it back to
// float without loss.
constexpr double clip_attribute_extreme = std::numeric_limits<float>::max();

// Combines two known elements of the operands' type `type` (which a u64
// fold reads as unsigned: see host_less).
using Fold = Outcome<std::int64_t> (*)(std::int64_t, std::int64_t, ElementType type);

// Which element types an operator takes.
enum class Operands : std::uint8_t { Numeric, Bool, Any };

// What the graph does with a binary operator.
enum class GraphKind : std::uint8_t { Add, Binary, Compare, Logical, None };

// Describes one binary operator to `binary` and `variadic`. `graph` decides which of `op`,
// `compare` and `logical` append_binary reads; the others keep defaults that nothing looks at, so
// a table entry names only the one it needs.
struct BinaryRow {
  GraphKind graph = GraphKind::None;
  BinaryOp op = BinaryOp::Subtract;
  CompareOp compare = CompareOp::Equal;
  LogicalOp logical = LogicalOp::And;
  // Null means that the operator is not computed here, even when its operands are known; it then
  // goes to the graph.
  Fold fold = nullptr;
  Operands operands = Operands::Numeric;
  // Makes the folded result Bool instead of the operands' type. The fold itself still receives the
  // operands' type.
  bool gives_bool = false;
};

// `Any` passes both tests, so `Equal` accepts bool and numbers alike, while the ordering
// comparisons, declared Numeric, refuse bool.
Outcome<> check_operand_type(const Node& node, ElementType type, Operands operands) {
  if (operands == Operands::Numeric && type == ElementType::Bool) {
    return refuse(fill("{} takes numbers, not bool", node.op_type()));
  }
  if (operands == Operands::Bool && type != ElementType::Bool) {
    return refuse(fill("{} takes bool, not {}", node.op_type(), name(type)));
  }
  return {};
}

// Compares each operand with the first. It has to pass before any folding, because fold_all takes
// the first operand's type as the type of all of them.
Outcome<> same_types(const Node& node, std::span<const Value* const> values) {
  for (const Value* value : values) {
    if (value->type != values.front()->type) {
      return refuse(
          fill("operand types differ ({} and {}); the graph converts no type "
               "implicitly",
               name(values.front()->type), name(value->type)));
    }
  }
  (void)node;
  return {};
}

// The broadcast shape of all `values`.
Outcome<TensorShape> broadcast_all(std::span<const Value* const> values) {
  // Joins shapes from left to right, starting from the first, so `values` must not be empty. For
  // {2, 1}, {3} and {4, 1, 1} the shape grows from {2, 1} to {2, 3} and then to {4, 2, 3}.
  Dimensions shape(values.front()->shape.dimensions);
  for (const Value* value : values.subspan(1)) {
    auto joined = broadcast(shape, value->shape.dimensions);
    if (!joined) {
      return refuse(fill("operand shapes do not broadcast: {}", to_string(joined.error())));
    }
    shape = std::move(*joined);
  }
  return TensorShape(std::move(shape));
}

// True when each operand has known integers and the result is of a size to be computed here.
// Callers test this before folding, since the folding code dereferences `integers` and the element
// count without checking them.
bool all_known(std::span<const Value* const> values, const TensorShape& result) {
  for (const Value* value : values) {
    if (!value->integers) {
      return false;
    }
  }
  return host_sized(result);
}

// Applies `fold` element by element, left to right, over `values`
// broadcast to `shape`.
Outcome<std::vector<std::int64_t>> fold_all(Node& node, std::span<const Value* const> values,
                                            const TensorShape& shape, Fold fold, ElementType type) {
  // Each operand is broadcast to the result's elements before it is folded in.
  if (auto spent = node.spend_folded(*element_count(shape) * values.size()); !spent) {
    // The work is charged before broadcast_values builds its first vector, so a fold that is
    // turned down allocates no result.
    return std::unexpected(spent.error());
  }
  // The operands' type is kept apart from `type`, the result's. A Less on u64 has a Bool result,
  // yet its fold must know that the elements are u64 to order them.
  const ElementType operand_type = values.front()->type;
  // The first operand, spread over the result's shape, serves as the accumulator. With a, b and c
  // the loop computes fold(fold(a, b), c) for each element.
  std::vector<std::int64_t> result =
      broadcast_values(*values.front()->integers, values.front()->shape, shape);
  for (const Value* value : values.subspan(1)) {
    const std::vector<std::int64_t> next = broadcast_values(*value->integers, value->shape, shape);
    for (std::size_t i = 0; i < result.size(); ++i) {
      auto combined = fold(result[i], next[i], operand_type);
      if (!combined) {
        return std::unexpected(combined.error());
      }
      // The folds compute in 64 bits, so each intermediate is brought to the result's type before
      // the next operand is folded in. The next fold therefore sees a value that the type can
      // hold.
      result[i] = wrap_to(type, *combined);
    }
  }
  return result;
}

// Adds a single graph operation for the row and returns its id. Both `binary` and each link of a
// `variadic` chain come through here.
Outcome<ValueId> append_binary(Node& node, const BinaryRow& row, ValueId left, ValueId right) {
  switch (row.graph) {
    case GraphKind::Add: return node.append(node.graph().add(left, right));
    case GraphKind::Compare: return node.append(node.graph().compare(row.compare, left, right));
    case GraphKind::Logical: return node.append(node.graph().logical(row.logical, left, right));
    // Covers GraphKind::Binary. A row of kind None must not get this far, as its `op` means
    // nothing; `binary` refuses such rows first.
    default: return node.append(node.graph().binary(row.op, left, right));
  }
}

// B's shape given trailing extents of 1 for a broadcast before opset 7
// whose `axis` lines B up with A short of A's last axis; absent when B
// needs none.
Outcome<std::optional<TensorShape>> legacy_shape(const Node& node, const Value& a, const Value& b) {
  // Without an `axis`, B already lines up with A's last axes, which is what ordinary broadcasting
  // does, so there is nothing to reshape.
  if (node.opset() >= numpy_broadcasting || node.attribute(legacy_axis) == nullptr) {
    return std::nullopt;
  }
  auto broadcasting = read(node, legacy_broadcast);
  if (!broadcasting) {
    return failed(broadcasting);
  }
  auto given = node.int_attribute(legacy_axis, 0);
  if (!given) {
    return failed(given);
  }
  // `axis` has an effect only together with `broadcast` set to 1. It is still read first, so a
  // malformed `axis` is reported either way.
  if (*broadcasting == 0) {
    return std::nullopt;
  }
  const std::uint64_t rank = a.shape.rank();
  auto axis = node.axis(*given, rank);
  if (!axis) {
    return failed(axis);
  }
  // B has to lie within A's axes: a B of rank 3 placed from axis 2 of a rank 4 A would need five
  // axes.
  if (*axis + b.shape.rank() > rank) {
    return refuse(fill("its B {} does not fit A {} from axis {}", describe(b.type, b.shape),
                       describe(a.type, a.shape), *axis));
  }
  // B ends exactly at A's last axis, so right-aligned broadcasting already puts it in place.
  if (*axis + b.shape.rank() == rank) {
    return std::nullopt;
  }
  Dimensions padded(b.shape.dimensions);
  // Right-aligned broadcasting needs B to reach A's last axis. With A {2, 3, 4, 5}, B {3, 4} and
  // axis 1, one extent is added to give {3, 4, 1}, which puts the 3 and the 4 under A's axes 1 and
  // 2.
  while (*axis + padded.size() < rank) {
    padded.push_back(1);
  }
  return TensorShape(std::move(padded));
}

// Checks types and shapes first, then either computes the result here or appends one graph
// operation. node.operand is called only once folding has been ruled out, so a folded node asks
// for no graph operands.
Outcome<> binary(Node& node, const BinaryRow& row) {
  auto left = node.required(0);
  auto right = node.required(1);
  if (!left || !right) {
    // When both operands are missing, the left one's error is reported.
    return std::unexpected(left ? right.error() : left.error());
  }
  auto legacy = legacy_shape(node, **left, **right);
  if (!legacy) {
    return failed(legacy);
  }
  // B as it broadcasts: itself, or (before opset 7) with trailing 1s.
  Value padded;
  if (*legacy) {
    padded = **right;
    // The id belongs to B in its original shape, so the reshaped copy must not carry it. The graph
    // gets its own view of B further down.
    padded.id.reset();
    padded.shape = **legacy;
  }
  // From here on, the checks and the fold see B in its padded shape. `padded` has to outlive this
  // array, which only points at it.
  const std::array<const Value*, 2> operands{*left, *legacy ? &padded : *right};
  if (auto typed = same_types(node, operands); !typed) {
    return typed;
  }
  const ElementType type = (*left)->type;
  if (auto checked = check_operand_type(node, type, row.operands); !checked) {
    return checked;
  }
  auto shape = broadcast_all(operands);
  if (!shape) {
    return std::unexpected(shape.error());
  }
  const ElementType result_type = row.gives_bool ? ElementType::Bool : type;
  // Folding needs both a fold and known operands. Otherwise control falls through to the graph,
  // even if one of the two operands is known.
  if (row.fold != nullptr && all_known(operands, *shape)) {
    auto values = fold_all(node, operands, *shape, row.fold, result_type);
    if (!values) {
      return std::unexpected(values.error());
    }
    return node.define(
        0, Value{result_type, std::move(*shape), std::nullopt, std::move(*values), std::nullopt});
  }
  // Mod is the operator that ends here: it has folds but no graph operation. The test comes after
  // the fold so that known operands still get a result.
  if (row.graph == GraphKind::None) {
    return refuse("it has no equivalent for operands not known while the model is read");
  }
  auto a = node.operand(0);
  if (!a) {
    return std::unexpected(a.error());
  }
  auto b = node.operand(1);
  // The same reshaping as in `padded`, now as a graph view, since the id that node.operand
  // returned has B's original shape. The check that follows covers a failure of either step.
  if (b && *legacy) {
    b = node.append(node.graph().view(*b, (*legacy)->dimensions));
  }
  if (!b) {
    return std::unexpected(b.error());
  }
  auto id = append_binary(node, row, *a, *b);
  if (!id) {
    return std::unexpected(id.error());
  }
  return node.define_graph(0, *id);
}

// Sum, Max, Min and Mean of one or more operands: a chain of binaries.
Outcome<> variadic(Node& node, const BinaryRow& row, bool mean) {
  // The pointers refer to the values that node.required hands out, so the operands are inspected
  // without being copied.
  std::vector<const Value*> operands;
  for (std::size_t i = 0; i < node.input_count(); ++i) {
    auto value = node.required(i);
    if (!value) {
      return std::unexpected(value.error());
    }
    operands.push_back(*value);
  }
  // The code that follows reads operands.front(), as does broadcast_all, so an empty list has to
  // stop here.
  if (operands.empty()) {
    return refuse("it has no operands");
  }
  if (auto typed = same_types(node, operands); !typed) {
    return typed;
  }
  const ElementType type = operands.front()->type;
  if (auto checked = check_operand_type(node, type, row.operands); !checked) {
    return checked;
  }
  // The graph's sum is divided by the operand count at the end; for integers that division would
  // not give a true mean.
  if (mean && !is_float(type)) {
    return refuse(fill("Mean takes floats, not {}", name(type)));
  }
  auto shape = broadcast_all(operands);
  if (!shape) {
    return std::unexpected(shape.error());
  }
  // Sum, Max, Min and Mean of a single operand are that operand. Its value is passed on whole, so
  // whatever is known about it stays known. The type checks have already run, so a bool is still
  // refused.
  if (operands.size() == 1) {
    return node.define(0, *operands.front());
  }
  if (!mean && row.fold != nullptr && all_known(operands, *shape)) {
    auto values = fold_all(node, operands, *shape, row.fold, type);
    if (!values) {
      return std::unexpected(values.error());
    }
    return node.define(
        0, Value{type, std::move(*shape), std::nullopt, std::move(*values), std::nullopt});
  }
  auto total = node.operand(0);
  if (!total) {
    return std::unexpected(total.error());
  }
  // Builds a left-leaning chain: four operands give ((a op b) op c) op d. Each link broadcasts
  // only the operands joined so far, and the last has the full shape.
  for (std::size_t i = 1; i < operands.size(); ++i) {
    auto next = node.operand(i);
    if (!next) {
      return std::unexpected(next.error());
    }
    total = append_binary(node, row, *total, *next);
    if (!total) {
      return std::unexpected(total.error());
    }
  }
  // Mean is the finished sum divided once by the operand count, as a literal of the operands'
  // type. Three operands give two additions and a division by 3.
  if (mean) {
    auto count = node.literal(static_cast<std::int64_t>(operands.size()), type);
    if (!count) {
      return std::unexpected(count.error());
    }
    total = node.append(node.graph().div(*total, *count));
    if (!total) {
      return std::unexpected(total.error());
    }
  }
  return node.define_graph(0, *total);
}

// Signed overflow is undefined in C++, so the sum is taken in unsigned arithmetic, where it wraps
// modulo 2^64. The resulting bits are the same for signed and u64 operands, which is why the type
// is not needed.
Outcome<std::int64_t> fold_add(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
Outcome<std::int64_t> fold_sub(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}
// As with addition, the low 64 bits of a product do not depend on signedness, and unsigned
// arithmetic avoids undefined overflow.
Outcome<std::int64_t> fold_mul(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
// Unlike addition, division depends on signedness: the stored bits of -2 divided by 2 are -1 for a
// signed type but 9223372036854775807 for u64. Signed quotients truncate toward zero.
Outcome<std::int64_t> fold_div(std::int64_t a, std::int64_t b, ElementType type) {
  if (b == 0) {
    return refuse("it divides a known integer by zero");
  }
  if (type == ElementType::U64) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) / static_cast<std::uint64_t>(b));
  }
  // The one signed quotient that does not fit: 2^63 is one more than the largest int64, and
  // computing it is undefined. Returning `a` is the result wrapped to 64 bits.
  if (a == std::numeric_limits<std::int64_t>::min() && b == -1) {
    return a;
  }
  return a / b;
}
Outcome<std::int64_t> fold_mod(std::int64_t a, std::int64_t b, ElementType type) {
  if (b == 0) {
    return refuse("it divides a known integer by zero");
  }
  if (type == ElementType::U64) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) % static_cast<std::uint64_t>(b));
  }
  // Any integer is a multiple of -1, so the remainder is 0. Answering here also avoids the
  // smallest int64 % -1, which is undefined although its remainder would be 0.
  if (b == -1) {
    return 0;
  }
  // ONNX's integer Mod takes the divisor's sign, as Python's % does.
  const std::int64_t rest = a % b;
  // C++'s % takes the dividend's sign, so a nonzero remainder whose sign differs from the
  // divisor's is shifted by one divisor. For -7 and 3, rest is -1 and the result 2; for 7 and -3,
  // rest is 1 and the result -2.
  return rest != 0 && ((rest < 0) != (b < 0)) ? rest + b : rest;
}
// With fmod = 1, the remainder takes the dividend's sign, as C's fmod does
// (for u64 the plain unsigned remainder).
Outcome<std::int64_t> fold_fmod(std::int64_t a, std::int64_t b, ElementType type) {
  if (b == 0) {
    return refuse("it divides a known integer by zero");
  }
  if (type == ElementType::U64) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) % static_cast<std::uint64_t>(b));
  }
  // C++'s own remainder is already the wanted one: -7 and 3 give -1. The divisor -1 is answered
  // separately for the same overflow as in fold_mod.
  return b == -1 ? 0 : a % b;
}
// The order depends on the type: stored bits of -1 are the largest u64, so the maximum of -1 and 5
// is 5 for i64 but the -1 pattern for u64.
Outcome<std::int64_t> fold_max(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, a, b) ? b : a;
}
Outcome<std::int64_t> fold_min(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, b, a) ? b : a;
}
// Equal values have equal bits whether they are read as signed or unsigned, so no type is needed.
Outcome<std::int64_t> fold_equal(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return a == b ? 1 : 0;
}
Outcome<std::int64_t> fold_less(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, a, b) ? 1 : 0;
}
// Computed as "not b < a", which equals a <= b because integers are totally ordered.
// fold_greater_equal uses the same device with the operands swapped.
Outcome<std::int64_t> fold_less_equal(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, b, a) ? 0 : 1;
}
Outcome<std::int64_t> fold_greater(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, b, a) ? 1 : 0;
}
Outcome<std::int64_t> fold_greater_equal(std::int64_t a, std::int64_t b, ElementType type) {
  return host_less(type, a, b) ? 0 : 1;
}
// The logical folds take any nonzero element as true and give exactly 0 or 1.
Outcome<std::int64_t> fold_and(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return (a != 0 && b != 0) ? 1 : 0;
}
Outcome<std::int64_t> fold_or(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return (a != 0 || b != 0) ? 1 : 0;
}
Outcome<std::int64_t> fold_xor(std::int64_t a, std::int64_t b, ElementType /*type*/) {
  return (a != 0) != (b != 0) ? 1 : 0;
}

// Which element types a unary function takes.
enum class UnaryOperands : std::uint8_t { Float, Signed };

// Applies `fold` to known integers when there is one, and otherwise appends `op` to the graph.
// Functions called without a fold go to the graph even for known integers, and their result is
// then no longer known here.
Outcome<> unary(Node& node, std::optional<UnaryOp> op, UnaryOperands operands,
                std::int64_t (*fold)(std::int64_t) = nullptr, float alpha = 0.0F) {
  auto input = node.required(0);
  if (!input) {
    return std::unexpected(input.error());
  }
  const Value& value = **input;
  const bool accepted =
      operands == UnaryOperands::Float ? is_float(value.type) : is_signed(value.type);
  if (!accepted) {
    return refuse(fill("{} takes {}, not {}", node.op_type(),
                       operands == UnaryOperands::Float ? "floats" : "signed numbers",
                       name(value.type)));
  }
  // Works on a copy of the elements, because the input value may have other readers.
  if (fold != nullptr && value.integers) {
    std::vector<std::int64_t> values = *value.integers;
    for (auto& element : values) {
      // The fold works in 64 bits and can leave the element's type: negating an i8 of -128 gives
      // 128, which wrap_to has to bring back to i8.
      element = wrap_to(value.type, fold(element));
    }
    return node.define(
        0, Value{value.type, value.shape, std::nullopt, std::move(values), std::nullopt});
  }
  // Without an op, folding was the only way to a result.
  if (!op) {
    return refuse("it has no equivalent for operands not known while the model is read");
  }
  auto id = node.operand(0);
  if (!id) {
    return std::unexpected(id.error());
  }
  // `alpha` is handed over for each op; functions without such an attribute pass the default 0.
  auto result = node.append(node.graph().unary_with_options(*id, UnaryOptions{*op, alpha}));
  if (!result) {
    return std::unexpected(result.error());
  }
  return node.define_graph(0, *result);
}

// A unary function with ONNX's `alpha` attribute.
Outcome<> unary_with_alpha(Node& node, UnaryOp op, Attribute<float> attribute) {
  auto alpha = read(node, attribute);
  if (!alpha) {
    return std::unexpected(alpha.error());
  }
  return unary(node, op, UnaryOperands::Float, nullptr, *alpha);
}

// Subtracting from zero in unsigned arithmetic keeps the smallest int64 defined: it maps to
// itself, where a signed negation would overflow.
std::int64_t negate(std::int64_t a) {
  return static_cast<std::int64_t>(0U - static_cast<std::uint64_t>(a));
}
// Inherits negate's wrapping, so the smallest int64 stays negative here.
std::int64_t absolute(std::int64_t a) { return a < 0 ? negate(a) : a; }

}  // namespace

// A row whose operands are Numeric and whose result has the operands' type, both by BinaryRow's
// defaults. With GraphKind::Add or None, `op` is not read and callers pass {}.
BinaryRow arithmetic(GraphKind graph, BinaryOp op, Fold fold) {
  return {.graph = graph, .op = op, .fold = fold};
}

Outcome<> add(Node& node) { return binary(node, arithmetic(GraphKind::Add, {}, fold_add)); }
Outcome<> sub(Node& node) {
  return binary(node, arithmetic(GraphKind::Binary, BinaryOp::Subtract, fold_sub));
}
Outcome<> mul(Node& node) {
  return binary(node, arithmetic(GraphKind::Binary, BinaryOp::Multiply, fold_mul));
}
Outcome<> div(Node& node) {
  return binary(node, arithmetic(GraphKind::Binary, BinaryOp::Divide, fold_div));
}
// Pow takes a base and an exponent of different types, its result of the
// base's: a float base takes the exponent cast to its type; an integer base
// with a float exponent is raised in the exponent's type and cast back
// (truncating, as ONNX's reference does); two integer types cast the
// exponent to the base's.
Outcome<> pow(Node& node) {
  const Value* base = node.input(0);
  const Value* exponent = node.input(1);
  // Equal types need no cast. Missing operands take this path too, since `binary` asks for both
  // with node.required and reports the one that is absent. There is no fold, so a power of known
  // integers is also left to the graph.
  if (base == nullptr || exponent == nullptr || base->type == exponent->type) {
    return binary(node, arithmetic(GraphKind::Binary, BinaryOp::Power, nullptr));
  }
  // The mixed-type path does not go through `binary` and its operand check, so bool has to be
  // turned away here.
  if (base->type == ElementType::Bool || exponent->type == ElementType::Bool) {
    return refuse("Pow takes numbers, not bool");
  }
  Compose c(node);
  const ValueId x = c.operand(0);
  const ValueId y = c.operand(1);
  // Covers a float base with any exponent, and two integer types. An f32 base with an i64 exponent
  // casts the exponent to f32; an i64 base with an i32 exponent casts it to i64.
  if (is_float(base->type) || !is_float(exponent->type)) {
    return c.result(0, c.binary(BinaryOp::Power, x, c.cast(y, base->type)));
  }
  // Casting the exponent to the base's integer type would lose its fraction. An i32 base of 10
  // with an f32 exponent of 0.5 is raised as floats to about 3.16, and the cast back gives 3.
  const ValueId raised = c.binary(BinaryOp::Power, c.cast(x, exponent->type), y);
  return c.result(0, c.cast(raised, base->type));
}
Outcome<> mod(Node& node) {
  auto fmod = read(node, mod_fmod);
  if (!fmod) {
    return failed(fmod);
  }
  // The attribute selects only the fold. As the kind is None, operands without known integers are
  // refused whichever way `fmod` is set.
  return binary(node, arithmetic(GraphKind::None, {}, *fmod != 0 ? fold_fmod : fold_mod));
}

Outcome<> max(Node& node) {
  return variadic(node, arithmetic(GraphKind::Binary, BinaryOp::Maximum, fold_max), false);
}
Outcome<> min(Node& node) {
  return variadic(node, arithmetic(GraphKind::Binary, BinaryOp::Minimum, fold_min), false);
}
Outcome<> sum(Node& node) {
  return variadic(node, arithmetic(GraphKind::Add, {}, fold_add), false);
}
// No fold is given because `variadic` accepts only floats for Mean, while the folds work on
// integers.
Outcome<> mean(Node& node) { return variadic(node, arithmetic(GraphKind::Add, {}, nullptr), true); }

Outcome<> equal(Node& node) {
  return binary(node, {.graph = GraphKind::Compare,
                       .compare = CompareOp::Equal,
                       .fold = fold_equal,
                       .operands = Operands::Any,
                       .gives_bool = true});
}
Outcome<> less(Node& node) {
  return binary(node, {.graph = GraphKind::Compare,
                       .compare = CompareOp::Less,
                       .fold = fold_less,
                       .operands = Operands::Numeric,
                       .gives_bool = true});
}
Outcome<> less_or_equal(Node& node) {
  return binary(node, {.graph = GraphKind::Compare,
                       .compare = CompareOp::LessEqual,
                       .fold = fold_less_equal,
                       .operands = Operands::Numeric,
                       .gives_bool = true});
}
Outcome<> greater(Node& node) {
  return binary(node, {.graph = GraphKind::Compare,
                       .compare = CompareOp::Greater,
                       .fold = fold_greater,
                       .operands = Operands::Numeric,
                       .gives_bool = true});
}
Outcome<> greater_or_equal(Node& node) {
  return binary(node, {.graph = GraphKind::Compare,
                       .compare = CompareOp::GreaterEqual,
                       .fold = fold_greater_equal,
                       .operands = Operands::Numeric,
                       .gives_bool = true});
}
Outcome<> logical_and(Node& node) {
  return binary(node, {.graph = GraphKind::Logical,
                       .logical = LogicalOp::And,
                       .fold = fold_and,
                       .operands = Operands::Bool,
                       .gives_bool = true});
}
Outcome<> logical_or(Node& node) {
  return binary(node, {.graph = GraphKind::Logical,
                       .logical = LogicalOp::Or,
                       .fold = fold_or,
                       .operands = Operands::Bool,
                       .gives_bool = true});
}
Outcome<> logical_xor(Node& node) {
  return binary(node, {.graph = GraphKind::Logical,
                       .logical = LogicalOp::Xor,
                       .fold = fold_xor,
                       .operands = Operands::Bool,
                       .gives_bool = true});
}

// Bool is not among the types that `unary` accepts, so Not does its own type check, folding and
// graph step.
Outcome<> logical_not(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return std::unexpected(input.error());
  }
  if ((*input)->type != ElementType::Bool) {
    return refuse(fill("Not takes bool, not {}", name((*input)->type)));
  }
  if (!(*input)->integers) {
    auto id = node.operand(0);
    if (!id) {
      return std::unexpected(id.error());
    }
    auto result = node.append(node.graph().unary(UnaryOp::Not, *id));
    if (!result) {
      return std::unexpected(result.error());
    }
    return node.define_graph(0, *result);
  }
  std::vector<std::int64_t> values = *(*input)->integers;
  for (auto& element : values) {
    // Any nonzero element counts as true, so the result holds only 0 and 1.
    element = element == 0 ? 1 : 0;
  }
  return node.define(
      0, Value{ElementType::Bool, (*input)->shape, std::nullopt, std::move(values), std::nullopt});
}

// Selects between operands 1 and 2 by the bool operand 0. All three broadcast together, so the
// condition can widen the result as well as the two branches.
Outcome<> where(Node& node) {
  std::array<const Value*, 3> operands{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto value = node.required(i);
    if (!value) {
      return std::unexpected(value.error());
    }
    operands[i] = *value;
  }
  if (operands[0]->type != ElementType::Bool) {
    return refuse(fill("its condition is {}, not bool", name(operands[0]->type)));
  }
  // Only the two branches have to agree in type; the condition, already checked to be bool, is
  // left out of the comparison.
  if (auto typed = same_types(node, std::span(operands).subspan(1)); !typed) {
    return typed;
  }
  auto shape = broadcast_all(operands);
  if (!shape) {
    return std::unexpected(shape.error());
  }
  // A single unknown operand sends the whole selection to the graph, even when the condition is
  // known.
  if (!all_known(operands, *shape)) {
    std::array<ValueId, 3> ids{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto id = node.operand(i);
      if (!id) {
        return std::unexpected(id.error());
      }
      ids[i] = *id;
    }
    auto result = node.append(node.graph().where(ids[0], ids[1], ids[2]));
    if (!result) {
      return std::unexpected(result.error());
    }
    return node.define_graph(0, *result);
  }
  const auto condition = broadcast_values(*operands[0]->integers, operands[0]->shape, *shape);
  const auto left = broadcast_values(*operands[1]->integers, operands[1]->shape, *shape);
  const auto right = broadcast_values(*operands[2]->integers, operands[2]->shape, *shape);
  // All three vectors were broadcast to the same shape, so one index serves them all. With
  // condition {1, 0}, a scalar 5 and {7, 8}, the result is {5, 8}.
  std::vector<std::int64_t> values(condition.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    values[i] = condition[i] != 0 ? left[i] : right[i];
  }
  return node.define(0, Value{operands[1]->type, std::move(*shape), std::nullopt, std::move(values),
                              std::nullopt});
}

Outcome<> relu(Node& node) { return unary(node, UnaryOp::Relu, UnaryOperands::Signed); }
Outcome<> sigmoid(Node& node) { return unary(node, UnaryOp::Sigmoid, UnaryOperands::Float); }
Outcome<> tanh(Node& node) { return unary(node, UnaryOp::Tanh, UnaryOperands::Float); }
Outcome<> exp(Node& node) { return unary(node, UnaryOp::Exp, UnaryOperands::Float); }
Outcome<> log(Node& node) { return unary(node, UnaryOp::Log, UnaryOperands::Float); }
Outcome<> sqrt(Node& node) { return unary(node, UnaryOp::Sqrt, UnaryOperands::Float); }
Outcome<> erf(Node& node) { return unary(node, UnaryOp::Erf, UnaryOperands::Float); }
// Neg and Abs are the two functions here that pass a fold, so known integers, such as computed
// shape entries, stay known through them.
Outcome<> neg(Node& node) { return unary(node, UnaryOp::Negate, UnaryOperands::Signed, negate); }
Outcome<> abs(Node& node) { return unary(node, UnaryOp::Abs, UnaryOperands::Signed, absolute); }
Outcome<> reciprocal(Node& node) { return unary(node, UnaryOp::Reciprocal, UnaryOperands::Float); }
Outcome<> sin(Node& node) { return unary(node, UnaryOp::Sin, UnaryOperands::Float); }
Outcome<> cos(Node& node) { return unary(node, UnaryOp::Cos, UnaryOperands::Float); }
Outcome<> floor(Node& node) { return unary(node, UnaryOp::Floor, UnaryOperands::Float); }
Outcome<> ceil(Node& node) { return unary(node, UnaryOp::Ceil, UnaryOperands::Float); }
// ONNX rounds halves to even, as Round does.
Outcome<> round(Node& node) { return unary(node, UnaryOp::Round, UnaryOperands::Float); }
Outcome<> sign(Node& node) { return unary(node, UnaryOp::Sign, UnaryOperands::Signed); }
Outcome<> softplus(Node& node) { return unary(node, UnaryOp::Softplus, UnaryOperands::Float); }
Outcome<> hard_swish(Node& node) { return unary(node, UnaryOp::HardSwish, UnaryOperands::Float); }
Outcome<> leaky_relu(Node& node) {
  return unary_with_alpha(node, UnaryOp::LeakyRelu, leaky_relu_alpha);
}
Outcome<> elu(Node& node) { return unary_with_alpha(node, UnaryOp::Elu, elu_alpha); }

// ONNX's HardSigmoid is max(0, min(1, alpha x + beta)), by default alpha
// 0.2; HardSigmoid is the one with alpha 1/6 and beta 1/2 (as HardSwish
// uses), so only those are taken.
Outcome<> hard_sigmoid(Node& node) {
  auto alpha = read(node, hard_sigmoid_alpha);
  auto beta = read(node, hard_sigmoid_beta);
  if (!alpha || !beta) {
    return std::unexpected(!alpha ? alpha.error() : beta.error());
  }
  // The comparison is exact: `alpha` must be the very f32 nearest to 1/6, and a value rounded to a
  // few decimals, such as 0.1667, is refused.
  if (*alpha != 1.0F / 6.0F || *beta != 0.5F) {
    return refuse(
        fill("HardSigmoid with alpha {} and beta {} has no equivalent; only alpha "
             "1/6 and beta 0.5 have",
             *alpha, *beta));
  }
  return unary(node, UnaryOp::HardSigmoid, UnaryOperands::Float);
}

namespace {

// The lowest (or, with `high`, the largest) finite value of `type`, which
// stands in for a missing Clip bound; absent for u64's largest, which no
// 64-bit signed literal holds.
std::optional<op::Number> extreme(ElementType type, bool high) {
  // The float formats have symmetric ranges, so one magnitude and a sign give both ends. The
  // integer cases spell out each end, since theirs are not symmetric.
  const double sign = high ? 1.0 : -1.0;
  switch (type) {
    case ElementType::F64: return op::Number{sign * std::numeric_limits<double>::max()};
    case ElementType::F32:
      return op::Number{sign * static_cast<double>(std::numeric_limits<float>::max())};
    case ElementType::F16: return op::Number{sign * 65504.0};
    case ElementType::BF16: return op::Number{sign * 3.3895313892515355e38};
    case ElementType::F8E4M3FN: return op::Number{sign * 448.0};
    case ElementType::F8E5M2: return op::Number{sign * 57344.0};
    case ElementType::I64:
      return op::Number{high ? std::numeric_limits<std::int64_t>::max()
                             : std::numeric_limits<std::int64_t>::min()};
    case ElementType::I32:
      // The limits of the narrower types are widened to int64 explicitly, so that the Number holds
      // an integer rather than whatever type the conditional expression has.
      return op::Number{std::int64_t{high ? std::numeric_limits<std::int32_t>::max()
                                          : std::numeric_limits<std::int32_t>::min()}};
    case ElementType::I16:
      return op::Number{std::int64_t{high ? std::numeric_limits<std::int16_t>::max()
                                          : std::numeric_limits<std::int16_t>::min()}};
    case ElementType::I8:
      return op::Number{std::int64_t{high ? std::numeric_limits<std::int8_t>::max()
                                          : std::numeric_limits<std::int8_t>::min()}};
    case ElementType::U64:
      if (high) {
        // In clip this leads to a refusal when a u64 has no upper bound from opset 11 on; the
        // lower bound, 0, poses no problem.
        return std::nullopt;
      }
      return op::Number{std::int64_t{0}};
    case ElementType::U32:
      return op::Number{std::int64_t{high ? std::numeric_limits<std::uint32_t>::max() : 0}};
    case ElementType::U16:
      return op::Number{std::int64_t{high ? std::numeric_limits<std::uint16_t>::max() : 0}};
    case ElementType::U8:
      return op::Number{std::int64_t{high ? std::numeric_limits<std::uint8_t>::max() : 0}};
    case ElementType::Bool: return std::nullopt;
  }
  return std::nullopt;
}

// A float attribute's `bound` as the narrower f16 or bf16 holds it, rounded
// to nearest: past the type's largest finite value by half a step or more,
// an infinity (as f32's extremes, Clip's default bounds, become); by less,
// that largest value.
op::Number held_as(double bound, ElementType type) {
  // `rounds_to_infinity` lies half a step above `largest`. Neighbouring f16 values near the top
  // are 32 apart, so the limit is 65504 + 16 = 65520: a bound of 65519 becomes 65504, and 65520
  // becomes infinity.
  double largest = 0.0;
  double rounds_to_infinity = 0.0;
  if (type == ElementType::F16) {
    largest = 65504.0;
    rounds_to_infinity = 65520.0;
  } else if (type == ElementType::BF16) {
    largest = 3.3895313892515355e38;
    rounds_to_infinity = 3.39617752923046e38;
  } else {
    // Types other than f16 and bf16 get the bound unchanged.
    return op::Number{bound};
  }
  const double magnitude = std::abs(bound);
  if (magnitude >= rounds_to_infinity) {
    return op::Number{std::copysign(std::numeric_limits<double>::infinity(), bound)};
  }
  // Only a bound beyond the largest value is altered, keeping its sign. One within the range is
  // returned as given, not rounded to the narrower type, and a NaN also comes through, since it
  // fails both comparisons.
  return op::Number{magnitude > largest ? std::copysign(largest, bound) : bound};
}

}  // namespace

// Clip: bounds as operands (opset 11 on) or as float attributes (before),
// each a constant when not an operand.
Outcome<> clip(Node& node) {
  auto input = node.required(0);
  if (!input) {
    return std::unexpected(input.error());
  }
  const ElementType type = (*input)->type;
  if (type == ElementType::Bool) {
    return refuse("Clip takes numbers, not bool");
  }
  auto x = node.operand(0);
  if (!x) {
    return std::unexpected(x.error());
  }
  std::array<ValueId, 2> bounds{};
  // The first pass settles the lower bound from input 1 or `min`, the second the upper bound from
  // input 2 or `max`. Each is found independently, so one may be an operand and the other a
  // constant.
  for (std::size_t i = 0; i < 2; ++i) {
    const bool high = i == 1;
    const std::string_view attribute_name = high ? clip_max : clip_min;
    // From opset 11 on, a bound given as an attribute is an error rather than being ignored,
    // because ignoring it would silently drop the limit.
    if (node.opset() >= clip_bounds_become_operands && node.attribute(attribute_name) != nullptr) {
      return unreadable(
          fill("Clip takes its {} bound as an operand from opset 11, not as an attribute",
               attribute_name));
    }
    if (node.input(1 + i) != nullptr) {
      auto id = node.operand(1 + i);
      if (!id) {
        return std::unexpected(id.error());
      }
      bounds[i] = *id;
      continue;
    }
    // From opset 11 on, this stands in for the omitted bound. For earlier opsets it is replaced by
    // the attribute's value or default, so an absent extreme matters only from opset 11.
    std::optional<op::Number> number = extreme(type, high);
    if (node.opset() < clip_bounds_become_operands) {
      const auto fallback =
          static_cast<float>(high ? clip_attribute_extreme : -clip_attribute_extreme);
      auto given = read(node, Attribute<float>{attribute_name, fallback});
      if (!given) {
        return std::unexpected(given.error());
      }
      // With no attribute on an f16 input, the f32 extremes become minus and plus infinity, so the
      // clamp leaves infinite elements alone instead of cutting them to 65504.
      number = held_as(static_cast<double>(*given), type);
    }
    if (!number) {
      return refuse(
          fill("Clip of {} without a {} bound has no equivalent", name(type), attribute_name));
    }
    // The empty shape makes the bound a scalar, which applies to each element of the input.
    auto id = node.literal(*number, type, TensorShape{});
    if (!id) {
      return std::unexpected(id.error());
    }
    bounds[i] = *id;
  }
  auto result = node.append(node.graph().clamp(*x, bounds[0], bounds[1]));
  if (!result) {
    return std::unexpected(result.error());
  }
  return node.define_graph(0, *result);
}

// Chooses between two graph forms: the tanh approximation is a UnaryOp and goes through `unary`,
// while the exact form has its own graph call. That is why the float check is repeated here for
// the exact form.
Outcome<> gelu(Node& node) {
  auto approximate = read(node, gelu_approximate);
  if (!approximate) {
    return std::unexpected(approximate.error());
  }
  if (*approximate == "tanh") {
    return unary(node, UnaryOp::GeluTanh, UnaryOperands::Float);
  }
  // Any other spelling is refused by name, since falling back to the exact form would change the
  // model's results without notice.
  if (*approximate != "none") {
    return refuse(fill("GELU approximated by '{}' has no equivalent", *approximate));
  }
  auto input = node.required(0);
  if (!input) {
    return std::unexpected(input.error());
  }
  const ElementType type = (*input)->type;
  if (!is_float(type)) {
    return refuse(fill("Gelu takes floats, not {}", name(type)));
  }
  auto id = node.operand(0);
  if (!id) {
    return std::unexpected(id.error());
  }
  auto result = node.append(node.graph().gelu(*id));
  if (!result) {
    return std::unexpected(result.error());
  }
  return node.define_graph(0, *result);
}

}  // namespace graph::onnx::detail::elementwise
