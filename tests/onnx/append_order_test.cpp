// The order in which the importer appends a composition's steps: the order
// its formula reads, the same whatever compiler built it. The text form
// here is the raw one (the operations as appended, numbered so), not the
// canonical walk of the other tables, so that a handler whose steps are
// nested calls (whose arguments a compiler may evaluate in either order)
// fails here under one of the two compilers CI builds with.

#include <doctest/doctest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "onnx/onnx_model.hpp"
#include "onnx/recorded.hpp"

namespace onnx_test {
namespace {

// The imported text form as appended, without its first line and the
// operations' names; each line ends in a newline and the whole starts
// with one.
std::string as_appended(const Model& model) {
  const std::string text = imported_text(model);
  std::string_view rest = text;
  rest.remove_prefix(std::min(rest.size(), rest.find('\n') + 1));
  std::string kept = "\n";
  kept.append(rest);
  if (!kept.ends_with('\n')) {
    kept.push_back('\n');
  }
  return kept;
}

Model unary(const std::string& op, std::initializer_list<Dim> x, Attributes attributes = {}) {
  return Model().input("x", x).node(op, {"x"}, {"y"}, attributes).output("y");
}

struct Appended {
  std::string_view name;
  Model model;
  std::string_view expected;
};

}  // namespace

TEST_CASE("ONNX import appends a composition's steps in the order its formula reads") {
  const std::vector<Appended> rows = {
      {"Selu", unary("Selu", {2, 3}), R"(
%0 = host_input "x" f32[2, 3]
%1 = constant {type: f32, value: 0} : f32[]
%2 = compare %0, %1 {op: greater} : bool[2, 3]
%3 = constant {type: f32, value: 1.6732631921768188} : f32[]
%4 = unary %0 {op: exp} : f32[2, 3]
%5 = constant {type: f32, value: 1} : f32[]
%6 = binary %4, %5 {op: subtract} : f32[2, 3]
%7 = binary %3, %6 {op: multiply} : f32[2, 3]
%8 = constant {type: f32, value: 1.0507010221481323} : f32[]
%9 = where %2, %0, %7 : f32[2, 3]
%10 = binary %8, %9 {op: multiply} : f32[2, 3]
output %10
)"},
      {"Shrink", unary("Shrink", {2, 3}), R"(
%0 = host_input "x" f32[2, 3]
%1 = constant {type: f32, value: 0} : f32[]
%2 = constant {type: f32, value: -0.5} : f32[]
%3 = compare %0, %2 {op: less} : bool[2, 3]
%4 = constant {type: f32, value: 0.5} : f32[]
%5 = compare %0, %4 {op: greater} : bool[2, 3]
%6 = add %0, %1 {broadcasting: numpy} : f32[2, 3]
%7 = binary %0, %1 {op: subtract} : f32[2, 3]
%8 = constant {type: f32, value: 0} : f32[]
%9 = where %5, %7, %8 : f32[2, 3]
%10 = where %3, %6, %9 : f32[2, 3]
output %10
)"},
      {"Atanh", unary("Atanh", {2, 3}), R"(
%0 = host_input "x" f32[2, 3]
%1 = constant {type: f32, value: 1} : f32[]
%2 = add %1, %0 {broadcasting: numpy} : f32[2, 3]
%3 = binary %1, %0 {op: subtract} : f32[2, 3]
%4 = binary %2, %3 {op: divide} : f32[2, 3]
%5 = unary %4 {op: log} : f32[2, 3]
%6 = constant {type: f32, value: 2} : f32[]
%7 = binary %5, %6 {op: divide} : f32[2, 3]
output %7
)"},
      {"Celu", unary("Celu", {2, 3}), R"(
%0 = host_input "x" f32[2, 3]
%1 = constant {type: f32, value: 0} : f32[]
%2 = constant {type: f32, value: 1} : f32[]
%3 = binary %0, %2 {op: divide} : f32[2, 3]
%4 = unary %3 {op: exp} : f32[2, 3]
%5 = constant {type: f32, value: 1} : f32[]
%6 = binary %4, %5 {op: subtract} : f32[2, 3]
%7 = binary %1, %0 {op: maximum} : f32[2, 3]
%8 = binary %2, %6 {op: multiply} : f32[2, 3]
%9 = binary %1, %8 {op: minimum} : f32[2, 3]
%10 = add %7, %9 {broadcasting: numpy} : f32[2, 3]
output %10
)"},
      {"Trilu", unary("Trilu", {3, 4}), R"(
%0 = host_input "x" f32[3, 4]
%1 = iota {shape: [3, 4], axis: 1, type: i64} : i64[3, 4]
%2 = iota {shape: [3, 4], axis: 0, type: i64} : i64[3, 4]
%3 = binary %1, %2 {op: subtract} : i64[3, 4]
%4 = constant {type: i64, value: 0} : i64[]
%5 = compare %3, %4 {op: greater_equal} : bool[3, 4]
%6 = constant {type: f32, value: 0} : f32[]
%7 = where %5, %0, %6 : f32[3, 4]
output %7
)"},
      {"MeanVarianceNormalization", unary("MeanVarianceNormalization", {1, 2, 2, 2}), R"(
%0 = host_input "x" f32[1, 2, 2, 2]
%1 = reduce %0 {op: mean, axes: [0, 2, 3], keep_dims: true} : f32[1, 2, 1, 1]
%2 = binary %0, %0 {op: multiply} : f32[1, 2, 2, 2]
%3 = reduce %2 {op: mean, axes: [0, 2, 3], keep_dims: true} : f32[1, 2, 1, 1]
%4 = binary %1, %1 {op: multiply} : f32[1, 2, 1, 1]
%5 = binary %3, %4 {op: subtract} : f32[1, 2, 1, 1]
%6 = unary %5 {op: sqrt} : f32[1, 2, 1, 1]
%7 = binary %0, %1 {op: subtract} : f32[1, 2, 2, 2]
%8 = constant {type: f32, value: 1e-09} : f32[]
%9 = add %6, %8 {broadcasting: numpy} : f32[1, 2, 1, 1]
%10 = binary %7, %9 {op: divide} : f32[1, 2, 2, 2]
output %10
)"},
      {"LRN", unary("LRN", {1, 3, 2, 2}, {{"size", std::int64_t{2}}}), R"(
%0 = host_input "x" f32[1, 3, 2, 2]
%1 = binary %0, %0 {op: multiply} : f32[1, 3, 2, 2]
%2 = full {shape: [1, 1, 2, 2], type: f32, value: 0} : f32[1, 1, 2, 2]
%3 = concat %1, %2 {axis: 1} : f32[1, 4, 2, 2]
%4 = slice %3 {axis: 1, start: 0, stop: 3, step: 1} : f32[1, 3, 2, 2]
%5 = slice %3 {axis: 1, start: 1, stop: 4, step: 1} : f32[1, 3, 2, 2]
%6 = add %4, %5 {broadcasting: numpy} : f32[1, 3, 2, 2]
%7 = constant {type: f32, value: 1} : f32[]
%8 = constant {type: f32, value: 4.999999873689376e-05} : f32[]
%9 = binary %8, %6 {op: multiply} : f32[1, 3, 2, 2]
%10 = add %7, %9 {broadcasting: numpy} : f32[1, 3, 2, 2]
%11 = constant {type: f32, value: 0.75} : f32[]
%12 = binary %10, %11 {op: power} : f32[1, 3, 2, 2]
%13 = binary %0, %12 {op: divide} : f32[1, 3, 2, 2]
output %13
)"},
  };
  for (const Appended& row : rows) {
    CAPTURE(row.name);
    CHECK(as_appended(row.model) == row.expected);
  }
}

}  // namespace onnx_test
