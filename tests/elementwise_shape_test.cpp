// The shape rules of the element-wise kinds beyond GELU and add (Binary,
// Unary) and of Expand, which stretches one input as they stretch theirs.

#include <doctest/doctest.h>

#include <limits>
#include <string>
#include <vector>

#include "graph/op/binary.hpp"
#include "graph/op/clamp.hpp"
#include "graph/op/expand.hpp"
#include "graph/op/unary_op.hpp"
#include "support/payload_outcome.hpp"
#include "support/rule_outcome.hpp"

using graph::BinaryOp;
using graph::TensorShape;
using graph::UnaryOp;
using graph::op::Binary;
using graph::op::Expand;
using graph::op::Unary;
using graph::testing::payload_outcome;
using graph::testing::refused;

namespace {

// Runs the shape rules of Binary, Unary, Clamp and Expand over tables of input shapes, without
// building a graph. Each row goes through payload_outcome together with a rule and its payload,
// and the outcome is compared as text: either a rendered TensorShape or the string that refused
// makes from a message, so one column covers acceptance and refusal alike. This row type serves
// the tests whose payload does not vary from row to row; where alpha or the target shape varies,
// the test declares a row of its own.
struct Case {
  std::vector<TensorShape> inputs;
  std::string expected;
};

}  // namespace

TEST_CASE("a binary function broadcasts its first two inputs as add does") {
  // Shapes are aligned at their last axis, and a missing axis takes the other side's extent. For
  // {2, 1, 4} with {3, 1}: 4 against 1 gives 4, 1 against 3 gives 3, and the leading 2 stands
  // alone, so the result is {2, 3, 4}.
  const std::vector<Case> cases = {
      {{{2, 3}, {2, 3}}, "TensorShape([2, 3])"},
      {{{2, 1, 4}, {3, 1}}, "TensorShape([2, 3, 4])"},
      {{{5}, {}}, "TensorShape([5])"},
      {{{}, {5}}, "TensorShape([5])"},
      {{{}, {}}, "TensorShape([])"},
      // 0 against 1 gives 0, on either side.
      {{{0, 3}, {1, 3}}, "TensorShape([0, 3])"},
      {{{1}, {0}}, "TensorShape([0])"},
      {{{0}, {0}}, "TensorShape([0])"},
      // A third input is accepted and not examined.
      {{{2, 3}, {3}, {7, 7, 7}}, "TensorShape([2, 3])"},
      {{{2}, {3}}, refused("dimensions 2 and 3 cannot be broadcast")},
      {{{3}, {2}}, refused("dimensions 3 and 2 cannot be broadcast")},
      {{{0}, {2}}, refused("dimensions 0 and 2 cannot be broadcast")},
      // The outermost failing axis is named.
      {{{4, 2}, {3, 3}}, refused("dimensions 4 and 3 cannot be broadcast")},
      {{}, refused("wrong input arity")},
      {{{2, 3}}, refused("wrong input arity")},
  };
  // The full table runs for each function, since the outcome rests on the shapes and not on the
  // function applied; a rule that singled one out would fail here.
  for (const BinaryOp op : {BinaryOp::Subtract, BinaryOp::Multiply, BinaryOp::Divide,
                            BinaryOp::Maximum, BinaryOp::Minimum, BinaryOp::Power}) {
    for (const Case& c : cases) {
      CAPTURE(c.expected);
      CHECK(payload_outcome(graph::op::binary_shape, Binary{op}, c.inputs) == c.expected);
    }
  }
}

TEST_CASE("a unary function copies its one input's shape") {
  // The braces matter here: {{}} is one input of rank 0 and is accepted, while {} is no input and
  // is refused for its arity.
  const std::vector<Case> cases = {
      {{{2, 3, 4}}, "TensorShape([2, 3, 4])"},
      {{{}}, "TensorShape([])"},
      {{{2, 0, 3}}, "TensorShape([2, 0, 3])"},
      {{{1, 2, 3, 4, 5, 6, 7}}, "TensorShape([1, 2, 3, 4, 5, 6, 7])"},
      {{}, refused("wrong input arity")},
      {{{2}, {2}}, refused("wrong input arity")},
  };
  for (const UnaryOp op :
       {UnaryOp::Relu,        UnaryOp::Silu,     UnaryOp::Sigmoid,  UnaryOp::Tanh,
        UnaryOp::Exp,         UnaryOp::Log,      UnaryOp::Sqrt,     UnaryOp::Rsqrt,
        UnaryOp::Negate,      UnaryOp::Erf,      UnaryOp::Abs,      UnaryOp::Reciprocal,
        UnaryOp::Sin,         UnaryOp::Cos,      UnaryOp::Floor,    UnaryOp::Ceil,
        UnaryOp::Round,       UnaryOp::Sign,     UnaryOp::Softplus, UnaryOp::GeluTanh,
        UnaryOp::HardSigmoid, UnaryOp::HardSwish}) {
    for (const Case& c : cases) {
      CAPTURE(c.expected);
      CHECK(payload_outcome(graph::op::unary_op_shape, Unary{op}, c.inputs) == c.expected);
    }
  }
  // These two get a finite alpha of 0.5, for which the functions in the loop above would be
  // refused. The same rows must hold, so a nonzero alpha changes neither the shape nor the arity
  // check.
  for (const UnaryOp op : {UnaryOp::LeakyRelu, UnaryOp::Elu}) {
    for (const Case& c : cases) {
      CAPTURE(c.expected);
      CHECK(payload_outcome(graph::op::unary_op_shape, Unary{op, 0.5F}, c.inputs) == c.expected);
    }
  }
}

TEST_CASE("LeakyRelu and Elu take a finite alpha, and no other function takes one") {
  struct AlphaCase {
    UnaryOp op;
    float alpha;
    std::string expected;
  };
  const std::string fine = "TensorShape([2])";
  const std::string not_finite = refused("Unary alpha must be finite");
  const std::string not_taken = refused("Unary alpha is taken only by LeakyRelu and Elu");
  const float infinity = std::numeric_limits<float>::infinity();
  // Whether the function takes an alpha is settled before whether the alpha is finite: Abs with
  // NaN is refused as not_taken, not as not_finite. For the two that take one, the largest float
  // and the smallest denormal are still finite and pass, as do zero and a negative value.
  const std::vector<AlphaCase> cases = {
      {UnaryOp::LeakyRelu, 0.01F, fine},
      {UnaryOp::LeakyRelu, 0.0F, fine},
      {UnaryOp::LeakyRelu, -3.0F, fine},
      {UnaryOp::Elu, std::numeric_limits<float>::max(), fine},
      {UnaryOp::Elu, std::numeric_limits<float>::denorm_min(), fine},
      {UnaryOp::LeakyRelu, infinity, not_finite},
      {UnaryOp::Elu, -infinity, not_finite},
      {UnaryOp::Elu, std::numeric_limits<float>::quiet_NaN(), not_finite},
      {UnaryOp::Relu, 0.0F, fine},
      {UnaryOp::Relu, -0.0F, fine},  // -0 equals 0: no alpha
      {UnaryOp::Relu, 0.01F, not_taken},
      {UnaryOp::HardSigmoid, 0.2F, not_taken},
      {UnaryOp::Abs, std::numeric_limits<float>::quiet_NaN(), not_taken},
      // The op is checked before the alpha.
      {static_cast<UnaryOp>(200), infinity, refused("Unary op is not a known UnaryOp")},
  };
  for (const AlphaCase& c : cases) {
    CAPTURE(c.op);
    CAPTURE(c.alpha);
    CHECK(payload_outcome(graph::op::unary_op_shape, Unary{c.op, c.alpha}, {TensorShape{2}}) ==
          c.expected);
  }
  // The arity comes first of all.
  CHECK(payload_outcome(graph::op::unary_op_shape, Unary{UnaryOp::Elu, infinity}, {}) ==
        refused("wrong input arity"));
}

TEST_CASE("clamp keeps its input's shape, and its bounds must broadcast to it") {
  const std::string low = refused("Clamp low must broadcast to the input");
  const std::string high = refused("Clamp high must broadcast to the input");
  // Inputs are the tensor, low and high, in that order. A bound fits when broadcasting it leaves
  // the input's shape unchanged: {2, 1} against {2, 3} stays {2, 3}, but a low of {2, 3} would
  // widen an input of {1, 3} and is refused.
  const std::vector<Case> cases = {
      {{{2, 3}, {2, 3}, {2, 3}}, "TensorShape([2, 3])"},
      {{{2, 3}, {3}, {}}, "TensorShape([2, 3])"},
      {{{2, 3}, {1, 1}, {2, 1}}, "TensorShape([2, 3])"},
      {{{}, {}, {}}, "TensorShape([])"},
      // A bound of 1 stretches over a zero extent; a zero bound does not
      // fit an extent of 1.
      {{{0, 3}, {1, 3}, {3}}, "TensorShape([0, 3])"},
      {{{1}, {0}, {}}, low},
      // The input is never stretched: a bound may not be wider or longer.
      {{{1, 3}, {2, 3}, {}}, low},
      {{{3}, {2, 3}, {}}, low},
      {{{2, 3}, {}, {2}}, high},
      {{{2, 3}, {4}, {2}}, low},  // low is checked first
      {{{2, 3}, {3}}, refused("wrong input arity")},
      {{{2, 3}, {3}, {3}, {3}}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::clamp_shape, graph::op::Clamp{}, c.inputs) == c.expected);
  }
}

// Read each one-input row as broadcasting the input against the target and asking whether the
// target comes back. {3, 1} against {2, 3, 4} gives {2, 3, 4} and passes; {3} against {1} gives
// {3}, which is not {1}, and is refused.
TEST_CASE("expand accepts exactly the shapes that broadcasting the input yields") {
  struct ExpandCase {
    std::vector<TensorShape> inputs;
    TensorShape shape;
    std::string expected;
  };
  const std::string not_broadcast = refused("Expand target is not a broadcast of the input");
  // The extent 4294967295 is the largest a 32-bit dimension holds. Its row expects acceptance
  // although 2 * 4294967295 = 8589934590 elements would overflow a 32-bit count.
  const std::vector<ExpandCase> cases = {
      {{{3, 1}}, {2, 3, 4}, "TensorShape([2, 3, 4])"},
      {{{2, 3}}, {2, 3}, "TensorShape([2, 3])"},
      {{{}}, {}, "TensorShape([])"},
      {{{}}, {4, 5}, "TensorShape([4, 5])"},
      {{{1, 1}}, {7, 8}, "TensorShape([7, 8])"},
      // 1 stretches to 0, and 0 stays 0 under new leading axes.
      {{{1}}, {0}, "TensorShape([0])"},
      {{{0, 4}}, {3, 0, 4}, "TensorShape([3, 0, 4])"},
      {{{1, 4}}, {0, 4}, "TensorShape([0, 4])"},
      {{{2, 1}}, {2, 4294967295}, "TensorShape([2, 4294967295])"},
      // 0 against 1 broadcasts to 0, not to the target's 1.
      {{{0}}, {1}, not_broadcast},
      {{{0, 3}}, {1, 3}, not_broadcast},
      // The broadcast succeeds but is not the target.
      {{{3}}, {1}, not_broadcast},
      {{{2, 3}}, {3}, not_broadcast},
      {{{5}}, {}, not_broadcast},
      {{{3, 4}}, {1, 4}, not_broadcast},
      // The broadcast itself fails.
      {{{3}}, {2, 1, 2}, not_broadcast},
      {{{2, 3}}, {2, 4}, not_broadcast},
      {{}, {2}, refused("wrong input arity")},
      {{{1}, {1}}, {2}, refused("wrong input arity")},
  };
  for (const ExpandCase& c : cases) {
    CAPTURE(c.expected);
    CAPTURE(c.shape);
    CHECK(payload_outcome(graph::op::expand_shape, Expand{c.shape}, c.inputs) == c.expected);
  }
}
