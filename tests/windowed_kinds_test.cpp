// The kinds of convolutional models: convolution, transposed convolution,
// pool, and the channel normalizations, batch_norm and group_norm. Each table row is one call on a
// graph of typed host inputs and what it must give: the result's type and shape, or the refusal, in
// check order (shape refusals first, keeping their variant when the types are wrong too). An
// accepted row also checks the recorded kind's rendering, and that the kind's own rules give the
// same shape and type; a refused row, that the graph is unchanged.

#include <doctest/doctest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "graph/vocabulary/typed_shape.hpp"
#include "support/rule_outcome.hpp"
#include "support/value_of.hpp"

namespace {

using graph::ComputeGraph;
using graph::ConvolutionOptions;
using graph::Result;
using graph::TensorShape;
using graph::ValueId;
using graph::testing::refused;
using graph::testing::value_of;
using E = graph::ElementType;
using V = std::span<const ValueId>;

// One input of a row. As the type defaults to f32, a row spells out types only where they matter.
struct Typed {
  TensorShape shape;
  E type = E::F32;
};

// The same `expected` string serves both outcomes. A refusal's text never looks like a typed shape
// such as "f32[1, 4, 3, 3]", so a row that should pass but is refused, or the reverse, fails on
// the comparison.
struct Case {
  std::vector<Typed> inputs;
  // Gets the graph with the inputs already in it, and their ids in the order of `inputs`.
  std::function<Result<ValueId>(ComputeGraph&, V)> call;
  // "f32[1, 4, 3, 3]" when accepted, else the refusal's rendering.
  std::string expected;
  // The recorded kind as the listing shows it; checked when accepted.
  std::string rendering{};
};

// The counterpart of `refused` for the other variant. The rendering includes the variant, so a row
// fails if the right message arrives as the wrong kind of error.
std::string refused_type(const std::string& message) {
  return graph::to_string(graph::GraphError(graph::GraphError::InvalidType{message}));
}

// Takes each row through up to four views that must agree: the append, the recorded kind's
// rendering, the kind's rules run alone, and the text form. A refused row stops after the first.
void run(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    ComputeGraph g;
    std::vector<ValueId> values;
    for (const Typed& input : c.inputs) {
      values.push_back(value_of(g.host_input("in", input.shape.dimensions, input.type)));
    }
    // Copied after the inputs were added and before the call, so that a refused call which leaves
    // anything behind shows up as a difference.
    const ComputeGraph before = g;
    const Result<ValueId> result = c.call(g, values);
    if (!result) {
      CHECK(graph::to_string(result.error()) == c.expected);
      CHECK(g == before);
      // Nothing was recorded, so the checks below would have no operation to read.
      continue;
    }
    const TensorShape& shape = value_of(g.value_shape(*result));
    // A missing type becomes a number that no row expects, so the comparison below fails with a
    // readable text instead of an invalid access.
    const E type = g.value_type(*result).value_or(E(255));
    CHECK(graph::to_string(graph::TypedShape{type, shape}) == c.expected);
    // One call must record exactly one operation. REQUIRE, not CHECK, because the next line
    // indexes it.
    REQUIRE(g.operations().size() == 1);
    const graph::op::OpKind& kind = g.operations()[0].kind;
    CHECK(graph::op::to_string(kind) == c.rendering);

    // The kind's rules, run on their own, agree with the append.
    std::vector<TensorShape> shapes;
    // The rules get the shapes and types from the row, not from the graph, so the agreement below
    // doesn't depend on what the graph stored.
    std::vector<E> types;
    for (const Typed& input : c.inputs) {
      shapes.push_back(input.shape);
      types.push_back(input.type);
    }
    CHECK(graph::testing::rule_outcome(kind, shapes) == graph::to_string(shape));
    const Result<E> rule_type = kind.result_type(types);
    // Guards the dereference on the next line.
    REQUIRE(rule_type.has_value());
    CHECK(*rule_type == type);

    // The text form reads the kind back to an equal graph.
    const auto read = graph::parse_text(graph::to_text(g));
    // Equality of whole graphs means that an option lost or altered in writing or parsing is
    // caught here, for every accepted row.
    REQUIRE(read.has_value());
    CHECK(*read == g);
  }
}

// The number of inputs in the row selects the overload: three mean weights and bias, anything else
// goes without bias. The third input is thus all a row needs to test the bias.
auto convolution(ConvolutionOptions options) {
  return [options](ComputeGraph& g, V v) {
    return v.size() == 3 ? g.convolution(v[0], v[1], v[2], options)
                         : g.convolution(v[0], v[1], options);
  };
}

// Same choice by input count as `convolution`, but with options that also have `output_padding`.
auto transposed(graph::TransposedConvolutionOptions options) {
  return [options](ComputeGraph& g, V v) {
    return v.size() == 3 ? g.transposed_convolution(v[0], v[1], v[2], options)
                         : g.transposed_convolution(v[0], v[1], options);
  };
}

// Both the op and the options are bound, as pool reads a single input and everything else about it
// is an attribute.
auto pool(graph::PoolOp op, graph::PoolOptions options) {
  return [op, options](ComputeGraph& g, V v) { return g.pool(op, v[0], options); };
}

}  // namespace

// Each spatial extent is (in + before + after - dilation * (kernel - 1) - 1) / stride + 1, rounded
// down. For 224 with padding 3 and 3, kernel 7 and stride 2 that is 223 / 2 + 1 = 112. An empty
// list stands for stride 1, dilation 1 or padding 0 on every axis and is recorded as empty, as the
// renderings show.
TEST_CASE("convolution slides a kernel over 1 to 3 padded, strided, dilated spatial axes") {
  // No options at all: unit stride and dilation, no padding, one group.
  const auto plain = convolution({});
  run({
      {{{{1, 3, 5, 5}}, {{4, 3, 3, 3}}},
       plain,
       "f32[1, 4, 3, 3]",
       "Convolution { stride: [], dilation: [], padding_before: [], padding_after: [], groups: "
       "1 }"},
      // The stem of a residual network: 224 -> 112.
      {{{{2, 3, 224, 224}, E::BF16}, {{64, 3, 7, 7}, E::BF16}, {{64}, E::BF16}},
       convolution({.stride = {2, 2}, .padding_before = {3, 3}, .padding_after = {3, 3}}),
       "bf16[2, 64, 112, 112]",
       "Convolution { stride: [2, 2], dilation: [], padding_before: [3, 3], padding_after: [3, "
       "3], groups: 1 }"},
      // One spatial axis, rounded down: (10 + 1 + 0 - 2*(3-1) - 1) / 3 + 1 = 3.
      {{{{1, 2, 10}}, {{6, 2, 3}}},
       convolution({.stride = {3}, .dilation = {2}, .padding_before = {1}, .padding_after = {0}}),
       "f32[1, 6, 3]",
       "Convolution { stride: [3], dilation: [2], padding_before: [1], padding_after: [0], "
       "groups: 1 }"},
      // Three spatial axes; depthwise (groups = channels).
      {{{{1, 8, 4, 5, 6}, E::F16}, {{8, 1, 1, 2, 3}, E::F16}},
       convolution({.groups = 8}),
       "f16[1, 8, 4, 4, 4]",
       "Convolution { stride: [], dilation: [], padding_before: [], padding_after: [], groups: "
       "8 }"},
      // Groups that divide both channel counts: C_in 6 = 3 * 2, C_out 4 = 2 * 2.
      {{{{1, 6, 3}}, {{4, 3, 1}}},
       convolution({.groups = 2}),
       "f32[1, 4, 3]",
       "Convolution { stride: [], dilation: [], padding_before: [], padding_after: [], groups: "
       "2 }"},
      // The edges: a batch of 0, no input channels, and a spatial extent of
      // 0 made up by padding; a kernel exactly as wide as the padded input.
      {{{{0, 3, 4}}, {{2, 3, 4}}},
       plain,
       "f32[0, 2, 1]",
       "Convolution { stride: [], dilation: [], padding_before: [], padding_after: [], groups: "
       "1 }"},
      {{{{1, 0, 4}}, {{2, 0, 2}}},
       plain,
       "f32[1, 2, 3]",
       "Convolution { stride: [], dilation: [], padding_before: [], padding_after: [], groups: "
       "1 }"},
      {{{{1, 1, 0}}, {{1, 1, 3}}},
       convolution({.padding_before = {1}, .padding_after = {2}}),
       "f32[1, 1, 1]",
       "Convolution { stride: [], dilation: [], padding_before: [1], padding_after: [2], groups: "
       "1 }"},
  });
}

// The order the rows pin down is: input rank, weights rank, list lengths, positive stride and
// dilation, groups against output channels, input channels, kernel extents, bias, kernel fit,
// 32-bit extent, then types. An output channel count of 0 is refused by the groups rule, although
// 1 divides 0. A new rule needs a row that breaks it and the later ones together.
TEST_CASE("convolution refuses each broken rule in check order") {
  const auto plain = convolution({});
  // The largest 32-bit extent. With a kernel of 1 and one element of padding the result would be
  // 2^32, one too many. With padding of this size on both sides and stride 3, the sum is far past
  // 32 bits, but the result is (3 * most - 1) / 3 + 1 = most, which fits.
  constexpr std::uint32_t most = 4294967295U;
  // Each row breaks one rule and, where it can, every later one too (the
  // types included), so that the first broken rule must be the one named.
  run({
      {{{{1, 3}, E::I32}, {{4, 3}, E::F16}},
       plain,
       refused("Convolution input must have 1 to 3 spatial axes after batch and channels")},
      {{{{1, 1, 1, 1, 1, 1}}, {{1, 1, 1, 1, 1, 1}}},
       plain,
       refused("Convolution input must have 1 to 3 spatial axes after batch and channels")},
      {{{{1, 3, 5, 5}, E::I32}, {{4, 3, 3}}},
       plain,
       refused("Convolution weights must have the input's rank")},
      {{{{1, 3, 5, 5}}, {{4, 3, 3, 3}}},
       convolution({.stride = {0}, .groups = 0}),
       refused("Convolution lists must be empty or have one entry per spatial axis")},
      {{{{1, 3, 5, 5}}, {{4, 3, 3, 3}}},
       convolution({.padding_after = {1, 1, 1}}),
       refused("Convolution lists must be empty or have one entry per spatial axis")},
      {{{{1, 3, 5, 5}}, {{4, 3, 3, 3}}},
       convolution({.stride = {1, 0}, .groups = 0}),
       refused("Convolution stride and dilation must be positive")},
      {{{{1, 3, 5, 5}}, {{4, 3, 3, 3}}},
       convolution({.dilation = {0, 1}}),
       refused("Convolution stride and dilation must be positive")},
      {{{{1, 3, 5, 5}}, {{4, 2, 0, 3}}},
       convolution({.groups = 0}),
       refused("Convolution groups must be positive and divide the output channels")},
      {{{{1, 6, 5, 5}}, {{4, 2, 3, 3}}},
       convolution({.groups = 3}),
       refused("Convolution groups must be positive and divide the output channels")},
      {{{{1, 0, 5}}, {{0, 0, 3}}},
       plain,
       refused("Convolution groups must be positive and divide the output channels")},
      {{{{1, 3, 5, 5}}, {{4, 3, 0, 9}}},
       convolution({.groups = 2}),
       refused("Convolution input channels must be the weights' channels times groups")},
      {{{{1, 4, 5, 5}}, {{4, 1, 3, 3}}},
       convolution({.groups = 2}),
       refused("Convolution input channels must be the weights' channels times groups")},
      {{{{1, 3, 5, 5}}, {{4, 3, 3, 0}}, {{3}}},
       plain,
       refused("Convolution kernel extents must be positive")},
      {{{{1, 3, 2, 2}}, {{4, 3, 3, 3}}, {{3}}},
       plain,
       refused("Convolution bias must be [output channels]")},
      {{{{1, 3, 2, 2}}, {{4, 3, 3, 3}}, {{1, 4}}},
       plain,
       refused("Convolution bias must be [output channels]")},
      {{{{1, 3, 5, 2}, E::I32}, {{4, 3, 3, 3}, E::I32}, {{4}, E::I32}},
       plain,
       refused("Convolution dilated kernel must fit the padded input")},
      // The dilated kernel, 2 * (3 - 1) + 1 = 5, against 4 padded.
      {{{{1, 1, 2}}, {{1, 1, 3}}},
       convolution({.dilation = {2}, .padding_before = {1}, .padding_after = {1}}),
       refused("Convolution dilated kernel must fit the padded input")},
      {{{{1, 1, most}}, {{1, 1, 1}}},
       convolution({.padding_before = {1}}),
       refused("Convolution result extent exceeds 32 bits")},
      // Past 32 bits only as the sum: 3 * (2^32 - 1) with no overflow.
      {{{{1, 1, most}}, {{1, 1, 1}}},
       convolution({.stride = {3}, .padding_before = {most}, .padding_after = {most}}),
       "f32[1, 1, 4294967295]",
       "Convolution { stride: [3], dilation: [], padding_before: [4294967295], padding_after: "
       "[4294967295], groups: 1 }"},
      {{{{1, 3, 5}}, {{4, 3, 3}, E::F16}},
       plain,
       refused_type("Convolution operands must have one element type, not f32 and f16")},
      {{{{1, 3, 5}}, {{4, 3, 3}}, {{4}, E::BF16}},
       plain,
       refused_type("Convolution operands must have one element type, not f32 and bf16")},
      {{{{1, 3, 5}, E::I8}, {{4, 3, 3}, E::I8}},
       plain,
       refused_type("Convolution operands must be float, not i8")},
  });
}

// The graph's methods take two or three operands, so a wrong count can be tried only on the kind
// itself.
TEST_CASE("convolution's kind refuses a wrong number of inputs") {
  // Default options suffice, as the arity must be refused before any of them is looked at.
  const auto kind = graph::op::OpKind::of(graph::op::Convolution{});
  const TensorShape x{1, 1, 4};
  // `result_shapes` reads pointers to shapes, so one shape can stand in for several operands. One
  // and four are the counts just outside the accepted two and three.
  const TensorShape* one[] = {&x};
  const TensorShape* four[] = {&x, &x, &x, &x};
  CHECK(graph::testing::rule_outcome(kind, {x}) == refused("wrong input arity"));
  CHECK_FALSE(kind.result_shapes(one).has_value());
  CHECK_FALSE(kind.result_shapes(four).has_value());
  const E types[] = {E::F32};
  // The type rule checks the count on its own, and reports it with the same text and variant as
  // the shape rule.
  CHECK(graph::to_string(kind.result_type(types).error()) == refused("wrong input arity"));
}

// The kernel of 3 with padding 1 on both sides keeps the extent, 6 + 2 - 2 = 6, and the weights
// give 2 output channels for 2 input channels. The result thus has the shape of the carried x, as
// the next iteration needs.
TEST_CASE("convolution is appended alike in a repeat's body") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {1, 2, 6}));
  const ValueId w = value_of(g.parameter("w", {2, 2, 3}));
  const ValueId b = value_of(g.parameter("b", {2}));
  const auto body = [&](graph::RegionBuilder& r) -> Result<std::vector<ValueId>> {
    // The arguments come in the order carried, then invariant: x, w, b.
    const auto args = r.arguments();
    auto y =
        r.convolution(args[0], args[1], args[2], {.padding_before = {1}, .padding_after = {1}});
    if (!y) {
      // Hands the refusal on to `repeat`, so that the REQUIRE after it fails rather than the
      // dereference of an empty result.
      return std::unexpected(y.error());
    }
    // A refused append in the middle of a body must not spoil it: y is yielded afterwards and the
    // repeat still has to succeed.
    auto bad = r.convolution(args[0], args[1], {.stride = {0}});
    CHECK(graph::to_string(bad.error()) ==
          refused("Convolution stride and dilation must be positive"));
    return std::vector{*y};
  };
  const auto h = g.repeat({.count = 2, .carried = {x}, .invariant = {w, b}, .iterated = {}}, body);
  REQUIRE(h.has_value());
  CHECK(value_of(g.value_shape((*h)[0])) == TensorShape{1, 2, 6});
}

// The numbers are all small but the factors differ enough to tell a wrong formula: leaving out the
// division by groups, for example, would double the count.
TEST_CASE("summary: a convolution costs 2 * N * C_out * out * (C_in / groups) * kernel") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 6, 5, 5}));
  const ValueId w = value_of(g.parameter("w", {4, 3, 3, 2}));
  const ValueId b = value_of(g.parameter("b", {4}));
  // Output extents are 5 - 3 + 1 = 3 and 5 - 2 + 1 = 4. The bias is given to show that its
  // additions are not counted.
  REQUIRE(g.convolution(x, w, b, {.groups = 2}));  // [2, 4, 3, 4]
  // 2 * 96 output elements * 18 weights for each = 3456. The 18 is 3 input channels per group
  // times the 3 * 2 kernel.
  const std::uint64_t flops = 2ULL * (2 * 4 * 3 * 4) * (3 * 3 * 2);
  CHECK(graph::summary(g).kind(graph::op::OpKind::Tag::Convolution).operations == 1);
  CHECK(graph::summary(g).kind(graph::op::OpKind::Tag::Convolution).flops == flops);
}

// Each extent is (in - 1) * stride - before - after + dilation * (kernel - 1) + output_padding +
// 1. For 56 with stride 2, kernel 3, padding 1 and 1 and output padding 1 that is 110 - 2 + 2 + 1
// + 1 = 112. The weights are laid out the other way round from convolution: the first extent is
// the input channels, the second the output channels of one group.
TEST_CASE("transposed convolution spreads each input element over a kernel's window") {
  const auto plain = transposed({});
  // In the row with dilation 3 and output padding 2 the extent is 2 + 3 + 2 + 1 = 8. The stride
  // there is 1, so the row passes only because the padding is compared with the dilation as well.
  run({
      {{{{1, 2, 4}}, {{2, 3, 3}}},
       plain,
       "f32[1, 3, 6]",
       "TransposedConvolution { stride: [], dilation: [], padding_before: [], padding_after: [], "
       "output_padding: [], groups: 1 }"},
      // A decoder's upsampling: 56 -> 112.
      {{{{1, 64, 56, 56}, E::BF16}, {{64, 32, 3, 3}, E::BF16}, {{32}, E::BF16}},
       transposed({.stride = {2, 2},
                   .padding_before = {1, 1},
                   .padding_after = {1, 1},
                   .output_padding = {1, 1}}),
       "bf16[1, 32, 112, 112]",
       "TransposedConvolution { stride: [2, 2], dilation: [], padding_before: [1, 1], "
       "padding_after: [1, 1], output_padding: [1, 1], groups: 1 }"},
      // Groups: C_out = weights[1] * groups = 6.
      {{{{2, 4, 3}}, {{4, 3, 2}}},
       transposed({.groups = 2}),
       "f32[2, 6, 4]",
       "TransposedConvolution { stride: [], dilation: [], padding_before: [], padding_after: [], "
       "output_padding: [], groups: 2 }"},
      {{{{1, 1, 2, 2, 2}, E::F16}, {{1, 1, 2, 2, 2}, E::F16}},
       transposed({.dilation = {2, 2, 2}}),
       "f16[1, 1, 4, 4, 4]",
       "TransposedConvolution { stride: [], dilation: [2, 2, 2], padding_before: [], "
       "padding_after: [], output_padding: [], groups: 1 }"},
      // An output padding below the dilation though not below the stride.
      {{{{1, 1, 3}}, {{1, 1, 2}}},
       transposed({.dilation = {3}, .output_padding = {2}}),
       "f32[1, 1, 8]",
       "TransposedConvolution { stride: [], dilation: [3], padding_before: [], padding_after: [], "
       "output_padding: [2], groups: 1 }"},
      {{{{0, 2, 3}}, {{2, 1, 1}}},
       plain,
       "f32[0, 1, 3]",
       "TransposedConvolution { stride: [], dilation: [], padding_before: [], padding_after: [], "
       "output_padding: [], groups: 1 }"},
      // The largest extent: 65535 * 65535 + 1 = 4294836226.
      {{{{1, 1, 65536}}, {{1, 1, 1}}},
       transposed({.stride = {65535}}),
       "f32[1, 1, 4294836226]",
       "TransposedConvolution { stride: [65535], dilation: [], padding_before: [], "
       "padding_after: [], output_padding: [], groups: 1 }"},
  });
}

// The order differs from convolution's: groups must divide the input channels, not the output
// channels; the input's spatial extents must be positive along with the kernel's; output padding
// is checked before the bias; and the result's extents come after the bias. A zero output channel
// count is caught only there, as a result extent. With 65536 elements and stride 65537 the result
// is 65535 * 65537 + 1 = 2^32, the smallest extent that is refused.
TEST_CASE("transposed convolution refuses each broken rule in check order") {
  const auto plain = transposed({});
  run({
      {{{{2, 3}, E::I32}, {{3, 3}}},
       plain,
       refused("TransposedConvolution input must have 1 to 3 spatial axes after batch and "
               "channels")},
      {{{{1, 2, 4}, E::I32}, {{2, 3}}},
       plain,
       refused("TransposedConvolution weights must have the input's rank")},
      {{{{1, 2, 4}}, {{2, 3, 3}}},
       transposed({.output_padding = {0, 0}, .groups = 0}),
       refused("TransposedConvolution lists must be empty or have one entry per spatial axis")},
      {{{{1, 2, 4}}, {{2, 3, 3}}},
       transposed({.stride = {0}, .groups = 0}),
       refused("TransposedConvolution stride and dilation must be positive")},
      {{{{1, 2, 4}}, {{2, 3, 0}}},
       transposed({.groups = 0}),
       refused("TransposedConvolution groups must be positive and divide the input channels")},
      {{{{1, 3, 4}}, {{3, 3, 3}}},
       transposed({.groups = 2}),
       refused("TransposedConvolution groups must be positive and divide the input channels")},
      {{{{1, 1, 4}}, {{1, 3, 3}}},
       transposed({.groups = 2}),
       refused("TransposedConvolution groups must be positive and divide the input channels")},
      {{{{1, 4, 4}}, {{2, 3, 0}}},
       plain,
       refused("TransposedConvolution input channels must be the weights' first extent")},
      {{{{1, 2, 4}}, {{2, 3, 0}}},
       transposed({.output_padding = {5}}),
       refused("TransposedConvolution kernel and input spatial extents must be positive")},
      {{{{1, 2, 0}}, {{2, 3, 3}}},
       plain,
       refused("TransposedConvolution kernel and input spatial extents must be positive")},
      {{{{1, 2, 4}}, {{2, 3, 3}}, {{2}}},
       transposed({.stride = {2}, .dilation = {3}, .output_padding = {3}}),
       refused("TransposedConvolution output padding must be smaller than the stride or the "
               "dilation")},
      {{{{1, 2, 4}}, {{2, 3, 3}}, {{2}}},
       transposed({.output_padding = {1}}),
       refused("TransposedConvolution output padding must be smaller than the stride or the "
               "dilation")},
      {{{{1, 2, 1}, E::I8}, {{2, 3, 1}}, {{2}}},
       transposed({.padding_before = {1}}),
       refused("TransposedConvolution bias must be [output channels]")},
      {{{{1, 2, 4}}, {{2, 0, 3}}},
       plain,
       refused("TransposedConvolution result extents must be positive")},
      // 0 * 1 + 0 + 0 + 1 - 1: nothing left.
      {{{{1, 1, 1}}, {{1, 1, 1}}},
       transposed({.padding_before = {1}}),
       refused("TransposedConvolution result extents must be positive")},
      {{{{1, 1, 65536}}, {{1, 1, 1}}},
       transposed({.stride = {65537}}),
       refused("TransposedConvolution result extent exceeds 32 bits")},
      // (2^32 - 2) * (2^32 - 1) + 1923 * 6700417 is 2^64 + 5: past 32 bits,
      // not 6 after a wrap.
      {{{{1, 1, 4294967295U}}, {{1, 1, 6700418}}},
       transposed({.stride = {4294967295U}, .dilation = {1923}}),
       refused("TransposedConvolution result extent exceeds 32 bits")},
      {{{{1, 3, 5}}, {{3, 3, 3}, E::F16}},
       plain,
       refused_type("TransposedConvolution operands must have one element type, not f32 and f16")},
      {{{{1, 3, 5}, E::U8}, {{3, 3, 3}, E::U8}, {{3}, E::U8}},
       plain,
       refused_type("TransposedConvolution operands must be float, not u8")},
  });
}

// One and four operands are the counts on either side of the accepted two and three. The second
// half repeats the operation in a body without a bias, so both the graph and the region builder
// are covered.
TEST_CASE("transposed convolution's kind refuses a wrong number of inputs, on both builders") {
  const auto kind = graph::op::OpKind::of(graph::op::TransposedConvolution{});
  const TensorShape x{1, 1, 4};
  CHECK(graph::testing::rule_outcome(kind, {x}) == refused("wrong input arity"));
  CHECK(graph::testing::rule_outcome(kind, {x, x, x, x}) == refused("wrong input arity"));

  ComputeGraph g;
  const ValueId in = value_of(g.host_input("x", {1, 2, 6}));
  const ValueId w = value_of(g.parameter("w", {2, 2, 3}));
  const auto body = [&](graph::RegionBuilder& r) -> Result<std::vector<ValueId>> {
    const auto args = r.arguments();
    // Padding 1 and 1 takes off what the kernel of 3 adds, 5 - 2 + 2 + 1 = 6, so the result can be
    // carried through all three iterations.
    auto y =
        r.transposed_convolution(args[0], args[1], {.padding_before = {1}, .padding_after = {1}});
    if (!y) {
      return std::unexpected(y.error());
    }
    return std::vector{*y};
  };
  const auto h = g.repeat({.count = 3, .carried = {in}, .invariant = {w}, .iterated = {}}, body);
  REQUIRE(h.has_value());
  CHECK(value_of(g.value_shape((*h)[0])) == TensorShape{1, 2, 6});
}

// The work is counted per input element, not per output element as for convolution, because each
// input element is multiplied with a whole kernel.
TEST_CASE("summary: a transposed convolution costs 2 * N * C_in * in * (C_out / groups) * kernel") {
  ComputeGraph g;
  const ValueId x = value_of(g.host_input("x", {2, 4, 3}));
  const ValueId w = value_of(g.parameter("w", {4, 3, 2}));
  REQUIRE(g.transposed_convolution(x, w, {.groups = 2}));  // [2, 6, 4]
  // 2 * 24 input elements * 6 weights = 288. The 6 is 3 output channels per group times the kernel
  // of 2. Counting from the 48 output elements instead would give twice as much.
  const std::uint64_t flops = 2ULL * (2 * 4 * 3) * (3 * 2);
  CHECK(graph::summary(g).kind(graph::op::OpKind::Tag::TransposedConvolution).operations == 1);
  CHECK(graph::summary(g).kind(graph::op::OpKind::Tag::TransposedConvolution).flops == flops);
}

// The extent follows convolution's formula with the window as the kernel, except that `ceil_mode`
// rounds the division up. For 5 elements with window 2 and stride 2, 3 / 2 gives 1 or 2, so 2 or 3
// windows.
TEST_CASE("pool takes the largest element or the mean of each window, rounding down or up") {
  using graph::PoolOp;
  // An empty stride means 1, not the window's size: 4 elements with window 2 give 3 results, where
  // a stride of 2 would give 2. Max is accepted on i32, which average is not; the batch may be 0,
  // unlike the channels.
  run({
      // A residual network's stem: 112 -> 56.
      {{{{1, 64, 112, 112}}},
       pool(
           PoolOp::Max,
           {.window = {3, 3}, .stride = {2, 2}, .padding_before = {1, 1}, .padding_after = {1, 1}}),
       "f32[1, 64, 56, 56]",
       "Pool { op: Max, window: [3, 3], stride: [2, 2], dilation: [], padding_before: [1, 1], "
       "padding_after: [1, 1], ceil_mode: false }"},
      {{{{1, 1, 5}}},
       pool(PoolOp::Max, {.window = {2}, .stride = {2}}),
       "f32[1, 1, 2]",
       "Pool { op: Max, window: [2], stride: [2], dilation: [], padding_before: [], "
       "padding_after: [], ceil_mode: false }"},
      // Rounded up, the last window takes the fifth element alone.
      {{{{1, 1, 5}}},
       pool(PoolOp::Max, {.window = {2}, .stride = {2}, .ceil_mode = true}),
       "f32[1, 1, 3]",
       "Pool { op: Max, window: [2], stride: [2], dilation: [], padding_before: [], "
       "padding_after: [], ceil_mode: true }"},
      // Rounded up, a third window would start at 4, in the right padding:
      // dropped. With the padding on the left it starts on the input's last
      // element and is kept.
      {{{{1, 1, 4}}},
       pool(PoolOp::Max, {.window = {2}, .stride = {2}, .padding_after = {1}, .ceil_mode = true}),
       "f32[1, 1, 2]",
       "Pool { op: Max, window: [2], stride: [2], dilation: [], padding_before: [], "
       "padding_after: [1], ceil_mode: true }"},
      {{{{1, 1, 4}}},
       pool(PoolOp::Max, {.window = {2}, .stride = {2}, .padding_before = {1}, .ceil_mode = true}),
       "f32[1, 1, 3]",
       "Pool { op: Max, window: [2], stride: [2], dilation: [], padding_before: [1], "
       "padding_after: [], ceil_mode: true }"},
      {{{{2, 3, 5, 5, 5}, E::F16}},
       pool(PoolOp::Average, {.window = {2, 2, 2}, .dilation = {2, 2, 2}}),
       "f16[2, 3, 3, 3, 3]",
       "Pool { op: Average, window: [2, 2, 2], stride: [], dilation: [2, 2, 2], padding_before: "
       "[], padding_after: [], ceil_mode: false }"},
      {{{{0, 3, 4}, E::I32}},
       pool(PoolOp::Max, {.window = {2}}),
       "i32[0, 3, 3]",
       "Pool { op: Max, window: [2], stride: [], dilation: [], padding_before: [], "
       "padding_after: [], ceil_mode: false }"},
  });
}

// The order is: rank, input extents, window length, the other lists' lengths, positive entries,
// padding below the dilated window, window fit, 32-bit extent, op, then type. An unknown op is
// thus named only when all shapes are right, as the PoolOp(9) rows show by being refused for their
// shape.
TEST_CASE("pool refuses each broken rule in check order") {
  using graph::PoolOp;
  // Most rules don't depend on the op, so it is fixed here. Rows about the op or about average
  // call `pool` directly.
  const auto max = [](graph::PoolOptions options) { return pool(PoolOp::Max, options); };
  // With window 2 and one element of padding on each side the result is most + 2 - 1 = 2^32, just
  // past the limit. Padding of 1 is the most that window allows, so the padding rule does not step
  // in first.
  constexpr std::uint32_t most = 4294967295U;
  run({
      {{{{1, 3}, E::Bool}},
       pool(PoolOp(9), {}),
       refused("Pool input must have 1 to 3 spatial axes after batch and channels")},
      {{{{1, 0, 4}}}, max({}), refused("Pool input channel and spatial extents must be positive")},
      {{{{1, 3, 4, 0}}},
       max({.window = {2, 2}}),
       refused("Pool input channel and spatial extents must be positive")},
      {{{{1, 3, 4}}},
       max({.window = {2, 2}, .stride = {0}}),
       refused("Pool window must have one entry per spatial axis")},
      {{{{1, 3, 4}}},
       max({.window = {0}, .stride = {1, 1}}),
       refused("Pool lists must be empty or have one entry per spatial axis")},
      {{{{1, 3, 4}}},
       max({.window = {0}}),
       refused("Pool window, stride and dilation must be positive")},
      {{{{1, 3, 4}}},
       max({.window = {2}, .dilation = {0}}),
       refused("Pool window, stride and dilation must be positive")},
      {{{{1, 3, 1}}},
       max({.window = {2}, .padding_before = {2}}),
       refused("Pool padding must be smaller than the dilated window")},
      {{{{1, 3, 1}}},
       max({.window = {2}, .dilation = {2}, .padding_after = {3}}),
       refused("Pool padding must be smaller than the dilated window")},
      {{{{1, 3, 1}, E::Bool}},
       pool(PoolOp(9), {.window = {3}, .padding_before = {1}}),
       refused("Pool dilated window must fit the padded input")},
      {{{{1, 1, most}}},
       max({.window = {2}, .padding_before = {1}, .padding_after = {1}}),
       refused("Pool result extent exceeds 32 bits")},
      {{{{1, 1, 4}, E::Bool}},
       pool(PoolOp(2), {.window = {2}}),
       refused("Pool op is not a known PoolOp")},
      {{{{1, 1, 4}, E::I32}},
       pool(PoolOp::Average, {.window = {2}}),
       refused_type("Pool input must be float, not i32")},
      {{{{1, 1, 4}, E::Bool}},
       max({.window = {2}}),
       refused_type("Pool input must be numeric, not bool")},
  });
}

// Pool takes exactly one operand, so none and two are tried. An empty operand list must be refused
// before the rules read the first entry.
TEST_CASE("pool on a repeat's body, and its kind's arity") {
  const auto kind = graph::op::OpKind::of(graph::op::Pool{});
  const TensorShape x{1, 1, 4};
  CHECK(graph::testing::rule_outcome(kind, {}) == refused("wrong input arity"));
  CHECK(graph::testing::rule_outcome(kind, {x, x}) == refused("wrong input arity"));
  CHECK(graph::to_string(kind.result_type({}).error()) == refused("wrong input arity"));

  ComputeGraph g;
  const ValueId in = value_of(g.host_input("x", {1, 2, 6}));
  const auto body = [&](graph::RegionBuilder& r) -> Result<std::vector<ValueId>> {
    // Window 3 with padding 1 on both sides and a stride of 1 keeps the extent at 6, so the mean
    // can be carried on.
    auto y = r.pool(graph::PoolOp::Average, r.arguments()[0],
                    {.window = {3}, .padding_before = {1}, .padding_after = {1}});
    if (!y) {
      return std::unexpected(y.error());
    }
    return std::vector{*y};
  };
  const auto h = g.repeat({.count = 2, .carried = {in}, .invariant = {}, .iterated = {}}, body);
  REQUIRE(h.has_value());
  CHECK(value_of(g.value_shape((*h)[0])) == TensorShape{1, 2, 6});
}

// Both kinds check the channel axis first and the type last. In between, batch_norm checks the
// four per-channel operands and then epsilon; group_norm checks the groups, then scale and bias,
// then epsilon. The spatial axes are optional: [0, 3] and [2, 6] have none.
TEST_CASE("batch_norm and group_norm keep x's shape, with per-channel operands") {
  // The inputs are x, scale, bias, mean and variance, in this order, and a row must list all five.
  const auto batch = [](float epsilon) {
    return [epsilon](ComputeGraph& g, V v) {
      return g.batch_norm(v[0], v[1], v[2], v[3], v[4], epsilon);
    };
  };
  // Takes x, scale and bias. A row that leaves epsilon out gets the default, which is listed as
  // 1e-05.
  const auto group = [](graph::GroupNormOptions options) {
    return [options](ComputeGraph& g, V v) { return g.group_norm(v[0], v[1], v[2], options); };
  };
  // One f32 operand of 64 channels, shared by the two rows that would otherwise spell it out six
  // times.
  const Typed c64{{64}};
  // Several refused rows carry an epsilon of 0 or -1, or an integer input, next to the error they
  // name; these are there to prove the order. The f16 variance beside f32 operands shows that the
  // last operand's type is compared too.
  run({
      {{{{8, 64, 56, 56}}, c64, c64, c64, c64},
       batch(1e-5F),
       "f32[8, 64, 56, 56]",
       "BatchNorm { epsilon: 1e-05 }"},
      {{{{0, 3}, E::BF16}, {{3}, E::BF16}, {{3}, E::BF16}, {{3}, E::BF16}, {{3}, E::BF16}},
       batch(1e-3F),
       "bf16[0, 3]",
       "BatchNorm { epsilon: 0.001 }"},
      {{{{1, 3}}, {{3}}, {{3}}, {{3}}, {{3}}},
       batch(0.0F),
       refused("BatchNorm epsilon must be finite and positive")},
      {{{{3}, E::I32}, {{3}}, {{3}}, {{3}}, {{3}}},
       batch(0.0F),
       refused("BatchNorm input must have a channel axis")},
      {{{{1, 3, 4}, E::I32}, {{3}}, {{3}}, {{3}}, {{4}}},
       batch(0.0F),
       refused("BatchNorm scale, bias, mean and variance must be [channels]")},
      {{{{1, 3, 4}}, {{1, 3}}, {{3}}, {{3}}, {{3}}},
       batch(1e-5F),
       refused("BatchNorm scale, bias, mean and variance must be [channels]")},
      {{{{1, 3, 4}, E::I32}, {{3}, E::I32}, {{3}, E::I32}, {{3}, E::I32}, {{3}, E::I32}},
       batch(1e-5F),
       refused_type("BatchNorm input must be float, not i32")},
      {{{{1, 3, 4}}, {{3}}, {{3}}, {{3}}, {{3}, E::F16}},
       batch(1e-5F),
       refused_type("BatchNorm input and weights must have one element type, not f32 and f16")},

      {{{{2, 64, 32, 32}}, c64, c64},
       group({.groups = 32, .epsilon = 1e-6F}),
       "f32[2, 64, 32, 32]",
       "GroupNorm { groups: 32, epsilon: 1e-06 }"},
      {{{{2, 6}, E::F16}, {{6}, E::F16}, {{6}, E::F16}},
       group({.groups = 6}),
       "f16[2, 6]",
       "GroupNorm { groups: 6, epsilon: 1e-05 }"},
      {{{{6}, E::I8}, {{6}}, {{6}}},
       group({.groups = 0, .epsilon = -1.0F}),
       refused("GroupNorm input must have a channel axis")},
      {{{{1, 6, 2}, E::I8}, {{5}}, {{6}}},
       group({.groups = 4, .epsilon = -1.0F}),
       refused("GroupNorm groups must be positive and divide the channels")},
      {{{{1, 6, 2}}, {{6}}, {{6}}},
       group({.groups = 0}),
       refused("GroupNorm groups must be positive and divide the channels")},
      {{{{1, 6, 2}, E::I8}, {{6}}, {{5}}},
       group({.groups = 3, .epsilon = -1.0F}),
       refused("GroupNorm scale and bias must be [channels]")},
      {{{{1, 6, 2}, E::I8}, {{6}}, {{6}}},
       group({.groups = 3, .epsilon = std::numeric_limits<float>::infinity()}),
       refused("GroupNorm epsilon must be finite and positive")},
      {{{{1, 6, 2}, E::I8}, {{6}, E::I8}, {{6}, E::I8}},
       group({.groups = 3}),
       refused_type("GroupNorm input must be float, not i8")},
  });
}

// batch_norm needs five operands and group_norm three; each is tried with one fewer.
TEST_CASE("batch_norm and group_norm on a repeat's body, and their kinds' arity") {
  const auto batch = graph::op::OpKind::of(graph::op::BatchNorm{});
  const auto group = graph::op::OpKind::of(graph::op::GroupNorm{});
  const TensorShape x{1, 2};
  const TensorShape c{2};
  CHECK(graph::testing::rule_outcome(batch, {x, c, c, c}) == refused("wrong input arity"));
  CHECK(graph::testing::rule_outcome(group, {x, c}) == refused("wrong input arity"));

  ComputeGraph g;
  const ValueId in = value_of(g.host_input("x", {1, 2, 3}));
  const ValueId w = value_of(g.parameter("w", {2}));
  const auto body = [&](graph::RegionBuilder& r) -> Result<std::vector<ValueId>> {
    const auto a = r.arguments();
    // One parameter serves as scale, bias, mean and variance. Only shapes are checked, so the
    // repeated use does no harm and keeps the repeat to a single invariant.
    auto y = r.batch_norm(a[0], a[1], a[1], a[1], a[1], 1e-5F);
    if (!y) {
      return std::unexpected(y.error());
    }
    // Normalizes the result of the batch_norm, so that both kinds must keep the shape for the body
    // to yield x's. Two groups over two channels is one channel each, the largest number of groups
    // allowed.
    auto z = r.group_norm(*y, a[1], a[1], {.groups = 2});
    if (!z) {
      return std::unexpected(z.error());
    }
    return std::vector{*z};
  };
  const auto h = g.repeat({.count = 2, .carried = {in}, .invariant = {w}, .iterated = {}}, body);
  REQUIRE(h.has_value());
  CHECK(value_of(g.value_shape((*h)[0])) == TensorShape{1, 2, 3});
}

// The operand count can vary for this kind, so the parser has to check it by itself. The last part
// covers the other source of errors: a line that parses but that the graph refuses.
TEST_CASE("the text form reads a convolution with or without its bias, and no other count") {
  // The header line and two values, %0 and %1. Each text below continues from here, so its next
  // value must be %2.
  const std::string head =
      "shapegraph-text 1\n"
      "%0 = host_input \"x\" f32[1, 2, 5]\n"
      "%1 = parameter \"w\" f32[3, 2, 3]\n";
  // Padding of 1 on both sides with the kernel of 3 keeps the extent at 5.
  const std::string options =
      " {stride: [], dilation: [], padding_before: [1], padding_after: [1], groups: 1}";
  const auto two = graph::parse_text(head + "%2 = convolution %0, %1" + options + "\n");
  REQUIRE(two.has_value());
  CHECK(value_of(two->value_shape(ValueId{2})) == TensorShape{1, 3, 5});
  // The bias takes the number %2, which moves the convolution's own result to %3.
  const auto three = graph::parse_text(head + "%2 = parameter \"b\" f32[3]\n" +
                                       "%3 = convolution %0, %1, %2" + options + "\n");
  REQUIRE(three.has_value());
  // Index 0, since host inputs and parameters are values without an operation. The count shows
  // that the bias was attached and not just parsed.
  CHECK(three->operations()[0].inputs.size() == 3);
  const auto one = graph::parse_text(head + "%2 = convolution %0" + options + "\n");
  REQUIRE_FALSE(one.has_value());
  CHECK(one.error().message == "convolution takes 2 or 3 operands, the line names 1");
  // Well-formed text, but a window of 9 over 5 elements cannot fit. The local name hides the
  // `refused` helper for the rest of this test.
  const auto refused = graph::parse_text(head +
                                         "%2 = pool %0 {op: max, window: [9], stride: [], "
                                         "dilation: [], padding_before: [], padding_after: "
                                         "[], ceil_mode: false}\n");
  REQUIRE_FALSE(refused.has_value());
  // The parser passes on the graph's refusal, variant included, with the name of the operation in
  // front.
  CHECK(refused.error().message ==
        "pool refused: InvalidShape(\"Pool dilated window must fit the padded input\")");
}
