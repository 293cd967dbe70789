// What the windowed operators record: each attribute given (a value that
// shows a swap of begin and end, of two axes or of two siblings) and left
// out (ONNX's default).

#include <doctest/doctest.h>

#include <string>
#include <vector>

#include "onnx/recorded_operations.hpp"

namespace onnx_test {
namespace {

// The weights are [filters, input channels per group, kernel extents], so the default w makes a
// result of 2 channels. x and the kernel are square by default, which means that a difference
// between the two result axes comes from the attributes.
Model conv(Attributes attributes, std::initializer_list<Dim> x = {1, 1, 5, 5},
           std::initializer_list<Dim> w = {2, 1, 3, 3}) {
  // x is %0 and w is %1, so the convolution is %2. The bias row needs a third input and builds its
  // own model, where the convolution moves on to %3.
  return Model()
      .input("x", x)
      .input("w", w)
      .node("Conv", {"x", "w"}, {"y"}, attributes)
      .output("y");
}

// Here the weights start with the input channels, followed by the output channels per group, the
// reverse of Conv. For two groups over 2 channels, w is therefore [2, 1, 3, 3], which gives 2 * 1
// = 2 result channels.
Model conv_transpose(Attributes attributes, std::initializer_list<Dim> x = {1, 1, 3, 3},
                     std::initializer_list<Dim> w = {1, 1, 3, 3}) {
  return Model()
      .input("x", x)
      .input("w", w)
      .node("ConvTranspose", {"x", "w"}, {"y"}, attributes)
      .output("y");
}

// The spatial extents 5 and 6 differ, one odd and one even, so a stride of 2 leaves a remainder on
// the first axis and none on the second when the window is 2. A row raises `opset` when it needs
// an attribute that the default operator set lacks for one of the operators.
Model pool(const std::string& op, Attributes attributes, std::int64_t opset = 17) {
  return Model(opset).input("x", {1, 1, 5, 6}).node(op, {"x"}, {"y"}, attributes).output("y");
}

}  // namespace

// A result extent is (input + paddings - dilated kernel) / stride, rounded down, plus 1, where the
// dilated kernel is dilation * (kernel - 1) + 1. With no attributes that is 5 - 3 + 1 = 3. Pads
// [0, 1, 2, 3] add 0 + 2 and 1 + 3, giving 5 and 7; read as pairs per axis they would give 4 and
// 8. Stride 2 gives 2 / 2 + 1 = 2, and dilation 2 makes the kernel span 5, which fits once.
TEST_CASE("ONNX import records Conv's strides, dilations, pads, groups and auto_pad") {
  // SAME aims at input / stride rounded up, here 5 / 1 = 5 and 6 / 2 = 3, and pads by (result - 1)
  // * stride + dilated kernel - input: 4 + 4 - 5 = 3 and 4 + 3 - 6 = 1. In the dilated row the
  // kernel spans 5 on the first axis, so the padding is 4 + 5 - 5 = 4, split 2 and 2; with the
  // bare kernel of 3 it would be 2. VALID gives (5 - 4) + 1 = 2 and 3 / 2 rounded down plus 1 = 2.
  // The group row has four filters of one channel each, hence 4 result channels.
  const std::vector<Recorded> rows = {
      {"all left out: unit strides and dilations, no padding, one group", conv({}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 1} : f32[1, 2, 3, 3]"},
      {"pads: every axis's begin, then every axis's end", conv({{"pads", Ints{0, 1, 2, 3}}}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: [0, 1], "
       "padding_after: [2, 3], groups: 1} : f32[1, 2, 5, 7]"},
      {"strides, per axis", conv({{"strides", Ints{2, 1}}}),
       "%2 = convolution %0, %1 {stride: [2, 1], dilation: [1, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 1} : f32[1, 2, 2, 3]"},
      {"dilations, per axis", conv({{"dilations", Ints{2, 1}}}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [2, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 1} : f32[1, 2, 1, 3]"},
      {"group", conv({{"group", 2}}, {1, 2, 5, 5}, {4, 1, 3, 3}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 2} : f32[1, 4, 3, 3]"},
      {"kernel_shape that agrees with the weights changes nothing",
       conv({{"kernel_shape", Ints{3, 3}}}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 1} : f32[1, 2, 3, 3]"},
      // A padding of 3 on the first axis (kernel 4), of 1 on the second
      // (kernel 3 by stride 2 over 6): the odd part goes after for
      // SAME_UPPER, before for SAME_LOWER.
      {"auto_pad SAME_UPPER puts the odd padding after",
       conv({{"auto_pad", std::string("SAME_UPPER")}, {"strides", Ints{1, 2}}}, {1, 1, 5, 6},
            {1, 1, 4, 3}),
       "%2 = convolution %0, %1 {stride: [1, 2], dilation: [1, 1], padding_before: [1, 0], "
       "padding_after: [2, 1], groups: 1} : f32[1, 1, 5, 3]"},
      {"auto_pad SAME_LOWER puts the odd padding before",
       conv({{"auto_pad", std::string("SAME_LOWER")}, {"strides", Ints{1, 2}}}, {1, 1, 5, 6},
            {1, 1, 4, 3}),
       "%2 = convolution %0, %1 {stride: [1, 2], dilation: [1, 1], padding_before: [2, 1], "
       "padding_after: [1, 0], groups: 1} : f32[1, 1, 5, 3]"},
      {"auto_pad SAME_UPPER counts the dilated kernel",
       conv({{"auto_pad", std::string("SAME_UPPER")}, {"dilations", Ints{2, 1}}}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [2, 1], padding_before: [2, 1], "
       "padding_after: [2, 1], groups: 1} : f32[1, 2, 5, 5]"},
      {"auto_pad VALID pads nothing, whatever pads says",
       conv({{"auto_pad", std::string("VALID")}, {"strides", Ints{1, 2}}}, {1, 1, 5, 6},
            {1, 1, 4, 3}),
       "%2 = convolution %0, %1 {stride: [1, 2], dilation: [1, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 1} : f32[1, 1, 2, 2]"},
      {"auto_pad NOTSET reads pads",
       conv({{"auto_pad", std::string("NOTSET")}, {"pads", Ints{0, 1, 2, 3}}}),
       "%2 = convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: [0, 1], "
       "padding_after: [2, 3], groups: 1} : f32[1, 2, 5, 7]"},
      {"an unknown auto_pad is refused", conv({{"auto_pad", std::string("SAME")}}),
       "refused: auto_pad SAME is not one of NOTSET, SAME_UPPER, SAME_LOWER, VALID"},
      {"a bias is the third operand",
       Model()
           .input("x", {1, 1, 5, 5})
           .input("w", {2, 1, 3, 3})
           .input("b", {2})
           .node("Conv", {"x", "w", "b"}, {"y"})
           .output("y"),
       "%3 = convolution %0, %1, %2 {stride: [1, 1], dilation: [1, 1], padding_before: [0, 0], "
       "padding_after: [0, 0], groups: 1} : f32[1, 2, 3, 3]"},
  };
  check_recorded(rows);
}

// A result extent is (input - 1) * stride + dilated kernel + output padding - paddings, so padding
// shrinks the result here. The default is 2 + 3 = 5 and stride 2 gives 4 + 3 = 7. The pads row
// takes an input of 4 to leave room: 3 + 3 - (0 + 2) = 4 and 3 + 3 - (1 + 3) = 2. Output padding 1
// with stride 2 makes 7 into 8 on its axis alone.
TEST_CASE("ONNX import records ConvTranspose's geometry, output_padding and output_shape") {
  // SAME with strides [2, 1] aims at 6 and 3, while the unpadded extents are 7 and 5, so 1 and 2
  // must go. An output padding of 1 raises the 7 to 8, and the padding becomes 2, split 1 and 1.
  // For output_shape [2, 8] with strides [1, 2] the unpadded extents are 5 and 7: the first needs
  // a padding of 3, split 2 and 1, and the second is 1 too small, which output padding makes up.
  // The four-entry output_shape starts with batch and channels, and its last two entries are the
  // same 2 and 8.
  const std::vector<Recorded> rows = {
      {"all left out", conv_transpose({}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: "
       "[0, 0], padding_after: [0, 0], output_padding: [0, 0], groups: 1} : f32[1, 1, 5, 5]"},
      {"pads: begins, then ends", conv_transpose({{"pads", Ints{0, 1, 2, 3}}}, {1, 1, 4, 4}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: "
       "[0, 1], padding_after: [2, 3], output_padding: [0, 0], groups: 1} : f32[1, 1, 4, 2]"},
      {"strides", conv_transpose({{"strides", Ints{2, 1}}}),
       "%2 = transposed_convolution %0, %1 {stride: [2, 1], dilation: [1, 1], padding_before: "
       "[0, 0], padding_after: [0, 0], output_padding: [0, 0], groups: 1} : f32[1, 1, 7, 5]"},
      {"dilations", conv_transpose({{"dilations", Ints{2, 1}}}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 1], dilation: [2, 1], padding_before: "
       "[0, 0], padding_after: [0, 0], output_padding: [0, 0], groups: 1} : f32[1, 1, 7, 5]"},
      {"output_padding", conv_transpose({{"strides", Ints{2, 2}}, {"output_padding", Ints{1, 0}}}),
       "%2 = transposed_convolution %0, %1 {stride: [2, 2], dilation: [1, 1], padding_before: "
       "[0, 0], padding_after: [0, 0], output_padding: [1, 0], groups: 1} : f32[1, 1, 8, 7]"},
      {"group", conv_transpose({{"group", 2}}, {1, 2, 3, 3}, {2, 1, 3, 3}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 1], dilation: [1, 1], padding_before: "
       "[0, 0], padding_after: [0, 0], output_padding: [0, 0], groups: 2} : f32[1, 2, 5, 5]"},
      // Paddings of 1 and 2 so that the result is in * stride.
      {"auto_pad SAME_UPPER puts the odd padding after",
       conv_transpose({{"auto_pad", std::string("SAME_UPPER")}, {"strides", Ints{2, 1}}}),
       "%2 = transposed_convolution %0, %1 {stride: [2, 1], dilation: [1, 1], padding_before: "
       "[0, 1], padding_after: [1, 1], output_padding: [0, 0], groups: 1} : f32[1, 1, 6, 3]"},
      {"auto_pad SAME_LOWER puts the odd padding before",
       conv_transpose({{"auto_pad", std::string("SAME_LOWER")}, {"strides", Ints{2, 1}}}),
       "%2 = transposed_convolution %0, %1 {stride: [2, 1], dilation: [1, 1], padding_before: "
       "[1, 1], padding_after: [0, 1], output_padding: [0, 0], groups: 1} : f32[1, 1, 6, 3]"},
      {"auto_pad SAME_UPPER counts output_padding",
       conv_transpose({{"auto_pad", std::string("SAME_UPPER")},
                       {"strides", Ints{2, 1}},
                       {"output_padding", Ints{1, 0}}}),
       "%2 = transposed_convolution %0, %1 {stride: [2, 1], dilation: [1, 1], padding_before: "
       "[1, 1], padding_after: [1, 1], output_padding: [1, 0], groups: 1} : f32[1, 1, 6, 3]"},
      // The formula gives 5 and 5: 4 is 1 short of padding (split as
      // SAME_LOWER splits it unless auto_pad is SAME_UPPER), 6 takes one
      // more output padding.
      {"output_shape, its odd padding before by default",
       conv_transpose({{"output_shape", Ints{2, 8}}, {"strides", Ints{1, 2}}}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 2], dilation: [1, 1], padding_before: "
       "[2, 0], padding_after: [1, 0], output_padding: [0, 1], groups: 1} : f32[1, 1, 2, 8]"},
      {"output_shape with auto_pad SAME_UPPER, its odd padding after",
       conv_transpose({{"output_shape", Ints{2, 8}},
                       {"strides", Ints{1, 2}},
                       {"auto_pad", std::string("SAME_UPPER")}}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 2], dilation: [1, 1], padding_before: "
       "[1, 0], padding_after: [2, 0], output_padding: [0, 1], groups: 1} : f32[1, 1, 2, 8]"},
      {"output_shape as the whole result shape",
       conv_transpose({{"output_shape", Ints{1, 1, 2, 8}}, {"strides", Ints{1, 2}}}),
       "%2 = transposed_convolution %0, %1 {stride: [1, 2], dilation: [1, 1], padding_before: "
       "[2, 0], padding_after: [1, 0], output_padding: [0, 1], groups: 1} : f32[1, 1, 2, 8]"},
  };
  check_recorded(rows);
}

// The two operators share their window arithmetic, so one table runs for both and the expected
// lines differ in the recorded op alone. What belongs to MaxPool or to the global pools follows
// after the loop.
TEST_CASE("ONNX import records MaxPool's and AveragePool's windows, paddings and ceil_mode") {
  // Each pair holds the ONNX operator and the name that the record uses for it. The first element
  // spells out its type because the braced list takes its element type from there; the second then
  // converts to it.
  for (const auto& [op, name] :
       {std::pair<std::string, std::string>{"MaxPool", "max"}, {"AveragePool", "average"}}) {
    // The row titles in the loop don't name the operator, so a failed check would not tell which
    // pass it came from without this.
    CAPTURE(op);
    // The pools read x alone, so each of them is %1 of %0.
    const std::string line = "%1 = pool %0 {op: " + name + ", ";
    // Closes the brace that `line` opens and adds the type. It holds `line` by reference, so it is
    // good for this pass of the loop.
    const auto with = [&](const std::string& options, const std::string& shape) {
      return line + options + "} : f32" + shape;
    };
    // The rows below pick these by index, so a new entry goes at the end, or the indices must be
    // moved along. Over 5 and 6 a [3, 2] window gives 3 and 5; stride 2 makes the first 2 / 2 + 1
    // = 2; pads [0, 1, 2, 0] make them 7 - 3 + 1 = 5 and 7 - 2 + 1 = 6; dilation 2 spans all 5 and
    // leaves 1. A [2, 2] window by 2 has (5 - 2) / 2 = 1.5 steps on the first axis: rounded down
    // it gives 2, rounded up 3, while the second axis gives 3 both ways.
    const std::vector<std::string> expected = {
        with("window: [3, 2], stride: [1, 1], dilation: [1, 1], padding_before: [0, 0], "
             "padding_after: [0, 0], ceil_mode: false",
             "[1, 1, 3, 5]"),
        with("window: [3, 2], stride: [2, 1], dilation: [1, 1], padding_before: [0, 0], "
             "padding_after: [0, 0], ceil_mode: false",
             "[1, 1, 2, 5]"),
        with("window: [3, 2], stride: [1, 1], dilation: [1, 1], padding_before: [0, 1], "
             "padding_after: [2, 0], ceil_mode: false",
             "[1, 1, 5, 6]"),
        with("window: [3, 2], stride: [1, 1], dilation: [2, 1], padding_before: [0, 0], "
             "padding_after: [0, 0], ceil_mode: false",
             "[1, 1, 1, 5]"),
        with("window: [2, 2], stride: [2, 2], dilation: [1, 1], padding_before: [0, 0], "
             "padding_after: [0, 0], ceil_mode: false",
             "[1, 1, 2, 3]"),
        with("window: [2, 2], stride: [2, 2], dilation: [1, 1], padding_before: [0, 0], "
             "padding_after: [0, 0], ceil_mode: true",
             "[1, 1, 3, 3]"),
        with("window: [4, 3], stride: [1, 2], dilation: [1, 1], padding_before: [1, 0], "
             "padding_after: [2, 1], ceil_mode: false",
             "[1, 1, 5, 3]"),
        with("window: [4, 3], stride: [1, 2], dilation: [1, 1], padding_before: [2, 1], "
             "padding_after: [1, 0], ceil_mode: false",
             "[1, 1, 5, 3]"),
        with("window: [4, 3], stride: [1, 2], dilation: [1, 1], padding_before: [0, 0], "
             "padding_after: [0, 0], ceil_mode: false",
             "[1, 1, 2, 2]"),
    };
    // The dilations row uses opset 19, the first in which AveragePool has that attribute. Entry 4
    // serves two rows, since ceil_mode 0 and its absence must record the same. The auto_pad rows
    // take a [4, 3] window by [1, 2], for total paddings of 3 and 1, so that the odd one shows its
    // side on both axes. Without kernel_shape there is nothing to take the window from, as a pool
    // has no weights, hence the refusal.
    const std::vector<Recorded> rows = {
        {"only kernel_shape", pool(op, {{"kernel_shape", Ints{3, 2}}}), expected[0]},
        {"strides", pool(op, {{"kernel_shape", Ints{3, 2}}, {"strides", Ints{2, 1}}}), expected[1]},
        {"pads: begins, then ends",
         pool(op, {{"kernel_shape", Ints{3, 2}}, {"pads", Ints{0, 1, 2, 0}}}), expected[2]},
        {"dilations", pool(op, {{"kernel_shape", Ints{3, 2}}, {"dilations", Ints{2, 1}}}, 19),
         expected[3]},
        {"ceil_mode left out rounds down",
         pool(op, {{"kernel_shape", Ints{2, 2}}, {"strides", Ints{2, 2}}}), expected[4]},
        {"ceil_mode 1 rounds up",
         pool(op, {{"kernel_shape", Ints{2, 2}}, {"strides", Ints{2, 2}}, {"ceil_mode", 1}}),
         expected[5]},
        {"ceil_mode 0 rounds down",
         pool(op, {{"kernel_shape", Ints{2, 2}}, {"strides", Ints{2, 2}}, {"ceil_mode", 0}}),
         expected[4]},
        {"auto_pad SAME_UPPER",
         pool(op, {{"kernel_shape", Ints{4, 3}},
                   {"strides", Ints{1, 2}},
                   {"auto_pad", std::string("SAME_UPPER")}}),
         expected[6]},
        {"auto_pad SAME_LOWER",
         pool(op, {{"kernel_shape", Ints{4, 3}},
                   {"strides", Ints{1, 2}},
                   {"auto_pad", std::string("SAME_LOWER")}}),
         expected[7]},
        {"auto_pad VALID",
         pool(op, {{"kernel_shape", Ints{4, 3}},
                   {"strides", Ints{1, 2}},
                   {"auto_pad", std::string("VALID")}}),
         expected[8]},
        {"kernel_shape left out is refused", pool(op, {}), "refused: kernel_shape is required"},
    };
    check_recorded(rows);
  }
  // storage_order is an attribute of MaxPool, so it can't join the shared table. The global pools
  // take their window from x's spatial extents [5, 6], which leaves one position per channel.
  // Their stride, dilation and paddings are recorded as empty lists, where a windowed pool with
  // those left out records ones and zeros; the two forms compare as different text.
  const std::vector<Recorded> rows = {
      {"MaxPool's storage_order 1 is refused",
       pool("MaxPool", {{"kernel_shape", Ints{3, 2}}, {"storage_order", 1}}),
       "refused: storage_order 1 (column-major indices) has no equivalent"},
      {"MaxPool's storage_order 0 is row-major indices",
       pool("MaxPool", {{"kernel_shape", Ints{3, 2}}, {"storage_order", 0}}),
       "%1 = pool %0 {op: max, window: [3, 2], stride: [1, 1], dilation: [1, 1], padding_before: "
       "[0, 0], padding_after: [0, 0], ceil_mode: false} : f32[1, 1, 3, 5]"},
      {"GlobalMaxPool's window is the input's extent", pool("GlobalMaxPool", {}),
       "%1 = pool %0 {op: max, window: [5, 6], stride: [], dilation: [], padding_before: [], "
       "padding_after: [], ceil_mode: false} : f32[1, 1, 1, 1]"},
      {"GlobalAveragePool's too", pool("GlobalAveragePool", {}),
       "%1 = pool %0 {op: average, window: [5, 6], stride: [], dilation: [], padding_before: [], "
       "padding_after: [], ceil_mode: false} : f32[1, 1, 1, 1]"},
  };
  check_recorded(rows);
}

// The record has room for the inference form alone, so attributes that ask for training are
// refused and those that matter just in training, such as momentum, leave the line unchanged.
TEST_CASE("ONNX import records the channel normalizations' epsilon and groups") {
  // The extent of `c` has to equal x's channel count on axis 1, here 3. One input serves as scale,
  // bias, mean and variance, which is why %1 stands four times in the expected lines.
  const auto batch = [](Attributes attributes) {
    return Model()
        .input("x", {2, 3, 4})
        .input("c", {3})
        .node("BatchNormalization", {"x", "c", "c", "c", "c"}, {"y"}, attributes)
        .output("y");
  };
  // From opset 21 scale and bias hold one value per channel, so `c` has 4 entries for x's 4
  // channels, whatever num_groups is. The opset 18 row can't use this helper, as it needs one
  // value per group.
  const auto group = [](Attributes attributes, std::int64_t opset = 21) {
    return Model(opset)
        .input("x", {2, 4, 5})
        .input("c", {4})
        .node("GroupNormalization", {"x", "c", "c"}, {"y"}, attributes)
        .output("y");
  };
  // In opset 18 `c` is [a, b], one value for each of 2 groups, and each group has 4 / 2 = 2
  // channels. The view to [2, 1], the expand to [2, 2] and the view to [4] give [a, a, b, b], so
  // neighbouring channels share their group's value; repeating the list as a whole would give [a,
  // b, a, b] and mix the groups. Scale and bias are spread separately, though both read %1, which
  // is why the steps appear twice and the norm reads %4 and %7.
  const std::vector<Recorded> rows = {
      {"BatchNormalization's epsilon left out", batch({}),
       "%2 = batch_norm %0, %1, %1, %1, %1 {epsilon: 1e-05} : f32[2, 3, 4]"},
      {"BatchNormalization's epsilon", batch({{"epsilon", 0.125F}}),
       "%2 = batch_norm %0, %1, %1, %1, %1 {epsilon: 0.125} : f32[2, 3, 4]"},
      {"BatchNormalization's momentum changes nothing at inference", batch({{"momentum", 0.5F}}),
       "%2 = batch_norm %0, %1, %1, %1, %1 {epsilon: 1e-05} : f32[2, 3, 4]"},
      {"BatchNormalization's training_mode 0 is inference", batch({{"training_mode", 0}}),
       "%2 = batch_norm %0, %1, %1, %1, %1 {epsilon: 1e-05} : f32[2, 3, 4]"},
      {"BatchNormalization's training_mode 1 is refused", batch({{"training_mode", 1}}),
       "refused: training_mode has no equivalent: only the inference form is read"},
      {"BatchNormalization's is_test left out before opset 7 is training, refused",
       Model(6)
           .input("x", {2, 3, 4})
           .input("c", {3})
           .node("BatchNormalization", {"x", "c", "c", "c", "c"}, {"y"})
           .output("y"),
       "refused: is_test 0 (training, its default before opset 7) has no equivalent: only the "
       "inference form is read"},
      {"BatchNormalization's is_test 1 before opset 7 is inference",
       Model(6)
           .input("x", {2, 3, 4})
           .input("c", {3})
           .node("BatchNormalization", {"x", "c", "c", "c", "c"}, {"y"}, {{"is_test", 1}})
           .output("y"),
       "%2 = batch_norm %0, %1, %1, %1, %1 {epsilon: 1e-05} : f32[2, 3, 4]"},
      {"BatchNormalization's spatial 0 is refused",
       Model(7)
           .input("x", {2, 3, 4})
           .input("c", {3})
           .node("BatchNormalization", {"x", "c", "c", "c", "c"}, {"y"}, {{"spatial", 0}})
           .output("y"),
       "refused: spatial 0 (statistics per element) has no equivalent"},
      {"GroupNormalization's num_groups, epsilon left out", group({{"num_groups", 2}}),
       "%2 = group_norm %0, %1, %1 {groups: 2, epsilon: 1e-05} : f32[2, 4, 5]"},
      {"GroupNormalization's epsilon", group({{"num_groups", 2}, {"epsilon", 0.125F}}),
       "%2 = group_norm %0, %1, %1 {groups: 2, epsilon: 0.125} : f32[2, 4, 5]"},
      {"GroupNormalization's num_groups left out is refused", group({}),
       "refused: num_groups is required"},
      {"GroupNormalization before opset 21: scale and bias per group, spread over its channels",
       Model(18)
           .input("x", {2, 4, 5})
           .input("c", {2})
           .node("GroupNormalization", {"x", "c", "c"}, {"y"}, {{"num_groups", 2}})
           .output("y"),
       "%2 = view %1 {shape: [2, 1]} : f32[2, 1]\n"
       "%3 = expand %2 {shape: [2, 2]} : f32[2, 2]\n"
       "%4 = view %3 {shape: [4]} : f32[4]\n"
       "%5 = view %1 {shape: [2, 1]} : f32[2, 1]\n"
       "%6 = expand %5 {shape: [2, 2]} : f32[2, 2]\n"
       "%7 = view %6 {shape: [4]} : f32[4]\n"
       "%8 = group_norm %0, %4, %7 {groups: 2, epsilon: 1e-05} : f32[2, 4, 5]"},
  };
  // The epsilon of 0.125 is exact in binary floating point, so it prints as written and differs
  // clearly from the default 1e-05.
  check_recorded(rows);
}

}  // namespace onnx_test
