// What the shape and layout operators record: each attribute (or operand
// that stands for one in later operator sets) given, and left out.

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "onnx/recorded_operations.hpp"

namespace onnx_test {
namespace {

// `op` on x [2, 3, 4] and, when given, the known operand `known` (k).
Model on_x(const std::string& op, const Ints& known, Attributes attributes = {}) {
  // The graph input x becomes %0, so the operation recorded for `op` reads %0 and takes %1.
  Model model;
  // The three extents differ and multiply to 24, so a permuted, tiled or flattened result shows in
  // its shape which axis went where.
  model.input("x", {2, 3, 4});
  // An empty `known` means that the node has no second operand. A case that needs an operand which
  // is present but has no entries can't come through here and has to build its own model.
  if (known.empty()) {
    model.node(op, {"x"}, {"y"}, attributes);
  } else {
    // `k` is declared before the node that reads it. Its values are known at import, so they end
    // up in the attributes of the recorded line and `k` takes no % number: a Reshape by `k` is
    // still %1 reading %0.
    model.ints("k", known).node(op, {"x", "k"}, {"y"}, attributes);
  }
  return model.output("y");
}

}  // namespace

// A view keeps the element count, 24 for x. Reshape to [4, -1] gives 24 / 4 = 6 for the -1. In [0,
// 12] the 0 copies extent 2, and 2 * 12 = 24 fits; with allowzero 1 the count is 0 * 12 = 0, hence
// the refusal. Flatten multiplies the extents before its axis and those from it on: axis 2 gives 2
// * 3 = 6 and 4, axis -1 is 3 - 1 = 2 and so the same, and axis 0 has nothing before it, which
// counts as 1.
TEST_CASE("ONNX import records the views of Reshape, Flatten, Squeeze and Unsqueeze") {
  // Squeeze's x [1, 3, 1, 2] has two extents of 1, so naming axis 2 alone, or -2 in rank 4, leaves
  // the leading 1 and can't be mistaken for the default, which drops both. Unsqueeze counts its
  // axes in the result: [3, 2] with two new axes has rank 4, so -1 is axis 3 and the 1s land at 1
  // and 3, giving [3, 1, 2, 1]. Counted in the input's rank, -1 would be axis 1 and collide with
  // the other entry.
  const std::vector<Recorded> rows = {
      {"Reshape infers its -1", on_x("Reshape", {4, -1}),
       "%1 = view %0 {shape: [4, 6]} : f32[4, 6]"},
      {"Reshape's allowzero left out: a 0 copies the input's extent", on_x("Reshape", {0, 12}),
       "%1 = view %0 {shape: [2, 12]} : f32[2, 12]"},
      {"Reshape's allowzero 0", on_x("Reshape", {0, 12}, {{"allowzero", 0}}),
       "%1 = view %0 {shape: [2, 12]} : f32[2, 12]"},
      {"Reshape's allowzero 1: a 0 is an extent of 0", on_x("Reshape", {0, 12}, {{"allowzero", 1}}),
       "refused: the shape f32[0, 12] holds a different number of elements"},
      {"Flatten's axis left out is 1", on_x("Flatten", {}),
       "%1 = view %0 {shape: [2, 12]} : f32[2, 12]"},
      {"Flatten's axis", on_x("Flatten", {}, {{"axis", 2}}),
       "%1 = view %0 {shape: [6, 4]} : f32[6, 4]"},
      {"Flatten's axis counted from the end", on_x("Flatten", {}, {{"axis", -1}}),
       "%1 = view %0 {shape: [6, 4]} : f32[6, 4]"},
      {"Flatten's axis 0", on_x("Flatten", {}, {{"axis", 0}}),
       "%1 = view %0 {shape: [1, 24]} : f32[1, 24]"},
      {"Squeeze's axes left out: every extent of 1",
       Model().input("x", {1, 3, 1, 2}).node("Squeeze", {"x"}, {"y"}).output("y"),
       "%1 = view %0 {shape: [3, 2]} : f32[3, 2]"},
      {"Squeeze's axes attribute before opset 13",
       Model(11)
           .input("x", {1, 3, 1, 2})
           .node("Squeeze", {"x"}, {"y"}, {{"axes", Ints{2}}})
           .output("y"),
       "%1 = view %0 {shape: [1, 3, 2]} : f32[1, 3, 2]"},
      {"Squeeze's axes operand from opset 13",
       Model()
           .input("x", {1, 3, 1, 2})
           .ints("a", {-2})
           .node("Squeeze", {"x", "a"}, {"y"})
           .output("y"),
       "%1 = view %0 {shape: [1, 3, 2]} : f32[1, 3, 2]"},
      {"Unsqueeze's axes attribute before opset 13",
       Model(11)
           .input("x", {3, 2})
           .node("Unsqueeze", {"x"}, {"y"}, {{"axes", Ints{0, 3}}})
           .output("y"),
       "%1 = view %0 {shape: [1, 3, 2, 1]} : f32[1, 3, 2, 1]"},
      {"Unsqueeze's axes operand from opset 13, counted in the result's rank",
       Model()
           .input("x", {3, 2})
           .ints("a", {-1, 1})
           .node("Unsqueeze", {"x", "a"}, {"y"})
           .output("y"),
       "%1 = view %0 {shape: [3, 1, 2, 1]} : f32[3, 1, 2, 1]"},
      {"Unsqueeze's axes left out is refused",
       Model().input("x", {3, 2}).node("Unsqueeze", {"x"}, {"y"}).output("y"),
       "refused: it names no axes"},
  };
  check_recorded(rows);
}

// Result axis i of Transpose takes input axis perm[i], so [1, 2, 0] turns [2, 3, 4] into [3, 4,
// 2]. The inverse reading would give [4, 2, 3], so this perm also pins the direction, which a
// plain swap of two axes could not. Negative entries are recorded already resolved: -2 and -1 in
// rank 3 become 1 and 2.
TEST_CASE("ONNX import records Transpose's perm, Expand's shape and Tile's repeats") {
  // Expand aligns shapes from the last axis: x counts as [1, 2, 3, 4] against the target [3, 1, 1,
  // 1], the target's 1s keep x's extents and its 3 stretches the added axis. The record therefore
  // holds the broadcast shape [3, 2, 3, 4], which differs from the operand. Tile multiplies per
  // axis: 2 * 1, 3 * 2 and 4 * 3.
  const std::vector<Recorded> rows = {
      {"Transpose's perm left out reverses the axes", on_x("Transpose", {}),
       "%1 = permute %0 {axes: [2, 1, 0]} : f32[4, 3, 2]"},
      {"Transpose's perm", on_x("Transpose", {}, {{"perm", Ints{1, 2, 0}}}),
       "%1 = permute %0 {axes: [1, 2, 0]} : f32[3, 4, 2]"},
      {"Transpose's perm counted from the end", on_x("Transpose", {}, {{"perm", Ints{-2, -1, 0}}}),
       "%1 = permute %0 {axes: [1, 2, 0]} : f32[3, 4, 2]"},
      {"Transpose by the identity records nothing",
       on_x("Transpose", {}, {{"perm", Ints{0, 1, 2}}}), ""},
      {"Expand broadcasts both ways", on_x("Expand", {3, 1, 1, 1}),
       "%1 = expand %0 {shape: [3, 2, 3, 4]} : f32[3, 2, 3, 4]"},
      {"Tile's repeats, per axis", on_x("Tile", {1, 2, 3}),
       "%1 = tile %0 {repeats: [1, 2, 3]} : f32[2, 6, 12]"},
  };
  check_recorded(rows);
}

// Pad's inputs move with the operator set: the paddings attribute in opset 1, the pads and value
// attributes up to opset 10, operands from 11, and an axes operand from 18. The rows expect the
// same before and after lists from each form, so the opset given to Model decides which reading is
// under test.
TEST_CASE("ONNX import records Pad's widths, mode, fill value and axes") {
  // Opset 17 lies below 18, where the axes operand arrives, so the widths here cover every axis of
  // x in order.
  const auto pad = [](Attributes attributes, std::int64_t opset = 17) {
    // Four different widths tell the two possible layouts apart. Begins then ends gives 5 + 1 + 3
    // = 9 and 6 + 2 + 4 = 12; a begin and end pair per axis would give 5 + 1 + 2 = 8 and 6 + 3 + 4
    // = 13.
    return Model(opset)
        .input("x", {5, 6})
        .ints("p", {1, 2, 3, 4})
        .node("Pad", {"x", "p"}, {"y"}, attributes)
        .output("y");
  };
  // Opset 10 is the last in which the widths and the fill value are attributes, so the node reads
  // x alone. A fill of 1.5 has no operand to come from and must first be recorded as a constant,
  // %1, which moves the pad to %2. A fill of 0 is what constant padding uses anyway and needs no
  // constant.
  const auto pad_10 = [](Attributes attributes) {
    return Model(10).input("x", {5, 6}).node("Pad", {"x"}, {"y"}, attributes).output("y");
  };
  // In the opset 18 row the widths [1, 2, 3, 4] belong to the axes [-1, 0] in that order. Axis 2
  // gets 1 before and 3 after, 4 + 1 + 3 = 8; axis 0 gets 2 and 4, 2 + 2 + 4 = 8; axis 1 isn't
  // named and gets zeros. The record is in axis order again: before [2, 0, 1], after [4, 0, 3].
  const std::vector<Recorded> rows = {
      {"the widths: every axis's begin, then every axis's end; mode left out is constant", pad({}),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
      {"mode constant", pad({{"mode", std::string("constant")}}),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
      {"mode reflect", pad({{"mode", std::string("reflect")}}),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: reflect} : f32[9, 12]"},
      {"mode edge", pad({{"mode", std::string("edge")}}),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: edge} : f32[9, 12]"},
      {"another mode is refused", pad({{"mode", std::string("wrap")}}),
       "refused: Pad mode 'wrap' has no equivalent (constant, reflect and edge have)"},
      {"the fill value from opset 11 is operand 2",
       Model()
           .input("x", {5, 6})
           .input("v", {})
           .ints("p", {1, 2, 3, 4})
           .node("Pad", {"x", "p", "v"}, {"y"})
           .output("y"),
       "%2 = pad %0, %1 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
      {"the axes operand from opset 18 names the axes the widths cover",
       Model(18)
           .input("x", {2, 3, 4})
           .ints("p", {1, 2, 3, 4})
           .ints("a", {-1, 0})
           .node("Pad", {"x", "p", "", "a"}, {"y"})
           .output("y"),
       "%1 = pad %0 {before: [2, 0, 1], after: [4, 0, 3], mode: constant} : f32[8, 3, 8]"},
      {"before opset 11, the pads attribute", pad_10({{"pads", Ints{1, 2, 3, 4}}}),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
      {"before opset 11, the value attribute",
       pad_10({{"pads", Ints{1, 2, 3, 4}}, {"value", 1.5F}}),
       "%1 = constant {type: f32, value: 1.5} : f32[]\n"
       "%2 = pad %0, %1 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
      {"before opset 11, the value attribute of 0 fills as the default does",
       pad_10({{"pads", Ints{1, 2, 3, 4}}, {"value", 0.0F}}),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
      {"before opset 11, pads left out is refused", pad_10({}),
       "refused: Pad needs its pads attribute"},
      {"in opset 1, the paddings attribute",
       Model(1)
           .input("x", {5, 6})
           .node("Pad", {"x"}, {"y"}, {{"paddings", Ints{1, 2, 3, 4}}})
           .output("y"),
       "%1 = pad %0 {before: [1, 2], after: [3, 4], mode: constant} : f32[9, 12]"},
  };
  check_recorded(rows);
}

// The recorded resize holds sizes and no scales, so scales have to be resolved against x's extents
// at import. That is why the rows for sizes, scales and axes can share one expected line.
TEST_CASE("ONNX import records Resize's extents from its sizes, scales and axes") {
  // The opset picks the operand layout: scales are operand 1 in opset 10, but operand 2 from 11
  // on, with sizes as operand 3. Opset 18 is needed for the axes and keep_aspect_ratio_policy
  // attributes.
  const auto resize = [](std::int64_t opset) {
    Model model(opset);
    // The wanted sizes 8 and 3 double the 4 and halve the 6, so exchanged axes or an inverted
    // scale would change the result.
    model.input("x", {1, 1, 4, 6});
    // Returned by value, so each row goes on building its own model.
    return model;
  };
  // The scales 2 and 0.5 give 4 * 2 = 8 and 6 * 0.5 = 3. In the rounding row 4 * 1.9 = 7.6 becomes
  // 7, which excludes rounding to nearest, and 6 * 0.4 = 2.4 becomes 2, which excludes rounding
  // up. With axes [3, -2] the sizes [3, 8] pair by position: axis 3 gets 3, axis 2 gets 8, and
  // axes 0 and 1 keep their extent of 1.
  const std::vector<Recorded> rows = {
      {"sizes",
       resize(13).ints("s", {1, 1, 8, 3}).node("Resize", {"x", "", "", "s"}, {"y"}).output("y"),
       "%1 = resize %0 {sizes: [1, 1, 8, 3]} : f32[1, 1, 8, 3]"},
      {"scales, operand 2 from opset 11",
       resize(13)
           .floats("c", {1.0F, 1.0F, 2.0F, 0.5F}, {4})
           .node("Resize", {"x", "", "c"}, {"y"})
           .output("y"),
       "%1 = resize %0 {sizes: [1, 1, 8, 3]} : f32[1, 1, 8, 3]"},
      {"scales, operand 1 in opset 10",
       resize(10)
           .floats("c", {1.0F, 1.0F, 2.0F, 0.5F}, {4})
           .node("Resize", {"x", "c"}, {"y"})
           .output("y"),
       "%1 = resize %0 {sizes: [1, 1, 8, 3]} : f32[1, 1, 8, 3]"},
      {"scales rounded down",
       resize(13)
           .floats("c", {1.0F, 1.0F, 1.9F, 0.4F}, {4})
           .node("Resize", {"x", "", "c"}, {"y"})
           .output("y"),
       "%1 = resize %0 {sizes: [1, 1, 7, 2]} : f32[1, 1, 7, 2]"},
      {"axes from opset 18 name the axes the sizes cover",
       resize(18)
           .ints("s", {3, 8})
           .node("Resize", {"x", "", "", "s"}, {"y"}, {{"axes", Ints{3, -2}}})
           .output("y"),
       "%1 = resize %0 {sizes: [1, 1, 8, 3]} : f32[1, 1, 8, 3]"},
      {"keep_aspect_ratio_policy stretch is the default's",
       resize(18)
           .ints("s", {1, 1, 8, 3})
           .node("Resize", {"x", "", "", "s"}, {"y"},
                 {{"keep_aspect_ratio_policy", std::string("stretch")}})
           .output("y"),
       "%1 = resize %0 {sizes: [1, 1, 8, 3]} : f32[1, 1, 8, 3]"},
      {"another keep_aspect_ratio_policy is refused",
       resize(18)
           .ints("s", {1, 1, 8, 3})
           .node("Resize", {"x", "", "", "s"}, {"y"},
                 {{"keep_aspect_ratio_policy", std::string("not_larger")}})
           .output("y"),
       "refused: Resize keep_aspect_ratio_policy 'not_larger' has no equivalent (stretch has)"},
  };
  check_recorded(rows);
}

// The expected texts have two kinds of failure: "unreadable" where Concat lacks its axis,
// "refused" where a Split can't be made to fit. The prefix is part of the comparison text, so a
// change of kind needs a change here.
TEST_CASE("ONNX import records Concat's axis, Split's sizes and Slice's bounds") {
  // `sizes` becomes the split operand, which exists from opset 13 on; older models pass the split
  // attribute in `attributes` instead. Leaving both out asks for parts derived from the extent and
  // the number of outputs.
  const auto split = [](std::int64_t opset, std::size_t outputs, Attributes attributes,
                        const Ints& sizes = {}) {
    Model model(opset);
    // 7 divides evenly by none of 2, 3 and 4, while 6 divides by 3, so one input serves both the
    // equal and the rounded cases.
    model.input("x", {7, 6});
    if (!sizes.empty()) {
      model.ints("s", sizes);
    }
    // These must match the literal output names in the switch, in the same order, since the loop
    // below declares the graph outputs from them.
    const std::vector<std::string> names{"a", "b", "c", "d"};
    // Only the case of two outputs hands `s` to the node. With three or four outputs, `sizes`
    // would be declared but not read.
    switch (outputs) {
      case 2:
        // The conditional is used as a statement: either arm adds its node to `model` in place,
        // and the value of the call is dropped.
        sizes.empty() ? model.node("Split", {"x"}, {"a", "b"}, attributes)
                      : model.node("Split", {"x", "s"}, {"a", "b"}, attributes);
        break;
      case 3: model.node("Split", {"x"}, {"a", "b", "c"}, attributes); break;
      default: model.node("Split", {"x"}, {"a", "b", "c", "d"}, attributes); break;
    }
    // `outputs` has to be 2, 3 or 4: the default case builds a node with four results, and `names`
    // has four entries to index.
    for (std::size_t i = 0; i < outputs; ++i) {
      model.output(names[i]);
    }
    return model;
  };
  // The four lists are parallel: entry i of each describes one cut, so they need the same length.
  // Starts [1], ends [-1], axes [1], steps [2] cut axis 1 of extent 6 from 1 to 6 - 1 = 5 by 2,
  // which takes indices 1 and 3 and leaves an extent of 2.
  const auto slice = [](const Ints& starts, const Ints& ends, const Ints& axes, const Ints& steps) {
    return Model()
        .input("x", {4, 6})
        .ints("s", starts)
        .ints("e", ends)
        .ints("a", axes)
        .ints("t", steps)
        .node("Slice", {"x", "s", "e", "a", "t"}, {"y"})
        .output("y");
  };
  // From opset 18 each part is the extent over the count, rounded up, and the last takes the rest:
  // 7 into 4 gives 2, 2, 2, 1, and 6 into 4 gives 2, 2, 2, 0. For 5 into 4, three parts of 2
  // already need 6, hence the refusal. Slice records one operation per axis that it really cuts:
  // bounds -100 and 100 clamp to the whole of axis 1 and leave no line, while cuts on two axes
  // chain, the second reading %1.
  const std::vector<Recorded> rows = {
      {"Concat's axis counted from the end",
       Model()
           .input("x", {2, 3})
           .input("z", {2, 1})
           .node("Concat", {"x", "z"}, {"y"}, {{"axis", -1}})
           .output("y"),
       "%2 = concat %0, %1 {axis: 1} : f32[2, 4]"},
      {"Concat's axis left out is unreadable",
       Model().input("x", {2, 3}).input("z", {2, 1}).node("Concat", {"x", "z"}, {"y"}).output("y"),
       "unreadable: Concat needs an axis"},
      {"Split's axis left out is 0, and before opset 18 the parts are equal", split(17, 2, {}),
       "refused: extent 7 does not split into 2 parts"},
      {"Split's axis, equal parts", split(17, 3, {{"axis", 1}}),
       "%1, %2, %3 = split %0 {axis: 1, sizes: [2, 2, 2]} : f32[7, 2], f32[7, 2], f32[7, 2]"},
      {"Split's split attribute before opset 13", split(11, 2, {{"split", Ints{5, 2}}}),
       "%1, %2 = split %0 {axis: 0, sizes: [5, 2]} : f32[5, 6], f32[2, 6]"},
      {"Split's split operand from opset 13", split(13, 2, {{"axis", -1}}, {1, 5}),
       "%1, %2 = split %0 {axis: 1, sizes: [1, 5]} : f32[7, 1], f32[7, 5]"},
      {"Split's num_outputs from opset 18: parts rounded up, the last one smaller",
       split(18, 4, {{"num_outputs", 4}}),
       "%1, %2, %3, %4 = split %0 {axis: 0, sizes: [2, 2, 2, 1]} : f32[2, 6], f32[2, 6], "
       "f32[2, 6], f32[1, 6]"},
      {"Split into parts rounded up, by the outputs' count", split(18, 3, {}),
       "%1, %2, %3 = split %0 {axis: 0, sizes: [3, 3, 1]} : f32[3, 6], f32[3, 6], f32[1, 6]"},
      {"Split into parts rounded up that leave nothing for the last",
       split(18, 4, {{"num_outputs", 4}, {"axis", 1}}),
       "%1, %2, %3, %4 = split %0 {axis: 1, sizes: [2, 2, 2, 0]} : f32[7, 2], f32[7, 2], "
       "f32[7, 2], f32[7, 0]"},
      {"Split into parts rounded up past the extent is refused",
       Model(18)
           .input("x", {5})
           .node("Split", {"x"}, {"a", "b", "c", "d"}, {{"num_outputs", 4}})
           .output("a")
           .output("b")
           .output("c")
           .output("d"),
       "refused: extent 5 does not split into 4 parts"},
      {"Slice: starts, ends, axes and steps", slice({1}, {-1}, {1}, {2}),
       "%1 = slice %0 {axis: 1, start: 1, stop: 5, step: 2} : f32[4, 2]"},
      {"Slice's bounds clamped to the extent", slice({-100, 1}, {100, 3}, {1, 0}, {1, 1}),
       "%1 = slice %0 {axis: 0, start: 1, stop: 3, step: 1} : f32[2, 6]"},
      {"Slice's axes and steps left out: from axis 0, by 1",
       Model()
           .input("x", {4, 6})
           .ints("s", {1, 2})
           .ints("e", {3, 5})
           .node("Slice", {"x", "s", "e"}, {"y"})
           .output("y"),
       "%1 = slice %0 {axis: 0, start: 1, stop: 3, step: 1} : f32[2, 6]\n"
       "%2 = slice %1 {axis: 1, start: 2, stop: 5, step: 1} : f32[2, 3]"},
      {"Slice's attributes before opset 10",
       Model(9)
           .input("x", {4, 6})
           .node("Slice", {"x"}, {"y"},
                 {{"starts", Ints{2}}, {"ends", Ints{5}}, {"axes", Ints{-1}}})
           .output("y"),
       "%1 = slice %0 {axis: 1, start: 2, stop: 5, step: 1} : f32[4, 3]"},
      {"Slice's attributes before opset 10, axes left out",
       Model(9)
           .input("x", {4, 6})
           .node("Slice", {"x"}, {"y"}, {{"starts", Ints{2}}, {"ends", Ints{3}}})
           .output("y"),
       "%1 = slice %0 {axis: 0, start: 2, stop: 3, step: 1} : f32[1, 6]"},
  };
  check_recorded(rows);
}

TEST_CASE("ONNX import records Gather's axis, Shape's bounds, Cast's type and the fills") {
  // The two indices in `i` replace the extent of the gathered axis, so the shape shows which axis
  // was read: [2, 6] for axis 0 and [4, 2] for axis 1.
  const auto gather = [](Attributes attributes) {
    return Model()
        .input("x", {4, 6})
        .input("i", {2}, onnx::TensorProto::INT64)
        .node("Gather", {"x", "i"}, {"y"}, attributes)
        .output("y");
  };
  // Shape's result as the target of an Expand of z [1].
  const auto shape = [](Attributes attributes) {
    // Shape's result is known at import and gets no line of its own, so it is made visible through
    // the Expand that uses it. An extent of 1 in z broadcasts to whatever extents come out. The
    // inputs are %0 and %1, which makes the expand %2.
    return Model()
        .input("x", {2, 3, 4})
        .input("z", {1})
        .node("Shape", {"x"}, {"s"}, attributes)
        .node("Expand", {"z", "s"}, {"y"})
        .output("y");
  };
  // Shape's bounds cut the list [2, 3, 4]: start 1 leaves [3, 4], and end -1 is 3 - 1 = 2 and
  // leaves [2, 3]. CastLike takes just the type of `t`, so %1 doesn't appear as an operand of the
  // cast. Dropout below opset 7 trains unless is_test is 1, yet a ratio of 0 makes training the
  // same as inference and is accepted. ConstantOfShape doesn't read x, but x still holds %0, so
  // the fill is %1.
  const std::vector<Recorded> rows = {
      {"Gather's axis left out is 0", gather({}), "%2 = gather %0, %1 {axis: 0} : f32[2, 6]"},
      {"Gather's axis", gather({{"axis", 1}}), "%2 = gather %0, %1 {axis: 1} : f32[4, 2]"},
      {"Gather's axis counted from the end", gather({{"axis", -1}}),
       "%2 = gather %0, %1 {axis: 1} : f32[4, 2]"},
      {"Shape's start and end left out: every extent", shape({}),
       "%2 = expand %1 {shape: [2, 3, 4]} : f32[2, 3, 4]"},
      {"Shape's start", shape({{"start", 1}}), "%2 = expand %1 {shape: [3, 4]} : f32[3, 4]"},
      {"Shape's end, counted from the end", shape({{"end", -1}}),
       "%2 = expand %1 {shape: [2, 3]} : f32[2, 3]"},
      {"Cast's to", Model().input("x", {2}).node("Cast", {"x"}, {"y"}, {{"to", 6}}).output("y"),
       "%1 = cast %0 {type: i32} : i32[2]"},
      {"Cast's to left out is unreadable",
       Model().input("x", {2}).node("Cast", {"x"}, {"y"}).output("y"),
       "unreadable: Cast needs its to attribute"},
      {"Dropout at inference records nothing",
       Model(10).input("x", {2}).node("Dropout", {"x"}, {"y"}, {{"ratio", 0.25F}}).output("y"), ""},
      {"Dropout's is_test left out before opset 7 is training, refused",
       Model(6).input("x", {2}).node("Dropout", {"x"}, {"y"}).output("y"),
       "refused: Dropout in training mode (is_test 0, its default before opset 7) has no "
       "equivalent"},
      {"Dropout's is_test 1 before opset 7 is inference",
       Model(6).input("x", {2}).node("Dropout", {"x"}, {"y"}, {{"is_test", 1}}).output("y"), ""},
      {"Dropout's training before opset 7 with a ratio of 0 drops nothing",
       Model(6).input("x", {2}).node("Dropout", {"x"}, {"y"}, {{"ratio", 0.0F}}).output("y"), ""},
      {"CastLike's type is its second operand's",
       Model()
           .input("x", {2})
           .input("t", {1}, onnx::TensorProto::FLOAT16)
           .node("CastLike", {"x", "t"}, {"y"})
           .output("y"),
       "%2 = cast %0 {type: f16} : f16[2]"},
      {"ConstantOfShape's value left out is a float 0",
       Model().input("x", {1}).ints("s", {2, 3}).node("ConstantOfShape", {"s"}, {"y"}).output("y"),
       "%1 = full {shape: [2, 3], type: f32, value: 0} : f32[2, 3]"},
  };
  check_recorded(rows);
}

}  // namespace onnx_test
