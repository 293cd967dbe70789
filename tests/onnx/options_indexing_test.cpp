// What the indexing operators record: each attribute given (a value that
// shows a swap of two siblings or of two axes) and left out (ONNX's
// default).

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "onnx/recorded_operations.hpp"

namespace onnx_test {
namespace {

// Element type for the operands that hold indices. An input declared without a type is recorded as
// f32, as the results in both tables show.
constexpr int i64 = onnx::TensorProto::INT64;

}  // namespace

// The extents 3 and 4 differ, so the result shape tells which axis was cut to k: k 2 along axis 1
// gives [3, 2], along axis 0 [2, 4]. A negative axis has the rank added before it is recorded, so
// -2 becomes -2 + 2 = 0.
TEST_CASE("ONNX import records TopK's axis, k, largest and sorted") {
  // Here k is a second operand with known contents. It is folded into the option k and takes no
  // number of its own, which is why the two results are %1 and %2, right after x.
  const auto top_k = [](Attributes attributes) {
    return Model()
        .input("x", {3, 4})
        .ints("k", {2})
        .node("TopK", {"x", "k"}, {"v", "i"}, attributes)
        .output("v")
        .output("i");
  };
  // In opset 9 k is an attribute, so the node has x as its one operand. Passing no attributes
  // therefore leaves k out altogether, and the refusal reports it as -1.
  const auto top_k_9 = [](Attributes attributes) {
    return Model(9)
        .input("x", {3, 4})
        .node("TopK", {"x"}, {"v", "i"}, attributes)
        .output("v")
        .output("i");
  };
  const std::vector<Recorded> rows = {
      {"all left out: the last axis, largest, sorted", top_k({}),
       "%1, %2 = top_k %0 {axis: 1, k: 2, largest: true, sorted: true} : f32[3, 2], i64[3, 2]"},
      {"axis", top_k({{"axis", 0}}),
       "%1, %2 = top_k %0 {axis: 0, k: 2, largest: true, sorted: true} : f32[2, 4], i64[2, 4]"},
      {"axis counted from the end", top_k({{"axis", -2}}),
       "%1, %2 = top_k %0 {axis: 0, k: 2, largest: true, sorted: true} : f32[2, 4], i64[2, 4]"},
      {"largest 0", top_k({{"largest", 0}}),
       "%1, %2 = top_k %0 {axis: 1, k: 2, largest: false, sorted: true} : f32[3, 2], i64[3, 2]"},
      {"sorted 0", top_k({{"sorted", 0}}),
       "%1, %2 = top_k %0 {axis: 1, k: 2, largest: true, sorted: false} : f32[3, 2], i64[3, 2]"},
      {"k as an attribute before opset 10", top_k_9({{"k", 3}}),
       "%1, %2 = top_k %0 {axis: 1, k: 3, largest: true, sorted: true} : f32[3, 3], i64[3, 3]"},
      {"k left out before opset 10 is refused", top_k_9({}),
       "refused: k -1 is outside 0 to 4294967295"},
  };
  check_recorded(rows);
}

// Gathering and scattering with indices shaped like x give [3, 4] along either axis, so only the
// printed axis tells those rows apart. OneHot's result shape does show it: 3 indices of depth 4
// give [3, 4] or [4, 3].
TEST_CASE("ONNX import records GatherElements', ScatterElements' and OneHot's axes") {
  const auto elements = [](const std::string& op, Attributes attributes) {
    Model model;
    model.input("x", {3, 4}).input("i", {3, 4}, i64);
    if (op == "GatherElements") {
      model.node(op, {"x", "i"}, {"y"}, attributes);
    } else {
      // The updates are declared after x and i, so they are %2 and the scatter's result is %3,
      // where the gather's is %2.
      model.input("u", {3, 4}).node(op, {"x", "i", "u"}, {"y"}, attributes);
    }
    return model.output("y");
  };
  // The values are off, then on. OneHot's axis counts within the result, which has one more axis
  // than the indices, so -2 becomes -2 + 2 = 0.
  const auto one_hot = [](Attributes attributes, const Ints& values = {0, 1}) {
    return Model()
        .input("i", {3}, i64)
        .ints("d", {4})
        .ints("v", values)
        .node("OneHot", {"i", "d", "v"}, {"y"}, attributes)
        .output("y");
  };
  // The rows that test ScatterElements' axis must carry this reduction: without it the import is
  // refused before an axis could be seen.
  const Attributes add = {{"reduction", std::string("add")}};
  // The rows with a fourth field, the operation's name, expect only the one_hot line. The row with
  // values 5 and 7 spells out everything: a negative index has the depth added (-1 becomes 3),
  // one_hot yields bool, and where picks 7 for true and 5 for false.
  const std::vector<Recorded> rows = {
      {"GatherElements' axis left out is 0", elements("GatherElements", {}),
       "%2 = gather_elements %0, %1 {axis: 0} : f32[3, 4]"},
      {"GatherElements' axis", elements("GatherElements", {{"axis", 1}}),
       "%2 = gather_elements %0, %1 {axis: 1} : f32[3, 4]"},
      {"GatherElements' axis counted from the end", elements("GatherElements", {{"axis", -1}}),
       "%2 = gather_elements %0, %1 {axis: 1} : f32[3, 4]"},
      {"ScatterElements' axis left out is 0", elements("ScatterElements", add),
       "%3 = scatter_add %0, %1, %2 {axis: 0} : f32[3, 4]"},
      {"ScatterElements' axis",
       elements("ScatterElements", {{"reduction", std::string("add")}, {"axis", -1}}),
       "%3 = scatter_add %0, %1, %2 {axis: 1} : f32[3, 4]"},
      {"ScatterElements' reduction left out (none) is refused", elements("ScatterElements", {}),
       "refused: reduction 'none' has no equivalent (only add)"},
      {"ScatterElements' reduction mul is refused",
       elements("ScatterElements", {{"reduction", std::string("mul")}}),
       "refused: reduction 'mul' has no equivalent (only add)"},
      {"OneHot's axis left out is the new last one", one_hot({}),
       "%6 = one_hot %5 {depth: 4, axis: 1, type: i64} : i64[3, 4]", "one_hot"},
      {"OneHot's axis", one_hot({{"axis", 0}}),
       "%6 = one_hot %5 {depth: 4, axis: 0, type: i64} : i64[4, 3]", "one_hot"},
      {"OneHot's axis counted from the end", one_hot({{"axis", -2}}),
       "%6 = one_hot %5 {depth: 4, axis: 0, type: i64} : i64[4, 3]", "one_hot"},
      {"OneHot's values off then on", one_hot({}, {5, 7}),
       "%1 = constant {type: i64, value: 0} : i64[]\n"
       "%2 = compare %0, %1 {op: less} : bool[3]\n"
       "%3 = constant {type: i64, value: 4} : i64[]\n"
       "%4 = add %0, %3 {broadcasting: numpy} : i64[3]\n"
       "%5 = where %2, %4, %0 : i64[3]\n"
       "%6 = one_hot %5 {depth: 4, axis: 1, type: bool} : bool[3, 4]\n"
       "%7 = parameter \"v\" i64[2]\n"
       "%8 = slice %7 {axis: 0, start: 1, stop: 2, step: 1} : i64[1]\n"
       "%9 = view %8 {shape: []} : i64[]\n"
       "%10 = slice %7 {axis: 0, start: 0, stop: 1, step: 1} : i64[1]\n"
       "%11 = view %10 {shape: []} : i64[]\n"
       "%12 = where %6, %9, %11 : i64[3, 4]"},
  };
  check_recorded(rows);
}

}  // namespace onnx_test
