// The ONNX importer's mapping rules, on small models built here with the
// generated message classes.

#include "onnx/import.hpp"

#include <doctest/doctest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "graph/op/op_kind.hpp"
#include "graph/text/graph_listing.hpp"
#include "onnx.pb.h"
#include "onnx/onnx_model.hpp"

namespace {

using graph::onnx::ImportError;
using onnx_test::all_outputs;
using onnx_test::Dim;
using onnx_test::first_output;
using onnx_test::Model;
using onnx_test::operation_count;

}  // namespace

// Runs a table of small models through first_output, which answers with text: the first output's
// element type and extents, or a refusal beginning "refused: ". Comparing that text pins the
// translated type and shape but not the computed numbers, so an attribute such as LeakyRelu's
// alpha is checked here just for being accepted. In the table, ints and floats add initializers
// whose values the importer can read, while input adds a graph value with no known contents.
TEST_CASE("ONNX import: each operator's translation gives ONNX's result shape") {
  // One row of the table. The model is stored by value, ready built, and the two views point at
  // string literals, which outlive the test.
  struct Case {
    std::string_view name;
    Model model;
    // Element type, then the extents in brackets. "f32[]" is a scalar with no axes, while "f32[0]"
    // is a vector without elements, so the two must not be confused.
    std::string_view expected;
  };
  // Some expected extents need arithmetic. Pad takes its begins first and then its ends: {0, 1, 2,
  // 0} on [2, 3] gives 2+0+2 = 4 and 3+1+0 = 4. Resize rounds down: 4 * 0.6 = 2.4 becomes 2 and 5
  // * 1.5 = 7.5 becomes 7. Slice on [10, 8] turns start -3 into 7 and end 1000 into 10, leaving 3
  // elements; on the other axis start -100 becomes 0, and step 2 up to 6 picks 0, 2 and 4. Reshape
  // of [2, 3, 4] to {0, -1} copies the 2 and infers 24 / 2 = 12.
  const std::vector<Case> cases = {
      {"LeakyRelu keeps its alpha and its input's shape",
       Model().input("x", {2, 3}).node("LeakyRelu", {"x"}, {"y"}, {{"alpha", 0.2F}}).output("y"),
       "f32[2, 3]"},
      {"HardSigmoid with PyTorch's alpha of 1/6",
       Model()
           .input("x", {4})
           .node("HardSigmoid", {"x"}, {"y"}, {{"alpha", 1.0F / 6.0F}})
           .output("y"),
       "f32[4]"},
      {"ReduceL2 over one axis, kept",
       Model()
           .input("x", {2, 3})
           .ints("axes", {-1})
           .node("ReduceL2", {"x", "axes"}, {"y"})
           .output("y"),
       "f32[2, 1]"},
      {"ArgMax along a negative axis, dropped, is an i64 index",
       Model()
           .input("x", {2, 3, 4})
           .node("ArgMax", {"x"}, {"y"}, {{"axis", -2}, {"keepdims", 0}})
           .output("y"),
       "i64[2, 4]"},
      {"CumSum along a known negative axis, exclusive and reversed",
       Model()
           .input("x", {2, 3})
           .ints("a", {-1})
           .node("CumSum", {"x", "a"}, {"y"}, {{"exclusive", 1}, {"reverse", 1}})
           .output("y"),
       "f32[2, 3]"},
      {"Clip with a lower bound only",
       Model().input("x", {2, 3}).input("lo", {}).node("Clip", {"x", "lo"}, {"y"}).output("y"),
       "f32[2, 3]"},
      {"Pad from a known pads operand over named axes, edge mode",
       Model(18)
           .input("x", {2, 3})
           .ints("p", {1, 2})
           .ints("a", {-1})
           .node("Pad", {"x", "p", "", "a"}, {"y"}, {{"mode", std::string("edge")}})
           .output("y"),
       "f32[2, 6]"},
      {"Pad from the pads attribute, ONNX's begins then ends, with a fill value",
       Model(2)
           .input("x", {2, 3})
           .node("Pad", {"x"}, {"y"},
                 {{"pads", std::vector<std::int64_t>{0, 1, 2, 0}}, {"value", 1.5F}})
           .output("y"),
       "f32[4, 4]"},
      {"Pad with a constant_value operand of one element",
       Model(13)
           .input("x", {2, 3})
           .ints("p", {1, 0, 0, 2})
           .floats("c", {2.0F}, {1})
           .node("Pad", {"x", "p", "c"}, {"y"})
           .output("y"),
       "f32[3, 5]"},
      {"OneHot with values [0, 1] along a negative axis",
       Model()
           .input("i", {2, 3}, onnx::TensorProto::INT32)
           .ints("d", {5}, {})
           .ints("v", {0, 1})
           .node("OneHot", {"i", "d", "v"}, {"y"}, {{"axis", -2}})
           .output("y"),
       "i64[2, 5, 3]"},
      {"OneHot with other values, by default along a new last axis",
       Model()
           .input("i", {4}, onnx::TensorProto::UINT8)
           .floats("d", {3.0F}, {})
           .floats("v", {-1.0F, 7.0F}, {2})
           .node("OneHot", {"i", "d", "v"}, {"y"})
           .output("y"),
       "f32[4, 3]"},
      {"Resize by known scales, each extent times its scale rounded down",
       Model(13)
           .input("x", {1, 3, 4, 5})
           .floats("s", {1.0F, 1.0F, 0.6F, 1.5F}, {4})
           .node("Resize", {"x", "", "s"}, {"y"}, {{"mode", std::string("linear")}})
           .output("y"),
       "f32[1, 3, 2, 7]"},
      {"Resize by scales in opset 10, its second operand",
       Model(10)
           .input("x", {2, 3})
           .floats("s", {2.0F, 0.5F}, {2})
           .node("Resize", {"x", "s"}, {"y"})
           .output("y"),
       "f32[4, 1]"},
      {"Resize to sizes for the axes named (opset 18)",
       Model(18)
           .input("x", {1, 3, 4, 5})
           .floats("roi", {}, {0})
           .floats("s", {}, {0})
           .ints("n", {9, 2})
           .node("Resize", {"x", "roi", "s", "n"}, {"y"},
                 {{"axes", std::vector<std::int64_t>{-1, 1}}})
           .output("y"),
       "f32[1, 2, 4, 9]"},
      {"Tile by known repeats",
       Model().input("x", {2, 3}).ints("r", {2, 1}).node("Tile", {"x", "r"}, {"y"}).output("y"),
       "f32[4, 3]"},
      {"MatMul of a vector and a batch of matrices drops the vector's axis",
       Model().input("a", {4}).input("b", {2, 4, 5}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       "f32[2, 5]"},
      {"MatMul of a matrix and a vector",
       Model().input("a", {3, 4}).input("b", {4}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       "f32[3]"},
      {"MatMul of two vectors is a scalar",
       Model().input("a", {4}).input("b", {4}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       "f32[]"},
      {"Gemm with both operands transposed and C broadcast",
       Model()
           .input("a", {4, 3})
           .input("b", {5, 4})
           .input("c", {5})
           .node("Gemm", {"a", "b", "c"}, {"y"}, {{"transA", 1}, {"transB", 1}, {"alpha", 2.0F}})
           .output("y"),
       "f32[3, 5]"},
      {"Reshape copies a 0 and infers a -1",
       Model()
           .input("x", {2, 3, 4})
           .ints("s", {0, -1})
           .node("Reshape", {"x", "s"}, {"y"})
           .output("y"),
       "f32[2, 12]"},
      {"Slice clamps its bounds and takes negative axes and starts",
       Model()
           .input("x", {10, 8})
           .ints("starts", {-3, -100})
           .ints("ends", {1000, 6})
           .ints("axes", {0, -1})
           .ints("steps", {1, 2})
           .node("Slice", {"x", "starts", "ends", "axes", "steps"}, {"y"})
           .output("y"),
       "f32[3, 3]"},
      {"Slice with a start past the end is empty",
       Model()
           .input("x", {10})
           .ints("starts", {7})
           .ints("ends", {2})
           .node("Slice", {"x", "starts", "ends"}, {"y"})
           .output("y"),
       "f32[0]"},
      {"Expand broadcasts both ways",
       Model()
           .input("x", {3, 1})
           .ints("s", {2, 1, 6})
           .node("Expand", {"x", "s"}, {"y"})
           .output("y"),
       "f32[2, 3, 6]"},
      {"Unsqueeze counts negative axes in the result's rank",
       Model()
           .input("x", {3, 4})
           .ints("axes", {-1, 0})
           .node("Unsqueeze", {"x", "axes"}, {"y"})
           .output("y"),
       "f32[1, 3, 4, 1]"},
      {"Squeeze without axes drops every extent of 1",
       Model().input("x", {1, 3, 1, 4}).node("Squeeze", {"x"}, {"y"}).output("y"), "f32[3, 4]"},
      {"Flatten at a negative axis",
       Model().input("x", {2, 3, 4}).node("Flatten", {"x"}, {"y"}, {{"axis", -1}}).output("y"),
       "f32[6, 4]"},
      {"Transpose without perm reverses the axes",
       Model().input("x", {2, 3, 4}).node("Transpose", {"x"}, {"y"}).output("y"), "f32[4, 3, 2]"},
      {"Concat at a negative axis",
       Model()
           .input("a", {2, 3})
           .input("b", {2, 5})
           .node("Concat", {"a", "b"}, {"y"}, {{"axis", -1}})
           .output("y"),
       "f32[2, 8]"},
      {"ReduceSum over a negative axis input, keeping dims",
       Model()
           .input("x", {2, 3, 4})
           .ints("axes", {-2})
           .node("ReduceSum", {"x", "axes"}, {"y"})
           .output("y"),
       "f32[2, 1, 4]"},
      {"Max of three operands broadcasts them all",
       Model()
           .input("a", {3, 1})
           .input("b", {4})
           .input("c", {1})
           .node("Max", {"a", "b", "c"}, {"y"})
           .output("y"),
       "f32[3, 4]"},
      {"Split into equal parts",
       Model().input("x", {6, 2}).node("Split", {"x"}, {"y", "z"}).output("z"), "f32[3, 2]"},
      {"Shape of an input is a known i64 vector",
       Model().input("x", {2, 3, 4}).node("Shape", {"x"}, {"y"}).output("y"), "i64[3]"},
      {"Gather of a graph value along a negative axis",
       Model()
           .input("x", {5, 7})
           .input("i", {2, 3}, onnx::TensorProto::INT64)
           .node("Gather", {"x", "i"}, {"y"}, {{"axis", -1}})
           .output("y"),
       "f32[5, 2, 3]"},
      {"LayerNormalization without a bias, its scale broadcast",
       Model()
           .input("x", {2, 3, 4})
           .input("s", {1, 4})
           .node("LayerNormalization", {"x", "s"}, {"y"}, {{"axis", -2}})
           .output("y"),
       "f32[2, 3, 4]"},
  };
  // The rows are independent, and CHECK lets the loop go on after a mismatch, so one run reports
  // each failing row.
  for (const auto& entry : cases) {
    // The rows share one CHECK, so without the captured name a failure would not tell which row it
    // came from.
    CAPTURE(entry.name);
    // A model the importer refuses does not abort the loop: its refusal text simply differs from
    // the expected shape, and the failure shows the reason.
    CHECK(first_output(entry.model) == entry.expected);
  }
}

// Checks the extent formulas of windowed operators and the attributes that change them. For a
// convolution the extent is floor((in + pads - kernel) / stride) + 1: with input 224, pads 3 and
// 3, kernel 7 and stride 2 that is floor(223 / 2) + 1 = 112. SAME_UPPER ignores the kernel and
// gives ceil(7 / 2) = 4, and VALID leaves 5 - 3 + 1 = 3. Ints names the list type that an
// attribute value holds.
TEST_CASE("ONNX import: convolution, pooling and the channel normalizations") {
  using Ints = std::vector<std::int64_t>;
  // Same layout as the table above, except that a row may also expect a refusal.
  struct Case {
    std::string_view name;
    Model model;
    // Either the exact type and shape, or the bare word "refused", which accepts a refusal of
    // whatever wording. A row that must pin the reason for a refusal belongs in one of the tables
    // further down that compare the message.
    std::string_view expected;
  };
  // A transposed convolution runs the formula backwards: (in - 1) * stride + kernel, plus output
  // padding, minus pads. With in 3, kernel 3 and strides 3 and 2 it gives 9 and 7, one short of
  // the requested {10, 8}; with in 4 and stride 2 it gives 9, so a requested 7 means 2 elements
  // are padded away. output_shape may hold the spatial extents alone, as {10, 8}, or the whole
  // shape, as {1, 1, 7}. With output padding 1 the extent is 4 + 3 + 1 = 8, and 2 groups of 2
  // channels make 4. MaxPool's ceil_mode turns (5 - 2) / 2 = 1.5 into 2, hence 3 windows.
  const std::vector<Case> cases = {
      {"Conv with pads, strides and a bias",
       Model()
           .input("x", {1, 3, 224, 224})
           .input("w", {64, 3, 7, 7})
           .input("b", {64})
           .node("Conv", {"x", "w", "b"}, {"y"},
                 {{"strides", Ints{2, 2}}, {"pads", Ints{3, 3, 3, 3}}})
           .output("y"),
       "f32[1, 64, 112, 112]"},
      {"Conv with SAME_UPPER keeps ceil(in / stride)",
       Model()
           .input("x", {1, 2, 7})
           .input("w", {4, 1, 4})
           .node("Conv", {"x", "w"}, {"y"},
                 {{"strides", Ints{2}}, {"auto_pad", std::string("SAME_UPPER")}, {"group", 2}})
           .output("y"),
       "f32[1, 4, 4]"},
      {"Conv with VALID pads nothing",
       Model()
           .input("x", {1, 1, 5, 5})
           .input("w", {1, 1, 3, 3})
           .node("Conv", {"x", "w"}, {"y"}, {{"auto_pad", std::string("VALID")}})
           .output("y"),
       "f32[1, 1, 3, 3]"},
      {"Conv with a kernel_shape other than the weights' is refused",
       Model()
           .input("x", {1, 1, 5})
           .input("w", {1, 1, 3})
           .node("Conv", {"x", "w"}, {"y"}, {{"kernel_shape", Ints{2}}})
           .output("y"),
       "refused"},
      {"ConvTranspose with SAME_LOWER gives in * stride",
       Model()
           .input("x", {1, 4, 5})
           .input("w", {4, 3, 3})
           .node("ConvTranspose", {"x", "w"}, {"y"},
                 {{"strides", Ints{2}}, {"auto_pad", std::string("SAME_LOWER")}})
           .output("y"),
       "f32[1, 3, 10]"},
      {"ConvTranspose with an output_shape that the formula falls short of",
       Model()
           .input("x", {1, 1, 3, 3})
           .input("w", {1, 2, 3, 3})
           .node("ConvTranspose", {"x", "w"}, {"y"},
                 {{"strides", Ints{3, 2}}, {"output_shape", Ints{10, 8}}})
           .output("y"),
       "f32[1, 2, 10, 8]"},
      {"ConvTranspose with an output_shape below the formula's, padded away",
       Model()
           .input("x", {1, 1, 4})
           .input("w", {1, 1, 3})
           .node("ConvTranspose", {"x", "w"}, {"y"},
                 {{"strides", Ints{2}}, {"output_shape", Ints{1, 1, 7}}})
           .output("y"),
       "f32[1, 1, 7]"},
      {"ConvTranspose with output padding",
       Model()
           .input("x", {1, 4, 3, 3})
           .input("w", {4, 2, 3, 3})
           .node("ConvTranspose", {"x", "w"}, {"y"},
                 {{"strides", Ints{2, 2}}, {"output_padding", Ints{1, 1}}, {"group", 2}})
           .output("y"),
       "f32[1, 4, 8, 8]"},
      {"MaxPool with ceil_mode",
       Model()
           .input("x", {1, 1, 5, 5})
           .node("MaxPool", {"x"}, {"y"},
                 {{"kernel_shape", Ints{2, 2}}, {"strides", Ints{2, 2}}, {"ceil_mode", 1}})
           .output("y"),
       "f32[1, 1, 3, 3]"},
      {"MaxPool's indices are refused",
       Model()
           .input("x", {1, 1, 4})
           .node("MaxPool", {"x"}, {"y", "i"}, {{"kernel_shape", Ints{2}}})
           .output("y"),
       "refused"},
      {"MaxPool with storage_order 1 is refused",
       Model()
           .input("x", {1, 1, 4})
           .node("MaxPool", {"x"}, {"y"}, {{"kernel_shape", Ints{2}}, {"storage_order", 1}})
           .output("y"),
       "refused"},
      {"AveragePool with SAME_UPPER",
       Model()
           .input("x", {1, 3, 32, 32})
           .node("AveragePool", {"x"}, {"y"},
                 {{"kernel_shape", Ints{3, 3}},
                  {"strides", Ints{2, 2}},
                  {"auto_pad", std::string("SAME_UPPER")}})
           .output("y"),
       "f32[1, 3, 16, 16]"},
      {"GlobalAveragePool keeps one element per channel",
       Model().input("x", {2, 8, 7, 7}).node("GlobalAveragePool", {"x"}, {"y"}).output("y"),
       "f32[2, 8, 1, 1]"},
      {"BatchNormalization, the inference form",
       Model()
           .input("x", {2, 3, 4, 4})
           .input("s", {3})
           .input("b", {3})
           .input("m", {3})
           .input("v", {3})
           .node("BatchNormalization", {"x", "s", "b", "m", "v"}, {"y"}, {{"epsilon", 1e-3F}})
           .output("y"),
       "f32[2, 3, 4, 4]"},
      {"BatchNormalization's running statistics are refused",
       Model()
           .input("x", {2, 3})
           .input("s", {3})
           .node("BatchNormalization", {"x", "s", "s", "s", "s"}, {"y", "mean", "var"},
                 {{"training_mode", 1}})
           .output("y"),
       "refused"},
      {"GroupNormalization of opset 18 spreads its per-group scale over the channels",
       Model(18)
           .input("x", {2, 6, 5})
           .input("s", {3})
           .input("b", {3})
           .node("GroupNormalization", {"x", "s", "b"}, {"y"}, {{"num_groups", 3}})
           .output("y"),
       "f32[2, 6, 5]"},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    // Kept in a variable because both branches below read it, and the model is then imported once
    // per row.
    const std::string got = first_output(entry.model);
    // "refused" is a marker of this table and not text that first_output gives, so it has to be
    // told apart before the exact comparison, which it would fail.
    if (entry.expected == "refused") {
      // The colon and space belong to the prefix that first_output puts before the importer's
      // message; what follows is left open here.
      CHECK(got.starts_with("refused: "));
    } else {
      CHECK(got == entry.expected);
    }
  }
}

// The target shape is worked out from extents alone: Shape gives [6, 4, 5], Gather with the scalar
// index 0 gives 6, Unsqueeze makes it [6], and Concat with [-1] gives [6, -1]. Reshape needs that
// list as numbers while the model is read, because the result's extents depend on it. Should one
// of these steps stop folding, the Reshape after it would have no known target.
TEST_CASE("ONNX import: known shape arithmetic is done while reading, not in the graph") {
  // The usual exported pattern: Reshape(x, Concat(Gather(Shape(x), 0), [-1])).
  const Model model =
      Model()
          .input("x", {6, 4, 5})
          .ints("zero", {0}, {})
          .ints("minus_one", {-1})
          .node("Shape", {"x"}, {"shape"})
          .node("Gather", {"shape", "zero"}, {"batch"})
          .node("Unsqueeze", {"batch"}, {"batch1"}, {{"axes", std::vector<std::int64_t>{0}}})
          .node("Concat", {"batch1", "minus_one"}, {"target"}, {{"axis", 0}})
          .node("Reshape", {"x", "target"}, {"y"})
          .output("y");
  // The -1 stands for what remains of the elements: 6 * 4 * 5 = 120, divided by 6, is 20.
  CHECK(first_output(model) == "f32[6, 20]");
  // Shape, Gather, Unsqueeze and Concat must leave no trace in the graph; one of them emitted as
  // an operation would raise this count.
  CHECK(operation_count(model) == 1);  // the view alone

  // Given integer input values fold the same way.
  const Model reshaped = Model()
                             .input("x", {2, 6})
                             .input("s", {2}, onnx::TensorProto::INT64)
                             .node("Reshape", {"x", "s"}, {"y"})
                             .output("y");
  // input_values is keyed by the model's input name. A value given there counts as known while
  // reading, so an input can serve where the importer otherwise needs an initializer.
  graph::onnx::ImportOptions options;
  // The fields are the element type, the shape, the integer elements and an optional single
  // number, which is unset because this value is a list. The elements must fit the reshape: 3 * 4
  // equals the 2 * 6 elements of x.
  options.input_values["s"] = {
      graph::ElementType::I64, graph::TensorShape{2}, {3, 4}, std::nullopt};
  auto imported = reshaped.import(options);
  // REQUIRE ends the test here on a failure, since the next line dereferences the result, which
  // holds no graph after a refusal.
  REQUIRE(imported);
  CHECK(imported->describe(imported->outputs.at(0).value) == "f32[3, 4]");
  // The same model without options, as a counterpart: s is then an ordinary graph value, and a
  // Reshape to unknown numbers is refused. This shows that the success above came from the given
  // value.
  CHECK(first_output(reshaped).find("not known while the model is read") != std::string::npos);
}

// Covers how given values are matched to the declared inputs and in which field their numbers are
// found: integers and bools in the element list, a lone float as the single number, several floats
// in a list of their own.
TEST_CASE("ONNX import: given values that older test data writes in other forms") {
  // A bfloat16 input given as its bits in a uint16 tensor is the bfloat16
  // the model declares; another mismatch of types is refused.
  const Model model = Model()
                          .input("x", {3}, onnx::TensorProto::BFLOAT16)
                          .node("Cast", {"x"}, {"y"}, {{"to", std::int64_t{1}}})
                          .output("y")
                          .output("x");
  graph::onnx::ImportOptions bits;
  bits.input_values["x"] = {
      graph::ElementType::U16, graph::TensorShape{3}, {1, 2, 3}, std::nullopt};
  // The reference without given values. all_outputs lists one description per declared output in
  // the order of declaration, so the cast y comes first and the input x second.
  CHECK(all_outputs(Model(model)) == std::vector<std::string>{"f32[3]", "bf16[3]"});
  auto imported = model.import(bits);
  REQUIRE(imported);
  // Output 1 is x itself. It must still be described as bf16 and not as the u16 it was given in,
  // because the declared type decides and the given elements are taken as its bits.
  CHECK(imported->describe(imported->outputs.at(1).value) == "bf16[3]");
  // I16 is as wide as bfloat16, so an equal size is not enough: the exception holds for U16, and
  // I16 must be refused.
  graph::onnx::ImportOptions other;
  other.input_values["x"] = {
      graph::ElementType::I16, graph::TensorShape{3}, {1, 2, 3}, std::nullopt};
  auto refused = model.import(other);
  REQUIRE_FALSE(refused);
  // The message is compared in full. It has no node in it, since the mismatch is found at the
  // graph input, and it names the input, the declared type and the given one.
  CHECK(refused.error().message == "graph input: input 'x' is declared bf16 but given a i16 value");

  // Dropout in training mode with a given ratio of 0 drops nothing: the
  // data passes through and the mask is all true. Any other ratio is
  // refused.
  const Model dropout = Model()
                            .input("x", {2, 3})
                            .input("r", {})
                            .input("t", {}, onnx::TensorProto::BOOL)
                            .node("Dropout", {"x", "r", "t"}, {"y", "mask"})
                            .output("y")
                            .output("mask");
  // Both operands have to be given: t says whether Dropout trains, and r is the ratio that decides
  // whether the training form can be translated.
  graph::onnx::ImportOptions training;
  // A bool is written as an integer element, here 1 for true, in a scalar whose shape has no axes.
  training.input_values["t"] = {graph::ElementType::Bool, graph::TensorShape{}, {1}, std::nullopt};
  // A float scalar leaves the integer elements empty and carries its value in the optional number.
  // The ratio is changed through that same field further down.
  training.input_values["r"] = {graph::ElementType::F32, graph::TensorShape{}, {}, 0.0};
  auto kept = dropout.import(training);
  REQUIRE(kept);
  // y is first and the mask second, as declared. The mask has the data's shape but is bool,
  // whatever the data's type.
  CHECK(kept->describe(kept->outputs.at(0).value) == "f32[2, 3]");
  CHECK(kept->describe(kept->outputs.at(1).value) == "bool[2, 3]");
  // Resize's scales, given: a float tensor's elements are kept when it is
  // short.
  const Model resize = Model(13)
                           .input("x", {2, 4})
                           .input("s", {2})
                           .node("Resize", {"x", "", "s"}, {"y"})
                           .output("y");
  // Without these values the same kind of model is refused, because Resize's output extents are
  // computed from its scales.
  graph::onnx::ImportOptions scales;
  // Two floats fit neither the integer elements nor the single number, so they go in the last
  // field, the list of floats.
  scales.input_values["s"] = {
      graph::ElementType::F32, graph::TensorShape{2}, {}, std::nullopt, {3.0, 0.5}};
  auto resized = resize.import(scales);
  REQUIRE(resized);
  // The extents are 2 * 3.0 = 6 and 4 * 0.5 = 2, which also shows that the fraction survived: as
  // integers the scales would have been 3 and 0.
  CHECK(resized->describe(resized->outputs.at(0).value) == "f32[6, 2]");
  // read_tensor keeps them too, from raw bytes as test data writes them.
  onnx::TensorProto tensor;
  // The type and the dimension have to be set along with the bytes, since raw data says nothing
  // about how it is to be divided: 8 bytes are two floats just because the tensor declares FLOAT
  // and a dimension of 2.
  tensor.set_data_type(onnx::TensorProto::FLOAT);
  tensor.add_dims(2);
  // bit_cast requires both sides to have the same size, so the array of 8 chars has to grow with
  // the number of floats, 4 bytes for each.
  const auto raw = std::bit_cast<std::array<char, 8>>(std::array<float, 2>{1.5F, -2.0F});
  // The size is passed explicitly because the bytes of a float may be zero, as the low ones of
  // 1.5F are; a string built from the pointer alone would stop at the first of them.
  tensor.set_raw_data(std::string(raw.data(), raw.size()));
  // Held in a named variable because the span passed to read_tensor merely views these bytes and
  // does not own them.
  const std::string serialized = tensor.SerializeAsString();
  auto read = graph::onnx::read_tensor(std::as_bytes(std::span(serialized)));
  REQUIRE(read);
  // Comparing doubles for equality is exact here: 1.5 and -2.0 are representable in both float and
  // double, so the widening changes nothing. A number like 0.1F would not equal the double 0.1.
  CHECK(read->floats == std::vector<double>{1.5, -2.0});
  // Reuses the options from above with t still true, so the ratio is the one thing that differs
  // between the accepted import and this one.
  training.input_values["r"].number = 0.5;
  auto dropped = dropout.import(training);
  REQUIRE_FALSE(dropped);
  // Compares the end of the message alone, which leaves out what the importer writes before the
  // reason.
  CHECK(dropped.error().message.ends_with("Dropout in training mode has no equivalent"));
}

// Counts operations, because a shape alone cannot show how a translation was built.
// operation_count includes constants but not the graph's inputs: the Sum below has three inputs
// and counts 2. A change that adds or merges a helper operation shows up here even when the
// result's type and shape stay the same.
TEST_CASE("ONNX import: translations into several operations") {
  // Before opset 13, Softmax normalises all axes from `axis` on: view,
  // softmax, view back.
  const Model old_softmax =
      Model(11).input("x", {2, 3, 4}).node("Softmax", {"x"}, {"y"}).output("y");
  // With the default axis 1 of that opset, [2, 3, 4] is viewed as [2, 12], normalised along the
  // 12, and viewed as [2, 3, 4] again. The final shape therefore looks the same as without the
  // views, and the count below tells them apart.
  CHECK(first_output(old_softmax) == "f32[2, 3, 4]");
  CHECK(operation_count(old_softmax) == 3);
  // From opset 13 it is one softmax along the last axis.
  const Model softmax = Model(13).input("x", {2, 3, 4}).node("Softmax", {"x"}, {"y"}).output("y");
  // The same node under a newer opset: the model's opset number, not the node, selects the
  // translation.
  CHECK(operation_count(softmax) == 1);
  // A variadic Sum is a chain; Mean adds one division.
  const Model sum = Model()
                        .input("a", {3})
                        .input("b", {3})
                        .input("c", {3})
                        .node("Sum", {"a", "b", "c"}, {"y"})
                        .output("y");
  // Three operands need two additions, a + b and then + c; n operands need n - 1.
  CHECK(operation_count(sum) == 2);
  const Model mean = Model()
                         .input("a", {3})
                         .input("b", {3})
                         .input("c", {3})
                         .node("Mean", {"a", "b", "c"}, {"y"})
                         .output("y");
  // Two additions, one division and the constant it divides by make 4.
  CHECK(operation_count(mean) == 4);  // and the divisor, a constant
  // OneHot of values [0, 1] is one operation when the indices are
  // unsigned; signed ones first count a negative index from the end
  // (compare, add, where, and the two constants).
  const Model one_hot = Model()
                            .input("i", {4}, onnx::TensorProto::UINT8)
                            .ints("d", {3}, {})
                            .ints("v", {0, 1})
                            .node("OneHot", {"i", "d", "v"}, {"y"})
                            .output("y");
  // The depth and the values are initializers that are read during the import, so neither appears
  // as a constant in the count.
  CHECK(operation_count(one_hot) == 1);
  const Model signed_one_hot = Model()
                                   .input("i", {4}, onnx::TensorProto::INT8)
                                   .ints("d", {3}, {})
                                   .ints("v", {0, 1})
                                   .node("OneHot", {"i", "d", "v"}, {"y"})
                                   .output("y");
  // The five listed above plus the one-hot itself make 6. Only the index type differs from the
  // model before, INT8 instead of UINT8, so the difference of 5 is the cost of handling negative
  // indices.
  CHECK(operation_count(signed_one_hot) == 6);
  const Model float_one_hot = Model()
                                  .input("i", {4}, onnx::TensorProto::UINT8)
                                  .ints("d", {3}, {})
                                  .floats("v", {0.0F, 1.0F}, {2})
                                  .node("OneHot", {"i", "d", "v"}, {"y"})
                                  .output("y");
  // The result's element type comes from the values operand, f32 here, and not from the indices or
  // the depth. The shape is the 4 indices with the depth 3 as a new last axis.
  CHECK(first_output(float_one_hot) == "f32[4, 3]");
  // Float values of exactly [0, 1] take the same short form as integer ones, with no cast or
  // scaling added.
  CHECK(operation_count(float_one_hot) == 1);
}

// Unlike the earlier tables, this one mixes results and refusals and looks for a fragment of
// first_output's text, so a refusal can be pinned by its reason without its full prefix.
TEST_CASE("ONNX import: picking and placing elements by index") {
  struct Case {
    std::string_view name;
    Model model;
    // Part of the text that must appear: a whole type and shape, or the telling words of a
    // refusal.
    std::string_view expected;
  };
  // TopK replaces the extent of its axis by k: [3, 4] with k 2 gives [3, 2]. k may equal the
  // extent, as 5 does along axis -2 of [5, 4], but k 5 on an extent of 4 is refused in the graph's
  // own words, which the importer passes on. A k that is a plain input is refused too, since the
  // output shape would depend on data. Split's sizes {0, 3, 4} add up to the extent 7; a part of
  // size 0 is allowed, and c is the third part, of 4.
  const std::vector<Case> cases = {
      {"TopK's values, k from an initializer, along the last axis",
       Model().input("x", {3, 4}).ints("k", {2}).node("TopK", {"x", "k"}, {"v", "i"}).output("v"),
       "f32[3, 2]"},
      {"TopK's indices are i64, along a negative axis",
       Model()
           .input("x", {5, 4}, onnx::TensorProto::INT32)
           .ints("k", {5})
           .node("TopK", {"x", "k"}, {"v", "i"}, {{"axis", -2}, {"largest", 0}})
           .output("i"),
       "i64[5, 4]"},
      {"TopK before opset 10 takes k as an attribute",
       Model(9).input("x", {3, 4}).node("TopK", {"x"}, {"v", "i"}, {{"k", 3}}).output("v"),
       "f32[3, 3]"},
      {"TopK with k past the extent is the graph's refusal",
       Model().input("x", {3, 4}).ints("k", {5}).node("TopK", {"x", "k"}, {"v", "i"}).output("v"),
       "TopK k 5 exceeds axis extent 4"},
      {"TopK with a k not known while reading",
       Model()
           .input("x", {3, 4})
           .input("k", {1}, onnx::TensorProto::INT64)
           .node("TopK", {"x", "k"}, {"v", "i"})
           .output("v"),
       "data-dependent shape"},
      {"GatherElements has the indices' shape",
       Model()
           .input("x", {3, 4})
           .input("i", {3, 2}, onnx::TensorProto::INT64)
           .node("GatherElements", {"x", "i"}, {"y"}, {{"axis", -1}})
           .output("y"),
       "f32[3, 2]"},
      {"ScatterElements adding updates keeps the data's shape",
       Model()
           .input("x", {3, 4})
           .input("i", {2, 4}, onnx::TensorProto::INT64)
           .input("u", {2, 4})
           .node("ScatterElements", {"x", "i", "u"}, {"y"}, {{"reduction", std::string("add")}})
           .output("y"),
       "f32[3, 4]"},
      {"ScatterElements that replaces has no equivalent",
       Model()
           .input("x", {3, 4})
           .input("i", {2, 4}, onnx::TensorProto::INT64)
           .input("u", {2, 4})
           .node("ScatterElements", {"x", "i", "u"}, {"y"})
           .output("y"),
       "reduction 'none' has no equivalent"},
      {"Split by sizes from an operand",
       Model()
           .input("x", {2, 7})
           .ints("s", {0, 3, 4})
           .node("Split", {"x", "s"}, {"a", "b", "c"}, {{"axis", 1}})
           .output("c"),
       "f32[2, 4]"},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    // find gives npos when the fragment is absent; comparing with it rather than with 0 lets the
    // fragment stand anywhere, as it must after a refusal's prefix.
    CHECK(first_output(entry.model).find(entry.expected) != std::string::npos);
  }
  // A split of a graph value is one operation with a result per output.
  const Model three =
      Model().input("x", {6, 2}).node("Split", {"x"}, {"a", "b", "c"}).output("a").output("c");
  // The result b is not declared as an output, yet the split remains one operation: marking
  // results does not change how many are made.
  CHECK(operation_count(three) == 1);
}

// Uses all_outputs, since many of these operators give several results of different types or
// shapes. The last rows are refusals, written out in full, because these checks belong to the
// composed translations and their wording tells the user which operand is wrong.
TEST_CASE("ONNX import: operators composed of several kinds give ONNX's results") {
  using onnx::TensorProto;
  // The expectation is a list, which sets this table apart from the ones that look at the first
  // output.
  struct Case {
    std::string_view name;
    Model model;
    // One text per declared output, in the order of the output calls and not of the node's
    // results. A refusal stands as a single element, since a model that is refused has no outputs
    // to describe.
    std::vector<std::string> expected;
  };
  // A loss of scores [2, 3, 4] (3 classes) at targets [2, 4], class 1
  // ignored; SoftmaxCrossEntropyLoss also gives its log-probabilities.
  const auto loss = [](const std::string& op, const std::string& reduction, bool weighted) {
    Model model;
    // w, with one weight for each of the 3 classes, is declared in the unweighted model as well;
    // there it is simply an input that no node reads.
    model.input("x", {2, 3, 4}).input("t", {2, 4}, TensorProto::INT64).input("w", {3});
    // Decides about the second result, which must be named on the node and marked as an output
    // together: a name marked as an output but defined by no node makes the model unreadable.
    const bool cross_entropy = op == "SoftmaxCrossEntropyLoss";
    // The type is written out because auto cannot deduce nested braces. The list refers to an
    // array that lives as long as this local variable, which covers the node calls below.
    const std::initializer_list<std::pair<
        std::string, std::variant<std::int64_t, float, std::vector<std::int64_t>, std::string>>>
        attributes{{"reduction", reduction}, {"ignore_index", std::int64_t{1}}};
    // The operand and result names are braced lists written in the calls, hence a branch for each
    // combination in use. The last one names the loss alone, which suits its one use here, the
    // unweighted NegativeLogLikelihoodLoss.
    if (weighted && cross_entropy) {
      model.node(op, {"x", "t", "w"}, {"loss", "log_p"}, attributes);
    } else if (weighted) {
      model.node(op, {"x", "t", "w"}, {"loss"}, attributes);
    } else {
      model.node(op, {"x", "t"}, {"loss"}, attributes);
    }
    // Marked before the log-probabilities, so the loss comes first in the expected list.
    model.output("loss");
    if (cross_entropy) {
      model.output("log_p");
    }
    return model;
  };
  // Range counts ceil((2.05 - 1) / 0.25) = ceil(4.2) = 5. DepthToSpace divides 8 channels by 2 * 2
  // and doubles 2 and 3, giving [1, 2, 4, 6]. Einsum "kj,ji" keeps i and k, used once, in
  // alphabetical order: [5, 2]. GatherND with index tuples of 2 replaces the first two axes of [2,
  // 3, 4, 5] by the 6 tuples: [6, 4, 5]. Recurrent weights stack their gates: 16 is LSTM's 4 gates
  // times hidden size 4, and 15 is GRU's 3 times 5. With layout 1 the LSTM's Y is batch, step,
  // direction, hidden.
  const std::vector<Case> cases = {
      {"LogSoftmax before opset 13 flattens the axes from axis on",
       Model(11).input("x", {2, 3, 4}).node("LogSoftmax", {"x"}, {"y"}).output("y"),
       {"f32[2, 3, 4]"}},
      {"Hardmax of f16 stays f16",
       Model().input("x", {2, 5}, TensorProto::FLOAT16).node("Hardmax", {"x"}, {"y"}).output("y"),
       {"f16[2, 5]"}},
      {"LayerNormalization's mean and inverse deviation are of the stash type, kept as 1s",
       Model()
           .input("x", {2, 3, 4}, TensorProto::FLOAT16)
           .input("s", {4}, TensorProto::FLOAT16)
           .node("LayerNormalization", {"x", "s"}, {"y", "mean", "inv"})
           .output("y")
           .output("mean")
           .output("inv"),
       {"f16[2, 3, 4]", "f32[2, 3, 1]", "f32[2, 3, 1]"}},
      {"NegativeLogLikelihoodLoss without reduction keeps the target's shape",
       loss("NegativeLogLikelihoodLoss", "none", false),
       {"f32[2, 4]"}},
      {"NegativeLogLikelihoodLoss weighted, mean",
       loss("NegativeLogLikelihoodLoss", "mean", true),
       {"f32[]"}},
      {"SoftmaxCrossEntropyLoss summed, with its log-probabilities",
       loss("SoftmaxCrossEntropyLoss", "sum", true),
       {"f32[]", "f32[2, 3, 4]"}},
      {"Trilu keeps the input's shape and type",
       Model().input("x", {2, 3, 5}, TensorProto::INT32).node("Trilu", {"x"}, {"y"}).output("y"),
       {"i32[2, 3, 5]"}},
      {"EyeLike of another type",
       Model()
           .input("x", {3, 4}, TensorProto::INT32)
           .node("EyeLike", {"x"}, {"y"}, {{"dtype", std::int64_t{TensorProto::DOUBLE}}})
           .output("y"),
       {"f64[3, 4]"}},
      {"DepthToSpace, CRD",
       Model()
           .input("x", {1, 8, 2, 3})
           .node("DepthToSpace", {"x"}, {"y"},
                 {{"blocksize", std::int64_t{2}}, {"mode", std::string("CRD")}})
           .output("y"),
       {"f32[1, 2, 4, 6]"}},
      {"SpaceToDepth",
       Model()
           .input("x", {1, 2, 4, 6})
           .node("SpaceToDepth", {"x"}, {"y"}, {{"blocksize", std::int64_t{2}}})
           .output("y"),
       {"f32[1, 8, 2, 3]"}},
      {"PRelu's slope per channel before opset 7",
       Model(6).input("x", {2, 3, 4}).input("s", {3}).node("PRelu", {"x", "s"}, {"y"}).output("y"),
       {"f32[2, 3, 4]"}},
      {"ReduceLogSum over the given axes",
       Model()
           .input("x", {2, 3, 4})
           .ints("axes", {-1})
           .node("ReduceLogSum", {"x", "axes"}, {"y"}, {{"keepdims", std::int64_t{0}}})
           .output("y"),
       {"f32[2, 3]"}},
      {"IsInf is bool",
       Model().input("x", {3}, TensorProto::DOUBLE).node("IsInf", {"x"}, {"y"}).output("y"),
       {"bool[3]"}},
      {"BitShift of unsigned integers",
       Model()
           .input("x", {3}, TensorProto::UINT8)
           .input("n", {1}, TensorProto::UINT8)
           .node("BitShift", {"x", "n"}, {"y"}, {{"direction", std::string("RIGHT")}})
           .output("y"),
       {"u8[3]"}},
      {"Pow of an integer base and a float exponent is of the base's type",
       Model()
           .input("x", {3}, TensorProto::INT64)
           .input("y", {3})
           .node("Pow", {"x", "y"}, {"z"})
           .output("z"),
       {"i64[3]"}},
      {"Pow of a float base and an integer exponent",
       Model()
           .input("x", {2, 3}, TensorProto::FLOAT16)
           .input("y", {3}, TensorProto::UINT32)
           .node("Pow", {"x", "y"}, {"z"})
           .output("z"),
       {"f16[2, 3]"}},
      {"Dropout's mask in inference is all true",
       Model().input("x", {2, 3}).node("Dropout", {"x"}, {"y", "mask"}).output("y").output("mask"),
       {"f32[2, 3]", "bool[2, 3]"}},
      {"Momentum of two tensors, from the training domain: the tensors, then the velocities",
       Model()
           .input("r", {})
           .input("t", {}, TensorProto::INT64)
           .input("x1", {2})
           .input("x2", {3, 4})
           .input("g1", {2})
           .input("g2", {3, 4})
           .input("v1", {2})
           .input("v2", {3, 4})
           .node("Momentum", {"r", "t", "x1", "x2", "g1", "g2", "v1", "v2"},
                 {"x1_new", "x2_new", "v1_new", "v2_new"},
                 {{"alpha", 0.9F},
                  {"beta", 0.1F},
                  {"norm_coefficient", 0.0F},
                  {"mode", std::string("nesterov")}})
           .domain("ai.onnx.preview.training")
           .output("x2_new")
           .output("v1_new"),
       {"f32[3, 4]", "f32[2]"}},
      {"Adam: the tensor, its first and its second moments",
       Model()
           .input("r", {})
           .input("t", {}, TensorProto::INT64)
           .input("x", {2, 3}, TensorProto::DOUBLE)
           .input("g", {2, 3}, TensorProto::DOUBLE)
           .input("v", {2, 3}, TensorProto::DOUBLE)
           .input("h", {2, 3}, TensorProto::DOUBLE)
           .node("Adam", {"r", "t", "x", "g", "v", "h"}, {"x_new", "v_new", "h_new"})
           .domain("ai.onnx.preview.training")
           .output("x_new")
           .output("v_new")
           .output("h_new"),
       {"f64[2, 3]", "f64[2, 3]", "f64[2, 3]"}},
      {"DequantizeLinear per slice along axis 1 gives the scale's type",
       Model()
           .input("x", {2, 3, 4}, TensorProto::UINT8)
           .input("s", {3})
           .input("z", {3}, TensorProto::UINT8)
           .node("DequantizeLinear", {"x", "s", "z"}, {"y"})
           .output("y"),
       {"f32[2, 3, 4]"}},
      {"MatMulInteger with a zero point per row of A is i32",
       Model()
           .input("a", {4, 3}, TensorProto::UINT8)
           .input("b", {3, 2}, TensorProto::INT8)
           .input("za", {4}, TensorProto::UINT8)
           .node("MatMulInteger", {"a", "b", "za"}, {"y"})
           .output("y"),
       {"i32[4, 2]"}},
      {"Range of known floats counts ceil((limit - start) / delta)",
       Model()
           .floats("start", {1.0F}, {})
           .floats("limit", {2.05F}, {})
           .floats("delta", {0.25F}, {})
           .node("Range", {"start", "limit", "delta"}, {"y"})
           .output("y"),
       {"f32[5]"}},
      {"Einsum with an implicit output: the labels used once, in order",
       Model()
           .input("a", {2, 3})
           .input("b", {3, 5})
           .node("Einsum", {"a", "b"}, {"y"}, {{"equation", std::string("kj,ji")}})
           .output("y"),
       {"f32[5, 2]"}},
      {"Einsum of a batch's diagonals, the batch an ellipsis",
       Model()
           .input("x", {4, 2, 3, 3})
           .node("Einsum", {"x"}, {"y"}, {{"equation", std::string("...ii ->...i")}})
           .output("y"),
       {"f32[4, 2, 3]"}},
      {"Einsum summing everything to a scalar",
       Model()
           .input("a", {5}, TensorProto::INT64)
           .input("b", {5}, TensorProto::INT64)
           .node("Einsum", {"a", "b"}, {"y"}, {{"equation", std::string("i,i->")}})
           .output("y"),
       {"i64[]"}},
      {"GatherND: the index tuples' shape, then the data's axes past the indexed ones",
       Model()
           .input("x", {2, 3, 4, 5})
           .input("i", {6, 2}, TensorProto::INT64)
           .node("GatherND", {"x", "i"}, {"y"})
           .output("y"),
       {"f32[6, 4, 5]"}},
      {"GatherND with a batch axis",
       Model()
           .input("x", {2, 3, 4}, TensorProto::INT32)
           .input("i", {2, 7, 1}, TensorProto::INT64)
           .node("GatherND", {"x", "i"}, {"y"}, {{"batch_dims", std::int64_t{1}}})
           .output("y"),
       {"i32[2, 7, 4]"}},
      {"GatherND over data with an empty indexed axis",
       Model()
           .input("x", {0, 2, 2})
           .input("i", {2, 1}, TensorProto::INT64)
           .node("GatherND", {"x", "i"}, {"y"})
           .output("y"),
       {"f32[2, 2, 2]"}},
      {"LRN keeps its input's shape",
       Model()
           .input("x", {2, 5, 3, 3})
           .node("LRN", {"x"}, {"y"}, {{"size", std::int64_t{4}}})
           .output("y"),
       {"f32[2, 5, 3, 3]"}},
      {"LSTM, bidirectional and batch first: Y, Y_h and Y_c",
       Model()
           .input("x", {2, 5, 3})
           .input("w", {2, 16, 3})
           .input("r", {2, 16, 4})
           .input("b", {2, 32})
           .node("LSTM", {"x", "w", "r", "b"}, {"y", "y_h", "y_c"},
                 {{"direction", std::string("bidirectional")}, {"layout", std::int64_t{1}}})
           .output("y")
           .output("y_h")
           .output("y_c"),
       {"f32[2, 5, 2, 4]", "f32[2, 2, 4]", "f32[2, 2, 4]"}},
      {"GRU in reverse, its last state alone",
       Model()
           .input("x", {4, 2, 3}, TensorProto::DOUBLE)
           .input("w", {1, 15, 3}, TensorProto::DOUBLE)
           .input("r", {1, 15, 5}, TensorProto::DOUBLE)
           .node("GRU", {"x", "w", "r"}, {"", "y_h"}, {{"direction", std::string("reverse")}})
           .output("y_h"),
       {"f64[1, 2, 5]"}},
      // Refusals of what the compositions check themselves.
      {"a loss's target that does not match its input",
       Model()
           .input("x", {2, 3, 4})
           .input("t", {2, 5}, TensorProto::INT64)
           .node("NegativeLogLikelihoodLoss", {"x", "t"}, {"loss"})
           .output("loss"),
       {"refused: node 'NegativeLogLikelihoodLoss1' (NegativeLogLikelihoodLoss) with operands x: "
        "f32[2, 3, 4], t: i64[2, 5]: its target i64[2, 5] does not match its input f32[2, 3, 4] "
        "(target [N, d...] for input [N, C, d...])"}},
      {"a slope that does not broadcast to the input, from opset 7",
       Model().input("x", {2, 3, 4}).input("s", {3}).node("PRelu", {"x", "s"}, {"y"}).output("y"),
       {"refused: node 'PRelu1' (PRelu) with operands x: f32[2, 3, 4], s: f32[3]: its slope "
        "f32[3] does not broadcast to its input f32[2, 3, 4]"}},
      {"channels that blocks of 2 x 2 do not divide",
       Model()
           .input("x", {1, 6, 2, 3})
           .node("DepthToSpace", {"x"}, {"y"}, {{"blocksize", std::int64_t{2}}})
           .output("y"),
       {"refused: node 'DepthToSpace1' (DepthToSpace) with operands x: f32[1, 6, 2, 3]: its 6 "
        "channels are not a multiple of blocksize^2 = 4"}},
      {"an optimizer's gradient of another shape than its tensor",
       Model()
           .input("r", {})
           .input("t", {}, TensorProto::INT64)
           .input("x", {2})
           .input("g", {3})
           .input("h", {2})
           .node("Adagrad", {"r", "t", "x", "g", "h"}, {"x_new", "h_new"})
           .domain("ai.onnx.preview.training")
           .output("x_new"),
       {"refused: node 'Adagrad1' (Adagrad) with operands r: f32[], t: i64[], x: f32[2], g: "
        "f32[3], h: f32[2]: operand 3 is f32[3], its tensor f32[2]; both must be one float type "
        "and shape"}},
      {"an Einsum term that does not name its operand's axes",
       Model()
           .input("a", {2, 3})
           .node("Einsum", {"a"}, {"y"}, {{"equation", std::string("ijk->i")}})
           .output("y"),
       {"refused: node 'Einsum1' (Einsum) with operands a: f32[2, 3]: its term 'ijk' does not "
        "name the 2 axes of its operand"}},
      {"GatherND's batch axes that differ from the data's",
       Model()
           .input("x", {2, 3})
           .input("i", {3, 1}, TensorProto::INT64)
           .node("GatherND", {"x", "i"}, {"y"}, {{"batch_dims", std::int64_t{1}}})
           .output("y"),
       {"refused: node 'GatherND1' (GatherND) with operands x: f32[2, 3], i: i64[3, 1]: its "
        "indices i64[3, 1] do not index its data f32[2, 3] with batch_dims 1"}},
      {"a clipped recurrent layer",
       Model()
           .input("x", {4, 2, 3})
           .input("w", {1, 5, 3})
           .input("r", {1, 5, 5})
           .node("RNN", {"x", "w", "r"}, {"y"}, {{"clip", 1.0F}})
           .output("y"),
       {"refused: node 'RNN1' (RNN) with operands x: f32[4, 2, 3], w: f32[1, 5, 3], r: f32[1, 5, "
        "5]: its attribute 'clip' has no equivalent"}},
      {"a shift of signed integers",
       Model()
           .input("x", {3}, TensorProto::INT8)
           .input("n", {3}, TensorProto::INT8)
           .node("BitShift", {"x", "n"}, {"y"}, {{"direction", std::string("LEFT")}})
           .output("y"),
       {"refused: node 'BitShift1' (BitShift) with operands x: i8[3], n: i8[3]: it shifts "
        "unsigned integers of one type, not i8 by i8"}},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    // Compares the whole lists, so a missing or extra output fails as well as a wrong one. For the
    // refusal rows a change to the wording of a message has to be repeated in the table.
    CHECK(all_outputs(entry.model) == entry.expected);
  }
}

// Checks two things per model: the result's type and shape, and the kind of operation in the
// graph's listing. The second is needed because, for example, Less and Equal on the same operands
// give the same bool shape.
TEST_CASE("ONNX import: comparisons, logic, selection and casts of graph values") {
  struct Case {
    std::string_view name;
    Model model;
    // Broadcasting lines the shapes up from the last axis: [2, 1] with [3] gives [2, 3], and [3,
    // 1], [4] and [1] together give [3, 4].
    std::string_view expected;
    std::string_view listed;  // the kind the listing must show
  };
  // In the CastLike row the second operand lends its type alone: x is i64[2], like is f64[1], and
  // the result is f64[2]. Its extent has no effect, and the listing shows an ordinary Cast. The
  // comparisons and Xor give bool, while Where takes bool just for its condition and returns the
  // type of the other two operands.
  const std::vector<Case> cases = {
      {"Less broadcasts and gives bool",
       Model().input("a", {3, 4}).input("b", {4}).node("Less", {"a", "b"}, {"y"}).output("y"),
       "bool[3, 4]", "Compare { op: Less }"},
      {"Equal takes bools",
       Model()
           .input("a", {2}, onnx::TensorProto::BOOL)
           .input("b", {2}, onnx::TensorProto::BOOL)
           .node("Equal", {"a", "b"}, {"y"})
           .output("y"),
       "bool[2]", "Compare { op: Equal }"},
      {"Xor of bools",
       Model()
           .input("a", {2, 1}, onnx::TensorProto::BOOL)
           .input("b", {3}, onnx::TensorProto::BOOL)
           .node("Xor", {"a", "b"}, {"y"})
           .output("y"),
       "bool[2, 3]", "Logical { op: Xor }"},
      {"Not of a bool",
       Model().input("a", {5}, onnx::TensorProto::BOOL).node("Not", {"a"}, {"y"}).output("y"),
       "bool[5]", "Unary { op: Not }"},
      {"Where broadcasts its three operands",
       Model()
           .input("c", {3, 1}, onnx::TensorProto::BOOL)
           .input("a", {4})
           .input("b", {1})
           .node("Where", {"c", "a", "b"}, {"y"})
           .output("y"),
       "f32[3, 4]", "Where"},
      {"Cast of a graph value",
       Model()
           .input("x", {2, 3})
           .node("Cast", {"x"}, {"y"}, {{"to", std::int64_t{onnx::TensorProto::INT32}}})
           .output("y"),
       "i32[2, 3]", "Cast"},
      {"CastLike takes the other operand's type",
       Model()
           .input("x", {2}, onnx::TensorProto::INT64)
           .input("like", {1}, onnx::TensorProto::DOUBLE)
           .node("CastLike", {"x", "like"}, {"y"})
           .output("y"),
       "f64[2]", "Cast"},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    // Imported directly rather than through first_output, because the graph itself is needed for
    // the listing.
    auto imported = entry.model.import();
    // Stops this test case at the first model that is refused and prints the importer's reason;
    // doctest builds the message when the check fails, so error() is read just when there is an
    // error.
    REQUIRE_MESSAGE(imported, imported.error().message);
    CHECK(imported->describe(imported->outputs.at(0).value) == entry.expected);
    // Searches the listing's text, so the expected kind has to be spelled as the listing prints
    // it, with its inner fields where the row gives them.
    CHECK(graph::to_string(imported->graph).find(entry.listed) != std::string::npos);
  }
}

// Pins the rule by which known values enter the graph. A lone number becomes a constant, a tensor
// of one repeated number a fill, and a range from 0 a counting operation; other tensors become
// parameters that the caller has to supply. Moving a value from one group to the other changes the
// graph's inputs, and with them what a caller must pass.
TEST_CASE("ONNX import: numbers known while reading become constants, tensors parameters") {
  struct Case {
    std::string_view name;
    Model model;
    std::string_view listed;   // the kind the listing must show
    // Checked beside the listing because a constant could be listed and its initializer still be
    // left among the inputs.
    std::size_t graph_inputs;  // the model's inputs, and a parameter per real tensor
  };
  // The counts follow from the rule. Gemm has 3: a, b and c, while alpha and beta are constants.
  // The LayerNormalization without a bias has 2, x and s, and its zero fill adds none. {7, 7, 7}
  // is one number repeated and leaves 1 input, whereas {4, 0} holds two different numbers and is a
  // parameter beside x, giving 2. The float tensor {1, 2} likewise counts as an input, and the
  // listing shows it under its initializer's name.
  const std::vector<Case> cases = {
      {"a scalar float initializer",
       Model()
           .input("x", {2, 3})
           .floats("half", {0.5F}, {})
           .node("Mul", {"x", "half"}, {"y"})
           .output("y"),
       "Constant", 1},
      {"Gemm's alpha and beta",
       Model()
           .input("a", {2, 3})
           .input("b", {3, 4})
           .input("c", {4})
           .node("Gemm", {"a", "b", "c"}, {"y"}, {{"alpha", 0.5F}, {"beta", 2.0F}})
           .output("y"),
       "Constant", 3},
      {"ConstantOfShape's fill",
       Model()
           .input("x", {2, 3})
           .ints("shape", {2, 3})
           .node("ConstantOfShape", {"shape"}, {"zeros"})
           .node("Add", {"x", "zeros"}, {"y"})
           .output("y"),
       "Full", 1},
      {"an integer tensor of one number",
       Model()
           .input("x", {2, 3}, onnx::TensorProto::INT64)
           .ints("sevens", {7, 7, 7})
           .node("Add", {"x", "sevens"}, {"y"})
           .output("y"),
       "Full", 1},
      {"a Range counting from 0",
       Model()
           .input("x", {5}, onnx::TensorProto::INT64)
           .ints("start", {0}, {})
           .ints("limit", {5}, {})
           .ints("delta", {1}, {})
           .node("Range", {"start", "limit", "delta"}, {"r"})
           .node("Add", {"x", "r"}, {"y"})
           .output("y"),
       "Iota", 1},
      {"a LayerNormalization without a bias gets a zero fill",
       Model()
           .input("x", {2, 4})
           .input("s", {4})
           .node("LayerNormalization", {"x", "s"}, {"y"})
           .output("y"),
       "Full", 2},
      {"a float tensor initializer stays a parameter",
       Model()
           .input("x", {2})
           .floats("w", {1.0F, 2.0F}, {2})
           .node("Add", {"x", "w"}, {"y"})
           .output("y"),
       "Parameter \"w\"", 2},
      {"an integer tensor of several numbers stays a parameter",
       Model().input("x", {5, 3}).ints("i", {4, 0}).node("Gather", {"x", "i"}, {"y"}).output("y"),
       "Parameter \"i\"", 2},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    auto imported = entry.model.import();
    REQUIRE_MESSAGE(imported, imported.error().message);
    // Taken once, so that the text searched is the same as the text shown on a failure.
    const std::string listing = graph::to_string(imported->graph);
    // Prints the whole listing when a check fails; a missing fragment alone would not show what
    // was built instead.
    CAPTURE(listing);
    CHECK(listing.find(entry.listed) != std::string::npos);
    // An exact count: both a value wrongly kept as a parameter and a tensor wrongly folded away
    // change it.
    CHECK(imported->graph.inputs().size() == entry.graph_inputs);
  }
}

// Checks the parts of a refusal that let a user find the cause in a large model. Fragments are
// compared instead of full messages, so the wording in between may change without touching the
// table.
TEST_CASE("ONNX import: refusals name the node, its operator and its operands") {
  struct Case {
    std::string_view name;
    Model model;
    // Fragments that must each occur in the message; their order is not checked.
    std::vector<std::string_view> says;
  };
  // Some rows sit just past a limit. Pad {0, -1, 0, 1} would leave axis 1 at 3 - 1 + 1 = 3, yet
  // the negative begin is refused by itself. Pad {0, 1} has 2 entries where two axes need 4.
  // MatMul of [3, 4] and [5, 6] fails because 4 is not 5, and the reason is the graph's own text
  // after the importer's node prefix. The last row has no node: a string tensor is refused at the
  // input, so the message names the input instead.
  const std::vector<Case> cases = {
      {"an operator without an equivalent",
       Model().input("x", {3, 3}).node("Det", {"x"}, {"y"}).output("y"),
       {"node 'Det1' (Det)", "x: f32[3, 3]", "no equivalent"}},
      {"operands of different types",
       Model()
           .input("a", {3})
           .input("b", {3}, onnx::TensorProto::INT64)
           .node("Add", {"a", "b"}, {"y"})
           .output("y"),
       {"(Add)", "a: f32[3], b: i64[3]", "operand types differ"}},
      {"a negative slice step",
       Model()
           .input("x", {10})
           .ints("starts", {9})
           .ints("ends", {0})
           .ints("axes", {0})
           .ints("steps", {-1})
           .node("Slice", {"x", "starts", "ends", "axes", "steps"}, {"y"})
           .output("y"),
       {"(Slice)", "negative steps"}},
      {"a shape the graph refuses",
       Model().input("a", {3, 4}).input("b", {5, 6}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       {"(MatMul)", "GEMM inner dimensions do not match"}},
      {"a float unary of integers",
       Model().input("x", {3}, onnx::TensorProto::INT32).node("Exp", {"x"}, {"y"}).output("y"),
       {"(Exp)", "takes floats, not i32"}},
      {"a data-dependent shape",
       Model().input("x", {3, 4}).node("NonZero", {"x"}, {"y"}).output("y"),
       {"(NonZero)", "x: f32[3, 4]", "data-dependent shape"}},
      {"a Pad of wrap mode",
       Model(19)
           .input("x", {2, 3})
           .ints("p", {0, 1, 0, 1})
           .node("Pad", {"x", "p"}, {"y"}, {{"mode", std::string("wrap")}})
           .output("y"),
       {"(Pad)", "mode 'wrap' has no equivalent"}},
      {"a negative Pad width",
       Model(13)
           .input("x", {2, 3})
           .ints("p", {0, -1, 0, 1})
           .node("Pad", {"x", "p"}, {"y"})
           .output("y"),
       {"(Pad)", "Pad by -1 on axis 1 has no equivalent"}},
      {"pads for other than every axis",
       Model(13).input("x", {2, 3}).ints("p", {0, 1}).node("Pad", {"x", "p"}, {"y"}).output("y"),
       {"(Pad)", "Pad has 2 pads for 2 axes"}},
      {"a OneHot depth not known while reading",
       Model()
           .input("i", {3}, onnx::TensorProto::INT64)
           .input("d", {}, onnx::TensorProto::INT64)
           .ints("v", {0, 1})
           .node("OneHot", {"i", "d", "v"}, {"y"})
           .output("y"),
       {"(OneHot)", "depth is not known while reading"}},
      {"a Resize of integers, which the graph refuses",
       Model(13)
           .input("x", {2, 3}, onnx::TensorProto::INT32)
           .ints("n", {4, 6})
           .node("Resize", {"x", "", "", "n"}, {"y"})
           .output("y"),
       {"(Resize)", "Resize input must be float, not i32"}},
      {"Resize scales not known while reading",
       Model(13)
           .input("x", {2, 3})
           .input("s", {2})
           .node("Resize", {"x", "", "s"}, {"y"})
           .output("y"),
       {"(Resize)", "scales operand is not known while the model is read"}},
      {"a Resize that keeps the aspect ratio",
       Model(18)
           .input("x", {2, 3})
           .ints("n", {4, 4})
           .node("Resize", {"x", "", "", "n"}, {"y"},
                 {{"keep_aspect_ratio_policy", std::string("not_larger")}})
           .output("y"),
       {"(Resize)", "keep_aspect_ratio_policy 'not_larger' has no equivalent"}},
      {"a type the graph lacks",
       Model().input("x", {3}, onnx::TensorProto::STRING).output("x"),
       {"input 'x'", "string"}},
  };
  for (const auto& entry : cases) {
    CAPTURE(entry.name);
    auto imported = entry.model.import();
    // A model that imports by mistake ends the test here, since error() below may be read just
    // when the import failed.
    REQUIRE_FALSE(imported);
    // Refused means that the model could be read but has no translation. Keeping it apart from
    // Unreadable lets a caller tell an unsupported model from a broken one.
    CHECK(imported.error().kind == ImportError::Kind::Refused);
    for (const auto says : entry.says) {
      // Names the fragment that is missing, as several are checked for one message.
      CAPTURE(says);
      CHECK(imported.error().message.find(says) != std::string::npos);
    }
  }
}

// Covers both ways of giving a size to a dimension that the model leaves open, and the refusal
// when it has none.
TEST_CASE("ONNX import: symbolic input dimensions need a value") {
  // Two symbolic dimensions and one fixed: 16 needs no option, and the other two are resolved
  // below in different ways.
  const Model model = Model()
                          .input("tokens", {Dim{"batch"}, Dim{"sequence"}, 16})
                          .node("Relu", {"tokens"}, {"y"})
                          .output("y");
  auto refused = model.import();
  REQUIRE_FALSE(refused);
  CHECK(refused.error().kind == ImportError::Kind::Refused);
  // The message has the input, the position and the symbol, which are the pieces needed to write
  // either kind of key. Both dimensions lack a value, and dimension 0 is the one named.
  CHECK(refused.error().message.find("input 'tokens' dimension 0 is symbolic ('batch')") !=
        std::string::npos);

  graph::onnx::ImportOptions options;
  // Keyed by the symbol's own name.
  options.dims["batch"] = 2;
  // Keyed by input name and position instead, here dimension 1 of tokens, which the model calls
  // sequence. This form does not need the symbol's name.
  options.dims["tokens:1"] = 7;
  auto imported = model.import(options);
  REQUIRE(imported);
  // Relu keeps the shape, so the output shows the resolved input: 2 by symbol, 7 by position, 16
  // from the model.
  CHECK(imported->describe(imported->outputs.at(0).value) == "f32[2, 7, 16]");
}

// Two sorts of unreadable input: bytes that are not a model message, and well-formed messages
// whose contents contradict themselves. Both must come back as an error of kind Unreadable.
TEST_CASE("ONNX import: what is not a valid model is unreadable") {
  // The space after \x01 is needed: a hex escape takes as many hex digits as follow, so a "c"
  // directly after it would be read as part of the escape.
  const std::string noise = "\x08\x96\x01 certainly not a model \xff\xff\xff";
  // The span views noise, which has to stay alive during the call.
  auto garbage = graph::onnx::import_model(std::as_bytes(std::span(noise.data(), noise.size())));
  REQUIRE_FALSE(garbage);
  CHECK(garbage.error().kind == ImportError::Kind::Unreadable);

  // Each model breaks one rule and is otherwise valid, so the error can come from that alone. In
  // the second, the shape {3} calls for three elements and {1, 2} has two. In the last, x is
  // already the graph's input when the Relu defines it again; ONNX lets a name be defined once.
  const std::vector<Model> models = {
      // A node reads a value nothing defines.
      Model().input("x", {3}).node("Relu", {"nowhere"}, {"y"}).output("y"),
      // An initializer holds fewer elements than its shape.
      Model().input("x", {3}).ints("s", {1, 2}, {3}).node("Reshape", {"x", "s"}, {"y"}).output("y"),
      // An output nothing defines.
      Model().input("x", {3}).output("y"),
      // A value defined twice.
      Model().input("x", {3}).node("Relu", {"x"}, {"x"}).output("x"),
  };
  for (const auto& model : models) {
    auto imported = model.import();
    REQUIRE_FALSE(imported);
    // These rows have no names, so the importer's message is printed instead when the kind is
    // wrong, and it tells which model failed.
    CHECK_MESSAGE(imported.error().kind == ImportError::Kind::Unreadable, imported.error().message);
  }
}

// Checks the link between the model's output names and the graph. The three outputs differ in
// origin: y is computed, shape is known while reading, and x is an input passed straight through.
TEST_CASE("ONNX import: outputs map names to marked graph values with their types") {
  const Model model = Model()
                          .input("x", {2, 3})
                          .node("Shape", {"x"}, {"shape"})
                          .node("Relu", {"x"}, {"y"})
                          .output("y")
                          .output("shape")
                          .output("x");
  auto imported = model.import();
  REQUIRE(imported);
  // Checked with REQUIRE because the indexing below does no bounds check of its own.
  REQUIRE(imported->outputs.size() == 3);
  // The names follow the order of the output calls and not of the nodes: Shape comes before Relu
  // in the model, but y was declared first.
  CHECK(imported->outputs[0].name == "y");
  CHECK(imported->outputs[1].name == "shape");
  CHECK(imported->outputs[2].name == "x");
  // The input is value 0; a known value that is an output enters as a
  // parameter.
  CHECK(imported->outputs[2].value == graph::ValueId{0});
  // Shape gives i64 whatever its input's type, here f32.
  CHECK(imported->type_of(imported->outputs[1].value) == graph::ElementType::I64);
  // One element per axis of x, whose shape [2, 3] has two.
  CHECK(imported->describe(imported->outputs[1].value) == "i64[2]");
  // The outputs marked in the graph have to be the same values in the same order as the named
  // ones, so that a caller can match results to names by position. They are copied into a vector
  // to be compared as a whole, which also checks their number.
  const auto marked = imported->graph.outputs();
  CHECK(std::vector(marked.begin(), marked.end()) == std::vector{imported->outputs[0].value,
                                                                 imported->outputs[1].value,
                                                                 imported->outputs[2].value});
}
