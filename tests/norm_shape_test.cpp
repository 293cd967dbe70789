// The shape rules of the two normalizations, LayerNorm and RmsNorm.

#include <doctest/doctest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "graph/op/layer_norm.hpp"
#include "graph/op/rms_norm.hpp"
#include "support/payload_outcome.hpp"
#include "support/rule_outcome.hpp"

using graph::NormOptions;
using graph::TensorShape;
using graph::op::LayerNorm;
using graph::op::RmsNorm;
using graph::testing::payload_outcome;
using graph::testing::refused;

namespace {

// Greater than zero yet not finite, so its rows fail unless the epsilon check tests for both.
constexpr float infinity = std::numeric_limits<float>::infinity();

// Fixes the exact bits of a NaN: 0x7fc00000 has a clear sign, while 0xffc00001 has the sign set
// and a different payload. Both must be refused.
float nan_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace

// Inputs are x, scale and bias, in that order. The normalized axes run from the axis option to the
// last: for x of [2, 8, 64], axis 2 asks for [64], axis 1 for [8, 64] and axis 0 for the whole
// shape. Axis 3 equals the rank and is out of range, and a scalar has no valid axis, not even 0.
TEST_CASE("layer norm keeps x and needs scale and bias of its normalized axes") {
  struct Case {
    std::vector<TensorShape> inputs;
    // A row that gives only the axis leaves epsilon at the default of NormOptions, so the accepted
    // rows also require that default to be valid.
    NormOptions options;
    std::string expected;
  };
  // The rule checks in the order of these three texts: axis, shapes, epsilon. Rows with two faults
  // pin that order, such as axis 3 with epsilon 0, which must report the axis.
  const std::string axis_range = refused("LayerNorm axis is out of range");
  const std::string normalized = refused("LayerNorm scale and bias must have the normalized shape");
  const std::string epsilon = refused("LayerNorm epsilon must be finite and positive");
  const std::vector<Case> cases = {
      {{{2, 8, 64}, {64}, {64}}, {2}, "TensorShape([2, 8, 64])"},
      {{{2, 8, 64}, {8, 64}, {8, 64}}, {1, 1e-6F}, "TensorShape([2, 8, 64])"},
      {{{2, 8, 64}, {2, 8, 64}, {2, 8, 64}}, {0}, "TensorShape([2, 8, 64])"},
      {{{2, 0}, {0}, {0}}, {1}, "TensorShape([2, 0])"},
      {{{5}, {5}, {5}}, {0, std::numeric_limits<float>::denorm_min()}, "TensorShape([5])"},
      {{{5}, {5}, {5}}, {0, std::numeric_limits<float>::max()}, "TensorShape([5])"},
      {{{2, 8, 64}, {64}, {64}}, {3}, axis_range},
      {{{}, {}, {}}, {0}, axis_range},
      // Scale and bias are compared exactly, never broadcast.
      {{{2, 8, 64}, {64}, {64}}, {1}, normalized},
      {{{2, 8, 64}, {8, 64}, {64}}, {1}, normalized},
      {{{2, 8, 64}, {64}, {8, 64}}, {1}, normalized},
      {{{2, 8, 64}, {1, 64}, {1, 64}}, {2}, normalized},
      {{{2, 8, 64}, {1}, {1}}, {2}, normalized},
      {{{2, 8, 64}, {}, {}}, {2}, normalized},
      {{{2, 8, 64}, {64}, {64}}, {2, 0.0F}, epsilon},
      {{{2, 8, 64}, {64}, {64}}, {2, -0.0F}, epsilon},
      {{{2, 8, 64}, {64}, {64}}, {2, -1e-5F}, epsilon},
      {{{2, 8, 64}, {64}, {64}}, {2, infinity}, epsilon},
      {{{2, 8, 64}, {64}, {64}}, {2, nan_bits(0x7fc00000)}, epsilon},
      {{{2, 8, 64}, {64}, {64}}, {2, nan_bits(0xffc00001)}, epsilon},
      // The first failing check decides.
      {{{2, 8, 64}, {3}, {3}}, {3, 0.0F}, axis_range},
      {{{2, 8, 64}, {3}, {64}}, {2, -infinity}, normalized},
      {{{2, 8, 64}, {64}}, {2}, refused("wrong input arity")},
      {{{2, 8, 64}, {64}, {64}, {64}}, {2}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    // Many rows expect the same text, so the axis and epsilon are captured too, to tell which row
    // failed.
    CAPTURE(c.expected);
    CAPTURE(c.options.axis);
    CAPTURE(c.options.epsilon);
    CHECK(payload_outcome(graph::op::layer_norm_shape, LayerNorm{c.options}, c.inputs) ==
          c.expected);
  }
}

// The same table without a bias: two inputs are the right number here, and a third is refused as
// wrong arity, where layer norm demands it.
TEST_CASE("RMS norm keeps x and needs a scale of its normalized axes") {
  struct Case {
    std::vector<TensorShape> inputs;
    NormOptions options;
    std::string expected;
  };
  // The texts name RmsNorm and the scale alone, so an answer worded for layer norm would fail. The
  // order of checks is again axis, shape, epsilon: a scale of [3] with epsilon 0 must report the
  // shape.
  const std::string axis_range = refused("RmsNorm axis is out of range");
  const std::string normalized = refused("RmsNorm scale must have the normalized shape");
  const std::string epsilon = refused("RmsNorm epsilon must be finite and positive");
  const std::vector<Case> cases = {
      {{{2, 8, 64}, {64}}, {2}, "TensorShape([2, 8, 64])"},
      {{{2, 8, 64}, {8, 64}}, {1, 1e-6F}, "TensorShape([2, 8, 64])"},
      {{{2, 8, 64}, {2, 8, 64}}, {0}, "TensorShape([2, 8, 64])"},
      {{{0, 3}, {0, 3}}, {0}, "TensorShape([0, 3])"},
      {{{2, 8, 64}, {64}}, {3}, axis_range},
      {{{}, {}}, {0}, axis_range},
      {{{2, 8, 64}, {64}}, {1}, normalized},
      {{{2, 8, 64}, {1, 64}}, {2}, normalized},
      {{{2, 8, 64}, {}}, {2}, normalized},
      {{{2, 8, 64}, {64}}, {2, 0.0F}, epsilon},
      {{{2, 8, 64}, {64}}, {2, -0.0F}, epsilon},
      {{{2, 8, 64}, {64}}, {2, -2.0F}, epsilon},
      {{{2, 8, 64}, {64}}, {2, infinity}, epsilon},
      {{{2, 8, 64}, {64}}, {2, nan_bits(0x7fc00000)}, epsilon},
      {{{2, 8, 64}, {3}}, {3, 0.0F}, axis_range},
      {{{2, 8, 64}, {3}}, {2, 0.0F}, normalized},
      {{{2, 8, 64}}, {2}, refused("wrong input arity")},
      {{{2, 8, 64}, {64}, {64}}, {2}, refused("wrong input arity")},
  };
  for (const Case& c : cases) {
    CAPTURE(c.expected);
    CAPTURE(c.options.axis);
    CAPTURE(c.options.epsilon);
    CHECK(payload_outcome(graph::op::rms_norm_shape, RmsNorm{c.options}, c.inputs) == c.expected);
  }
}
