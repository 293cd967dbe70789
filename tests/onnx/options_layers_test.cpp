// What the matrix products, the normalisations and reductions, the
// training domain's optimizers and the recurrent layers record: each
// operator's operations and their options, every attribute given (with a
// value other than its default) and left out (its default), in tables.

#include <doctest/doctest.h>

#include <cstdint>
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

// `op` of one operand x: f32[2, 3, 4], with `attributes`.
Model of_x(const std::string& op, Attributes attributes = {}, std::int64_t opset = 17) {
  // The three extents all differ, so a result's shape shows which axis an operator worked on:
  // ArgMax along axis 2 without keeping it gives [2, 3], along axis 1 [2, 4]. x is %0, so the
  // first recorded operation is %1. The Softmax rows pass their own opset because the meaning of
  // the axis depends on it.
  return Model(opset).input("x", {2, 3, 4}).node(op, {"x"}, {"y"}, attributes).output("y");
}

// Gemm of a: f32[2, 3] and b: f32[3, 4] (each transposed when `attributes`
// say so) and c: f32[4].
Model gemm(Attributes attributes, bool transposed_a = false, bool transposed_b = false) {
  // The flags change only the declared extents; the caller must pass the matching transA or transB
  // itself, or the inner extents disagree. With transA 1, a is declared [3, 2], is read as [2, 3],
  // and its product with b: [3, 4] is [2, 4], the same as without transposing. Inputs are numbered
  // in the order declared, so a, b and c are %0, %1 and %2, and the product is %3.
  Model model;
  if (transposed_a) {
    model.input("a", {3, 2});
  } else {
    model.input("a", {2, 3});
  }
  // With transB 1, b is declared [4, 3] and read as [3, 4], so the product keeps its shape [2, 4]
  // and c still fits.
  if (transposed_b) {
    model.input("b", {4, 3});
  } else {
    model.input("b", {3, 4});
  }
  // c has one value for each of the 4 columns and is broadcast over the 2 rows. It is added by an
  // operation of its own, since the recorded gemm takes just the two matrices.
  return model.input("c", {4}).node("Gemm", {"a", "b", "c"}, {"y"}, attributes).output("y");
}

}  // namespace

// Both operators end in the same recorded gemm, which has two transpose options and no scale. A
// vector operand of MatMul is first viewed as a matrix of one row (on the left) or one column (on
// the right), and the extent of 1 is removed from the result: [3] becomes [1, 3], times [3, 4]
// gives [1, 4], viewed as [4].
TEST_CASE("ONNX options: MatMul and Gemm") {
  // Gemm's alpha and beta become multiplications around the product: alpha scales the product,
  // beta scales c before the addition. They are given as 0.5 and 2, so a swap of the two would
  // show, and both print exactly as f32. A factor of 1 records no multiplication. With beta 0 the
  // addition is gone too, but c is still a declared input, so the product remains %3; in the row
  // without C it is %2.
  const std::vector<Translation> rows = {
      {"MatMul of matrices",
       Model().input("a", {2, 3}).input("b", {3, 4}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       R"(
%2 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 4]
output %2
)"},
      {"MatMul of a vector and a matrix",
       Model().input("a", {3}).input("b", {3, 4}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       R"(
%2 = view %0 {shape: [1, 3]} : f32[1, 3]
%3 = gemm %2, %1 {transpose_left: false, transpose_right: false} : f32[1, 4]
%4 = view %3 {shape: [4]} : f32[4]
output %4
)"},
      {"MatMul of a matrix and a vector",
       Model().input("a", {2, 3}).input("b", {3}).node("MatMul", {"a", "b"}, {"y"}).output("y"),
       R"(
%2 = view %1 {shape: [3, 1]} : f32[3, 1]
%3 = gemm %0, %2 {transpose_left: false, transpose_right: false} : f32[2, 1]
%4 = view %3 {shape: [2]} : f32[2]
output %4
)"},
      {"Gemm's transA given", gemm({{"transA", 1}}, true), R"(
%3 = gemm %0, %1 {transpose_left: true, transpose_right: false} : f32[2, 4]
%4 = add %3, %2 {broadcasting: numpy} : f32[2, 4]
output %4
)"},
      {"Gemm's transB given", gemm({{"transB", 1}}, false, true), R"(
%3 = gemm %0, %1 {transpose_left: false, transpose_right: true} : f32[2, 4]
%4 = add %3, %2 {broadcasting: numpy} : f32[2, 4]
output %4
)"},
      {"Gemm's alpha and beta given", gemm({{"alpha", 0.5F}, {"beta", 2.0F}}), R"(
%3 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 4]
%4 = constant {type: f32, value: 0.5} : f32[]
%5 = binary %3, %4 {op: multiply} : f32[2, 4]
%6 = constant {type: f32, value: 2} : f32[]
%7 = binary %2, %6 {op: multiply} : f32[4]
%8 = add %5, %7 {broadcasting: numpy} : f32[2, 4]
output %8
)"},
      {"Gemm's beta 0 drops C", gemm({{"beta", 0.0F}}), R"(
%3 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 4]
output %3
)"},
      {"Gemm by default: neither transposed, alpha and beta 1", gemm({}), R"(
%3 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 4]
%4 = add %3, %2 {broadcasting: numpy} : f32[2, 4]
output %4
)"},
      {"Gemm without C",
       Model().input("a", {2, 3}).input("b", {3, 4}).node("Gemm", {"a", "b"}, {"y"}).output("y"),
       R"(
%2 = gemm %0, %1 {transpose_left: false, transpose_right: false} : f32[2, 4]
output %2
)"},
  };
  check_translations(rows);
}

// Softmax's axis changes meaning at opset 13. From then on it names one axis and defaults to the
// last. Before, the axes from it onwards are treated as one, and it defaults to 1: x of [2, 3, 4]
// is viewed as [2, 12], as 3 * 4 = 12, normalised along axis 1 and viewed back. Given as 2, the
// last axis, there is nothing to join, so no views are recorded. Opsets 11 and 12 must give the
// same text.
TEST_CASE("ONNX options: Softmax and LayerNormalization") {
  // A missing bias is recorded as zeros of the scale's shape. The mean and inverse deviation are
  // computed by separate operations in the stash type: cast, mean, squared differences, their
  // mean, plus epsilon, then rsqrt. For a row 1, 1, 3, 3 the mean is 2, the variance 1 and the
  // inverse about 0.999995. The layer_norm itself stays in f16. Epsilon is held as f32, so even
  // the f64 constant prints as 9.999999747378752e-06, the f32 nearest to 1e-5.
  const std::vector<Translation> rows = {
      {"Softmax's axis given", of_x("Softmax", {{"axis", 1}}, 13), R"(
%1 = softmax %0 {axis: 1} : f32[2, 3, 4]
output %1
)"},
      {"Softmax's axis by default the last (opset 13 on)", of_x("Softmax", {}, 13), R"(
%1 = softmax %0 {axis: 2} : f32[2, 3, 4]
output %1
)"},
      {"Softmax's axis before opset 13 given: the axes from it on, as one",
       of_x("Softmax", {{"axis", 2}}, 11), R"(
%1 = softmax %0 {axis: 2} : f32[2, 3, 4]
output %1
)"},
      {"Softmax's axis in opset 12, as before 13, by default 1", of_x("Softmax", {}, 12), R"(
%1 = view %0 {shape: [2, 12]} : f32[2, 12]
%2 = softmax %1 {axis: 1} : f32[2, 12]
%3 = view %2 {shape: [2, 3, 4]} : f32[2, 3, 4]
output %3
)"},
      {"Softmax's axis before opset 13 by default 1", of_x("Softmax", {}, 11), R"(
%1 = view %0 {shape: [2, 12]} : f32[2, 12]
%2 = softmax %1 {axis: 1} : f32[2, 12]
%3 = view %2 {shape: [2, 3, 4]} : f32[2, 3, 4]
output %3
)"},
      {"LayerNormalization's axis and epsilon given",
       Model()
           .input("x", {2, 3, 4})
           .input("s", {3, 4})
           .input("b", {3, 4})
           .node("LayerNormalization", {"x", "s", "b"}, {"y"}, {{"axis", 1}, {"epsilon", 0.5F}})
           .output("y"),
       R"(
%3 = layer_norm %0, %1, %2 {axis: 1, epsilon: 0.5} : f32[2, 3, 4]
output %3
)"},
      {"LayerNormalization by default over the last axis, epsilon 1e-5, without a bias",
       Model()
           .input("x", {2, 3, 4})
           .input("s", {4})
           .node("LayerNormalization", {"x", "s"}, {"y"})
           .output("y"),
       R"(
%2 = full {shape: [4], type: f32, value: 0} : f32[4]
%3 = layer_norm %0, %1, %2 {axis: 2, epsilon: 1e-05} : f32[2, 3, 4]
output %3
)"},
      {"LayerNormalization's statistics, of the stash type given",
       Model()
           .input("x", {2, 4}, TensorProto::FLOAT16)
           .input("s", {4}, TensorProto::FLOAT16)
           .node("LayerNormalization", {"x", "s"}, {"y", "mean", "inverse"},
                 {{"stash_type", std::int64_t{TensorProto::DOUBLE}}})
           .output("mean")
           .output("inverse"),
       R"(
%2 = cast %0 {type: f64} : f64[2, 4]
%3 = reduce %2 {op: mean, axes: [1], keep_dims: true} : f64[2, 1]
%4 = binary %2, %3 {op: subtract} : f64[2, 4]
%5 = binary %4, %4 {op: multiply} : f64[2, 4]
%6 = reduce %5 {op: mean, axes: [1], keep_dims: true} : f64[2, 1]
%7 = constant {type: f64, value: 9.999999747378752e-06} : f64[]
%8 = add %6, %7 {broadcasting: numpy} : f64[2, 1]
%9 = unary %8 {op: rsqrt} : f64[2, 1]
%10 = full {shape: [4], type: f16, value: 0} : f16[4]
%11 = layer_norm %0, %1, %10 {axis: 1, epsilon: 1e-05} : f16[2, 4]
output %3
output %9
)"},
      {"LayerNormalization's statistics, by default of f32",
       Model()
           .input("x", {2, 4}, TensorProto::FLOAT16)
           .input("s", {4}, TensorProto::FLOAT16)
           .node("LayerNormalization", {"x", "s"}, {"y", "mean", "inverse"})
           .output("mean")
           .output("inverse"),
       R"(
%2 = cast %0 {type: f32} : f32[2, 4]
%3 = reduce %2 {op: mean, axes: [1], keep_dims: true} : f32[2, 1]
%4 = binary %2, %3 {op: subtract} : f32[2, 4]
%5 = binary %4, %4 {op: multiply} : f32[2, 4]
%6 = reduce %5 {op: mean, axes: [1], keep_dims: true} : f32[2, 1]
%7 = constant {type: f32, value: 9.999999747378752e-06} : f32[]
%8 = add %6, %7 {broadcasting: numpy} : f32[2, 1]
%9 = unary %8 {op: rsqrt} : f32[2, 1]
%10 = full {shape: [4], type: f16, value: 0} : f16[4]
%11 = layer_norm %0, %1, %10 {axis: 1, epsilon: 1e-05} : f16[2, 4]
output %3
output %9
)"},
  };
  check_translations(rows);
}

// The axes reach the importer as an attribute or as an operand, depending on operator and opset:
// ReduceSum takes the operand from opset 13, ReduceMean from 18. Both ways must end in the same
// option. Negative axes are resolved but keep their order, so -1, 0 becomes [2, 0]. Left out, they
// mean every axis, and since keepdims defaults to 1, [2, 3, 4] becomes [1, 1, 1].
TEST_CASE("ONNX options: the reductions' axes, keepdims and noop_with_empty_axes") {
  // The parameter axes is for the operand form alone; rows for the attribute form put the axes in
  // attributes instead. The caller must choose an opset that matches the form, as nothing here
  // checks it.
  const auto reduce = [](const std::string& op, std::int64_t opset, Attributes attributes,
                         std::vector<std::int64_t> axes = {}) {
    Model model(opset);
    model.input("x", {2, 3, 4});
    // An empty list means that the node gets no axes operand at all, not an operand of length
    // zero. The rows for the default and for noop_with_empty_axes rely on this.
    if (axes.empty()) {
      model.node(op, {"x"}, {"y"}, attributes);
    } else {
      // The axes have known contents and are folded into the recorded option, so they take no
      // number and the reduction is %1 in both forms. They can be moved because the lambda owns
      // its copy and does not read it again.
      model.ints("axes", std::move(axes)).node(op, {"x", "axes"}, {"y"}, attributes);
    }
    return model.output("y");
  };
  // With noop_with_empty_axes 1, ReduceSum records no operation and the output is %0 itself, since
  // the sum of one element is that element. This does not hold for ReduceL2, where the norm of a
  // single -3 is 3, and that row expects a refusal. The node name in its message is the operator's
  // name followed by 1, hence 'ReduceL21'. The rows from ReduceMax to ReduceSumSquare share axis 0
  // and the shape [1, 3, 4], so the op is what tells them apart.
  const std::vector<Translation> rows = {
      {"ReduceSum's axes operand given, keepdims given 0",
       reduce("ReduceSum", 13, {{"keepdims", 0}}, {-1, 0}), R"(
%1 = reduce %0 {op: sum, axes: [2, 0], keep_dims: false} : f32[3]
output %1
)"},
      {"ReduceSum without axes: all of them, kept by default", reduce("ReduceSum", 13, {}), R"(
%1 = reduce %0 {op: sum, axes: [0, 1, 2], keep_dims: true} : f32[1, 1, 1]
output %1
)"},
      {"ReduceSum without axes and noop_with_empty_axes 1: the input itself",
       reduce("ReduceSum", 13, {{"noop_with_empty_axes", 1}}), R"(
output %0
)"},
      {"ReduceSum's axes attribute before opset 13",
       reduce("ReduceSum", 11, {{"axes", std::vector<std::int64_t>{1}}}), R"(
%1 = reduce %0 {op: sum, axes: [1], keep_dims: true} : f32[2, 1, 4]
output %1
)"},
      {"ReduceMean's axes attribute (before opset 18)",
       reduce("ReduceMean", 17, {{"axes", std::vector<std::int64_t>{1}}, {"keepdims", 0}}), R"(
%1 = reduce %0 {op: mean, axes: [1], keep_dims: false} : f32[2, 4]
output %1
)"},
      {"ReduceMean's axes operand (opset 18 on)", reduce("ReduceMean", 18, {}, {2}), R"(
%1 = reduce %0 {op: mean, axes: [2], keep_dims: true} : f32[2, 3, 1]
output %1
)"},
      {"ReduceMax", reduce("ReduceMax", 17, {{"axes", std::vector<std::int64_t>{0}}}), R"(
%1 = reduce %0 {op: max, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceMin", reduce("ReduceMin", 17, {{"axes", std::vector<std::int64_t>{0}}}), R"(
%1 = reduce %0 {op: min, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceProd", reduce("ReduceProd", 17, {{"axes", std::vector<std::int64_t>{0}}}), R"(
%1 = reduce %0 {op: prod, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceL1", reduce("ReduceL1", 17, {{"axes", std::vector<std::int64_t>{0}}}), R"(
%1 = reduce %0 {op: l1, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceL2", reduce("ReduceL2", 17, {{"axes", std::vector<std::int64_t>{0}}}), R"(
%1 = reduce %0 {op: l2, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceLogSumExp", reduce("ReduceLogSumExp", 17, {{"axes", std::vector<std::int64_t>{0}}}),
       R"(
%1 = reduce %0 {op: log_sum_exp, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceSumSquare", reduce("ReduceSumSquare", 17, {{"axes", std::vector<std::int64_t>{0}}}),
       R"(
%1 = reduce %0 {op: sum_square, axes: [0], keep_dims: true} : f32[1, 3, 4]
output %1
)"},
      {"ReduceL2 of no axes with noop_with_empty_axes 1 has no equivalent",
       reduce("ReduceL2", 18, {{"noop_with_empty_axes", 1}}),
       "refused: node 'ReduceL21' (ReduceL2) with operands x: f32[2, 3, 4]: ReduceL2 of no axes "
       "has no equivalent"},
  };
  check_translations(rows);
}

// ArgMax and ArgMin share one recorded operation and differ in its op; the two flags of CumSum are
// set one at a time, so that a swap of exclusive and reverse would show.
TEST_CASE("ONNX options: ArgMax, ArgMin and CumSum") {
  // CumSum takes its axis as an operand, here a scalar: the empty list after the value is its
  // shape. It is folded into the option, with -1 resolved to -1 + 2 = 1. For a row 1, 2, 3 the
  // default running sums are 1, 3, 6; exclusive leaves each element out of its own sum and gives
  // 0, 1, 3; reverse sums from the end and gives 6, 5, 3.
  const auto cum_sum = [](Attributes attributes) {
    return Model()
        .input("x", {2, 3})
        .ints("axis", {-1}, {})
        .node("CumSum", {"x", "axis"}, {"y"}, attributes)
        .output("y");
  };
  // The results are positions, so they are i64 although x is f32. The axis given differs from the
  // default 0 and keepdims 0 from the default 1, so each row shows whether both were read: axis -1
  // becomes 2 and leaves [2, 3], while the defaults leave [1, 3, 4]. select_last_index matters
  // only for ties: for 5, 5 the default answer is 0 and the other is 1. The recorded operation has
  // no option for that, hence the refusal.
  const std::vector<Translation> rows = {
      {"ArgMax's axis and keepdims given", of_x("ArgMax", {{"axis", -1}, {"keepdims", 0}}), R"(
%1 = arg_reduce %0 {op: max, axis: 2, keep_dims: false} : i64[2, 3]
output %1
)"},
      {"ArgMax by default along axis 0, kept", of_x("ArgMax"), R"(
%1 = arg_reduce %0 {op: max, axis: 0, keep_dims: true} : i64[1, 3, 4]
output %1
)"},
      {"ArgMax's select_last_index 1 has no equivalent", of_x("ArgMax", {{"select_last_index", 1}}),
       "refused: node 'ArgMax1' (ArgMax) with operands x: f32[2, 3, 4]: ArgMax with "
       "select_last_index = 1 has no equivalent"},
      {"ArgMin's axis and keepdims given", of_x("ArgMin", {{"axis", 1}, {"keepdims", 0}}), R"(
%1 = arg_reduce %0 {op: min, axis: 1, keep_dims: false} : i64[2, 4]
output %1
)"},
      {"ArgMin by default along axis 0, kept", of_x("ArgMin"), R"(
%1 = arg_reduce %0 {op: min, axis: 0, keep_dims: true} : i64[1, 3, 4]
output %1
)"},
      {"CumSum's exclusive given", cum_sum({{"exclusive", 1}}), R"(
%1 = cumulative %0 {axis: 1, exclusive: true, reverse: false} : f32[2, 3]
output %1
)"},
      {"CumSum's reverse given", cum_sum({{"reverse", 1}}), R"(
%1 = cumulative %0 {axis: 1, exclusive: false, reverse: true} : f32[2, 3]
output %1
)"},
      {"CumSum by default inclusive and forward", cum_sum({}), R"(
%1 = cumulative %0 {axis: 1, exclusive: false, reverse: false} : f32[2, 3]
output %1
)"},
  };
  check_translations(rows);
}

// The optimizers are not recorded as operations of their own but written out as arithmetic, so
// each attribute shows up as a constant in the text or as operations that are absent. A
// norm_coefficient of 0 leaves out the multiplication of x and its addition to the gradient.
// Adagrad's decay_factor of 0, by contrast, still records its multiplication and addition.
TEST_CASE("ONNX options: the training domain's optimizers") {
  // One tensor x: f32[2] with its gradient and accumulators.
  const auto optimizer = [](const std::string& op, std::size_t accumulators,
                            Attributes attributes) {
    Model model;
    // The order follows the operators' operands and fixes the numbers in the table: the rate r is
    // %0, the update count t %1, x %2, its gradient g %3 and the first accumulator %4. The count
    // is an integer scalar, which is why it is cast to f32 before it is multiplied or used as an
    // exponent, but compared with an i64 zero directly.
    model.input("r", {}).input("t", {}, TensorProto::INT64).input("x", {2}).input("g", {2});
    model.input("h0", {2});
    // Adagrad and Momentum keep one accumulator for each tensor, Adam two. Any count other than 1
    // takes the second branch.
    if (accumulators == 1) {
      // Momentum's new accumulator is alpha * h0 + b * G, where G is the gradient plus
      // norm_coefficient * x and b is beta, or 1 while t is 0. With alpha 0.25, beta 0.5, h0 4 and
      // G 2 it is 1 + 1 = 2 for t above 0, and 1 + 2 = 3 for t 0. Standard mode then steps by r *
      // 2; nesterov steps by r * (G + alpha * 2) = r * 2.5.
      model.node(op, {"r", "t", "x", "g", "h0"}, {"x_new", "h0_new"}, attributes);
    } else {
      // For Adam h0 averages G and h1 averages its square: with alpha 0.5 and beta 0.625, G 2 and
      // both accumulators 0, they become 1 and 0.375 * 4 = 1.5. For t above 0 the rate is
      // multiplied by sqrt(1 - beta^t) / (1 - alpha^t). At t 0 that divisor is 1 - 1 = 0, so where
      // selects the plain rate instead. A norm_coefficient_post of 0.25 finally scales the new x
      // by 0.75; by default that step is absent.
      model.input("h1", {2}).node(op, {"r", "t", "x", "g", "h0", "h1"},
                                  {"x_new", "h0_new", "h1_new"}, attributes);
    }
    // These operators lie outside ONNX's default domain, so the model has to name theirs. Adam's
    // h1_new is not made an output, yet its computation is in the expected text because the new x
    // divides by its square root.
    model.domain("ai.onnx.preview.training").output("x_new").output("h0_new");
    return model;
  };
  // Adagrad divides the rate by 1 + t * decay_factor, adds G squared to the accumulator and
  // divides the step by its root plus epsilon. In the first row, with r 1, t 4, x 1, g -0.5 and h0
  // 0, the rate is 1 / 2 = 0.5, G is 2 * 1 - 0.5 = 1.5, the accumulator 2.25, the divisor 1.5 +
  // 0.5 = 2, and the new x is 1 - 0.5 * 1.5 / 2 = 0.625. The default epsilon prints as the f32
  // nearest to 1e-6.
  const std::vector<Translation> rows = {
      {"Adagrad's decay_factor, epsilon and norm_coefficient given",
       optimizer("Adagrad", 1,
                 {{"decay_factor", 0.25F}, {"epsilon", 0.5F}, {"norm_coefficient", 2.0F}}),
       R"(
%5 = constant {type: f32, value: 1} : f32[]
%6 = cast %1 {type: f32} : f32[]
%7 = constant {type: f32, value: 0.25} : f32[]
%8 = binary %6, %7 {op: multiply} : f32[]
%9 = add %5, %8 {broadcasting: numpy} : f32[]
%10 = binary %0, %9 {op: divide} : f32[]
%11 = constant {type: f32, value: 2} : f32[]
%12 = binary %11, %2 {op: multiply} : f32[2]
%13 = add %12, %3 {broadcasting: numpy} : f32[2]
%14 = binary %10, %13 {op: multiply} : f32[2]
%15 = binary %13, %13 {op: multiply} : f32[2]
%16 = add %4, %15 {broadcasting: numpy} : f32[2]
%17 = unary %16 {op: sqrt} : f32[2]
%18 = constant {type: f32, value: 0.5} : f32[]
%19 = add %17, %18 {broadcasting: numpy} : f32[2]
%20 = binary %14, %19 {op: divide} : f32[2]
%21 = binary %2, %20 {op: subtract} : f32[2]
output %21
output %16
)"},
      {"Adagrad by default without decay or norm, epsilon 1e-6", optimizer("Adagrad", 1, {}),
       R"(
%5 = constant {type: f32, value: 1} : f32[]
%6 = cast %1 {type: f32} : f32[]
%7 = constant {type: f32, value: 0} : f32[]
%8 = binary %6, %7 {op: multiply} : f32[]
%9 = add %5, %8 {broadcasting: numpy} : f32[]
%10 = binary %0, %9 {op: divide} : f32[]
%11 = binary %10, %3 {op: multiply} : f32[2]
%12 = binary %3, %3 {op: multiply} : f32[2]
%13 = add %4, %12 {broadcasting: numpy} : f32[2]
%14 = unary %13 {op: sqrt} : f32[2]
%15 = constant {type: f32, value: 9.999999974752427e-07} : f32[]
%16 = add %14, %15 {broadcasting: numpy} : f32[2]
%17 = binary %11, %16 {op: divide} : f32[2]
%18 = binary %2, %17 {op: subtract} : f32[2]
output %18
output %13
)"},
      {"Momentum, standard",
       optimizer("Momentum", 1,
                 {{"alpha", 0.25F},
                  {"beta", 0.5F},
                  {"norm_coefficient", 2.0F},
                  {"mode", std::string("standard")}}),
       R"(
%5 = constant {type: f32, value: 0.25} : f32[]
%6 = binary %5, %4 {op: multiply} : f32[2]
%7 = constant {type: i64, value: 0} : i64[]
%8 = compare %1, %7 {op: greater} : bool[]
%9 = constant {type: f32, value: 0.5} : f32[]
%10 = constant {type: f32, value: 1} : f32[]
%11 = where %8, %9, %10 : f32[]
%12 = constant {type: f32, value: 2} : f32[]
%13 = binary %12, %2 {op: multiply} : f32[2]
%14 = add %13, %3 {broadcasting: numpy} : f32[2]
%15 = binary %11, %14 {op: multiply} : f32[2]
%16 = add %6, %15 {broadcasting: numpy} : f32[2]
%17 = binary %0, %16 {op: multiply} : f32[2]
%18 = binary %2, %17 {op: subtract} : f32[2]
output %18
output %16
)"},
      {"Momentum, nesterov",
       optimizer("Momentum", 1,
                 {{"alpha", 0.25F},
                  {"beta", 0.5F},
                  {"norm_coefficient", 0.0F},
                  {"mode", std::string("nesterov")}}),
       R"(
%5 = constant {type: f32, value: 0.25} : f32[]
%6 = binary %5, %4 {op: multiply} : f32[2]
%7 = constant {type: i64, value: 0} : i64[]
%8 = compare %1, %7 {op: greater} : bool[]
%9 = constant {type: f32, value: 0.5} : f32[]
%10 = constant {type: f32, value: 1} : f32[]
%11 = where %8, %9, %10 : f32[]
%12 = binary %11, %3 {op: multiply} : f32[2]
%13 = add %6, %12 {broadcasting: numpy} : f32[2]
%14 = binary %5, %13 {op: multiply} : f32[2]
%15 = add %3, %14 {broadcasting: numpy} : f32[2]
%16 = binary %0, %15 {op: multiply} : f32[2]
%17 = binary %2, %16 {op: subtract} : f32[2]
output %17
output %13
)"},
      {"Momentum's attributes have no defaults: its alpha is missing",
       optimizer("Momentum", 1,
                 {{"beta", 0.5F}, {"norm_coefficient", 0.0F}, {"mode", std::string("standard")}}),
       "unreadable: node 'Momentum1' (Momentum) with operands r: f32[], t: i64[], x: f32[2], g: "
       "f32[2], h0: f32[2]: Momentum needs attribute 'alpha'"},
      {"Momentum's mode is missing",
       optimizer("Momentum", 1, {{"alpha", 0.25F}, {"beta", 0.5F}, {"norm_coefficient", 0.0F}}),
       "unreadable: node 'Momentum1' (Momentum) with operands r: f32[], t: i64[], x: f32[2], g: "
       "f32[2], h0: f32[2]: Momentum needs attribute 'mode'"},
      {"Adam's attributes given",
       optimizer("Adam", 2,
                 {{"alpha", 0.5F},
                  {"beta", 0.625F},
                  {"epsilon", 0.125F},
                  {"norm_coefficient", 2.0F},
                  {"norm_coefficient_post", 0.25F}}),
       R"(
%6 = constant {type: f32, value: 0.75} : f32[]
%7 = constant {type: i64, value: 0} : i64[]
%8 = compare %1, %7 {op: greater} : bool[]
%9 = constant {type: f32, value: 1} : f32[]
%10 = constant {type: f32, value: 0.625} : f32[]
%11 = cast %1 {type: f32} : f32[]
%12 = binary %10, %11 {op: power} : f32[]
%13 = binary %9, %12 {op: subtract} : f32[]
%14 = unary %13 {op: sqrt} : f32[]
%15 = binary %0, %14 {op: multiply} : f32[]
%16 = constant {type: f32, value: 0.5} : f32[]
%17 = binary %16, %11 {op: power} : f32[]
%18 = binary %9, %17 {op: subtract} : f32[]
%19 = binary %15, %18 {op: divide} : f32[]
%20 = where %8, %19, %0 : f32[]
%21 = binary %16, %4 {op: multiply} : f32[2]
%22 = binary %9, %16 {op: subtract} : f32[]
%23 = constant {type: f32, value: 2} : f32[]
%24 = binary %23, %2 {op: multiply} : f32[2]
%25 = add %24, %3 {broadcasting: numpy} : f32[2]
%26 = binary %22, %25 {op: multiply} : f32[2]
%27 = add %21, %26 {broadcasting: numpy} : f32[2]
%28 = binary %20, %27 {op: multiply} : f32[2]
%29 = binary %10, %5 {op: multiply} : f32[2]
%30 = binary %9, %10 {op: subtract} : f32[]
%31 = binary %25, %25 {op: multiply} : f32[2]
%32 = binary %30, %31 {op: multiply} : f32[2]
%33 = add %29, %32 {broadcasting: numpy} : f32[2]
%34 = unary %33 {op: sqrt} : f32[2]
%35 = constant {type: f32, value: 0.125} : f32[]
%36 = add %34, %35 {broadcasting: numpy} : f32[2]
%37 = binary %28, %36 {op: divide} : f32[2]
%38 = binary %2, %37 {op: subtract} : f32[2]
%39 = binary %6, %38 {op: multiply} : f32[2]
output %39
output %27
)"},
      {"Adam by default: alpha 0.9, beta 0.999, epsilon 1e-6, no norms", optimizer("Adam", 2, {}),
       R"(
%6 = constant {type: i64, value: 0} : i64[]
%7 = compare %1, %6 {op: greater} : bool[]
%8 = constant {type: f32, value: 1} : f32[]
%9 = constant {type: f32, value: 0.9990000128746033} : f32[]
%10 = cast %1 {type: f32} : f32[]
%11 = binary %9, %10 {op: power} : f32[]
%12 = binary %8, %11 {op: subtract} : f32[]
%13 = unary %12 {op: sqrt} : f32[]
%14 = binary %0, %13 {op: multiply} : f32[]
%15 = constant {type: f32, value: 0.8999999761581421} : f32[]
%16 = binary %15, %10 {op: power} : f32[]
%17 = binary %8, %16 {op: subtract} : f32[]
%18 = binary %14, %17 {op: divide} : f32[]
%19 = where %7, %18, %0 : f32[]
%20 = binary %15, %4 {op: multiply} : f32[2]
%21 = binary %8, %15 {op: subtract} : f32[]
%22 = binary %21, %3 {op: multiply} : f32[2]
%23 = add %20, %22 {broadcasting: numpy} : f32[2]
%24 = binary %19, %23 {op: multiply} : f32[2]
%25 = binary %9, %5 {op: multiply} : f32[2]
%26 = binary %8, %9 {op: subtract} : f32[]
%27 = binary %3, %3 {op: multiply} : f32[2]
%28 = binary %26, %27 {op: multiply} : f32[2]
%29 = add %25, %28 {broadcasting: numpy} : f32[2]
%30 = unary %29 {op: sqrt} : f32[2]
%31 = constant {type: f32, value: 9.999999974752427e-07} : f32[]
%32 = add %30, %31 {broadcasting: numpy} : f32[2]
%33 = binary %24, %32 {op: divide} : f32[2]
%34 = binary %2, %33 {op: subtract} : f32[2]
output %34
output %23
)"},
  };
  // The two Momentum rows with an attribute left out expect text that starts with "unreadable",
  // for a node that lacks something it needs. "refused" is the word in the other tables for a node
  // that can be read but not translated.
  check_translations(rows);
}

// A recurrent layer is unrolled into operations for each step. Of two steps, the last one's input
// product is recorded first, then the whole earlier step, then the last step's state product, so
// the forward rows slice step 1 before step 0. Reverse swaps those two slices and changes nothing
// else. In both directions, the second pass takes slice 1 of w and r, and the two final states are
// joined along axis 0 to [2, 1, 1].
TEST_CASE("ONNX options: the recurrent layers' direction, layout and gates") {
  // A layer of hidden size 1 over a sequence of `steps` of batch 1 and
  // input 1, its X laid out [steps, 1, 1] (or [1, steps, 1] with layout
  // 1), with weights for `directions`.
  const auto layer = [](const std::string& op, std::uint32_t steps, std::int64_t directions,
                        Attributes attributes, bool batch_first = false) {
    // The gates are stacked along the second extent of w and r, so one gemm serves them all and
    // slices of its result pick each one. GRU's order is update, reset, candidate; the new state
    // is (1 - z) * candidate + z * state, so z 0.25, candidate 1 and state 2 give 1.25. LSTM's
    // order is input, output, forget, cell; the new cell is forget * cell + input * candidate, and
    // the state is output * tanh(new cell). A name other than RNN or GRU counts as LSTM.
    const std::int64_t gates = op == "RNN" ? 1 : op == "GRU" ? 3 : 4;
    Model model;
    // The flag changes only the declared extents, so it must go together with layout 1 in the
    // attributes. The steps are then sliced along axis 1 instead of 0.
    if (batch_first) {
      model.input("x", {1, std::int64_t{steps}, 1});
    } else {
      model.input("x", {std::int64_t{steps}, 1, 1});
    }
    // The first result, the states of all steps, is left out by its empty name, so the output is
    // the final state. Without an initial state, zeros of [1, 1] stand in for it and still go
    // through the product with r; an LSTM gets a second block of zeros for its cell. There is no
    // bias operand, so no addition for one is recorded.
    return model.input("w", {directions, gates, 1})
        .input("r", {directions, gates, 1})
        .node(op, {"x", "w", "r"}, {"", "y_h"}, attributes)
        .output("y_h");
  };
  // An RNN of input 2 and hidden size 1, its hidden_size attribute `size`.
  const auto hidden_sized = [](std::int64_t size) {
    // The input extent 2 differs from the hidden size 1, which r's last extent states, so a mix-up
    // of the two would show. Size 1 agrees with r and is accepted; size 2, although it equals the
    // input extent, is refused.
    return Model()
        .input("x", {1, 1, 2})
        .input("w", {1, 1, 2})
        .input("r", {1, 1, 1})
        .node("RNN", {"x", "w", "r"}, {"", "y_h"}, {{"hidden_size", size}})
        .output("y_h");
  };
  // linear_before_reset moves GRU's reset gate from the state to the state's product with r. With
  // hidden size 1 and no bias both orders give the same number, so only the recorded operations
  // tell them apart. A bias holds w's half first, then r's, each added to its own product.
  // Peephole weights go by input, output and forget: input and forget multiply the old cell, but
  // output multiplies the new one, so its sigmoid comes after the cell is computed.
  const std::vector<Translation> rows = {
      {"RNN by default forward", layer("RNN", 2, 1, {}), R"(
%3 = slice %0 {axis: 0, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%4 = view %3 {shape: [1, 1]} : f32[1, 1]
%5 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%6 = view %5 {shape: [1, 1]} : f32[1, 1]
%7 = gemm %4, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%8 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%9 = view %8 {shape: [1, 1]} : f32[1, 1]
%10 = gemm %9, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%11 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%12 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%13 = view %12 {shape: [1, 1]} : f32[1, 1]
%14 = gemm %11, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%15 = add %10, %14 {broadcasting: numpy} : f32[1, 1]
%16 = unary %15 {op: tanh} : f32[1, 1]
%17 = gemm %16, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%18 = add %7, %17 {broadcasting: numpy} : f32[1, 1]
%19 = unary %18 {op: tanh} : f32[1, 1]
%20 = view %19 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %20
)"},
      {"RNN in reverse", layer("RNN", 2, 1, {{"direction", std::string("reverse")}}), R"(
%3 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%4 = view %3 {shape: [1, 1]} : f32[1, 1]
%5 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%6 = view %5 {shape: [1, 1]} : f32[1, 1]
%7 = gemm %4, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%8 = slice %0 {axis: 0, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%9 = view %8 {shape: [1, 1]} : f32[1, 1]
%10 = gemm %9, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%11 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%12 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%13 = view %12 {shape: [1, 1]} : f32[1, 1]
%14 = gemm %11, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%15 = add %10, %14 {broadcasting: numpy} : f32[1, 1]
%16 = unary %15 {op: tanh} : f32[1, 1]
%17 = gemm %16, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%18 = add %7, %17 {broadcasting: numpy} : f32[1, 1]
%19 = unary %18 {op: tanh} : f32[1, 1]
%20 = view %19 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %20
)"},
      {"RNN in both directions", layer("RNN", 2, 2, {{"direction", std::string("bidirectional")}}),
       R"(
%3 = slice %0 {axis: 0, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%4 = view %3 {shape: [1, 1]} : f32[1, 1]
%5 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%6 = view %5 {shape: [1, 1]} : f32[1, 1]
%7 = gemm %4, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%8 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%9 = view %8 {shape: [1, 1]} : f32[1, 1]
%10 = gemm %9, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%11 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%12 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%13 = view %12 {shape: [1, 1]} : f32[1, 1]
%14 = gemm %11, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%15 = add %10, %14 {broadcasting: numpy} : f32[1, 1]
%16 = unary %15 {op: tanh} : f32[1, 1]
%17 = gemm %16, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%18 = add %7, %17 {broadcasting: numpy} : f32[1, 1]
%19 = unary %18 {op: tanh} : f32[1, 1]
%20 = view %19 {shape: [1, 1, 1]} : f32[1, 1, 1]
%21 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%22 = view %21 {shape: [1, 1]} : f32[1, 1]
%23 = slice %1 {axis: 0, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%24 = view %23 {shape: [1, 1]} : f32[1, 1]
%25 = gemm %22, %24 {transpose_left: false, transpose_right: true} : f32[1, 1]
%26 = slice %0 {axis: 0, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%27 = view %26 {shape: [1, 1]} : f32[1, 1]
%28 = gemm %27, %24 {transpose_left: false, transpose_right: true} : f32[1, 1]
%29 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%30 = slice %2 {axis: 0, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%31 = view %30 {shape: [1, 1]} : f32[1, 1]
%32 = gemm %29, %31 {transpose_left: false, transpose_right: true} : f32[1, 1]
%33 = add %28, %32 {broadcasting: numpy} : f32[1, 1]
%34 = unary %33 {op: tanh} : f32[1, 1]
%35 = gemm %34, %31 {transpose_left: false, transpose_right: true} : f32[1, 1]
%36 = add %25, %35 {broadcasting: numpy} : f32[1, 1]
%37 = unary %36 {op: tanh} : f32[1, 1]
%38 = view %37 {shape: [1, 1, 1]} : f32[1, 1, 1]
%39 = concat %20, %38 {axis: 0} : f32[2, 1, 1]
output %39
)"},
      {"RNN with its batch first (layout 1)", layer("RNN", 2, 1, {{"layout", 1}}, true), R"(
%3 = slice %0 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1, 1]
%4 = view %3 {shape: [1, 1]} : f32[1, 1]
%5 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%6 = view %5 {shape: [1, 1]} : f32[1, 1]
%7 = gemm %4, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%8 = slice %0 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%9 = view %8 {shape: [1, 1]} : f32[1, 1]
%10 = gemm %9, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%11 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%12 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%13 = view %12 {shape: [1, 1]} : f32[1, 1]
%14 = gemm %11, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%15 = add %10, %14 {broadcasting: numpy} : f32[1, 1]
%16 = unary %15 {op: tanh} : f32[1, 1]
%17 = gemm %16, %13 {transpose_left: false, transpose_right: true} : f32[1, 1]
%18 = add %7, %17 {broadcasting: numpy} : f32[1, 1]
%19 = unary %18 {op: tanh} : f32[1, 1]
%20 = view %19 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %20
)"},
      {"RNN's hidden_size given, as R says (and not as the input's extent)", hidden_sized(1), R"(
%3 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 2]
%4 = view %3 {shape: [1, 2]} : f32[1, 2]
%5 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 2]
%6 = view %5 {shape: [1, 2]} : f32[1, 2]
%7 = gemm %4, %6 {transpose_left: false, transpose_right: true} : f32[1, 1]
%8 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%9 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%10 = view %9 {shape: [1, 1]} : f32[1, 1]
%11 = gemm %8, %10 {transpose_left: false, transpose_right: true} : f32[1, 1]
%12 = add %7, %11 {broadcasting: numpy} : f32[1, 1]
%13 = unary %12 {op: tanh} : f32[1, 1]
%14 = view %13 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %14
)"},
      {"RNN's hidden_size that is not R's", hidden_sized(2),
       "refused: node 'RNN1' (RNN) with operands x: f32[1, 1, 2], w: f32[1, 1, 2], r: f32[1, 1, "
       "1]: its hidden_size 2 is not R's last extent 1"},
      {"RNN's clip has no equivalent", layer("RNN", 1, 1, {{"clip", 1.0F}}),
       "refused: node 'RNN1' (RNN) with operands x: f32[1, 1, 1], w: f32[1, 1, 1], r: f32[1, 1, "
       "1]: its attribute 'clip' has no equivalent"},
      {"GRU by default resetting before the product", layer("GRU", 1, 1, {}), R"(
%3 = constant {type: f32, value: 1} : f32[]
%4 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%5 = view %4 {shape: [1, 1]} : f32[1, 1]
%6 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 3, 1]
%7 = view %6 {shape: [3, 1]} : f32[3, 1]
%8 = gemm %5, %7 {transpose_left: false, transpose_right: true} : f32[1, 3]
%9 = slice %8 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%10 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%11 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 3, 1]
%12 = view %11 {shape: [3, 1]} : f32[3, 1]
%13 = gemm %10, %12 {transpose_left: false, transpose_right: true} : f32[1, 3]
%14 = slice %13 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%15 = add %9, %14 {broadcasting: numpy} : f32[1, 1]
%16 = unary %15 {op: sigmoid} : f32[1, 1]
%17 = binary %3, %16 {op: subtract} : f32[1, 1]
%18 = slice %8 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%19 = slice %8 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%20 = slice %13 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%21 = add %19, %20 {broadcasting: numpy} : f32[1, 1]
%22 = unary %21 {op: sigmoid} : f32[1, 1]
%23 = binary %22, %10 {op: multiply} : f32[1, 1]
%24 = slice %12 {axis: 0, start: 2, stop: 3, step: 1} : f32[1, 1]
%25 = gemm %23, %24 {transpose_left: false, transpose_right: true} : f32[1, 1]
%26 = add %18, %25 {broadcasting: numpy} : f32[1, 1]
%27 = unary %26 {op: tanh} : f32[1, 1]
%28 = binary %17, %27 {op: multiply} : f32[1, 1]
%29 = binary %16, %10 {op: multiply} : f32[1, 1]
%30 = add %28, %29 {broadcasting: numpy} : f32[1, 1]
%31 = view %30 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %31
)"},
      {"GRU's linear_before_reset given", layer("GRU", 1, 1, {{"linear_before_reset", 1}}), R"(
%3 = constant {type: f32, value: 1} : f32[]
%4 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%5 = view %4 {shape: [1, 1]} : f32[1, 1]
%6 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 3, 1]
%7 = view %6 {shape: [3, 1]} : f32[3, 1]
%8 = gemm %5, %7 {transpose_left: false, transpose_right: true} : f32[1, 3]
%9 = slice %8 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%10 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%11 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 3, 1]
%12 = view %11 {shape: [3, 1]} : f32[3, 1]
%13 = gemm %10, %12 {transpose_left: false, transpose_right: true} : f32[1, 3]
%14 = slice %13 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%15 = add %9, %14 {broadcasting: numpy} : f32[1, 1]
%16 = unary %15 {op: sigmoid} : f32[1, 1]
%17 = binary %3, %16 {op: subtract} : f32[1, 1]
%18 = slice %8 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%19 = slice %8 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%20 = slice %13 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%21 = add %19, %20 {broadcasting: numpy} : f32[1, 1]
%22 = unary %21 {op: sigmoid} : f32[1, 1]
%23 = slice %13 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%24 = binary %22, %23 {op: multiply} : f32[1, 1]
%25 = add %18, %24 {broadcasting: numpy} : f32[1, 1]
%26 = unary %25 {op: tanh} : f32[1, 1]
%27 = binary %17, %26 {op: multiply} : f32[1, 1]
%28 = binary %16, %10 {op: multiply} : f32[1, 1]
%29 = add %27, %28 {broadcasting: numpy} : f32[1, 1]
%30 = view %29 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %30
)"},
      {"LSTM by default with separate input and forget gates", layer("LSTM", 1, 1, {}), R"(
%3 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%4 = view %3 {shape: [1, 1]} : f32[1, 1]
%5 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 4, 1]
%6 = view %5 {shape: [4, 1]} : f32[4, 1]
%7 = gemm %4, %6 {transpose_left: false, transpose_right: true} : f32[1, 4]
%8 = slice %7 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%9 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%10 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 4, 1]
%11 = view %10 {shape: [4, 1]} : f32[4, 1]
%12 = gemm %9, %11 {transpose_left: false, transpose_right: true} : f32[1, 4]
%13 = slice %12 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%14 = add %8, %13 {broadcasting: numpy} : f32[1, 1]
%15 = unary %14 {op: sigmoid} : f32[1, 1]
%16 = slice %7 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%17 = slice %12 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%18 = add %16, %17 {broadcasting: numpy} : f32[1, 1]
%19 = unary %18 {op: sigmoid} : f32[1, 1]
%20 = full {shape: [1, 1], type: f32, value: 0} : f32[1, 1]
%21 = binary %19, %20 {op: multiply} : f32[1, 1]
%22 = slice %7 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%23 = slice %12 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%24 = add %22, %23 {broadcasting: numpy} : f32[1, 1]
%25 = unary %24 {op: sigmoid} : f32[1, 1]
%26 = slice %7 {axis: 1, start: 3, stop: 4, step: 1} : f32[1, 1]
%27 = slice %12 {axis: 1, start: 3, stop: 4, step: 1} : f32[1, 1]
%28 = add %26, %27 {broadcasting: numpy} : f32[1, 1]
%29 = unary %28 {op: tanh} : f32[1, 1]
%30 = binary %25, %29 {op: multiply} : f32[1, 1]
%31 = add %21, %30 {broadcasting: numpy} : f32[1, 1]
%32 = unary %31 {op: tanh} : f32[1, 1]
%33 = binary %15, %32 {op: multiply} : f32[1, 1]
%34 = view %33 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %34
)"},
      {"RNN with a bias, W's half then R's, and an initial state",
       Model()
           .input("x", {1, 1, 1})
           .input("w", {1, 1, 1})
           .input("r", {1, 1, 1})
           .input("b", {1, 2})
           .input("h0", {1, 1, 1})
           .node("RNN", {"x", "w", "r", "b", "", "h0"}, {"", "y_h"})
           .output("y_h"),
       R"(
%5 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%6 = view %5 {shape: [1, 1]} : f32[1, 1]
%7 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%8 = view %7 {shape: [1, 1]} : f32[1, 1]
%9 = gemm %6, %8 {transpose_left: false, transpose_right: true} : f32[1, 1]
%10 = slice %3 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 2]
%11 = view %10 {shape: [2]} : f32[2]
%12 = slice %11 {axis: 0, start: 0, stop: 1, step: 1} : f32[1]
%13 = add %9, %12 {broadcasting: numpy} : f32[1, 1]
%14 = slice %4 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%15 = view %14 {shape: [1, 1]} : f32[1, 1]
%16 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%17 = view %16 {shape: [1, 1]} : f32[1, 1]
%18 = gemm %15, %17 {transpose_left: false, transpose_right: true} : f32[1, 1]
%19 = slice %11 {axis: 0, start: 1, stop: 2, step: 1} : f32[1]
%20 = add %18, %19 {broadcasting: numpy} : f32[1, 1]
%21 = add %13, %20 {broadcasting: numpy} : f32[1, 1]
%22 = unary %21 {op: tanh} : f32[1, 1]
%23 = view %22 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %23
)"},
      {"LSTM with peepholes, of the input, output and forget gates in that order",
       Model()
           .input("x", {1, 1, 1})
           .input("w", {1, 4, 1})
           .input("r", {1, 4, 1})
           .input("h0", {1, 1, 1})
           .input("c0", {1, 1, 1})
           .input("p", {1, 3})
           .node("LSTM", {"x", "w", "r", "", "", "h0", "c0", "p"}, {"", "y_h", "y_c"})
           .output("y_h")
           .output("y_c"),
       R"(
%6 = slice %0 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%7 = view %6 {shape: [1, 1]} : f32[1, 1]
%8 = slice %1 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 4, 1]
%9 = view %8 {shape: [4, 1]} : f32[4, 1]
%10 = gemm %7, %9 {transpose_left: false, transpose_right: true} : f32[1, 4]
%11 = slice %10 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%12 = slice %3 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%13 = view %12 {shape: [1, 1]} : f32[1, 1]
%14 = slice %2 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 4, 1]
%15 = view %14 {shape: [4, 1]} : f32[4, 1]
%16 = gemm %13, %15 {transpose_left: false, transpose_right: true} : f32[1, 4]
%17 = slice %16 {axis: 1, start: 1, stop: 2, step: 1} : f32[1, 1]
%18 = add %11, %17 {broadcasting: numpy} : f32[1, 1]
%19 = slice %5 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 3]
%20 = view %19 {shape: [3]} : f32[3]
%21 = slice %20 {axis: 0, start: 1, stop: 2, step: 1} : f32[1]
%22 = slice %10 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%23 = slice %16 {axis: 1, start: 2, stop: 3, step: 1} : f32[1, 1]
%24 = add %22, %23 {broadcasting: numpy} : f32[1, 1]
%25 = slice %20 {axis: 0, start: 2, stop: 3, step: 1} : f32[1]
%26 = slice %4 {axis: 0, start: 0, stop: 1, step: 1} : f32[1, 1, 1]
%27 = view %26 {shape: [1, 1]} : f32[1, 1]
%28 = binary %25, %27 {op: multiply} : f32[1, 1]
%29 = add %24, %28 {broadcasting: numpy} : f32[1, 1]
%30 = unary %29 {op: sigmoid} : f32[1, 1]
%31 = binary %30, %27 {op: multiply} : f32[1, 1]
%32 = slice %10 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%33 = slice %16 {axis: 1, start: 0, stop: 1, step: 1} : f32[1, 1]
%34 = add %32, %33 {broadcasting: numpy} : f32[1, 1]
%35 = slice %20 {axis: 0, start: 0, stop: 1, step: 1} : f32[1]
%36 = binary %35, %27 {op: multiply} : f32[1, 1]
%37 = add %34, %36 {broadcasting: numpy} : f32[1, 1]
%38 = unary %37 {op: sigmoid} : f32[1, 1]
%39 = slice %10 {axis: 1, start: 3, stop: 4, step: 1} : f32[1, 1]
%40 = slice %16 {axis: 1, start: 3, stop: 4, step: 1} : f32[1, 1]
%41 = add %39, %40 {broadcasting: numpy} : f32[1, 1]
%42 = unary %41 {op: tanh} : f32[1, 1]
%43 = binary %38, %42 {op: multiply} : f32[1, 1]
%44 = add %31, %43 {broadcasting: numpy} : f32[1, 1]
%45 = binary %21, %44 {op: multiply} : f32[1, 1]
%46 = add %18, %45 {broadcasting: numpy} : f32[1, 1]
%47 = unary %46 {op: sigmoid} : f32[1, 1]
%48 = unary %44 {op: tanh} : f32[1, 1]
%49 = binary %47, %48 {op: multiply} : f32[1, 1]
%50 = view %49 {shape: [1, 1, 1]} : f32[1, 1, 1]
%51 = view %44 {shape: [1, 1, 1]} : f32[1, 1, 1]
output %50
output %51
)"},
      {"LSTM's input_forget given has no equivalent", layer("LSTM", 1, 1, {{"input_forget", 1}}),
       "refused: node 'LSTM1' (LSTM) with operands x: f32[1, 1, 1], w: f32[1, 4, 1], r: f32[1, 4, "
       "1]: coupled input and forget gates have no equivalent"},
  };
  check_translations(rows);
}
