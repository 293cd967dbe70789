// What the element-wise operators and the activations record: each
// operator's operations and their options, every attribute given (with a
// value other than its default) and left out (its default), in tables.

#include <doctest/doctest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "onnx.pb.h"
#include "onnx/onnx_model.hpp"
#include "onnx/recorded.hpp"

namespace {

using onnx::TensorProto;
using onnx_test::Attributes;
using onnx_test::check_translations;
using onnx_test::Model;
using onnx_test::Translation;

// `op` of one operand x: f32[2, 3] (or `type`), with `attributes`.
Model unary(const std::string& op, Attributes attributes = {}, std::int64_t opset = 17,
            int type = TensorProto::FLOAT) {
  // The operator set comes before the type, so a row that changes the type must spell out 17
  // first. Both are integers, and a type passed in third place would be taken as the operator set
  // without an error. The node is named after its operator and its count in the graph, hence
  // 'HardSigmoid1' in the refusals. The returned Model is a copy of the temporary the chain refers
  // to.
  return Model(opset).input("x", {2, 3}, type).node(op, {"x"}, {"y"}, attributes).output("y");
}

// `op` of operands a: f32[2, 3] and b: f32[3] (or `type`).
Model binary(const std::string& op, int type = TensorProto::FLOAT) {
  // b lines up with the last axis of a and is repeated over its 2 rows, so the results are [2, 3]
  // and a swap of the operands would show in the text. The inputs are %0 and %1, so the first
  // operation is %2. No attributes can be passed; rows that need them, or operands of two types,
  // build their own model.
  return Model()
      .input("a", {2, 3}, type)
      .input("b", {3}, type)
      .node(op, {"a", "b"}, {"y"})
      .output("y");
}

}  // namespace

// The functions up to Not map to one unary operation each, with no option beside its name. Those
// from Softsign on have no such operation and are built from several, so their rows fix the order
// of the operands as well: in Atanh, 1 - x and x - 1 would be told apart only by the operands of
// the subtraction.
TEST_CASE("ONNX options: each unary function records its own operation") {
  // Softsign is x / (1 + |x|), with |x| chosen by a comparison with 0: for -3 the negation gives
  // 3, the sum 4 and the quotient -0.75. Sinh and Cosh halve the difference and the sum of exp(x)
  // and exp(-x). Asinh and Acosh are log(x + sqrt(x * x + 1)) and the same with - 1, so Acosh of 1
  // is log(1 + 0) = 0. Atanh halves log((1 + x) / (1 - x)): 0.5 gives 1.5 / 0.5 = 3 and about
  // 0.549. IsNaN compares x with itself, as NaN alone differs from itself.
  const std::vector<Translation> rows = {
      {"Relu", unary("Relu"), R"(
%1 = unary %0 {op: relu} : f32[2, 3]
output %1
)"},
      {"Relu of a signed integer", unary("Relu", {}, 17, TensorProto::INT32), R"(
%1 = unary %0 {op: relu} : i32[2, 3]
output %1
)"},
      {"Sigmoid", unary("Sigmoid"), R"(
%1 = unary %0 {op: sigmoid} : f32[2, 3]
output %1
)"},
      {"Tanh", unary("Tanh"), R"(
%1 = unary %0 {op: tanh} : f32[2, 3]
output %1
)"},
      {"Exp", unary("Exp"), R"(
%1 = unary %0 {op: exp} : f32[2, 3]
output %1
)"},
      {"Log", unary("Log"), R"(
%1 = unary %0 {op: log} : f32[2, 3]
output %1
)"},
      {"Sqrt", unary("Sqrt"), R"(
%1 = unary %0 {op: sqrt} : f32[2, 3]
output %1
)"},
      {"Neg", unary("Neg"), R"(
%1 = unary %0 {op: negate} : f32[2, 3]
output %1
)"},
      {"Abs", unary("Abs"), R"(
%1 = unary %0 {op: abs} : f32[2, 3]
output %1
)"},
      {"Reciprocal", unary("Reciprocal"), R"(
%1 = unary %0 {op: reciprocal} : f32[2, 3]
output %1
)"},
      {"Sin", unary("Sin"), R"(
%1 = unary %0 {op: sin} : f32[2, 3]
output %1
)"},
      {"Cos", unary("Cos"), R"(
%1 = unary %0 {op: cos} : f32[2, 3]
output %1
)"},
      {"Floor", unary("Floor"), R"(
%1 = unary %0 {op: floor} : f32[2, 3]
output %1
)"},
      {"Ceil", unary("Ceil"), R"(
%1 = unary %0 {op: ceil} : f32[2, 3]
output %1
)"},
      {"Round", unary("Round"), R"(
%1 = unary %0 {op: round} : f32[2, 3]
output %1
)"},
      {"Sign", unary("Sign"), R"(
%1 = unary %0 {op: sign} : f32[2, 3]
output %1
)"},
      {"Softplus", unary("Softplus"), R"(
%1 = unary %0 {op: softplus} : f32[2, 3]
output %1
)"},
      {"HardSwish", unary("HardSwish"), R"(
%1 = unary %0 {op: hard_swish} : f32[2, 3]
output %1
)"},
      {"Erf", unary("Erf"), R"(
%1 = unary %0 {op: erf} : f32[2, 3]
output %1
)"},
      {"Not", unary("Not", {}, 17, TensorProto::BOOL), R"(
%1 = unary %0 {op: not} : bool[2, 3]
output %1
)"},
      {"Softsign", unary("Softsign"), R"(
%1 = constant {type: f32, value: 1} : f32[]
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: less} : bool[2, 3]
%4 = unary %0 {op: negate} : f32[2, 3]
%5 = where %3, %4, %0 : f32[2, 3]
%6 = add %1, %5 {broadcasting: numpy} : f32[2, 3]
%7 = binary %0, %6 {op: divide} : f32[2, 3]
output %7
)"},
      {"Sinh", unary("Sinh"), R"(
%1 = unary %0 {op: exp} : f32[2, 3]
%2 = unary %0 {op: negate} : f32[2, 3]
%3 = unary %2 {op: exp} : f32[2, 3]
%4 = binary %1, %3 {op: subtract} : f32[2, 3]
%5 = constant {type: f32, value: 2} : f32[]
%6 = binary %4, %5 {op: divide} : f32[2, 3]
output %6
)"},
      {"Cosh", unary("Cosh"), R"(
%1 = unary %0 {op: exp} : f32[2, 3]
%2 = unary %0 {op: negate} : f32[2, 3]
%3 = unary %2 {op: exp} : f32[2, 3]
%4 = add %1, %3 {broadcasting: numpy} : f32[2, 3]
%5 = constant {type: f32, value: 2} : f32[]
%6 = binary %4, %5 {op: divide} : f32[2, 3]
output %6
)"},
      {"Asinh", unary("Asinh"), R"(
%1 = binary %0, %0 {op: multiply} : f32[2, 3]
%2 = constant {type: f32, value: 1} : f32[]
%3 = add %1, %2 {broadcasting: numpy} : f32[2, 3]
%4 = unary %3 {op: sqrt} : f32[2, 3]
%5 = add %0, %4 {broadcasting: numpy} : f32[2, 3]
%6 = unary %5 {op: log} : f32[2, 3]
output %6
)"},
      {"Acosh", unary("Acosh"), R"(
%1 = binary %0, %0 {op: multiply} : f32[2, 3]
%2 = constant {type: f32, value: 1} : f32[]
%3 = binary %1, %2 {op: subtract} : f32[2, 3]
%4 = unary %3 {op: sqrt} : f32[2, 3]
%5 = add %0, %4 {broadcasting: numpy} : f32[2, 3]
%6 = unary %5 {op: log} : f32[2, 3]
output %6
)"},
      {"Atanh", unary("Atanh"), R"(
%1 = constant {type: f32, value: 1} : f32[]
%2 = add %1, %0 {broadcasting: numpy} : f32[2, 3]
%3 = binary %1, %0 {op: subtract} : f32[2, 3]
%4 = binary %2, %3 {op: divide} : f32[2, 3]
%5 = unary %4 {op: log} : f32[2, 3]
%6 = constant {type: f32, value: 2} : f32[]
%7 = binary %5, %6 {op: divide} : f32[2, 3]
output %7
)"},
      {"IsNaN", unary("IsNaN"), R"(
%1 = compare %0, %0 {op: not_equal} : bool[2, 3]
output %1
)"},
  };
  check_translations(rows);
}

// Given values differ from the defaults, and from each other where an operator has two, so a value
// that is ignored or lands in its sibling's place changes the text. Some attributes stay options
// of a single operation, as alpha does for LeakyRelu and Elu, while others turn into constants of
// a composition. HardSigmoid's pair is neither: hard_sigmoid has no options and stands for alpha
// 1/6 with beta 0.5, so ONNX's own default alpha of 0.2 is refused rather than approximated.
TEST_CASE("ONNX options: the activations' attributes, given and left to their defaults") {
  // Selu is gamma * (x if x > 0, else alpha * (exp(x) - 1)), with gamma as %1 and alpha as %4;
  // opsets 5 and 6 sit on either side of the change of defaults. Celu adds max(0, x) to min(0,
  // alpha * (exp(x / alpha) - 1)), so its alpha is used twice. Shrink with bias 2 and lambd 3
  // takes -5 to -3, 4 to 2, and 3 to 0, as the comparison is strict. IsInf with both signs off
  // joins the two tests by and, which no element can meet, so the result is false in the operand's
  // shape.
  const std::vector<Translation> rows = {
      {"LeakyRelu's alpha given", unary("LeakyRelu", {{"alpha", 0.25F}}), R"(
%1 = unary %0 {op: leaky_relu, alpha: 0.25} : f32[2, 3]
output %1
)"},
      {"LeakyRelu's alpha by default 0.01", unary("LeakyRelu"), R"(
%1 = unary %0 {op: leaky_relu, alpha: 0.01} : f32[2, 3]
output %1
)"},
      {"Elu's alpha given", unary("Elu", {{"alpha", 0.5F}}), R"(
%1 = unary %0 {op: elu, alpha: 0.5} : f32[2, 3]
output %1
)"},
      {"Elu's alpha by default 1", unary("Elu"), R"(
%1 = unary %0 {op: elu, alpha: 1} : f32[2, 3]
output %1
)"},
      {"HardSigmoid with alpha 1/6 given, beta by default 0.5",
       unary("HardSigmoid", {{"alpha", 1.0F / 6.0F}}), R"(
%1 = unary %0 {op: hard_sigmoid} : f32[2, 3]
output %1
)"},
      {"HardSigmoid's alpha by default 0.2, which has no equivalent", unary("HardSigmoid"),
       "refused: node 'HardSigmoid1' (HardSigmoid) with operands x: f32[2, 3]: HardSigmoid with "
       "alpha 0.2 and beta 0.5 has no equivalent; only alpha 1/6 and beta 0.5 have"},
      {"HardSigmoid's beta given", unary("HardSigmoid", {{"alpha", 1.0F / 6.0F}, {"beta", 0.25F}}),
       "refused: node 'HardSigmoid1' (HardSigmoid) with operands x: f32[2, 3]: HardSigmoid with "
       "alpha 0.166667 and beta 0.25 has no equivalent; only alpha 1/6 and beta 0.5 have"},
      {"Gelu approximated by tanh", unary("Gelu", {{"approximate", std::string("tanh")}}, 20),
       R"(
%1 = unary %0 {op: gelu_tanh} : f32[2, 3]
output %1
)"},
      {"Gelu by default exact", unary("Gelu", {}, 20), R"(
%1 = gelu %0 : f32[2, 3]
output %1
)"},
      {"Selu's alpha and gamma given", unary("Selu", {{"alpha", 2.0F}, {"gamma", 3.0F}}), R"(
%1 = constant {type: f32, value: 3} : f32[]
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: greater} : bool[2, 3]
%4 = constant {type: f32, value: 2} : f32[]
%5 = unary %0 {op: exp} : f32[2, 3]
%6 = constant {type: f32, value: 1} : f32[]
%7 = binary %5, %6 {op: subtract} : f32[2, 3]
%8 = binary %4, %7 {op: multiply} : f32[2, 3]
%9 = where %3, %0, %8 : f32[2, 3]
%10 = binary %1, %9 {op: multiply} : f32[2, 3]
output %10
)"},
      {"Selu's alpha and gamma by default the exact constants (opset 6 on)", unary("Selu", {}, 6),
       R"(
%1 = constant {type: f32, value: 1.0507010221481323} : f32[]
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: greater} : bool[2, 3]
%4 = constant {type: f32, value: 1.6732631921768188} : f32[]
%5 = unary %0 {op: exp} : f32[2, 3]
%6 = constant {type: f32, value: 1} : f32[]
%7 = binary %5, %6 {op: subtract} : f32[2, 3]
%8 = binary %4, %7 {op: multiply} : f32[2, 3]
%9 = where %3, %0, %8 : f32[2, 3]
%10 = binary %1, %9 {op: multiply} : f32[2, 3]
output %10
)"},
      {"Selu's alpha and gamma in opset 5, by default rounded", unary("Selu", {}, 5), R"(
%1 = constant {type: f32, value: 1.0506999492645264} : f32[]
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: greater} : bool[2, 3]
%4 = constant {type: f32, value: 1.673200011253357} : f32[]
%5 = unary %0 {op: exp} : f32[2, 3]
%6 = constant {type: f32, value: 1} : f32[]
%7 = binary %5, %6 {op: subtract} : f32[2, 3]
%8 = binary %4, %7 {op: multiply} : f32[2, 3]
%9 = where %3, %0, %8 : f32[2, 3]
%10 = binary %1, %9 {op: multiply} : f32[2, 3]
output %10
)"},
      {"Selu's alpha and gamma by default rounded before opset 6", unary("Selu", {}, 1), R"(
%1 = constant {type: f32, value: 1.0506999492645264} : f32[]
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: greater} : bool[2, 3]
%4 = constant {type: f32, value: 1.673200011253357} : f32[]
%5 = unary %0 {op: exp} : f32[2, 3]
%6 = constant {type: f32, value: 1} : f32[]
%7 = binary %5, %6 {op: subtract} : f32[2, 3]
%8 = binary %4, %7 {op: multiply} : f32[2, 3]
%9 = where %3, %0, %8 : f32[2, 3]
%10 = binary %1, %9 {op: multiply} : f32[2, 3]
output %10
)"},
      {"Celu's alpha given", unary("Celu", {{"alpha", 2.0F}}), R"(
%1 = constant {type: f32, value: 0} : f32[]
%2 = binary %1, %0 {op: maximum} : f32[2, 3]
%3 = constant {type: f32, value: 2} : f32[]
%4 = binary %0, %3 {op: divide} : f32[2, 3]
%5 = unary %4 {op: exp} : f32[2, 3]
%6 = constant {type: f32, value: 1} : f32[]
%7 = binary %5, %6 {op: subtract} : f32[2, 3]
%8 = binary %3, %7 {op: multiply} : f32[2, 3]
%9 = binary %1, %8 {op: minimum} : f32[2, 3]
%10 = add %2, %9 {broadcasting: numpy} : f32[2, 3]
output %10
)"},
      {"Celu's alpha by default 1", unary("Celu"), R"(
%1 = constant {type: f32, value: 0} : f32[]
%2 = binary %1, %0 {op: maximum} : f32[2, 3]
%3 = constant {type: f32, value: 1} : f32[]
%4 = binary %0, %3 {op: divide} : f32[2, 3]
%5 = unary %4 {op: exp} : f32[2, 3]
%6 = constant {type: f32, value: 1} : f32[]
%7 = binary %5, %6 {op: subtract} : f32[2, 3]
%8 = binary %3, %7 {op: multiply} : f32[2, 3]
%9 = binary %1, %8 {op: minimum} : f32[2, 3]
%10 = add %2, %9 {broadcasting: numpy} : f32[2, 3]
output %10
)"},
      {"ThresholdedRelu's alpha given", unary("ThresholdedRelu", {{"alpha", 2.0F}}), R"(
%1 = constant {type: f32, value: 2} : f32[]
%2 = compare %0, %1 {op: greater} : bool[2, 3]
%3 = constant {type: f32, value: 0} : f32[]
%4 = where %2, %0, %3 : f32[2, 3]
output %4
)"},
      {"ThresholdedRelu's alpha by default 1", unary("ThresholdedRelu"), R"(
%1 = constant {type: f32, value: 1} : f32[]
%2 = compare %0, %1 {op: greater} : bool[2, 3]
%3 = constant {type: f32, value: 0} : f32[]
%4 = where %2, %0, %3 : f32[2, 3]
output %4
)"},
      {"Shrink's bias and lambd given", unary("Shrink", {{"bias", 2.0F}, {"lambd", 3.0F}}), R"(
%1 = constant {type: f32, value: -3} : f32[]
%2 = compare %0, %1 {op: less} : bool[2, 3]
%3 = constant {type: f32, value: 2} : f32[]
%4 = add %0, %3 {broadcasting: numpy} : f32[2, 3]
%5 = constant {type: f32, value: 3} : f32[]
%6 = compare %0, %5 {op: greater} : bool[2, 3]
%7 = binary %0, %3 {op: subtract} : f32[2, 3]
%8 = constant {type: f32, value: 0} : f32[]
%9 = where %6, %7, %8 : f32[2, 3]
%10 = where %2, %4, %9 : f32[2, 3]
output %10
)"},
      {"Shrink's bias by default 0 and lambd 0.5", unary("Shrink"), R"(
%1 = constant {type: f32, value: -0.5} : f32[]
%2 = compare %0, %1 {op: less} : bool[2, 3]
%3 = constant {type: f32, value: 0} : f32[]
%4 = add %0, %3 {broadcasting: numpy} : f32[2, 3]
%5 = constant {type: f32, value: 0.5} : f32[]
%6 = compare %0, %5 {op: greater} : bool[2, 3]
%7 = binary %0, %3 {op: subtract} : f32[2, 3]
%8 = constant {type: f32, value: 0} : f32[]
%9 = where %6, %7, %8 : f32[2, 3]
%10 = where %2, %4, %9 : f32[2, 3]
output %10
)"},
      {"IsInf detecting +inf alone", unary("IsInf", {{"detect_negative", 0}}), R"(
%1 = constant {type: f32, value: inf} : f32[]
%2 = compare %0, %1 {op: equal} : bool[2, 3]
%3 = constant {type: f32, value: -inf} : f32[]
%4 = compare %0, %3 {op: equal} : bool[2, 3]
output %2
)"},
      {"IsInf detecting -inf alone", unary("IsInf", {{"detect_positive", 0}}), R"(
%1 = constant {type: f32, value: -inf} : f32[]
%2 = compare %0, %1 {op: equal} : bool[2, 3]
%3 = constant {type: f32, value: inf} : f32[]
%4 = compare %0, %3 {op: equal} : bool[2, 3]
output %2
)"},
      {"IsInf detecting neither", unary("IsInf", {{"detect_positive", 0}, {"detect_negative", 0}}),
       R"(
%1 = constant {type: f32, value: inf} : f32[]
%2 = compare %0, %1 {op: equal} : bool[2, 3]
%3 = constant {type: f32, value: -inf} : f32[]
%4 = compare %0, %3 {op: equal} : bool[2, 3]
%5 = logical %2, %4 {op: and} : bool[2, 3]
output %5
)"},
      {"IsInf by default detecting both", unary("IsInf"), R"(
%1 = constant {type: f32, value: inf} : f32[]
%2 = compare %0, %1 {op: equal} : bool[2, 3]
%3 = constant {type: f32, value: -inf} : f32[]
%4 = compare %0, %3 {op: equal} : bool[2, 3]
%5 = logical %2, %4 {op: or} : bool[2, 3]
output %5
)"},
      {"PRelu's slope broadcasts",
       Model().input("x", {2, 3}).input("s", {3}).node("PRelu", {"x", "s"}, {"y"}).output("y"),
       R"(
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: less} : bool[2, 3]
%4 = binary %0, %1 {op: multiply} : f32[2, 3]
%5 = where %3, %4, %0 : f32[2, 3]
output %5
)"},
      {"PRelu's slope of [C] from opset 7 broadcasts as any operand does",
       Model(7).input("x", {2, 3, 4}).input("s", {3}).node("PRelu", {"x", "s"}, {"y"}).output("y"),
       "refused: node 'PRelu1' (PRelu) with operands x: f32[2, 3, 4], s: f32[3]: its slope f32[3] "
       "does not broadcast to its input f32[2, 3, 4]"},
      {"PRelu's slope of [C] before opset 7 is per channel",
       Model(6).input("x", {2, 3, 4}).input("s", {3}).node("PRelu", {"x", "s"}, {"y"}).output("y"),
       R"(
%2 = constant {type: f32, value: 0} : f32[]
%3 = compare %0, %2 {op: less} : bool[2, 3, 4]
%4 = view %1 {shape: [3, 1]} : f32[3, 1]
%5 = binary %0, %4 {op: multiply} : f32[2, 3, 4]
%6 = where %3, %5, %0 : f32[2, 3, 4]
output %6
)"},
  };
  // The last PRelu rows run the same operands on both sides of opset 7. A slope of [3] cannot line
  // up with the last axis of [2, 3, 4], which has size 4, so opset 7 refuses it; opset 6 takes it
  // as one slope for each channel and views it as [3, 1], which lines up with axis 1.
  check_translations(rows);
}

// Clip becomes one clamp that takes a lower and an upper bound in each accepted row, so a missing
// bound must be filled in by a constant of the operand's type. What fills it depends on the
// operator set: before opset 11 it is f32's extreme whatever the type, and from 11 the extreme of
// the operand's own type, -128 and 127 for i8.
TEST_CASE("ONNX options: Clip's bounds, as operands and as attributes") {
  // An empty input name marks an operand as absent, so with the upper bound alone hi is %1 and the
  // filled-in lower bound %2, and the clamp lists them as %2, %1. For f16 the bounds are rounded
  // to what the type holds: its largest finite value is 65504, and 65510 lies below the halfway
  // point 65520, so it becomes 65504, while -1e5 lies far past the range and becomes -inf. The
  // last row expects "unreadable" instead of "refused", since the model itself breaks the
  // operator's definition.
  const std::vector<Translation> rows = {
      {"both bounds as operands",
       Model()
           .input("x", {2, 3})
           .input("lo", {})
           .input("hi", {})
           .node("Clip", {"x", "lo", "hi"}, {"y"})
           .output("y"),
       R"(
%3 = clamp %0, %1, %2 : f32[2, 3]
output %3
)"},
      {"the upper bound alone; the lower one f32's lowest",
       Model().input("x", {2, 3}).input("hi", {}).node("Clip", {"x", "", "hi"}, {"y"}).output("y"),
       R"(
%2 = constant {type: f32, value: -3.4028234663852886e+38} : f32[]
%3 = clamp %0, %2, %1 : f32[2, 3]
output %3
)"},
      {"no bounds: the extremes of the operand's type",
       Model().input("x", {2, 3}, TensorProto::INT8).node("Clip", {"x"}, {"y"}).output("y"), R"(
%1 = constant {type: i8, value: -128} : i8[]
%2 = constant {type: i8, value: 127} : i8[]
%3 = clamp %0, %1, %2 : i8[2, 3]
output %3
)"},
      {"in opset 10, bounds given as attributes",
       unary("Clip", {{"min", -1.0F}, {"max", 2.0F}}, 10),
       R"(
%1 = constant {type: f32, value: -1} : f32[]
%2 = constant {type: f32, value: 2} : f32[]
%3 = clamp %0, %1, %2 : f32[2, 3]
output %3
)"},
      {"before opset 11, absent bounds f32's extremes, whatever the type",
       unary("Clip", {}, 6, TensorProto::DOUBLE), R"(
%1 = constant {type: f64, value: -3.4028234663852886e+38} : f64[]
%2 = constant {type: f64, value: 3.4028234663852886e+38} : f64[]
%3 = clamp %0, %1, %2 : f64[2, 3]
output %3
)"},
      {"before opset 11, f32's extremes for an f16 operand: infinities, as f16 holds them",
       unary("Clip", {}, 6, TensorProto::FLOAT16), R"(
%1 = constant {type: f16, value: -inf} : f16[]
%2 = constant {type: f16, value: inf} : f16[]
%3 = clamp %0, %1, %2 : f16[2, 3]
output %3
)"},
      {"before opset 11, bounds past f16's range as f16 holds them",
       unary("Clip", {{"min", -1e5F}, {"max", 65510.0F}}, 6, TensorProto::FLOAT16), R"(
%1 = constant {type: f16, value: -inf} : f16[]
%2 = constant {type: f16, value: 65504} : f16[]
%3 = clamp %0, %1, %2 : f16[2, 3]
output %3
)"},
      {"from opset 11 bounds are operands: an attribute of that name is no valid model",
       unary("Clip", {{"max", 2.0F}}, 11),
       "unreadable: node 'Clip1' (Clip) with operands x: f32[2, 3]: Clip takes its max bound as an "
       "operand from opset 11, not as an attribute"},
  };
  check_translations(rows);
}

// Add has its own operation with a broadcasting option, while the other arithmetic shares binary,
// the comparisons share compare and give bool, and the boolean operators share logical. The shapes
// [2, 3] and [3] make each of the two-operand rows broadcast, and the result takes the larger
// shape.
TEST_CASE("ONNX options: the binary and variadic operators record their operation") {
  // Pow's operands must share a type before the power is recorded, and its result has the type of
  // the base. An integer exponent is therefore cast to f32, while an integer base is cast to f32
  // and the result cast back to i32. The variadic rows use three operands because two would not
  // show a chain: the inputs take %0 to %2, the first pair gives %3, and that joins the third as
  // %4. Mean divides once at the end: 1, 2 and 6 sum to 9, and 9 / 3 = 3. Where broadcasts three
  // ways, [2, 3] with [3] and [2, 1].
  const std::vector<Translation> rows = {
      {"Add", binary("Add"), R"(
%2 = add %0, %1 {broadcasting: numpy} : f32[2, 3]
output %2
)"},
      {"Sub", binary("Sub"), R"(
%2 = binary %0, %1 {op: subtract} : f32[2, 3]
output %2
)"},
      {"Mul", binary("Mul"), R"(
%2 = binary %0, %1 {op: multiply} : f32[2, 3]
output %2
)"},
      {"Div", binary("Div"), R"(
%2 = binary %0, %1 {op: divide} : f32[2, 3]
output %2
)"},
      {"Pow", binary("Pow"), R"(
%2 = binary %0, %1 {op: power} : f32[2, 3]
output %2
)"},
      {"Pow of a float base and an integer exponent",
       Model()
           .input("a", {2, 3})
           .input("b", {3}, TensorProto::INT32)
           .node("Pow", {"a", "b"}, {"y"})
           .output("y"),
       R"(
%2 = cast %1 {type: f32} : f32[3]
%3 = binary %0, %2 {op: power} : f32[2, 3]
output %3
)"},
      {"Pow of an integer base and a float exponent",
       Model()
           .input("a", {2, 3}, TensorProto::INT32)
           .input("b", {3})
           .node("Pow", {"a", "b"}, {"y"})
           .output("y"),
       R"(
%2 = cast %0 {type: f32} : f32[2, 3]
%3 = binary %2, %1 {op: power} : f32[2, 3]
%4 = cast %3 {type: i32} : i32[2, 3]
output %4
)"},
      {"Equal", binary("Equal"), R"(
%2 = compare %0, %1 {op: equal} : bool[2, 3]
output %2
)"},
      {"Less", binary("Less"), R"(
%2 = compare %0, %1 {op: less} : bool[2, 3]
output %2
)"},
      {"LessOrEqual", binary("LessOrEqual"), R"(
%2 = compare %0, %1 {op: less_equal} : bool[2, 3]
output %2
)"},
      {"Greater", binary("Greater"), R"(
%2 = compare %0, %1 {op: greater} : bool[2, 3]
output %2
)"},
      {"GreaterOrEqual", binary("GreaterOrEqual"), R"(
%2 = compare %0, %1 {op: greater_equal} : bool[2, 3]
output %2
)"},
      {"And", binary("And", TensorProto::BOOL), R"(
%2 = logical %0, %1 {op: and} : bool[2, 3]
output %2
)"},
      {"Or", binary("Or", TensorProto::BOOL), R"(
%2 = logical %0, %1 {op: or} : bool[2, 3]
output %2
)"},
      {"Xor", binary("Xor", TensorProto::BOOL), R"(
%2 = logical %0, %1 {op: xor} : bool[2, 3]
output %2
)"},
      {"Where",
       Model()
           .input("c", {2, 3}, TensorProto::BOOL)
           .input("a", {3})
           .input("b", {2, 1})
           .node("Where", {"c", "a", "b"}, {"y"})
           .output("y"),
       R"(
%3 = where %0, %1, %2 : f32[2, 3]
output %3
)"},
      {"Max of three, a chain",
       Model()
           .input("a", {3})
           .input("b", {3})
           .input("c", {3})
           .node("Max", {"a", "b", "c"}, {"y"})
           .output("y"),
       R"(
%3 = binary %0, %1 {op: maximum} : f32[3]
%4 = binary %3, %2 {op: maximum} : f32[3]
output %4
)"},
      {"Min of three, a chain",
       Model()
           .input("a", {3})
           .input("b", {3})
           .input("c", {3})
           .node("Min", {"a", "b", "c"}, {"y"})
           .output("y"),
       R"(
%3 = binary %0, %1 {op: minimum} : f32[3]
%4 = binary %3, %2 {op: minimum} : f32[3]
output %4
)"},
      {"Sum of three, a chain",
       Model()
           .input("a", {3})
           .input("b", {3})
           .input("c", {3})
           .node("Sum", {"a", "b", "c"}, {"y"})
           .output("y"),
       R"(
%3 = add %0, %1 {broadcasting: numpy} : f32[3]
%4 = add %3, %2 {broadcasting: numpy} : f32[3]
output %4
)"},
      {"Mean of three: the sum divided by 3",
       Model()
           .input("a", {3})
           .input("b", {3})
           .input("c", {3})
           .node("Mean", {"a", "b", "c"}, {"y"})
           .output("y"),
       R"(
%3 = add %0, %1 {broadcasting: numpy} : f32[3]
%4 = add %3, %2 {broadcasting: numpy} : f32[3]
%5 = constant {type: f32, value: 3} : f32[]
%6 = binary %4, %5 {op: divide} : f32[3]
output %6
)"},
  };
  check_translations(rows);
}

// The operands are initializers, so the importer can work the result out while reading, and the
// expected graph is a single constant. The operands have opposite signs because the two rules for
// the remainder agree when the signs do.
TEST_CASE("ONNX options: Mod of known integers, by default with the divisor's sign") {
  // The vector holds no value or one: empty leaves fmod off the node, which is not the same model
  // as an explicit fmod of 0, though both rows expect the same result. Just the first value would
  // be read from a longer list.
  const auto mod = [](std::vector<std::int64_t> attributes) {
    Model model;
    // The empty dims make both operands scalars, hence i64[] in the results. Left out, the dims
    // would default to the number of values and give shape [1].
    model.ints("a", {-7}, {}).ints("b", {3}, {});
    if (attributes.empty()) {
      // No attribute is written here, so the importer has to supply the default itself.
      model.node("Mod", {"a", "b"}, {"y"});
    } else {
      // front() needs a vector that is not empty, which the branch above assures.
      model.node("Mod", {"a", "b"}, {"y"}, {{"fmod", attributes.front()}});
    }
    // The reference to the local model is copied into the lambda's return value, so the rows own
    // their models.
    return model.output("y");
  };
  // Rounding the quotient of -7 and 3 towards zero gives -2, and -7 - (-2 * 3) = -1, the
  // dividend's sign. Rounding it down gives -3, and -7 - (-3 * 3) = 2, the divisor's sign. The
  // constant is %0 because the model has no graph inputs. The last row uses graph inputs instead,
  // whose values are unknown at import, and there the operator is refused.
  const std::vector<Translation> rows = {
      {"fmod given: the dividend's sign, as C's fmod", mod({1}), R"(
%0 = constant {type: i64, value: -1} : i64[]
output %0
)"},
      {"fmod by default 0: the divisor's sign", mod({}), R"(
%0 = constant {type: i64, value: 2} : i64[]
output %0
)"},
      {"fmod 0 given", mod({0}), R"(
%0 = constant {type: i64, value: 2} : i64[]
output %0
)"},
      {"of operands not known while reading", binary("Mod", TensorProto::INT32),
       "refused: node 'Mod1' (Mod) with operands a: i32[2, 3], b: i32[3]: it has no equivalent for "
       "operands not known while the model is read"},
  };
  check_translations(rows);
}

// Numpy's rule lines B up with A's last axis. The old attributes can name another starting axis,
// and the importer expresses this by giving B trailing 1s in a view, after which the ordinary add
// applies. When B already reaches A's last axis, no view is recorded.
TEST_CASE("ONNX options: before opset 7, broadcast and axis line B up with A") {
  // A stays [2, 3, 4], so a row varies just B's shape and the attributes. Its three sizes differ,
  // which makes B fit at one place alone and lets a wrong alignment show.
  const auto add = [](std::initializer_list<onnx_test::Dim> b, Attributes attributes) {
    return Model(6)
        .input("a", {2, 3, 4})
        .input("b", b)
        .node("Add", {"a", "b"}, {"y"}, attributes)
        .output("y");
  };
  // Known values broadcast the same way: a [[1, 2], [3, 4]] plus b [10, 20]
  // along axis 0 is [[11, 12], [23, 24]], whose row sums [23, 47] reshape x.
  const Model folded = Model(6)
                           .input("x", {23 * 47})
                           .ints("a", {1, 2, 3, 4}, {2, 2})
                           .ints("b", {10, 20})
                           .node("Add", {"a", "b"}, {"s"}, {{"broadcast", 1}, {"axis", 0}})
                           .node("ReduceSum", {"s"}, {"t"},
                                 {{"axes", std::vector<std::int64_t>{1}}, {"keepdims", 0}})
                           .node("Reshape", {"x", "t"}, {"y"})
                           .output("y");
  // B of [3] from axis 1 ends at 1 + 1 = 2, one short of rank 3, so it becomes [3, 1]. Axis -3
  // counts as 0, and [2, 3] gets one trailing 1. From axis 2, [3, 4] would need rank 4 and is
  // refused. The opset 7 row takes A as [2, 3, 3] so that B would fit either way; the absent view
  // shows the attributes were ignored. In the row of known values, lining up with the last axis
  // would give sums 33 and 37, whose product is not the 1081 elements of x, so the reshape could
  // not succeed.
  const std::vector<Translation> rows = {
      {"broadcast 1 with an axis short of A's last: B given trailing 1s",
       add({3}, {{"broadcast", 1}, {"axis", 1}}), R"(
%2 = view %1 {shape: [3, 1]} : f32[3, 1]
%3 = add %0, %2 {broadcasting: numpy} : f32[2, 3, 4]
output %3
)"},
      {"broadcast 1 with a negative axis", add({2, 3}, {{"broadcast", 1}, {"axis", -3}}), R"(
%2 = view %1 {shape: [2, 3, 1]} : f32[2, 3, 1]
%3 = add %0, %2 {broadcasting: numpy} : f32[2, 3, 4]
output %3
)"},
      {"broadcast 1 with an axis up to A's last", add({3, 4}, {{"broadcast", 1}, {"axis", 1}}),
       R"(
%2 = add %0, %1 {broadcasting: numpy} : f32[2, 3, 4]
output %2
)"},
      {"broadcast 1 without an axis: from A's last", add({4}, {{"broadcast", 1}}), R"(
%2 = add %0, %1 {broadcasting: numpy} : f32[2, 3, 4]
output %2
)"},
      {"broadcast by default 0: the axis lines nothing up", add({4}, {{"axis", 1}}), R"(
%2 = add %0, %1 {broadcasting: numpy} : f32[2, 3, 4]
output %2
)"},
      {"B too long for A from the axis", add({3, 4}, {{"broadcast", 1}, {"axis", 2}}),
       "refused: node 'Add1' (Add) with operands a: f32[2, 3, 4], b: f32[3, 4]: its B f32[3, 4] "
       "does not fit A f32[2, 3, 4] from axis 2"},
      {"from opset 7 the attributes are gone: numpy's rules",
       Model(7)
           .input("a", {2, 3, 3})
           .input("b", {3})
           .node("Add", {"a", "b"}, {"y"}, {{"broadcast", 1}, {"axis", 1}})
           .output("y"),
       R"(
%2 = add %0, %1 {broadcasting: numpy} : f32[2, 3, 3]
output %2
)"},
      {"known values", folded, R"(
%1 = view %0 {shape: [23, 47]} : f32[23, 47]
output %1
)"},
  };
  // The row of known values leaves just the view: the sum and the reduction were worked out while
  // reading, and keepdims 0 makes the sums a list of two, the form Reshape needs for its shape
  // operand.
  check_translations(rows);
}
