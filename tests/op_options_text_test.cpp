// The option records of the newer kinds: how they compare, and how each
// kind's options render after its name in a listing.

#include <doctest/doctest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "graph/op/binary.hpp"
#include "graph/op/concat.hpp"
#include "graph/op/expand.hpp"
#include "graph/op/gather.hpp"
#include "graph/op/layer_norm.hpp"
#include "graph/op/permute.hpp"
#include "graph/op/reduce.hpp"
#include "graph/op/rms_norm.hpp"
#include "graph/op/slice.hpp"
#include "graph/op/softmax.hpp"
#include "graph/op/unary_op.hpp"
#include "graph/support/float_text.hpp"

using graph::BinaryOp;
using graph::NormOptions;
using graph::ReduceOp;
using graph::ReduceOptions;
using graph::SliceOptions;
using graph::UnaryOp;

namespace {

// The kind's name followed by the text its write_options gives, as a
// listing shows it.
template <class Payload>
std::string listed(const Payload& payload) {
  // write_options is called unqualified, so the overload is found through the payload's own
  // namespace. Nothing is inserted between the two parts: the space before the brace comes from
  // write_options.
  std::ostringstream out;
  out << Payload::name;
  write_options(out, payload);
  return out.str();
}

// Renders through the type's own operator<<, into a fresh stream with default formatting.
template <class T>
std::string text(const T& value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

// Builds a float from an exact pattern, which is how the tests choose between NaNs that differ
// only in sign or payload bits.
float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

TEST_CASE("each newer kind renders its name and options") {
  using namespace graph::op;
  // The outer braces make the payload and the inner ones its list or option record. A flat payload
  // such as Binary or Softmax takes a single pair.
  CHECK(listed(Permute{{0, 2, 1, 3}}) == "Permute { axes: [0, 2, 1, 3] }");
  CHECK(listed(Permute{{}}) == "Permute { axes: [] }");
  CHECK(listed(Binary{BinaryOp::Subtract}) == "Binary { op: Subtract }");
  CHECK(listed(Binary{BinaryOp::Power}) == "Binary { op: Power }");
  CHECK(listed(Unary{UnaryOp::Relu}) == "Unary { op: Relu }");
  CHECK(listed(Unary{UnaryOp::Erf}) == "Unary { op: Erf }");
  CHECK(listed(Unary{UnaryOp::GeluTanh}) == "Unary { op: GeluTanh }");
  // The alpha is listed for LeakyRelu and Elu, while Relu, Erf and GeluTanh above show the op
  // alone.
  CHECK(listed(Unary{UnaryOp::LeakyRelu, 0.2F}) == "Unary { op: LeakyRelu, alpha: 0.2 }");
  CHECK(listed(Unary{UnaryOp::Elu, std::nanf("")}) ==
        "Unary { op: Elu, alpha: ValueBits(0x7fc00000) }");
  CHECK(listed(Softmax{2}) == "Softmax { axis: 2 }");
  CHECK(listed(LayerNorm{{2, 1e-5F}}) == "LayerNorm { axis: 2, epsilon: 1e-05 }");
  CHECK(listed(RmsNorm{{0, 1e-6F}}) == "RmsNorm { axis: 0, epsilon: 1e-06 }");
  CHECK(listed(Reduce{{ReduceOp::Sum, {1}, false}}) ==
        "Reduce { op: Sum, axes: [1], keep_dims: false }");
  // Axes are listed in the order given: {2, 0} is not sorted to [0, 2].
  CHECK(listed(Reduce{{ReduceOp::Mean, {2, 0}, true}}) ==
        "Reduce { op: Mean, axes: [2, 0], keep_dims: true }");
  CHECK(listed(Slice{{1, 0, 4, 1}}) == "Slice { axis: 1, start: 0, stop: 4, step: 1 }");
  // Rendering does not judge the values: a step of 0 is printed like any other, and the largest
  // 32-bit unsigned stop must not come out as -1.
  CHECK(listed(Slice{{0, 7, 4294967295, 0}}) ==
        "Slice { axis: 0, start: 7, stop: 4294967295, step: 0 }");
  CHECK(listed(Concat{1}) == "Concat { axis: 1 }");
  CHECK(listed(Gather{0}) == "Gather { axis: 0 }");
  CHECK(listed(Expand{{2, 3}}) == "Expand { shape: TensorShape([2, 3]) }");
  CHECK(listed(Expand{{}}) == "Expand { shape: TensorShape([]) }");
}

TEST_CASE("the function enums render their enumerator names") {
  // Holds finished strings and not enum values, so rows of three different enum types fit in one
  // table.
  struct Case {
    std::string rendered;
    std::string expected;
  };
  // The last rows depend on their numbers having no enumerator. If one is added with such a value,
  // it should render by its name, and the row needs another number.
  const std::vector<Case> cases = {
      {text(BinaryOp::Subtract), "Subtract"},
      {text(BinaryOp::Multiply), "Multiply"},
      {text(BinaryOp::Divide), "Divide"},
      {text(BinaryOp::Maximum), "Maximum"},
      {text(BinaryOp::Minimum), "Minimum"},
      {text(BinaryOp::Power), "Power"},
      {text(UnaryOp::Relu), "Relu"},
      {text(UnaryOp::Silu), "Silu"},
      {text(UnaryOp::Sigmoid), "Sigmoid"},
      {text(UnaryOp::Tanh), "Tanh"},
      {text(UnaryOp::Exp), "Exp"},
      {text(UnaryOp::Log), "Log"},
      {text(UnaryOp::Sqrt), "Sqrt"},
      {text(UnaryOp::Rsqrt), "Rsqrt"},
      {text(UnaryOp::Negate), "Negate"},
      {text(UnaryOp::Erf), "Erf"},
      {text(UnaryOp::Abs), "Abs"},
      {text(UnaryOp::Reciprocal), "Reciprocal"},
      {text(UnaryOp::Sin), "Sin"},
      {text(UnaryOp::Cos), "Cos"},
      {text(UnaryOp::Floor), "Floor"},
      {text(UnaryOp::Ceil), "Ceil"},
      {text(UnaryOp::Round), "Round"},
      {text(UnaryOp::Sign), "Sign"},
      {text(UnaryOp::Softplus), "Softplus"},
      {text(UnaryOp::GeluTanh), "GeluTanh"},
      {text(UnaryOp::HardSigmoid), "HardSigmoid"},
      {text(UnaryOp::HardSwish), "HardSwish"},
      {text(UnaryOp::LeakyRelu), "LeakyRelu"},
      {text(UnaryOp::Elu), "Elu"},
      {text(ReduceOp::Sum), "Sum"},
      {text(ReduceOp::Mean), "Mean"},
      {text(ReduceOp::Max), "Max"},
      {text(ReduceOp::Min), "Min"},
      {text(ReduceOp::Prod), "Prod"},
      {text(ReduceOp::L1), "L1"},
      {text(ReduceOp::L2), "L2"},
      {text(ReduceOp::LogSumExp), "LogSumExp"},
      {text(ReduceOp::SumSquare), "SumSquare"},
      // A value outside the enumerators still renders as something.
      {text(static_cast<BinaryOp>(6)), "BinaryOp(6)"},
      {text(static_cast<UnaryOp>(200)), "UnaryOp(200)"},
      {text(static_cast<ReduceOp>(9)), "ReduceOp(9)"},
  };
  for (const Case& c : cases) {
    CHECK(c.rendered == c.expected);
  }
}

TEST_CASE("a normalization's epsilon renders as the shortest decimal or as its NaN bits") {
  // The expected text is only the epsilon's part; the loop wraps it in the rest of the listing.
  struct Case {
    float epsilon;
    std::string expected;
  };
  // Shortest means the fewest digits that read back as the same float: a third needs eight,
  // 0.33333334, while the smallest denormal, about 1.4e-45, is already identified by 1e-45. Zero
  // keeps its sign, and the NaN rows differ in payload or sign, which their bits make visible.
  const std::vector<Case> cases = {
      {1e-5F, "1e-05"},
      {0.1F, "0.1"},
      {1.0F / 3.0F, "0.33333334"},
      {0.0F, "0"},
      {-0.0F, "-0"},
      {std::numeric_limits<float>::infinity(), "inf"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
      {std::numeric_limits<float>::denorm_min(), "1e-45"},
      {3.4028235e38F, "3.4028235e+38"},
      {from_bits(0x7fc00000), "ValueBits(0x7fc00000)"},
      {from_bits(0x7fc00001), "ValueBits(0x7fc00001)"},
      {from_bits(0xffc00000), "ValueBits(0xffc00000)"},
  };
  for (const Case& c : cases) {
    CHECK(listed(graph::op::LayerNorm{{1, c.epsilon}}) ==
          "LayerNorm { axis: 1, epsilon: " + c.expected + " }");
  }

  // The stream's formatting state does not reach the float or its bits.
  std::ostringstream out;
  // Left to the stream, these flags would turn the hex digits into capitals and put a plus sign
  // before 0.5. The expected text has neither, so both writers must produce their characters
  // independently of the flags.
  out << std::hex << std::uppercase << std::showpos;
  graph::write_float_bits(out, from_bits(0x7fc0abcd));
  out << ' ';
  graph::write_float(out, 0.5F);
  CHECK(out.str() == "ValueBits(0x7fc0abcd) 0.5");
}

TEST_CASE("norm options compare epsilon bit for bit") {
  // A NaN is unequal to itself under the float ==, so a plain member comparison would make this
  // record differ from its own copy.
  const float nan = from_bits(0x7fc00000);
  CHECK(NormOptions{1, nan} == NormOptions{1, nan});
  // Both are NaNs, but the last bit of the payload differs, and that is enough to tell the records
  // apart.
  CHECK(NormOptions{1, nan} != NormOptions{1, from_bits(0x7fc00001)});
  // The float == calls the two zeros equal; their bits differ in the sign, 0x00000000 against
  // 0x80000000.
  CHECK(NormOptions{1, 0.0F} != NormOptions{1, -0.0F});
  CHECK(NormOptions{1, 1e-5F} != NormOptions{2, 1e-5F});
  // Fixes the defaults: axis 0 and an epsilon of 1e-5.
  CHECK(NormOptions{} == NormOptions{0, 1e-5F});
  // The payloads compare through the options they wrap, so the same rule holds for them.
  CHECK(graph::op::RmsNorm{{3, nan}} == graph::op::RmsNorm{{3, nan}});
  CHECK(graph::op::LayerNorm{{3, 0.0F}} != graph::op::LayerNorm{{3, -0.0F}});
}

TEST_CASE("option records are aggregates stored as given") {
  const ReduceOptions reduce{ReduceOp::Sum, {1, 2}, true};
  CHECK(reduce.axes == graph::AxisList{1, 2});
  CHECK(reduce.keep_dims);
  // The same axes in another order make a different record, so comparing does not treat the list
  // as a set.
  CHECK(reduce != ReduceOptions{ReduceOp::Sum, {2, 1}, true});
  CHECK(ReduceOptions{} == ReduceOptions{ReduceOp::Sum, {}, false});
  // A stop below the start is kept as written, and the step left out takes its default of 1.
  const SliceOptions slice{.axis = 1, .start = 2, .stop = 1};
  CHECK(slice.step == 1);
  // Only the step differs here, 2 against the default 1, which shows that it takes part in the
  // comparison.
  CHECK(slice != SliceOptions{1, 2, 1, 2});
  CHECK(graph::op::Expand{{2, 3}} != graph::op::Expand{{3, 2}});
  CHECK(graph::op::Permute{{1, 0}} == graph::op::Permute{{1, 0}});
}
