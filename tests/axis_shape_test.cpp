// The shape rules of the kinds that rearrange, pick or join axes: Permute,
// Softmax, Reduce, Slice, Gather and Concat.

#include <doctest/doctest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "graph/op/arg_reduce.hpp"
#include "graph/op/concat.hpp"
#include "graph/op/cumulative.hpp"
#include "graph/op/gather.hpp"
#include "graph/op/one_hot.hpp"
#include "graph/op/pad.hpp"
#include "graph/op/permute.hpp"
#include "graph/op/reduce.hpp"
#include "graph/op/resize.hpp"
#include "graph/op/slice.hpp"
#include "graph/op/softmax.hpp"
#include "graph/op/tile.hpp"
#include "support/payload_outcome.hpp"
#include "support/rule_outcome.hpp"

using graph::Dimensions;
using graph::ReduceOp;
using graph::ReduceOptions;
using graph::SliceOptions;
using graph::TensorShape;
using graph::op::Concat;
using graph::op::Gather;
using graph::op::Permute;
using graph::op::Reduce;
using graph::op::Slice;
using graph::op::Softmax;
using graph::testing::payload_outcome;
using graph::testing::refused;

namespace {

// Runs shape functions on hand-written input shapes and payloads, and compares the text of the
// outcome with the text expected. A result shape and a refusal are both strings here, so one
// equality check serves accepted and refused rows alike, and a changed refusal message fails as
// surely as a wrong extent. Most test cases loop over a local table, with a few checks beside it
// for deep shapes or missing inputs. Rows that break two rules at once fix which check comes
// first. The test cases share no mutable state, only the largest 32-bit value below and
// counting_shape, so they can run in any order.
constexpr std::uint32_t max32 = 4294967295;

// A shape of `rank` axes whose extent at axis i is i + 1: past the 64 axes
// that fit in one word, and distinct on every axis, so a misplaced extent
// shows.
TensorShape counting_shape(std::uint32_t rank) {
  TensorShape shape;
  // Rank 0 skips the loop and leaves a shape without axes. The extents depend on the index alone,
  // so a shorter counting shape is a prefix of a longer one, and no extent is 0.
  for (std::uint32_t axis = 0; axis < rank; ++axis) {
    shape.dimensions.push_back(axis + 1);
  }
  return shape;
}

}  // namespace

// Result axis i takes the extent of input axis axes[i], not the other way round. With [2, 3, 4]
// and {2, 0, 1} that reads extents 4, 2, 3; the inverse reading would give [3, 4, 2], so this row
// tells the two apart.
TEST_CASE("permute reorders the axes by a list that names each exactly once") {
  struct Case {
    // A list of shapes, so that a row can also give no input or two and meet the arity refusal. In
    // the rows, an inner {{}} is one input of rank 0, while a bare {} is no input at all.
    std::vector<TensorShape> inputs;
    Dimensions axes;
    std::string expected;
  };
  // One message covers a list of the wrong length, a repeated axis and an axis past the rank. Rows
  // such as {0, 0} and {0, 2} have the right length, so comparing lengths alone would let them
  // through.
  const std::string refusal = refused("Permute axes must list every input axis once");
  const std::vector<Case> cases = {
      {{{2, 3, 4, 5}}, {0, 2, 1, 3}, "TensorShape([2, 4, 3, 5])"},
      {{{2, 3, 4}}, {2, 0, 1}, "TensorShape([4, 2, 3])"},
      {{{2, 3}}, {1, 0}, "TensorShape([3, 2])"},
      {{{2, 3}}, {0, 1}, "TensorShape([2, 3])"},
      {{{7}}, {0}, "TensorShape([7])"},
      {{{}}, {}, "TensorShape([])"},
      {{{0, 5, 1}}, {1, 2, 0}, "TensorShape([5, 1, 0])"},
      {{{2, 3}}, {0}, refusal},
      {{{2, 3}}, {}, refusal},
      {{{2, 3}}, {0, 1, 0}, refusal},
      {{{2, 3}}, {0, 1, 2}, refusal},
      {{{2, 3}}, {0, 0}, refusal},
      {{{2, 3}}, {1, 1}, refusal},
      {{{2, 3}}, {0, 2}, refusal},
      {{{2, 3}}, {0, max32}, refusal},
      {{{2, 3}}, {64, 0}, refusal},
      {{{}}, {0}, refusal},
      {{}, {}, refused("wrong input arity")},
      {{{2}, {2}}, {0}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    // All rows share one CHECK, so the expected text is logged with a failure to help find the row
    // that caused it.
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::permute_shape, Permute{c.axes}, c.inputs) == c.expected);
  }
}

TEST_CASE("permute and reduce check axes past 64 axes alike") {
  const TensorShape input = counting_shape(70);
  Dimensions reversed;
  TensorShape expected;
  // The test compares before it decrements, so the body sees 69 down to 0 and the unsigned counter
  // never wraps inside it. Result axis 0 gets extent 70 and result axis 69 gets extent 1.
  for (std::uint32_t axis = 70; axis-- > 0;) {
    reversed.push_back(axis);
    expected.dimensions.push_back(axis + 1);
  }
  CHECK(payload_outcome(graph::op::permute_shape, Permute{reversed}, {input}) ==
        graph::to_string(expected));

  // The list still has 70 entries, so its length cannot cause the refusal. Axis 65 stands at
  // positions 0 and 4, which means the duplicate must be noticed among axes beyond the first 64.
  Dimensions repeated = reversed;
  repeated[0] = 65;  // 65 now appears twice, 69 not at all
  CHECK(payload_outcome(graph::op::permute_shape, Permute{repeated}, {input}) ==
        refused("Permute axes must list every input axis once"));
  // 70 is the first value past the last axis. It replaces 69, so the length is right and nothing
  // repeats, which leaves the range as the only rule broken.
  Dimensions beyond = reversed;
  beyond[0] = 70;
  CHECK(payload_outcome(graph::op::permute_shape, Permute{beyond}, {input}) ==
        refused("Permute axes must list every input axis once"));

  // Dropping axes 65 and 3 leaves extents 1 to 3, 5 to 65, 67 to 70.
  TensorShape kept;
  // Axis i has extent i + 1, so skipping axes 3 and 65 removes extents 4 and 66 and leaves 68 axes
  // in their input order.
  for (std::uint32_t axis = 0; axis < 70; ++axis) {
    if (axis != 3 && axis != 65) {
      kept.dimensions.push_back(axis + 1);
    }
  }
  // The axes are listed in descending order, yet the remaining extents must come out in the order
  // of the input.
  CHECK(payload_outcome(graph::op::reduce_shape, Reduce{{ReduceOp::Sum, {65, 3}, false}},
                        {input}) == graph::to_string(kept));
  // The two 65s are separated by 3, so comparing only neighbouring entries would miss the repeat.
  CHECK(payload_outcome(graph::op::reduce_shape, Reduce{{ReduceOp::Sum, {65, 3, 65}, false}},
                        {input}) == refused("Reduce axes must be one or more distinct input axes"));
  CHECK(payload_outcome(graph::op::reduce_shape, Reduce{{ReduceOp::Sum, {70}, false}}, {input}) ==
        refused("Reduce axes must be one or more distinct input axes"));
}

TEST_CASE("softmax keeps its input's shape along any axis below the rank") {
  struct Case {
    std::vector<TensorShape> inputs;
    std::uint32_t axis;
    std::string expected;
  };
  const std::string out_of_range = refused("Softmax axis is out of range");
  // The axis is judged against the rank only, so an axis of extent 0 is accepted. A rank 0 input
  // has no axis at all, and even axis 0 is refused for it.
  const std::vector<Case> cases = {
      {{{2, 8, 16}}, 0, "TensorShape([2, 8, 16])"},
      {{{2, 8, 16}}, 2, "TensorShape([2, 8, 16])"},
      {{{0}}, 0, "TensorShape([0])"},
      {{{2, 8, 16}}, 3, out_of_range},
      {{{2, 8, 16}}, max32, out_of_range},
      {{{}}, 0, out_of_range},
      {{}, 0, refused("wrong input arity")},
      {{{2}, {2}}, 0, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::softmax_shape, Softmax{c.axis}, c.inputs) == c.expected);
  }
}

TEST_CASE("reduce drops its distinct axes or keeps them as 1") {
  struct Case {
    std::vector<TensorShape> inputs;
    graph::AxisList axes;
    bool keep_dims;
    std::string expected;
  };
  // The same message answers an empty list, a repeated axis and an axis past the rank. An empty
  // list does not stand for every axis: it is refused with either keep_dims value, and for a rank
  // 0 input too.
  const std::string refusal = refused("Reduce axes must be one or more distinct input axes");
  // In the six-axis rows {5, 0, 3, 1, 4} names every axis but 2, whose extent is 4. Dropping gives
  // [4], and keeping gives [1, 1, 4, 1, 1, 1], with the 4 still in its place. Reducing an axis of
  // extent 0 is accepted: [0, 5] over axis 0 becomes [5].
  const std::vector<Case> cases = {
      {{{2, 3, 4}}, {1}, false, "TensorShape([2, 4])"},
      {{{2, 3, 4}}, {1}, true, "TensorShape([2, 1, 4])"},
      // Axes in any order.
      {{{2, 3, 4}}, {2, 0}, false, "TensorShape([3])"},
      {{{2, 3, 4}}, {2, 0}, true, "TensorShape([1, 3, 1])"},
      {{{2, 3, 4}}, {0, 1, 2}, false, "TensorShape([])"},
      {{{2, 3, 4}}, {1, 2, 0}, true, "TensorShape([1, 1, 1])"},
      {{{0, 5}}, {0}, false, "TensorShape([5])"},
      {{{0, 5}}, {1}, true, "TensorShape([0, 1])"},
      {{{7}}, {0}, true, "TensorShape([1])"},
      // More axes than a reduction keeps inline.
      {{{2, 3, 4, 5, 6, 7}}, {5, 0, 3, 1, 4}, false, "TensorShape([4])"},
      {{{2, 3, 4, 5, 6, 7}}, {5, 0, 3, 1, 4}, true, "TensorShape([1, 1, 4, 1, 1, 1])"},
      {{{2, 3, 4, 5, 6, 7}}, {5, 0, 3, 1, 5}, true, refusal},
      {{{2, 3, 4}}, {}, false, refusal},
      {{{2, 3, 4}}, {}, true, refusal},
      {{{2, 3, 4}}, {3}, false, refusal},
      {{{2, 3, 4}}, {0, max32}, true, refusal},
      {{{2, 3, 4}}, {1, 1}, false, refusal},
      {{{2, 3, 4}}, {0, 2, 0}, true, refusal},
      {{{2, 3}}, {0, 1, 2}, false, refusal},
      {{{}}, {0}, false, refusal},
      {{{}}, {}, true, refusal},
      {{}, {0}, false, refused("wrong input arity")},
      {{{2}, {2}}, {0}, false, refused("wrong input arity")},
  };
  // The shape and the refusals must not depend on the operation, so the whole table is run once
  // for each of the four, with the same expected text.
  for (const ReduceOp op : {ReduceOp::Sum, ReduceOp::Mean, ReduceOp::Max, ReduceOp::Min}) {
    for (const Case& c : cases) {
      CAPTURE(c.expected);
      const Reduce payload{ReduceOptions{op, c.axes, c.keep_dims}};
      CHECK(payload_outcome(graph::op::reduce_shape, payload, c.inputs) == c.expected);
    }
  }
}

TEST_CASE("arg_reduce drops its one axis, or keeps it as 1, and needs an element on it") {
  using graph::ArgOp;
  using graph::op::ArgReduce;
  struct Case {
    TensorShape input;
    ArgReduce payload;
    std::string expected;
  };
  const std::string out_of_range = refused("ArgReduce axis is out of range");
  // The braces in a payload hold the axis and then whether it is kept. For [0, 5], axis 1 has five
  // elements to choose from and passes, while axis 0 has none and is refused even when it would be
  // kept as 1. The 70-axis row can expect counting_shape(69), because dropping the last axis of a
  // counting shape leaves the next shorter one.
  const std::vector<Case> cases = {
      {{2, 3, 4}, {ArgOp::Max, {1, false}}, "TensorShape([2, 4])"},
      {{2, 3, 4}, {ArgOp::Min, {1, true}}, "TensorShape([2, 1, 4])"},
      {{2, 3, 4}, {ArgOp::Max, {0, false}}, "TensorShape([3, 4])"},
      {{2, 3, 4}, {ArgOp::Max, {2, false}}, "TensorShape([2, 3])"},
      {{7}, {ArgOp::Min, {0, false}}, "TensorShape([])"},
      {{7}, {ArgOp::Min, {0, true}}, "TensorShape([1])"},
      // Other axes may be empty; the result is then empty too.
      {{0, 5}, {ArgOp::Max, {1, false}}, "TensorShape([0])"},
      {{0, 5}, {ArgOp::Max, {0, true}}, refused("ArgReduce axis must not be empty")},
      // Past the inline rank, the last of 70 axes dropped.
      {counting_shape(70), {ArgOp::Max, {69, false}}, graph::to_string(counting_shape(69))},
      {{2, 3}, {ArgOp::Max, {2, false}}, out_of_range},
      {{2, 3}, {ArgOp::Max, {max32, false}}, out_of_range},
      {{}, {ArgOp::Max, {0, true}}, out_of_range},
      // The axis is checked before the op.
      {{}, {ArgOp(9), {0, false}}, out_of_range},
      {{2}, {ArgOp(2), {0, false}}, refused("ArgReduce op is not a known ArgOp")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::arg_reduce_shape, c.payload, {c.input}) == c.expected);
  }
  // The table gives exactly one input per row, so the call without inputs is checked here.
  CHECK(payload_outcome(graph::op::arg_reduce_shape, ArgReduce{}, {}) ==
        refused("wrong input arity"));
}

TEST_CASE("cumulative keeps its input's shape along any axis below the rank") {
  using graph::op::Cumulative;
  struct Case {
    TensorShape input;
    graph::CumulativeOptions options;
    std::string expected;
  };
  const std::string out_of_range = refused("Cumulative axis is out of range");
  // The exclusive and reverse flags must not affect the shape, nor may they hide a bad axis. The
  // axis may itself be empty, as in [2, 0] along axis 1. The 70-axis row uses the last valid axis,
  // 69.
  const std::vector<Case> cases = {
      {{2, 3, 4}, {.axis = 0}, "TensorShape([2, 3, 4])"},
      {{2, 3, 4}, {.axis = 2, .exclusive = true, .reverse = true}, "TensorShape([2, 3, 4])"},
      {{2, 0}, {.axis = 1, .exclusive = true}, "TensorShape([2, 0])"},
      {counting_shape(70), {.axis = 69}, graph::to_string(counting_shape(70))},
      {{2, 3}, {.axis = 2}, out_of_range},
      {{2, 3}, {.axis = max32, .reverse = true}, out_of_range},
      {{}, {.axis = 0}, out_of_range},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::cumulative_shape, Cumulative{c.options}, {c.input}) ==
          c.expected);
  }
  CHECK(payload_outcome(graph::op::cumulative_shape, Cumulative{}, {}) ==
        refused("wrong input arity"));
}

TEST_CASE("one_hot inserts its depth at any axis up to the indices' rank") {
  using graph::op::OneHot;
  struct Case {
    TensorShape indices;
    std::uint32_t depth;
    std::uint32_t axis;
    std::string expected;
  };
  const std::string out_of_range = refused("OneHot axis is out of range");
  // The result has one axis more than the indices, so an axis equal to their rank is valid and
  // appends the depth: for [2, 3], axis 2 gives [2, 3, 10] and axis 3 is the first one refused.
  // Scalar indices therefore accept axis 0 only. The max32 axis would wrap to 0 if one were added
  // to it in 32 bits, so it guards the range check.
  const std::vector<Case> cases = {
      {{2, 3}, 10, 0, "TensorShape([10, 2, 3])"},
      {{2, 3}, 10, 1, "TensorShape([2, 10, 3])"},
      {{2, 3}, 10, 2, "TensorShape([2, 3, 10])"},
      {{}, 4, 0, "TensorShape([4])"},
      {{0, 3}, 1, 1, "TensorShape([0, 1, 3])"},
      {{2}, max32, 1, "TensorShape([2, 4294967295])"},
      {{2, 3}, 10, 3, out_of_range},
      {{}, 1, 1, out_of_range},
      {{2, 3}, 10, max32, out_of_range},
      // The depth is checked before the axis.
      {{2, 3}, 0, 7, refused("OneHot depth must be at least 1")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::one_hot_shape,
                          OneHot{c.depth, c.axis, graph::ElementType::F32},
                          {c.indices}) == c.expected);
  }
  CHECK(payload_outcome(graph::op::one_hot_shape, OneHot{}, {}) == refused("wrong input arity"));
}

TEST_CASE("tile multiplies each extent by its repeat, within 32 bits") {
  using graph::op::Tile;
  struct Case {
    TensorShape input;
    Dimensions repeats;
    std::string expected;
  };
  const std::string too_large = refused("Tile result extent exceeds 32 bits");
  // 65535 * 65537 is 4294967295, the largest extent that fits, while 65536 * 65536 is one more and
  // would wrap to 0 in 32 bits. An extent of 0 stays 0 under the largest repeat. In the last row
  // the first product is too large as well, but the zero repeat on the second axis must be the one
  // reported.
  const std::vector<Case> cases = {
      {{2, 3}, {4, 1}, "TensorShape([8, 3])"},
      {{2, 3}, {1, 1}, "TensorShape([2, 3])"},
      {{}, {}, "TensorShape([])"},
      {{0, 3}, {max32, 2}, "TensorShape([0, 6])"},
      {{65535}, {65537}, "TensorShape([4294967295])"},
      {{65536}, {65536}, too_large},
      {{2, max32}, {1, 2}, too_large},
      {{2, 3}, {2}, refused("Tile repeats must have one entry per input axis")},
      {{2}, {2, 1}, refused("Tile repeats must have one entry per input axis")},
      // Every repeat is checked before any product.
      {{max32, 2}, {2, 0}, refused("Tile repeats must be at least 1")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::tile_shape, Tile{c.repeats}, {c.input}) == c.expected);
  }
  const TensorShape deep = counting_shape(70);
  Dimensions twice;
  // Only the last axis is repeated, so its extent goes from 70 to 140 while the other 69 axes keep
  // theirs.
  for (std::size_t i = 0; i < 70; ++i) {
    twice.push_back(i == 69 ? 2 : 1);
  }
  TensorShape expected = deep;
  expected.dimensions[69] = 140;
  CHECK(payload_outcome(graph::op::tile_shape, Tile{twice}, {deep}) == graph::to_string(expected));
  CHECK(payload_outcome(graph::op::tile_shape, Tile{}, {}) == refused("wrong input arity"));
}

TEST_CASE("pad adds its widths to each extent, as its mode allows") {
  using graph::PadMode;
  using graph::PadOptions;
  struct Case {
    std::vector<TensorShape> inputs;
    PadOptions options;
    std::string expected;
  };
  const PadMode reflect = PadMode::Reflect;
  const PadMode edge = PadMode::Edge;
  // Each result extent is before + extent + after: [2, 3] with {0, 1} and {1, 2} gives 0 + 2 + 1 =
  // 3 and 1 + 3 + 2 = 6. Reflect needs widths below the extent, so an empty axis fails even with
  // width 0. Edge allows widths beyond the extent, and an empty axis only if it is not padded. The
  // row with max32 on both sides sums to 8589934591, which in 32 bits would wrap to a plausible
  // 4294967295.
  const std::vector<Case> cases = {
      {{{2, 3}}, {{0, 1}, {1, 2}}, "TensorShape([3, 6])"},
      {{{}}, {{}, {}}, "TensorShape([])"},
      {{{2, 3}, {}}, {{1, 1}, {1, 1}}, "TensorShape([4, 5])"},
      {{{0}}, {{2}, {3}}, "TensorShape([5])"},  // a constant fills an empty axis
      {{{3}}, {{2}, {2}, reflect}, "TensorShape([7])"},
      {{{3}}, {{3}, {0}, reflect}, refused("Pad reflect widths must be smaller than the extent")},
      {{{0}}, {{0}, {0}, reflect}, refused("Pad reflect widths must be smaller than the extent")},
      {{{1}}, {{0}, {5}, edge}, "TensorShape([6])"},
      {{{0, 2}}, {{0, 1}, {0, 1}, edge}, "TensorShape([0, 4])"},
      {{{0, 2}}, {{1, 0}, {0, 0}, edge}, refused("Pad edge needs a non-empty axis")},
      {{{1}}, {{max32 - 1}, {0}}, "TensorShape([4294967295])"},
      {{{1}}, {{max32}, {0}}, refused("Pad result extent exceeds 32 bits")},
      {{{1}}, {{max32}, {max32}}, refused("Pad result extent exceeds 32 bits")},
      {{{2, 3}}, {{0}, {0}}, refused("Pad needs one before and one after width per input axis")},
      // Four widths in all, as two axes take, but not two and two.
      {{{2, 3}},
       {{1}, {2, 3, 4}},
       refused("Pad needs one before and one after width per input axis")},
      {{{3}}, {{1}, {1}, PadMode(3)}, refused("Pad mode is not a known PadMode")},
      {{{3}, {}}, {{1}, {1}, edge}, refused("Pad fill value is taken only by Constant mode")},
      {{{3}, {1}}, {{1}, {1}}, refused("Pad fill value must be a scalar")},
      {{}, {{}, {}}, refused("wrong input arity")},
      {{{3}, {}, {}}, {{1}, {1}}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    // The payload is built by pad_payload from the options, so that step is tested too: one width
    // before and three after must still be refused once they have passed through it.
    CHECK(payload_outcome(graph::op::pad_shape, graph::op::pad_payload(c.options), c.inputs) ==
          c.expected);
  }
}

TEST_CASE("resize gives its sizes, one per axis, from an input with elements") {
  using graph::op::Resize;
  struct Case {
    TensorShape input;
    Dimensions sizes;
    std::string expected;
  };
  // The result is the size list itself, so axes may grow or shrink freely, and a scalar with no
  // sizes stays a scalar. An input with a zero extent is refused even where the sizes are valid.
  const std::vector<Case> cases = {
      {{1, 3, 32, 32}, {1, 3, 64, 64}, "TensorShape([1, 3, 64, 64])"},
      {{4, 4}, {1, 1}, "TensorShape([1, 1])"},
      {{2}, {max32}, "TensorShape([4294967295])"},
      {{}, {}, "TensorShape([])"},
      {{2, 3}, {4}, refused("Resize needs one size per input axis")},
      {{2}, {4, 4}, refused("Resize needs one size per input axis")},
      {{2, 3}, {4, 0}, refused("Resize sizes must be at least 1")},
      // The sizes are checked before the input's extents.
      {{0, 3}, {0, 6}, refused("Resize sizes must be at least 1")},
      {{0, 3}, {1, 6}, refused("Resize input must have no zero extent")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::resize_shape, Resize{c.sizes}, {c.input}) == c.expected);
  }
  CHECK(payload_outcome(graph::op::resize_shape, Resize{}, {}) == refused("wrong input arity"));
}

TEST_CASE("slice takes every step-th element of an in-bounds range") {
  struct Case {
    std::vector<TensorShape> inputs;
    SliceOptions options;
    std::string expected;
  };
  const std::string axis_range = refused("Slice axis is out of range");
  // An empty range may begin at the extent itself, as 10 to 10 does on an axis of 10, but 11 to 11
  // is refused although it would select nothing.
  const std::string bounds = refused("Slice bounds must satisfy start <= stop <= extent");
  const std::string step = refused("Slice step must be positive");
  // Options read axis, start, stop, step, and the length is (stop - start) / step rounded up. From
  // 1 to 8 by 3 takes elements 1, 4 and 7; stopping at 7 leaves 1 and 4. Rounding up by adding
  // step - 1 first would overflow 32 bits in the max32 rows: with step 2 the sum is 4294967296,
  // which would wrap and give 0 instead of 2147483648. A zero step is refused even for an empty
  // range.
  const std::vector<Case> cases = {
      {{{4, 10}}, {1, 0, 10, 1}, "TensorShape([4, 10])"},
      {{{4, 10}}, {1, 2, 6, 1}, "TensorShape([4, 4])"},
      {{{4, 10}}, {1, 1, 8, 3}, "TensorShape([4, 3])"},
      {{{4, 10}}, {1, 1, 7, 3}, "TensorShape([4, 2])"},
      {{{4, 10}}, {0, 0, 4, 2}, "TensorShape([2, 10])"},
      {{{4, 10}}, {1, 0, 10, 100}, "TensorShape([4, 1])"},
      // Empty ranges, at the start, inside and at the end.
      {{{4, 10}}, {1, 0, 0, 1}, "TensorShape([4, 0])"},
      {{{4, 10}}, {1, 5, 5, 3}, "TensorShape([4, 0])"},
      {{{4, 10}}, {1, 10, 10, 1}, "TensorShape([4, 0])"},
      {{{0, 3}}, {0, 0, 0, 1}, "TensorShape([0, 3])"},
      // The length is rounded up in 64 bits.
      {{{max32}}, {0, 0, max32, max32}, "TensorShape([1])"},
      {{{max32}}, {0, 0, max32, 2}, "TensorShape([2147483648])"},
      {{{max32}}, {0, 1, max32, max32 - 1}, "TensorShape([1])"},
      {{{max32}}, {0, max32 - 1, max32, max32}, "TensorShape([1])"},
      {{{4, 10}}, {2, 0, 1, 1}, axis_range},
      {{{4, 10}}, {max32, 0, 1, 1}, axis_range},
      {{{}}, {0, 0, 0, 1}, axis_range},
      // Bounds are never clamped.
      {{{4, 10}}, {1, 0, 11, 1}, bounds},
      {{{4, 10}}, {1, 5, 4, 1}, bounds},
      {{{4, 10}}, {1, 11, 11, 1}, bounds},
      {{{0}}, {0, 0, 1, 1}, bounds},
      {{{4, 10}}, {1, 0, 10, 0}, step},
      {{{4, 10}}, {1, 3, 3, 0}, step},
      // The first failing check decides.
      {{{4, 10}}, {2, 5, 4, 0}, axis_range},
      {{{4, 10}}, {1, 5, 4, 0}, bounds},
      {{{4, 10}}, {1, 0, 11, 0}, bounds},
      {{}, {0, 0, 0, 1}, refused("wrong input arity")},
      {{{4}, {4}}, {0, 0, 0, 1}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    // Many rows share a refusal text, so the expected string alone would not tell them apart. The
    // options are logged as well.
    CAPTURE(c.options.axis);
    CAPTURE(c.options.start);
    CAPTURE(c.options.stop);
    CAPTURE(c.options.step);
    CHECK(payload_outcome(graph::op::slice_shape, Slice{c.options}, c.inputs) == c.expected);
  }
}

TEST_CASE("gather puts the indices' axes in place of the table's axis") {
  struct Case {
    std::vector<TensorShape> inputs;
    std::uint32_t axis;
    std::string expected;
  };
  const std::string out_of_range = refused("Gather axis is out of range");
  // The first input is the table and the second the indices. The result is the table's axes before
  // the chosen one, all axes of the indices, then the table's remaining axes, so its rank is the
  // sum of both ranks minus 1: 4 + 5 - 1 = 8 in the longest row. Scalar indices simply remove the
  // axis. The replaced extent does not enter the result, so even a table extent of 0 is accepted.
  const std::vector<Case> cases = {
      // An embedding look-up.
      {{{50000, 768}, {4, 128}}, 0, "TensorShape([4, 128, 768])"},
      {{{2, 3, 4}, {5}}, 1, "TensorShape([2, 5, 4])"},
      {{{2, 3, 4}, {5, 6}}, 2, "TensorShape([2, 3, 5, 6])"},
      {{{2, 3, 4}, {}}, 1, "TensorShape([2, 4])"},
      {{{7}, {}}, 0, "TensorShape([])"},
      {{{3, 4}, {0}}, 0, "TensorShape([0, 4])"},
      {{{0, 4}, {2, 2}}, 0, "TensorShape([2, 2, 4])"},
      {{{2, 3, 4, 5}, {6, 7, 8, 9, 10}}, 1, "TensorShape([2, 6, 7, 8, 9, 10, 4, 5])"},
      {{{2, 3}, {4}}, 2, out_of_range},
      {{{2, 3}, {4}}, max32, out_of_range},
      {{{}, {4}}, 0, out_of_range},
      {{{2, 3}}, 0, refused("wrong input arity")},
      {{{2, 3}, {4}, {4}}, 0, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::gather_shape, Gather{c.axis}, c.inputs) == c.expected);
  }
}

TEST_CASE("concat sums the extents along its axis of inputs that match elsewhere") {
  struct Case {
    std::vector<TensorShape> inputs;
    std::uint32_t axis;
    std::string expected;
  };
  const std::string rank = refused("Concat inputs must have the same rank");
  const std::string axis_range = refused("Concat axis is out of range");
  const std::string mismatch = refused("Concat inputs must match outside the concatenation axis");
  const std::string too_long = refused("Concat result extent exceeds 32 bits");
  // The checks run in the order rank, axis, matching extents, sum. Extents may differ only along
  // the chosen axis: [2, 3, 4] and [2, 5, 5] on axis 1 fail because of 4 against 5, not 3 against
  // 5. A single input is enough, and inputs of extent 0 add nothing. Twice 2147483648 is
  // 4294967296, which would wrap to 0 in 32 bits, so the sum must be judged in a wider type or
  // before each addition.
  const std::vector<Case> cases = {
      {{{2, 3}, {2, 5}}, 1, "TensorShape([2, 8])"},
      {{{1, 4}, {2, 4}, {0, 4}}, 0, "TensorShape([3, 4])"},
      {{{2, 3}}, 0, "TensorShape([2, 3])"},
      {{{2, 0}, {2, 0}}, 1, "TensorShape([2, 0])"},
      {{{0, 3}, {0, 5}}, 1, "TensorShape([0, 8])"},
      {{{max32 - 1}, {1}}, 0, "TensorShape([4294967295])"},
      {{{max32}, {0}, {0}}, 0, "TensorShape([4294967295])"},
      {{}, 0, refused("wrong input arity")},
      {{{2, 3}, {2}}, 0, rank},
      // Every rank is compared before the axis and the extents are.
      {{{2}, {2, 3}}, 7, rank},
      {{{2, 3}, {3, 3}, {2}}, 1, rank},
      {{{2, 3}, {2, 3}}, 2, axis_range},
      {{{2, 3}, {2, 3}}, max32, axis_range},
      {{{}}, 0, axis_range},
      {{{}, {}}, 0, axis_range},
      {{{2, 3}, {3, 3}}, 1, mismatch},
      {{{2, 3}, {2, 3}, {2, 4}}, 0, mismatch},
      {{{2, 3, 4}, {2, 5, 5}}, 1, mismatch},
      {{{max32}, {1}}, 0, too_long},
      {{{2147483648}, {2147483648}}, 0, too_long},
      {{{max32}, {max32}, {max32}}, 0, too_long},
      // Every input matches before the sum is judged.
      {{{max32, 2}, {1, 2}, {1, 3}}, 0, mismatch},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(payload_outcome(graph::op::concat_shape, Concat{c.axis}, c.inputs) == c.expected);
  }
}
