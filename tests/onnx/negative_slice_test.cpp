// A Slice with a negative step: a flip of the axis it walks backwards, then
// a forward slice of the flipped positions, as the recorded options show;
// integers known at import are reversed there and then.

#include <doctest/doctest.h>

#include <climits>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "onnx/onnx_model.hpp"

namespace {

using onnx_test::imported_text;
using onnx_test::Model;

// x of `shape`, sliced along `axis` from `start` to `end` by `step`.
Model backward_slice(std::initializer_list<onnx_test::Dim> shape, std::int64_t axis,
                     std::int64_t start, std::int64_t end, std::int64_t step) {
  return Model()
      .input("x", shape)
      .ints("starts", {start})
      .ints("ends", {end})
      .ints("axes", {axis})
      .ints("steps", {step})
      .node("Slice", {"x", "starts", "ends", "axes", "steps"}, {"y"})
      .output("y");
}

}  // namespace

TEST_CASE("ONNX import: a negative Slice step is a flip, then a forward slice") {
  struct Case {
    std::string name;
    Model model;
    // The operation lines of the imported graph's text, after its input.
    std::string operations;
  };
  const std::vector<Case> cases = {
      {"the whole axis reversed", backward_slice({10}, 0, -1, INT64_MIN, -1),
       "%1 = flip %0 {axes: [0]} : f32[10]\n"},
      {"every third from 8 down to 2", backward_slice({10}, 0, 8, 1, -3),
       "%1 = flip %0 {axes: [0]} : f32[10]\n"
       "%2 = slice %1 {axis: 0, start: 1, stop: 8, step: 3} : f32[3]\n"},
      {"a negative axis, start and end, the end clamped to before the first",
       backward_slice({4, 6}, -1, -1, -7, -2),
       "%1 = flip %0 {axes: [1]} : f32[4, 6]\n"
       "%2 = slice %1 {axis: 1, start: 0, stop: 6, step: 2} : f32[4, 3]\n"},
      {"one element: a forward slice alone", backward_slice({10}, 0, 4, 3, -1),
       "%1 = slice %0 {axis: 0, start: 4, stop: 5, step: 1} : f32[1]\n"},
      {"a step past the extent takes the start alone", backward_slice({10}, 0, 6, -100, -50),
       "%1 = slice %0 {axis: 0, start: 6, stop: 7, step: 1} : f32[1]\n"},
      {"a start before the end: empty", backward_slice({10}, 0, 2, 5, -1),
       "%1 = slice %0 {axis: 0, start: 0, stop: 0, step: 1} : f32[0]\n"},
  };
  for (const Case& c : cases) {
    CAPTURE(c.name);
    const std::string text = imported_text(c.model);
    CAPTURE(text);
    const std::size_t first = text.find("%1 = ");
    REQUIRE(first != std::string::npos);
    const std::size_t outputs = text.find("output ");
    CHECK(text.substr(first, outputs - first) == c.operations);
  }
}

TEST_CASE("ONNX import: a shape known at import is reversed there, by a negative step") {
  // Reshape(x, Slice(Shape(x), -1, INT64_MIN, step -1)): x [2, 3, 4] as
  // [4, 3, 2], with no flip in the graph.
  const Model model = Model()
                          .input("x", {2, 3, 4})
                          .ints("starts", {-1})
                          .ints("ends", {INT64_MIN})
                          .ints("axes", {0})
                          .ints("steps", {-1})
                          .node("Shape", {"x"}, {"s"})
                          .node("Slice", {"s", "starts", "ends", "axes", "steps"}, {"r"})
                          .node("Reshape", {"x", "r"}, {"y"})
                          .output("y");
  const std::string text = imported_text(model);
  CAPTURE(text);
  CHECK(text.find("%1 = view %0 {shape: [4, 3, 2]} : f32[4, 3, 2]\n") != std::string::npos);
  CHECK(text.find("flip") == std::string::npos);
}
