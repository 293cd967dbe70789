// The typed kinds: cast, compare, logical, where, constant, full and iota.
// Each table row is one call on a graph of typed host inputs and what it
// must give: the result's type and shape, or the refusal, in check order
// (shape refusals first, keeping their variant when the types are wrong
// too). An accepted row also checks the recorded kind's rendering, and that
// the kind's own rules give the same shape and type; a refused row, that the
// graph is unchanged.

#include <doctest/doctest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"
#include "support/typed_kind_cases.hpp"
#include "support/value_of.hpp"

namespace {

using graph::ComputeGraph;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using graph::testing::refused;
using graph::testing::refused_type;
using graph::testing::value_of;
using E = graph::ElementType;
using V = std::span<const ValueId>;

// A pointer to the shared table driver, so that every test here calls it by the short name `run`.
// `auto` can deduce the type from an address only while the function has a single overload, and a
// call through the pointer gets no default arguments: giving the driver either one means changing
// this line.
constexpr auto run = &graph::testing::run_typed_kind_cases;

}  // namespace

// The accepted rows cover right-aligned broadcasting: [2, 1, 4] with [3, 1] pairs 4 with 1, 1 with
// 3 and leaves the leading 2, giving [2, 3, 4]. A scalar takes the other operand's shape, and an
// extent of 0 against 1 stays 0. The result is bool whatever the operands' type, bool operands
// included.
TEST_CASE("compare broadcasts operands of one type to bool") {
  using graph::CompareOp;
  // Captures the op by value, because the returned callable runs later, inside `run`, when the
  // parameter no longer exists. The operands are the row's inputs in the order listed.
  const auto compare = [](CompareOp op) {
    return [op](ComputeGraph& g, V v) { return g.compare(op, v[0], v[1]); };
  };
  const auto less = compare(CompareOp::Less);
  // A refused row proves the check order only if it also breaks a later rule. Extents 2 and 3 come
  // with f32 and i32, yet the shapes are named; CompareOp(6), a number outside the known ops,
  // comes with the same type mismatch, yet the op is named. Keep those extra errors when editing
  // the rows, or they stop testing the order.
  run({
      {{{{2, 1, 4}, E::F32}, {{3, 1}, E::F32}}, less, "bool[2, 3, 4]", "Compare { op: Less }"},
      {{{{}, E::I64}, {{5}, E::I64}},
       compare(CompareOp::Equal),
       "bool[5]",
       "Compare { op: Equal }"},
      {{{{2}, E::Bool}, {{2}, E::Bool}},
       compare(CompareOp::NotEqual),
       "bool[2]",
       "Compare { op: NotEqual }"},
      {{{{0, 3}, E::F8E5M2}, {{1, 3}, E::F8E5M2}},
       compare(CompareOp::GreaterEqual),
       "bool[0, 3]",
       "Compare { op: GreaterEqual }"},
      // The shapes first, then the op, then the types.
      {{{{2}, E::F32}, {{3}, E::I32}}, less, refused("dimensions 2 and 3 cannot be broadcast")},
      {{{{2}, E::F32}, {{2}, E::I32}},
       compare(CompareOp(6)),
       refused("Compare op is not a known CompareOp")},
      {{{{2}, E::F32}, {{2}, E::I32}},
       less,
       refused_type("Compare operands must have one element type, not f32 and i32")},
  });
}

// Two type rules apply here, and the rows separate them. Bool with f32 breaks both and is reported
// as a mismatch, so equality is checked first; u8 with u8 agrees and reaches the second rule, that
// the common type be bool. The two f32 rows would fail on type as well, but the shapes and then
// the op are named before it.
TEST_CASE("logical broadcasts two bool operands to bool") {
  using graph::LogicalOp;
  const auto logical = [](LogicalOp op) {
    return [op](ComputeGraph& g, V v) { return g.logical(op, v[0], v[1]); };
  };
  // Shared by the rows in which the op itself doesn't matter, so that the ones calling `logical`
  // directly stand out as the rows about the op.
  const auto both = logical(LogicalOp::And);
  run({
      {{{{4, 1}, E::Bool}, {{3}, E::Bool}}, both, "bool[4, 3]", "Logical { op: And }"},
      {{{{}, E::Bool}, {{}, E::Bool}}, logical(LogicalOp::Or), "bool[]", "Logical { op: Or }"},
      {{{{2, 2}, E::Bool}, {{2}, E::Bool}},
       logical(LogicalOp::Xor),
       "bool[2, 2]",
       "Logical { op: Xor }"},
      {{{{2}, E::F32}, {{3}, E::F32}}, both, refused("dimensions 2 and 3 cannot be broadcast")},
      {{{{2}, E::F32}, {{2}, E::F32}},
       logical(LogicalOp(3)),
       refused("Logical op is not a known LogicalOp")},
      {{{{2}, E::Bool}, {{2}, E::F32}},
       both,
       refused_type("Logical operands must have one element type, not bool and f32")},
      {{{{2}, E::U8}, {{2}, E::U8}}, both, refused_type("Logical operands must be bool, not u8")},
  });
}

// Broadcasting runs over all three operands: [2, 1, 1], [1, 5, 1] and [6] each supply one extent
// of [2, 5, 6]. Bool branches are allowed, so the condition's type says nothing about the
// result's, which is that of the branches.
TEST_CASE("where broadcasts a bool condition and two branches of one type") {
  // There is no option to bind, so this is the row's callable itself and not a maker of callables
  // as in the other tests.
  const auto where = [](ComputeGraph& g, V v) { return g.where(v[0], v[1], v[2]); };
  // In the row with shapes [3], [1] and [2], the condition and first branch give [3], which then
  // fails against the second branch's 2: hence "3 and 2" in the message. The next row adds an f32
  // condition and unlike branches, and must still be refused for its shapes.
  run({
      {{{{4, 1}, E::Bool}, {{3}, E::F32}, {{}, E::F32}}, where, "f32[4, 3]", "Where"},
      {{{{}, E::Bool}, {{2}, E::I64}, {{3, 1}, E::I64}}, where, "i64[3, 2]", "Where"},
      {{{{2, 1, 1}, E::Bool}, {{1, 5, 1}, E::Bool}, {{6}, E::Bool}},
       where,
       "bool[2, 5, 6]",
       "Where"},
      // The condition broadcasts with the first branch, then the second.
      {{{{2}, E::Bool}, {{3}, E::F32}, {{3}, E::F32}},
       where,
       refused("dimensions 2 and 3 cannot be broadcast")},
      {{{{3}, E::Bool}, {{1}, E::F32}, {{2}, E::F32}},
       where,
       refused("dimensions 3 and 2 cannot be broadcast")},
      {{{{3}, E::F32}, {{3}, E::F32}, {{2}, E::I32}},
       where,
       refused("dimensions 3 and 2 cannot be broadcast")},
      // The condition's type, then the branches'.
      {{{{3}, E::F32}, {{3}, E::F32}, {{3}, E::I32}},
       where,
       refused_type("Where condition must be bool, not f32")},
      {{{{3}, E::Bool}, {{3}, E::F32}, {{3}, E::F16}},
       where,
       refused_type("Where branches must have one element type, not f32 and f16")},
  });
}

// Any known type casts to any other in these rows, between float, integer and bool. A cast to the
// type the value already has is recorded like the rest and not folded away: the i64 row expects a
// Cast in the graph. The scalar and the empty [0, 4] keep their shapes.
TEST_CASE("cast keeps the shape and gives the requested type") {
  const auto cast = [](E type) {
    return [type](ComputeGraph& g, V v) { return g.cast(v[0], type); };
  };
  // E(15) is a number with no element type behind it. The refusal is of the type variant,
  // `refused_type`, as cast has no shape rule in these rows that could come first.
  run({
      {{{{2, 3}, E::F32}}, cast(E::BF16), "bf16[2, 3]", "Cast { type: bf16 }"},
      {{{{}, E::Bool}}, cast(E::F32), "f32[]", "Cast { type: f32 }"},
      {{{{0, 4}, E::I64}}, cast(E::I64), "i64[0, 4]", "Cast { type: i64 }"},
      {{{{7}, E::F8E4M3FN}}, cast(E::U8), "u8[7]", "Cast { type: u8 }"},
      {{{{2}, E::F32}}, cast(E(15)), refused_type("Cast type is not a known ElementType")},
  });
}

// Accepting and recording are separate: the value is rounded only to decide whether it fits, and
// the rendering shows what was passed. 463 in f8e4m3fn is thus listed as 463, although the nearest
// value of that type is 448.
TEST_CASE("constant holds one literal of its type, and refuses one that does not fit") {
  // The generic parameter keeps each literal's own C++ type, int, double, bool or a 64-bit
  // integer, up to the call of `constant`. Fixing it to double would convert in the test what the
  // graph's own interface is meant to convert.
  const auto constant = [](auto value, E type) {
    return [value, type](ComputeGraph& g, V /*none*/) { return g.constant(value, type); };
  };
  // The value is passed as the text that the message must print, not as a number. For the largest
  // uint64, 2^64 - 1, that text is 18446744073709551616, which is 2^64: the nearest double, and
  // one past the range of u64.
  const auto does_not_fit = [](const std::string& value, const std::string& type) {
    return refused_type("Constant value " + value + " does not fit " + type);
  };
  constexpr double inf = std::numeric_limits<double>::infinity();
  // The float limits lie halfway between the largest finite value and the next step up. For f16
  // those are 65504 and 65536, so 65519 rounds down and fits, while 65520 is a tie that goes to
  // the even side, 65536, and overflows. For f8e5m2 they are 57344 and 65536, hence 61439 and
  // 61440. For bf16 the halfway point is about 3.396e38, between the rows' 3.3e38 and 3.4e38. For
  // i64, -2^63 is exact as a double and fits, while 2^63 is one too many.
  run({
      {{}, constant(1.5, E::F32), "f32[]", "Constant { value: 1.5, type: f32 }"},
      {{}, constant(0.1, E::F64), "f64[]", "Constant { value: 0.1, type: f64 }"},
      {{}, constant(-1, E::I64), "i64[]", "Constant { value: -1, type: i64 }"},
      {{}, constant(true, E::Bool), "bool[]", "Constant { value: 1, type: bool }"},
      {{}, constant(2.0, E::I32), "i32[]", "Constant { value: 2, type: i32 }"},
      {{}, constant(1, E::F16), "f16[]", "Constant { value: 1, type: f16 }"},
      // Integer ranges, both ends.
      {{}, constant(-128, E::I8), "i8[]", "Constant { value: -128, type: i8 }"},
      {{}, constant(255, E::U8), "u8[]", "Constant { value: 255, type: u8 }"},
      {{}, constant(300, E::I8), does_not_fit("300", "i8")},
      {{}, constant(-129, E::I8), does_not_fit("-129", "i8")},
      {{}, constant(256, E::U8), does_not_fit("256", "u8")},
      {{}, constant(-1, E::U64), does_not_fit("-1", "u64")},
      {{}, constant(2, E::Bool), does_not_fit("2", "bool")},
      {{},
       constant(std::numeric_limits<std::int64_t>::min(), E::I64),
       "i64[]",
       "Constant { value: -9223372036854775808, type: i64 }"},
      {{},
       constant(-0x1p63, E::I64),
       "i64[]",
       "Constant { value: -9223372036854775808, type: i64 }"},
      {{}, constant(0x1p63, E::I64), does_not_fit("9223372036854775808", "i64")},
      {{},
       constant(std::numeric_limits<std::uint64_t>::max(), E::U64),
       does_not_fit("18446744073709551616", "u64")},
      // No fraction, NaN or infinity for an integer type.
      {{}, constant(1.5, E::I32), does_not_fit("1.5", "i32")},
      {{}, constant(std::nan(""), E::I32), does_not_fit("nan", "i32")},
      {{}, constant(inf, E::Bool), does_not_fit("inf", "bool")},
      // A finite float must round to a finite value of the type.
      {{}, constant(1e39, E::F32), does_not_fit("1e+39", "f32")},
      {{},
       constant(double{std::numeric_limits<float>::max()}, E::F32),
       "f32[]",
       "Constant { value: 3.4028234663852886e+38, type: f32 }"},
      {{}, constant(70000, E::F16), does_not_fit("70000", "f16")},
      {{}, constant(65519.0, E::F16), "f16[]", "Constant { value: 65519, type: f16 }"},
      {{}, constant(-65520.0, E::F16), does_not_fit("-65520", "f16")},
      {{}, constant(3.3e38, E::BF16), "bf16[]", "Constant { value: 3.3e+38, type: bf16 }"},
      {{}, constant(3.4e38, E::BF16), does_not_fit("3.4e+38", "bf16")},
      {{}, constant(463.0, E::F8E4M3FN), "f8e4m3fn[]", "Constant { value: 463, type: f8e4m3fn }"},
      // 464 is halfway from 448 to 480, the NaN pattern: the tie goes to
      // 448, whose significand is even.
      {{}, constant(464.0, E::F8E4M3FN), "f8e4m3fn[]", "Constant { value: 464, type: f8e4m3fn }"},
      {{}, constant(464.5, E::F8E4M3FN), does_not_fit("464.5", "f8e4m3fn")},
      {{}, constant(-464.0, E::F8E4M3FN), "f8e4m3fn[]", "Constant { value: -464, type: f8e4m3fn }"},
      {{}, constant(61439.0, E::F8E5M2), "f8e5m2[]", "Constant { value: 61439, type: f8e5m2 }"},
      {{}, constant(61440.0, E::F8E5M2), does_not_fit("61440", "f8e5m2")},
      {{}, constant(1e308, E::F64), "f64[]", "Constant { value: 1e+308, type: f64 }"},
      // NaN and infinity are float values, except that f8e4m3fn has no
      // infinity. A NaN renders by its bits.
      {{}, constant(-inf, E::F32), "f32[]", "Constant { value: -inf, type: f32 }"},
      {{},
       constant(std::nan(""), E::F16),
       "f16[]",
       "Constant { value: ValueBits(0x7ff8000000000000), type: f16 }"},
      {{},
       constant(std::nan(""), E::F8E4M3FN),
       "f8e4m3fn[]",
       "Constant { value: ValueBits(0x7ff8000000000000), type: f8e4m3fn }"},
      {{}, constant(inf, E::F8E4M3FN), does_not_fit("inf", "f8e4m3fn")},
      // The type is checked before the value.
      {{}, constant(300, E(15)), refused_type("Constant type is not a known ElementType")},
      {{}, constant(1.5, E(200)), refused_type("Constant type is not a known ElementType")},
  });
}

// The value follows the rules of `constant`, with "Full" in front of the message. What is new is
// the shape, which may be empty, giving a scalar, or contain a 0, giving no elements; the value is
// recorded in both cases.
TEST_CASE("full is a constant of a shape") {
  // The shape is held by value inside the callable, since the braced list in the row is gone by
  // the time `run` makes the call.
  const auto full = [](TensorShape shape, auto value, E type) {
    return [shape, value, type](ComputeGraph& g, V /*none*/) {
      return g.full(shape.dimensions, value, type);
    };
  };
  // The first row calls `full` directly, to show that a braced list of extents converts at the
  // call; the helper passes `shape.dimensions`, which would not test that. The -0.0 row expects
  // "-0", so the sign of zero must survive recording and printing.
  run({
      {{},
       [](ComputeGraph& g, V /*none*/) { return g.full({2, 3}, 0, E::I64); },
       "i64[2, 3]",
       "Full { shape: TensorShape([2, 3]), value: 0, type: i64 }"},
      {{},
       full({0}, 1.0, E::F32),
       "f32[0]",
       "Full { shape: TensorShape([0]), value: 1, type: f32 }"},
      {{},
       full({}, false, E::Bool),
       "bool[]",
       "Full { shape: TensorShape([]), value: 0, type: bool }"},
      {{},
       full({1, 2, 3, 4, 5, 6, 7}, -0.0, E::BF16),
       "bf16[1, 2, 3, 4, 5, 6, 7]",
       "Full { shape: TensorShape([1, 2, 3, 4, 5, 6, 7]), value: -0, type: bf16 }"},
      {{}, full({2}, 300, E::I8), refused_type("Full value 300 does not fit i8")},
      {{}, full({2}, 0.5, E::U16), refused_type("Full value 0.5 does not fit u16")},
      {{}, full({2}, 0, E(15)), refused_type("Full type is not a known ElementType")},
  });
}

// The limit concerns the largest number written, extent - 1, and not the extent. 128 elements in
// i8 end at 127 and fit; 129 would need 128.
TEST_CASE("iota counts along an axis in a numeric type that can count that far") {
  const auto iota = [](TensorShape shape, std::uint32_t axis, E type) {
    return [shape, axis, type](ComputeGraph& g, V /*none*/) {
      return g.iota(shape.dimensions, axis, type);
    };
  };
  // Takes the extent of the counted axis alone: for shape [2, 300] along axis 1 the message names
  // 300, not the shape.
  const auto uncountable = [](const std::string& extent, const std::string& type) {
    return refused_type("Iota axis extent " + extent + " cannot be counted in " + type);
  };
  // For floats the limit is the last integer before gaps appear. f16 has 11 significant bits, so
  // it counts to 2^11 = 2048, an extent of 2049; f8e4m3fn has 4, so it counts to 16, an extent of
  // 17. A scalar has no axis, so even axis 0 is out of range. An unknown type gets no message of
  // its own: it fails the numeric test and prints as "unknown".
  run({
      {{},
       [](ComputeGraph& g, V /*none*/) { return g.iota({2, 3}, 1, E::I32); },
       "i32[2, 3]",
       "Iota { shape: TensorShape([2, 3]), axis: 1, type: i32 }"},
      {{}, iota({0}, 0, E::I8), "i8[0]", "Iota { shape: TensorShape([0]), axis: 0, type: i8 }"},
      // The last count is extent - 1, and only the axis counts.
      {{},
       iota({128}, 0, E::I8),
       "i8[128]",
       "Iota { shape: TensorShape([128]), axis: 0, type: i8 }"},
      {{}, iota({129}, 0, E::I8), uncountable("129", "i8")},
      {{},
       iota({300, 2}, 1, E::I8),
       "i8[300, 2]",
       "Iota { shape: TensorShape([300, 2]), axis: 1, type: i8 }"},
      {{}, iota({2, 300}, 1, E::I8), uncountable("300", "i8")},
      {{},
       iota({256}, 0, E::U8),
       "u8[256]",
       "Iota { shape: TensorShape([256]), axis: 0, type: u8 }"},
      {{}, iota({257}, 0, E::U8), uncountable("257", "u8")},
      {{}, iota({4294967295}, 0, E::I32), uncountable("4294967295", "i32")},
      {{},
       iota({4294967295}, 0, E::U32),
       "u32[4294967295]",
       "Iota { shape: TensorShape([4294967295]), axis: 0, type: u32 }"},
      // A float type counts exactly up to 2^p.
      {{},
       iota({2049}, 0, E::F16),
       "f16[2049]",
       "Iota { shape: TensorShape([2049]), axis: 0, type: f16 }"},
      {{}, iota({2050}, 0, E::F16), uncountable("2050", "f16")},
      {{},
       iota({17}, 0, E::F8E4M3FN),
       "f8e4m3fn[17]",
       "Iota { shape: TensorShape([17]), axis: 0, type: f8e4m3fn }"},
      {{}, iota({18}, 0, E::F8E4M3FN), uncountable("18", "f8e4m3fn")},
      {{}, iota({4294967295}, 0, E::F32), uncountable("4294967295", "f32")},
      // The axis first, then the type's class, then the count.
      {{}, iota({2, 3}, 2, E::I32), refused("Iota axis is out of range")},
      {{}, iota({}, 0, E::I64), refused("Iota axis is out of range")},
      {{}, iota({2, 3}, 2, E::Bool), refused("Iota axis is out of range")},
      {{}, iota({300}, 0, E::Bool), refused_type("Iota type must be numeric, not bool")},
      {{}, iota({2}, 0, E(15)), refused_type("Iota type must be numeric, not unknown")},
  });
}

// Besides appending each of the kinds, the body chains them, so a wrong type or shape from one
// shows up as a refusal in the next.
TEST_CASE("the kinds without inputs append in a repeat's body too") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 3}));
  const auto results = g.repeat(
      {.count = 2, .carried = {x}}, [](graph::RegionBuilder& body) -> Result<std::vector<ValueId>> {
        const ValueId h = body.arguments()[0];
        // A scalar, which the comparison below broadcasts against h's [2, 3]. It must be f32 like
        // h, as compare refuses mixed types.
        const ValueId zero = value_of(body.constant(0.0, E::F32));
        const ValueId mask = value_of(body.compare(graph::CompareOp::Greater, h, zero));
        const ValueId ones = value_of(body.full({2, 3}, 1, E::F32));
        // Counts in i32 and then casts, as both branches of the `where` below must have one type
        // and `ones` is f32. Each row of the result holds 0, 1, 2.
        const ValueId counts = value_of(body.cast(value_of(body.iota({2, 3}, 1, E::I32)), E::F32));
        const ValueId picked = value_of(body.where(mask, ones, counts));
        CHECK(body.value_type(mask) == E::Bool);
        // Made on purpose after the useful operations: a refused append must leave the body as it
        // was, which the count below confirms.
        CHECK(body.constant(1e39, E::F32).error() ==
              graph::GraphError(
                  graph::GraphError::InvalidType{"Constant value 1e+39 does not fit f32"}));
        // Constant, compare, full, iota, cast and where make six; the refused constant adds none.
        CHECK(body.operations().size() == 6);
        // f32[2, 3] like x, so the value can be carried into the second iteration.
        return std::vector{picked};
      });
  REQUIRE(results.has_value());
  CHECK(g.value_type(results->front()) == E::F32);
}
