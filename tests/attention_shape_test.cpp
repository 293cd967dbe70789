/*
 * Checks the shape rule of flash attention and the scale option it takes. The tests pass query,
 * key and value shapes through one helper that yields a string, either the printed result shape or
 * a refusal, so accepted and refused cases sit in the same tables. Between them they also fix the
 * order of the checks: head and sequence dimensions, then the scale, then broadcasting of the
 * batch axes. The last test leaves shapes aside and compares stored scales bit by bit.
 */
#include <doctest/doctest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graph/graph.hpp"
#include "support/rule_outcome.hpp"

using graph::AttentionOptions;
using graph::AttentionScale;
using graph::TensorShape;
using graph::op::OpKind;
using graph::testing::refused;
using graph::testing::rule_outcome;

namespace {

std::string attention(const std::vector<TensorShape>& inputs,
                      AttentionScale scale = AttentionScale::inverse_sqrt_query_width(),
                      bool causal = false) {
  return rule_outcome(OpKind::flash_attention(AttentionOptions{causal, scale}), inputs);
}

// Builds a scale straight from its bits, so a NaN payload reaches the rule without first passing
// through a float.
AttentionScale bits(std::uint32_t pattern) {
  return AttentionScale(AttentionScale::ValueBits{pattern});
}

}  // namespace

TEST_CASE("flash attention keeps the query's rows and the value's width") {
  struct Case {
    std::vector<TensorShape> inputs;
    std::string expected;
  };
  const std::string mismatch = refused("FlashAttention head or sequence dimensions do not match");
  const std::string low_rank = refused("FlashAttention inputs must have rank at least two");
  // Inputs are query, key and value. The last axis of query and key must agree, as must the second
  // to last of key and value; the axes before those broadcast. For {4, 1, 8, 64}, {3, 16, 64}, {1,
  // 16, 32}, key and value batches give {3}, the query's {4, 1} makes that {4, 3}, and 8 and 32
  // complete the result.
  const std::vector<Case> cases = {
      {{{2, 8, 64}, {2, 16, 64}, {2, 16, 32}}, "TensorShape([2, 8, 32])"},
      {{{8, 64}, {16, 64}, {16, 32}}, "TensorShape([8, 32])"},
      {{{4, 1, 8, 64}, {3, 16, 64}, {1, 16, 32}}, "TensorShape([4, 3, 8, 32])"},
      {{{8, 64}, {2, 16, 64}, {16, 32}}, "TensorShape([2, 8, 32])"},
      // Batch axes that only the value has reach the result too.
      {{{8, 64}, {16, 64}, {2, 16, 32}}, "TensorShape([2, 8, 32])"},
      {{{0, 8, 64}, {1, 16, 64}, {16, 32}}, "TensorShape([0, 8, 32])"},
      {{{8, 0}, {0, 0}, {0, 5}}, "TensorShape([8, 5])"},
      {{{8, 64}, {16, 32}, {16, 32}}, mismatch},
      {{{8, 64}, {16, 64}, {17, 32}}, mismatch},
      {{{64}, {16, 64}, {16, 32}}, low_rank},
      {{{8, 64}, {64}, {16, 32}}, low_rank},
      {{{8, 64}, {16, 64}, {}}, low_rank},
      // Key against value first, then the query against both.
      {{{8, 64}, {2, 16, 64}, {3, 16, 32}}, refused("dimensions 2 and 3 cannot be broadcast")},
      {{{3, 8, 64}, {2, 16, 64}, {2, 16, 32}}, refused("dimensions 3 and 2 cannot be broadcast")},
      {{{8, 64}, {16, 64}}, refused("wrong input arity")},
      {{{8, 64}, {16, 64}, {16, 32}, {16, 32}}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CHECK(attention(c.inputs) == c.expected);
    // The causal option must change neither the result shape nor the refusal.
    CHECK(attention(c.inputs, AttentionScale::inverse_sqrt_query_width(), true) == c.expected);
  }
}

TEST_CASE("an explicit attention scale must be finite and positive") {
  const std::vector<TensorShape> valid = {{8, 64}, {16, 64}, {16, 32}};
  const std::string bad_scale = refused("attention scale must be finite and positive");
  const float infinity = std::numeric_limits<float>::infinity();
  struct Case {
    AttentionScale scale;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {AttentionScale::value(0.0F), false},
      {AttentionScale::value(-0.0F), false},
      {AttentionScale::value(-1.0F), false},
      {AttentionScale::value(infinity), false},
      {AttentionScale::value(-infinity), false},
      {bits(0x7FC00000), false},  // quiet NaN
      {bits(0x7F800001), false},  // signalling NaN payload
      {bits(0xFFC00001), false},  // negative NaN
      {bits(0x00000001), true},   // smallest subnormal
      {AttentionScale::value(1.0F), true},
      {AttentionScale::value(std::numeric_limits<float>::max()), true},
      {AttentionScale::inverse_sqrt_query_width(), true},
  };
  for (const Case& c : cases) {
    const auto value = c.scale.as_value();
    // Shown as bits because printed floats need not tell NaN payloads apart. The inverse square
    // root form holds no value, so it is shown as 0.
    CAPTURE(value ? std::bit_cast<std::uint32_t>(*value) : 0U);
    CHECK(attention(valid, c.scale) == (c.accepted ? "TensorShape([8, 32])" : bad_scale));
  }
  // Dimension checks come before the scale check, the scale before broadcasting.
  CHECK(attention({{8, 64}, {16, 32}, {16, 32}}, AttentionScale::value(-1.0F)) ==
        refused("FlashAttention head or sequence dimensions do not match"));
  // The batch extents 3 and 2 cannot broadcast either, so this fails if broadcasting is tried
  // before the scale is checked.
  CHECK(attention({{3, 8, 64}, {2, 16, 64}, {2, 16, 32}}, AttentionScale::value(-1.0F)) ==
        bad_scale);
}

TEST_CASE("an explicit scale keeps its exact bit pattern") {
  const AttentionScale negative_zero = AttentionScale::value(-0.0F);
  // REQUIRE ends the test here if the other form is held, so the std::get below cannot throw.
  REQUIRE(std::get_if<AttentionScale::ValueBits>(&negative_zero.form()) != nullptr);
  // Compared as bits because -0.0F == 0.0F is true, and a float comparison would miss a lost sign.
  CHECK(std::get<AttentionScale::ValueBits>(negative_zero.form()).bits == 0x80000000U);
  CHECK(std::bit_cast<std::uint32_t>(*negative_zero.as_value()) == 0x80000000U);

  // Each pattern goes in once as bits and once as a float, and must come back unchanged both ways.
  // Float equality would not do here, since a NaN is unequal even to itself.
  for (const std::uint32_t pattern : {0x7FC01234U, 0xFF800000U, 0x00000001U, 0x3C23D70AU}) {
    const AttentionScale scale = bits(pattern);
    CHECK(std::bit_cast<std::uint32_t>(*scale.as_value()) == pattern);
    CHECK(std::bit_cast<std::uint32_t>(
              *AttentionScale::value(std::bit_cast<float>(pattern)).as_value()) == pattern);
  }
  CHECK_FALSE(AttentionScale::inverse_sqrt_query_width().as_value().has_value());
}
