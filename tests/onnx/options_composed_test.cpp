// What the operators composed of several kinds record for their
// attributes: each given (a value that shows a swap of two siblings or of
// begin and end) and left out (ONNX's default). A row names the lines that
// carry the attribute, or the whole composition where its order matters.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "onnx/recorded_operations.hpp"

namespace onnx_test {
namespace {

// The element types are held as int because Model::input takes its type as int. Their names follow
// the spelling the expected texts use, so a row reads alike on both sides. i64 also serves as the
// value of EyeLike's dtype attribute, where the element type is passed as a number.
constexpr int i64 = onnx::TensorProto::INT64;
constexpr int u8 = onnx::TensorProto::UINT8;
constexpr int i8 = onnx::TensorProto::INT8;

// One float operand x goes through one node to y. The operator set is a parameter because it
// decides how an attribute is read: ReduceLogSum takes its axes as an attribute at 17 and as an
// operand at 18, and LogSoftmax has another default axis at 11. As x is the graph's sole input it
// is %0, so the operations in these rows count from %1.
Model unary(const std::string& op, std::initializer_list<Dim> x, Attributes attributes = {},
            std::int64_t opset = 17) {
  // The chain returns a reference to the temporary Model, and returning by value copies it before
  // the temporary dies. A reference return type would dangle. The attributes are written into the
  // message during the call, so a row may pass a braced list that ends with the expression.
  return Model(opset).input("x", x).node(op, {"x"}, {"y"}, attributes).output("y");
}

}  // namespace

// The sum comes first and the log is taken of it, so the axes and keep_dims show on the reduce
// line while the log line merely carries the reduced shape on. Both lines are expected in full,
// since the two operations swapped would give the sum of logs, another function.
TEST_CASE("ONNX import records ReduceLogSum's axes, keepdims and noop_with_empty_axes") {
  // A negative axis gains the rank and the given order is kept: for rank 3, {-1, 0} becomes [2,
  // 0], not [0, 2]. With keepdims 0 the reduced axis goes, so [2, 3, 4] over axis 1 gives [2, 4]
  // instead of [2, 1, 4]. The two noop rows differ in one value: 1 leaves the log alone at f32[2,
  // 3, 4], 0 reduces to f32[1, 1, 1]. In the operand row the initializer a takes no value number,
  // so the reduce is still %1.
  const std::vector<Recorded> rows = {
      {"axes and keepdims left out: every axis, kept", unary("ReduceLogSum", {2, 3, 4}),
       "%1 = reduce %0 {op: sum, axes: [0, 1, 2], keep_dims: true} : f32[1, 1, 1]\n"
       "%2 = unary %1 {op: log} : f32[1, 1, 1]"},
      {"the axes attribute before opset 18",
       unary("ReduceLogSum", {2, 3, 4}, {{"axes", Ints{-1, 0}}}),
       "%1 = reduce %0 {op: sum, axes: [2, 0], keep_dims: true} : f32[1, 3, 1]\n"
       "%2 = unary %1 {op: log} : f32[1, 3, 1]"},
      {"keepdims 0", unary("ReduceLogSum", {2, 3, 4}, {{"axes", Ints{1}}, {"keepdims", 0}}),
       "%1 = reduce %0 {op: sum, axes: [1], keep_dims: false} : f32[2, 4]\n"
       "%2 = unary %1 {op: log} : f32[2, 4]"},
      {"the axes operand from opset 18",
       Model(18)
           .input("x", {2, 3, 4})
           .ints("a", {1})
           .node("ReduceLogSum", {"x", "a"}, {"y"})
           .output("y"),
       "%1 = reduce %0 {op: sum, axes: [1], keep_dims: true} : f32[2, 1, 4]\n"
       "%2 = unary %1 {op: log} : f32[2, 1, 4]"},
      {"noop_with_empty_axes 1 without axes reduces nothing",
       unary("ReduceLogSum", {2, 3, 4}, {{"noop_with_empty_axes", 1}}, 18),
       "%1 = unary %0 {op: log} : f32[2, 3, 4]"},
      {"noop_with_empty_axes 0 without axes reduces every axis",
       unary("ReduceLogSum", {2, 3, 4}, {{"noop_with_empty_axes", 0}}, 18),
       "%1 = reduce %0 {op: sum, axes: [0, 1, 2], keep_dims: true} : f32[1, 1, 1]\n"
       "%2 = unary %1 {op: log} : f32[1, 1, 1]"},
  };
  check_recorded(rows);
}

// Trilu and EyeLike share one scheme: iota along axis 1 gives each element its column, iota along
// axis 0 its row, and column minus row is compared with k. Trilu then selects between x and zero,
// while EyeLike casts the bool mask to the wanted type. The 3 by 4 shape is not square, so an
// exchange of the two axes would show in a longer row.
TEST_CASE("ONNX import records MeanVarianceNormalization's axes, Trilu's and EyeLike's") {
  // An empty k stands for an absent operand, not for an operand without elements: the node then
  // has x as its one input.
  const auto trilu = [](Attributes attributes, const Ints& k = {}) {
    Model model;
    model.input("x", {3, 4});
    if (k.empty()) {
      // Leaving the operand off the node tests the importer's own default for k, which the first
      // Trilu row expects as the constant 0.
      model.node("Trilu", {"x"}, {"y"}, attributes);
    } else {
      // k is an initializer, so its value is known while the model is read and appears as a
      // constant in the graph. A graph input would take number %1 and move the numbers the rows
      // expect.
      model.ints("k", k).node("Trilu", {"x", "k"}, {"y"}, attributes);
    }
    // output returns a reference to the local model, but the lambda's deduced return type is
    // Model, so the caller gets a copy that outlives the local.
    return model.output("y");
  };
  // MeanVarianceNormalization finds the deviation as sqrt(mean(x * x) - mean(x) * mean(x)), so its
  // axes must reach two reduces, %1 and %4, and the short row lists both: {1, -1} at rank 4 is [1,
  // 3]. The 1e-09 is added to the deviation before the division, which keeps a constant input from
  // dividing by zero. For Trilu with k -2, row 2 and column 0 give 0 - 2 = -2, which is kept. For
  // EyeLike with k -1, the ones stand where the column is one less than the row.
  const std::vector<Recorded> rows = {
      {"MeanVarianceNormalization's axes left out are 0, 2 and 3",
       unary("MeanVarianceNormalization", {2, 3, 4, 5}),
       "%1 = reduce %0 {op: mean, axes: [0, 2, 3], keep_dims: true} : f32[1, 3, 1, 1]\n"
       "%2 = binary %0, %1 {op: subtract} : f32[2, 3, 4, 5]\n"
       "%3 = binary %0, %0 {op: multiply} : f32[2, 3, 4, 5]\n"
       "%4 = reduce %3 {op: mean, axes: [0, 2, 3], keep_dims: true} : f32[1, 3, 1, 1]\n"
       "%5 = binary %1, %1 {op: multiply} : f32[1, 3, 1, 1]\n"
       "%6 = binary %4, %5 {op: subtract} : f32[1, 3, 1, 1]\n"
       "%7 = unary %6 {op: sqrt} : f32[1, 3, 1, 1]\n"
       "%8 = constant {type: f32, value: 1e-09} : f32[]\n"
       "%9 = add %7, %8 {broadcasting: numpy} : f32[1, 3, 1, 1]\n"
       "%10 = binary %2, %9 {op: divide} : f32[2, 3, 4, 5]"},
      {"MeanVarianceNormalization's axes",
       unary("MeanVarianceNormalization", {2, 3, 4, 5}, {{"axes", Ints{1, -1}}}),
       "%1 = reduce %0 {op: mean, axes: [1, 3], keep_dims: true} : f32[2, 1, 4, 1]\n"
       "%4 = reduce %3 {op: mean, axes: [1, 3], keep_dims: true} : f32[2, 1, 4, 1]",
       "reduce"},
      {"Trilu's upper and k left out: the upper triangle from the diagonal", trilu({}),
       "%1 = iota {shape: [3, 4], axis: 1, type: i64} : i64[3, 4]\n"
       "%2 = iota {shape: [3, 4], axis: 0, type: i64} : i64[3, 4]\n"
       "%3 = binary %1, %2 {op: subtract} : i64[3, 4]\n"
       "%4 = constant {type: i64, value: 0} : i64[]\n"
       "%5 = compare %3, %4 {op: greater_equal} : bool[3, 4]\n"
       "%6 = constant {type: f32, value: 0} : f32[]\n"
       "%7 = where %5, %0, %6 : f32[3, 4]"},
      {"Trilu's upper 0: the lower triangle", trilu({{"upper", 0}}),
       "%5 = compare %3, %4 {op: less_equal} : bool[3, 4]", "compare"},
      {"Trilu's upper 1", trilu({{"upper", 1}}),
       "%5 = compare %3, %4 {op: greater_equal} : bool[3, 4]", "compare"},
      {"Trilu's k", trilu({}, {-2}), "%4 = constant {type: i64, value: -2} : i64[]",
       "constant {type: i64"},
      {"EyeLike's k and dtype left out: the diagonal, of the operand's type",
       unary("EyeLike", {3, 4}),
       "%1 = iota {shape: [3, 4], axis: 1, type: i64} : i64[3, 4]\n"
       "%2 = iota {shape: [3, 4], axis: 0, type: i64} : i64[3, 4]\n"
       "%3 = binary %1, %2 {op: subtract} : i64[3, 4]\n"
       "%4 = constant {type: i64, value: 0} : i64[]\n"
       "%5 = compare %3, %4 {op: equal} : bool[3, 4]\n"
       "%6 = cast %5 {type: f32} : f32[3, 4]"},
      {"EyeLike's k", unary("EyeLike", {3, 4}, {{"k", -1}}),
       "%4 = constant {type: i64, value: -1} : i64[]", "constant"},
      {"EyeLike's dtype", unary("EyeLike", {3, 4}, {{"dtype", std::int64_t{i64}}}),
       "%6 = cast %5 {type: i64} : i64[3, 4]", "cast"},
  };
  check_recorded(rows);
}

// Both operators are a view that splits axes, a permute and a view that merges them. The mode
// changes nothing but the permute, because it says whether the block axes lie before or after the
// depth axis in the split channels.
TEST_CASE("ONNX import records DepthToSpace's mode and the blocksizes") {
  // With blocksize 2, the 8 channels split into 2 * 2 * 2. DCR reads them as block, block, depth
  // and CRD as depth, block, block; since the three sizes are equal here the views agree, and the
  // permute axes alone tell the modes apart. Both end as [1, 2, 2, 2, 3, 2], whose pairs merge
  // into height 2 * 2 = 4 and width 3 * 2 = 6. SpaceToDepth goes the other way, with the block
  // axes moved in front of the depth. An absent blocksize is read as 0, which the range check from
  // 1 refuses.
  const std::vector<Recorded> rows = {
      {"DepthToSpace's mode left out is DCR",
       unary("DepthToSpace", {1, 8, 2, 3}, {{"blocksize", 2}}),
       "%1 = view %0 {shape: [1, 2, 2, 2, 2, 3]} : f32[1, 2, 2, 2, 2, 3]\n"
       "%2 = permute %1 {axes: [0, 3, 4, 1, 5, 2]} : f32[1, 2, 2, 2, 3, 2]\n"
       "%3 = view %2 {shape: [1, 2, 4, 6]} : f32[1, 2, 4, 6]"},
      {"DepthToSpace's mode DCR",
       unary("DepthToSpace", {1, 8, 2, 3}, {{"blocksize", 2}, {"mode", std::string("DCR")}}),
       "%1 = view %0 {shape: [1, 2, 2, 2, 2, 3]} : f32[1, 2, 2, 2, 2, 3]\n"
       "%2 = permute %1 {axes: [0, 3, 4, 1, 5, 2]} : f32[1, 2, 2, 2, 3, 2]\n"
       "%3 = view %2 {shape: [1, 2, 4, 6]} : f32[1, 2, 4, 6]"},
      {"DepthToSpace's mode CRD",
       unary("DepthToSpace", {1, 8, 2, 3}, {{"blocksize", 2}, {"mode", std::string("CRD")}}),
       "%1 = view %0 {shape: [1, 2, 2, 2, 2, 3]} : f32[1, 2, 2, 2, 2, 3]\n"
       "%2 = permute %1 {axes: [0, 1, 4, 2, 5, 3]} : f32[1, 2, 2, 2, 3, 2]\n"
       "%3 = view %2 {shape: [1, 2, 4, 6]} : f32[1, 2, 4, 6]"},
      {"DepthToSpace's other mode is refused",
       unary("DepthToSpace", {1, 8, 2, 3}, {{"blocksize", 2}, {"mode", std::string("RDC")}}),
       "refused: mode 'RDC' is neither DCR nor CRD"},
      {"DepthToSpace's blocksize left out is refused", unary("DepthToSpace", {1, 8, 2, 3}),
       "refused: blocksize 0 is outside 1 to 65535"},
      {"SpaceToDepth's blocksize", unary("SpaceToDepth", {1, 2, 4, 6}, {{"blocksize", 2}}),
       "%1 = view %0 {shape: [1, 2, 2, 2, 3, 2]} : f32[1, 2, 2, 2, 3, 2]\n"
       "%2 = permute %1 {axes: [0, 3, 5, 1, 2, 4]} : f32[1, 2, 2, 2, 2, 3]\n"
       "%3 = view %2 {shape: [1, 8, 2, 3]} : f32[1, 8, 2, 3]"},
      {"SpaceToDepth's blocksize left out is refused", unary("SpaceToDepth", {1, 2, 4, 6}),
       "refused: blocksize 0 is outside 1 to 65535"},
  };
  check_recorded(rows);
}

// These operators have no kind of their own in the expected graphs: the shift becomes a power and
// a product or quotient, the dequantization a cast and a product, and the gather of index tuples a
// gather along one flattened axis.
TEST_CASE(
    "ONNX import records BitShift's direction, DequantizeLinear's axis, GatherND's "
    "batch_dims") {
  // Both operands are graph inputs, %0 and %1, so the first recorded operation is %2. The type is
  // u8 throughout, and the constant 2 must be of that type too.
  const auto shift = [](Attributes attributes) {
    return Model()
        .input("x", {3}, u8)
        .input("s", {3}, u8)
        .node("BitShift", {"x", "s"}, {"y"}, attributes)
        .output("y");
  };
  // The scale's shape is a parameter because it must match x along the axis: 3 values for axis 1
  // of [2, 3], 2 values for axis 0, and no dimensions for one scale for the whole tensor. No zero
  // point is given, so no subtraction is expected.
  const auto dequantize = [](std::initializer_list<Dim> scale, Attributes attributes) {
    return Model()
        .input("x", {2, 3}, i8)
        .input("s", scale)
        .node("DequantizeLinear", {"x", "s"}, {"y"}, attributes)
        .output("y");
  };
  // The last dimension of the indices says how many axes of x one index tuple covers, after the
  // batch axes. The indices are a graph input, so their arithmetic stays visible in the graph.
  const auto gather_nd = [](std::initializer_list<Dim> indices, Attributes attributes) {
    return Model()
        .input("x", {2, 3, 4})
        .input("i", indices, i64)
        .node("GatherND", {"x", "i"}, {"y"}, attributes)
        .output("y");
  };
  // For a shift by 2, 2^2 = 4, so LEFT takes 5 to 20 and RIGHT takes 20 to 5. A per-tensor scale
  // needs no view, so its product is %3 rather than %4. GatherND with tuples of 2 flattens 2 * 3
  // rows into 6. With batch_dims 1, the batch number times 3 is added to the index, and a negative
  // index first gains 3: batch 1 with index -1 gives -1 + 3 = 2, then 3 + 2 = 5, which is x[1][2]
  // in the flattened rows.
  const std::vector<Recorded> rows = {
      {"BitShift LEFT multiplies by 2^s", shift({{"direction", std::string("LEFT")}}),
       "%2 = constant {type: u8, value: 2} : u8[]\n"
       "%3 = binary %2, %1 {op: power} : u8[3]\n"
       "%4 = binary %0, %3 {op: multiply} : u8[3]"},
      {"BitShift RIGHT divides by 2^s", shift({{"direction", std::string("RIGHT")}}),
       "%2 = constant {type: u8, value: 2} : u8[]\n"
       "%3 = binary %2, %1 {op: power} : u8[3]\n"
       "%4 = binary %0, %3 {op: divide} : u8[3]"},
      {"BitShift's direction left out is refused", shift({}),
       "refused: direction '' is neither LEFT nor RIGHT"},
      {"DequantizeLinear's axis left out is 1", dequantize({3}, {}),
       "%2 = cast %0 {type: f32} : f32[2, 3]\n"
       "%3 = view %1 {shape: [1, 3]} : f32[1, 3]\n"
       "%4 = binary %2, %3 {op: multiply} : f32[2, 3]"},
      {"DequantizeLinear's axis", dequantize({2}, {{"axis", 0}}),
       "%3 = view %1 {shape: [2, 1]} : f32[2, 1]", "view"},
      {"DequantizeLinear's axis counted from the end", dequantize({3}, {{"axis", -1}}),
       "%3 = view %1 {shape: [1, 3]} : f32[1, 3]", "view"},
      {"DequantizeLinear's scale per tensor", dequantize({}, {{"axis", 0}}),
       "%3 = binary %2, %1 {op: multiply} : f32[2, 3]", "binary"},
      {"GatherND's batch_dims left out is 0", gather_nd({5, 2}, {}),
       "%2 = view %0 {shape: [6, 4]} : f32[6, 4]", "view %0"},
      {"GatherND's batch_dims", gather_nd({2, 1}, {{"batch_dims", 1}}),
       "%2 = view %0 {shape: [6, 4]} : f32[6, 4]\n"
       "%3 = iota {shape: [2], axis: 0, type: i64} : i64[2]\n"
       "%4 = constant {type: i64, value: 3} : i64[]\n"
       "%5 = binary %3, %4 {op: multiply} : i64[2]\n"
       "%6 = slice %1 {axis: 1, start: 0, stop: 1, step: 1} : i64[2, 1]\n"
       "%7 = view %6 {shape: [2]} : i64[2]\n"
       "%8 = constant {type: i64, value: 0} : i64[]\n"
       "%9 = compare %7, %8 {op: less} : bool[2]\n"
       "%10 = constant {type: i64, value: 3} : i64[]\n"
       "%11 = add %7, %10 {broadcasting: numpy} : i64[2]\n"
       "%12 = where %9, %11, %7 : i64[2]\n"
       "%13 = add %5, %12 {broadcasting: numpy} : i64[2]\n"
       "%14 = gather %2, %13 {axis: 0} : f32[2, 4]"},
  };
  check_recorded(rows);
}

// LRN is spelled out as x / (bias + alpha / size * sum)^beta, where the sum runs over the squares
// of neighbouring channels. The constants come in the order bias, alpha over size, beta.
TEST_CASE("ONNX import records LRN's size, alpha, beta and bias") {
  // The shape has 3 channels on axis 1, enough for a window of 3, and its three sizes differ, so a
  // window along the wrong axis would show in the shapes.
  const auto lrn = [](Attributes attributes) { return unary("LRN", {2, 3, 4}, attributes); };
  // The default alpha 0.0001 over size 3 gives 3.33e-05, and the given 0.75 over 3 gives exactly
  // 0.25. Beta is %14 for size 3 but %11 for size 2, as a smaller window needs fewer slices and
  // adds before it. For size 2 one channel of zeros is put after the last: slice 0 to 3 is each
  // channel itself and slice 1 to 4 the one after it, so channel 2 is summed with the zeros.
  const std::vector<Recorded> rows = {
      {"alpha, beta and bias left out", lrn({{"size", 3}}),
       "%1 = constant {type: f32, value: 1} : f32[]\n"
       "%2 = constant {type: f32, value: 3.33333324912625e-05} : f32[]\n"
       "%14 = constant {type: f32, value: 0.75} : f32[]",
       "constant"},
      {"alpha (over size), beta and bias",
       lrn({{"size", 3}, {"alpha", 0.75F}, {"beta", 0.5F}, {"bias", 2.0F}}),
       "%1 = constant {type: f32, value: 2} : f32[]\n"
       "%2 = constant {type: f32, value: 0.25} : f32[]\n"
       "%14 = constant {type: f32, value: 0.5} : f32[]",
       "constant"},
      {"an even size: the window's odd channel after each", lrn({{"size", 2}}),
       "%1 = constant {type: f32, value: 1} : f32[]\n"
       "%2 = constant {type: f32, value: 4.999999873689376e-05} : f32[]\n"
       "%3 = binary %0, %0 {op: multiply} : f32[2, 3, 4]\n"
       "%4 = full {shape: [2, 1, 4], type: f32, value: 0} : f32[2, 1, 4]\n"
       "%5 = concat %3, %4 {axis: 1} : f32[2, 4, 4]\n"
       "%6 = slice %5 {axis: 1, start: 0, stop: 3, step: 1} : f32[2, 3, 4]\n"
       "%7 = slice %5 {axis: 1, start: 1, stop: 4, step: 1} : f32[2, 3, 4]\n"
       "%8 = add %6, %7 {broadcasting: numpy} : f32[2, 3, 4]\n"
       "%9 = binary %2, %8 {op: multiply} : f32[2, 3, 4]\n"
       "%10 = add %1, %9 {broadcasting: numpy} : f32[2, 3, 4]\n"
       "%11 = constant {type: f32, value: 0.75} : f32[]\n"
       "%12 = binary %10, %11 {op: power} : f32[2, 3, 4]\n"
       "%13 = binary %0, %12 {op: divide} : f32[2, 3, 4]"},
      {"size left out is refused", lrn({}), "refused: its size 0 is outside 1 to 65535"},
  };
  check_recorded(rows);
}

// Both compositions depend on lining axes up before a broadcasting operation, so the rows expect
// them whole.
TEST_CASE("ONNX import records Einsum's equation and MatMulInteger's zero points") {
  // The equation has i = 2, j = 3 and k = 4. Both operands are brought to the order k, i, j with a
  // 1 for the letter they lack, [1, 2, 3] and [4, 1, 3]; their product is [4, 2, 3], and summing j
  // leaves [4, 2], the order ki. In MatMulInteger the casts to i32 come before the subtractions
  // because a difference such as 3 - 5 = -2 does not fit u8. A's zero points become [2, 1], one
  // for each row, while B's scalar broadcasts without a view.
  const std::vector<Recorded> rows = {
      {"Einsum's equation",
       Model()
           .input("x", {2, 3})
           .input("z", {3, 4})
           .node("Einsum", {"x", "z"}, {"y"}, {{"equation", std::string("ij,jk->ki")}})
           .output("y"),
       "%2 = view %0 {shape: [1, 2, 3]} : f32[1, 2, 3]\n"
       "%3 = permute %1 {axes: [1, 0]} : f32[4, 3]\n"
       "%4 = view %3 {shape: [4, 1, 3]} : f32[4, 1, 3]\n"
       "%5 = binary %2, %4 {op: multiply} : f32[4, 2, 3]\n"
       "%6 = reduce %5 {op: sum, axes: [2], keep_dims: false} : f32[4, 2]"},
      {"MatMulInteger's zero points: A's per row, B's per tensor",
       Model()
           .input("a", {2, 3}, u8)
           .input("b", {3, 4}, u8)
           .input("za", {2}, u8)
           .input("zb", {}, u8)
           .node("MatMulInteger", {"a", "b", "za", "zb"}, {"y"})
           .output("y"),
       "%4 = cast %0 {type: i32} : i32[2, 3]\n"
       "%5 = cast %2 {type: i32} : i32[2]\n"
       "%6 = view %5 {shape: [2, 1]} : i32[2, 1]\n"
       "%7 = binary %4, %6 {op: subtract} : i32[2, 3]\n"
       "%8 = cast %1 {type: i32} : i32[3, 4]\n"
       "%9 = cast %3 {type: i32} : i32[]\n"
       "%10 = binary %8, %9 {op: subtract} : i32[3, 4]\n"
       "%11 = gemm %7, %10 {transpose_left: false, transpose_right: false} : i32[2, 4]"},
  };
  check_recorded(rows);
}

// Before opset 13 the axis splits the shape in two and the function runs over the whole trailing
// part; from 13 on it runs along that one axis.
TEST_CASE("ONNX import records the axis of LogSoftmax and Hardmax by operator set") {
  // In opset 11, axis 1 makes [2, 3, 4] into [2, 3 * 4], axis 0 makes it [1, 24], and a last view
  // restores the shape. Axis 2 leaves a trailing part of one axis, so no view is needed. Hardmax
  // marks the first maximum: positions that equal the maximum keep their index, others get 3, the
  // axis size and so above any index, and the minimum picks the first. For 5, 7, 7 the indices are
  // 3, 1, 2, the minimum is 1, and the result is 0, 1, 0.
  const std::vector<Recorded> rows = {
      {"LogSoftmax's axis left out is the last from opset 13", unary("LogSoftmax", {2, 3, 4}),
       "%1 = softmax %0 {axis: 2} : f32[2, 3, 4]\n%2 = unary %1 {op: log} : f32[2, 3, 4]"},
      {"LogSoftmax's axis", unary("LogSoftmax", {2, 3, 4}, {{"axis", 1}}),
       "%1 = softmax %0 {axis: 1} : f32[2, 3, 4]\n%2 = unary %1 {op: log} : f32[2, 3, 4]"},
      {"LogSoftmax's axis left out before opset 13 flattens at 1",
       unary("LogSoftmax", {2, 3, 4}, {}, 11),
       "%1 = view %0 {shape: [2, 12]} : f32[2, 12]\n"
       "%2 = softmax %1 {axis: 1} : f32[2, 12]\n"
       "%3 = unary %2 {op: log} : f32[2, 12]\n"
       "%4 = view %3 {shape: [2, 3, 4]} : f32[2, 3, 4]"},
      {"LogSoftmax's axis before opset 13 flattens there, at the last axis a softmax along it",
       unary("LogSoftmax", {2, 3, 4}, {{"axis", 2}}, 11),
       "%1 = softmax %0 {axis: 2} : f32[2, 3, 4]\n%2 = unary %1 {op: log} : f32[2, 3, 4]"},
      {"LogSoftmax's axis before opset 13 flattens there",
       unary("LogSoftmax", {2, 3, 4}, {{"axis", 0}}, 11),
       "%1 = view %0 {shape: [1, 24]} : f32[1, 24]\n"
       "%2 = softmax %1 {axis: 1} : f32[1, 24]\n"
       "%3 = unary %2 {op: log} : f32[1, 24]\n"
       "%4 = view %3 {shape: [2, 3, 4]} : f32[2, 3, 4]"},
      {"Hardmax's axis left out is the last from opset 13", unary("Hardmax", {2, 3, 4}),
       "%2 = reduce %0 {op: max, axes: [2], keep_dims: true} : f32[2, 3, 1]\n"
       "%6 = reduce %5 {op: min, axes: [2], keep_dims: true} : i64[2, 3, 1]",
       "reduce"},
      {"Hardmax's axis", unary("Hardmax", {2, 3, 4}, {{"axis", 1}}),
       "%1 = iota {shape: [2, 3, 4], axis: 1, type: i64} : i64[2, 3, 4]\n"
       "%2 = reduce %0 {op: max, axes: [1], keep_dims: true} : f32[2, 1, 4]\n"
       "%3 = compare %0, %2 {op: equal} : bool[2, 3, 4]\n"
       "%4 = constant {type: i64, value: 3} : i64[]\n"
       "%5 = where %3, %1, %4 : i64[2, 3, 4]\n"
       "%6 = reduce %5 {op: min, axes: [1], keep_dims: true} : i64[2, 1, 4]\n"
       "%7 = compare %1, %6 {op: equal} : bool[2, 3, 4]\n"
       "%8 = cast %7 {type: f32} : f32[2, 3, 4]"},
      {"Hardmax's axis left out before opset 13 flattens at 1", unary("Hardmax", {2, 3, 4}, {}, 11),
       "%2 = view %0 {shape: [2, 12]} : f32[2, 12]", "view %0"},
  };
  check_recorded(rows);
}

// The first reduce, over axis 1, leaves one loss for each of the 2 rows; the reduction attribute
// decides on the second one, over axis 0, or on its absence.
TEST_CASE("ONNX import records the losses' reduction and ignore_index") {
  // The operator is a parameter because both losses take the same operands: scores of [rows,
  // classes] and one i64 class for each row.
  const auto loss = [](const std::string& op, Attributes attributes) {
    return Model()
        .input("x", {2, 3})
        .input("t", {2}, i64)
        .node(op, {"x", "t"}, {"y"}, attributes)
        .output("y");
  };
  const std::string nll = "NegativeLogLikelihoodLoss";
  const std::string sce = "SoftmaxCrossEntropyLoss";
  // SoftmaxCrossEntropyLoss takes raw scores, so its numbers run two higher than the other loss's:
  // the reduces are %9 and %11 instead of %7 and %9. An absent ignore_index is checked by
  // expecting no not_equal line at all, which an index silently defaulting to some class would
  // break. The given values 1 and 2 are both valid classes among the 3.
  const std::vector<Recorded> rows = {
      {"NegativeLogLikelihoodLoss's reduction left out is mean", loss(nll, {}),
       "%7 = reduce %6 {op: sum, axes: [1], keep_dims: false} : f32[2]\n"
       "%9 = reduce %8 {op: mean, axes: [0], keep_dims: false} : f32[]",
       "reduce"},
      {"NegativeLogLikelihoodLoss's reduction mean",
       loss(nll, {{"reduction", std::string("mean")}}),
       "%7 = reduce %6 {op: sum, axes: [1], keep_dims: false} : f32[2]\n"
       "%9 = reduce %8 {op: mean, axes: [0], keep_dims: false} : f32[]",
       "reduce"},
      {"NegativeLogLikelihoodLoss's reduction sum", loss(nll, {{"reduction", std::string("sum")}}),
       "%7 = reduce %6 {op: sum, axes: [1], keep_dims: false} : f32[2]\n"
       "%9 = reduce %8 {op: sum, axes: [0], keep_dims: false} : f32[]",
       "reduce"},
      {"NegativeLogLikelihoodLoss's reduction none",
       loss(nll, {{"reduction", std::string("none")}}),
       "%7 = reduce %6 {op: sum, axes: [1], keep_dims: false} : f32[2]", "reduce"},
      {"NegativeLogLikelihoodLoss's other reduction is refused",
       loss(nll, {{"reduction", std::string("max")}}),
       "refused: reduction 'max' is none of none, sum and mean"},
      {"NegativeLogLikelihoodLoss's ignore_index left out ignores nothing", loss(nll, {}), "",
       "not_equal"},
      {"NegativeLogLikelihoodLoss's ignore_index", loss(nll, {{"ignore_index", 1}}),
       "%9 = constant {type: i64, value: 1} : i64[]", "constant {type: i64"},
      {"SoftmaxCrossEntropyLoss's scores are a softmax along axis 1", loss(sce, {}),
       "%2 = softmax %0 {axis: 1} : f32[2, 3]", "softmax"},
      {"SoftmaxCrossEntropyLoss's reduction left out is mean", loss(sce, {}),
       "%9 = reduce %8 {op: sum, axes: [1], keep_dims: false} : f32[2]\n"
       "%11 = reduce %10 {op: mean, axes: [0], keep_dims: false} : f32[]",
       "reduce"},
      {"SoftmaxCrossEntropyLoss's reduction sum", loss(sce, {{"reduction", std::string("sum")}}),
       "%9 = reduce %8 {op: sum, axes: [1], keep_dims: false} : f32[2]\n"
       "%11 = reduce %10 {op: sum, axes: [0], keep_dims: false} : f32[]",
       "reduce"},
      {"SoftmaxCrossEntropyLoss's reduction none", loss(sce, {{"reduction", std::string("none")}}),
       "%9 = reduce %8 {op: sum, axes: [1], keep_dims: false} : f32[2]", "reduce"},
      {"SoftmaxCrossEntropyLoss's ignore_index left out ignores nothing", loss(sce, {}), "",
       "not_equal"},
      {"SoftmaxCrossEntropyLoss's ignore_index", loss(sce, {{"ignore_index", 2}}),
       "%11 = constant {type: i64, value: 2} : i64[]", "constant {type: i64"},
  };
  check_recorded(rows);
}

}  // namespace onnx_test
