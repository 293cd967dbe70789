/*
 * Supplies fixed tables of edge-case arguments for builder calls. Each function returns a span
 * over an array with static storage, so the span stays valid for the whole run and callers share
 * the same read-only entries. The functions take no input and do not depend on each other.
 */
#include "model/hostile_values.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>

namespace graph::model {

std::span<const std::string> hostile_names() {
  using namespace std::string_view_literals;
  // The sv suffix keeps embedded NUL bytes: "a\0b"sv has three bytes, while a plain literal would
  // stop after "a". The array size is written out, so removing an entry without lowering it leaves
  // an extra empty string at the end.
  static const std::array<std::string, 22> names = {
      std::string(),
      std::string(" "),
      std::string("x"),
      std::string("w"),
      std::string("q"),
      std::string("k"),
      std::string("v"),
      std::string("left"),
      std::string("  two  spaces  "),
      std::string(300, 'n'),
      std::string(70000, 'L'),
      std::string("a\0b"sv),
      std::string("\0"sv),
      std::string("\xff"),
      std::string("\xc3\x28"),
      std::string("\xc0\x80"),
      std::string("\xed\xa0\x80"),
      std::string("\xf4\x90\x80\x80"),
      std::string("\x80 stray continuation"),
      std::string("\xc3\xa9t\xc3\xa9 \xe2\x88\x80 \xf0\x9f\x99\x82"),
      std::string("\t\n\r\"\\"),
      std::string("\xe2\x80\x8binvisible\xef\xbb\xbf"),
  };
  return names;
}

std::span<const std::uint32_t> hostile_extents() {
  // The value 1 is listed twice, so a uniform pick by index meets it twice as often as its
  // neighbours.
  static constexpr std::array<std::uint32_t, 16> extents = {
      0, 1, 1, 2, 3, 4, 5, 7, 8, 16, 65535, 65536, 65537, 2147483648U, 4294967294U, 4294967295U,
  };
  return extents;
}

// Kept as integers because passing a signalling NaN around as a float can quiet it: 0x7F800001
// could become 0x7FC00001, and an exact comparison of bits would then be lost.
std::span<const std::uint32_t> hostile_scale_bits() {
  static constexpr std::array<std::uint32_t, 22> bits = {
      0x00000000,  // +0
      0x80000000,  // -0
      0x00000001,  // smallest positive subnormal
      0x007FFFFF,  // largest subnormal
      0x80000001,  // negative subnormal
      0x00800000,  // smallest positive normal
      0x3F800000,  // 1
      0xBF800000,  // -1
      0x3E000000,  // 0.125
      0x7F7FFFFF,  // largest finite
      0xFF7FFFFF,  // most negative finite
      0x7F800000,  // +infinity
      0xFF800000,  // -infinity
      0x7FC00000,  // quiet NaN
      0xFFC00000,  // negative quiet NaN
      0x7F800001,  // signalling NaN
      0x7FABCDEF,  // NaN with a payload
      0xFFFFFFFF,  // NaN, every bit set
      0x7FBFFFFF,  // largest signalling NaN payload
      0x34000000,  // 2^-23
      0x4B800000,  // 2^24
      0xC2F60000,  // -123
  };
  return bits;
}

std::span<const NumberArgument> hostile_numbers() {
  using I = std::int64_t;
  constexpr I int64_max = std::numeric_limits<I>::max();
  constexpr I int64_min = std::numeric_limits<I>::min();
  constexpr double infinity = std::numeric_limits<double>::infinity();
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // I{...} makes an entry an integer and a bare literal a double, so 256 appears in both forms.
  // Halfway points are paired with close neighbours: after 65504, the largest 16-bit IEEE float,
  // the next step would be 65536, so the midpoint is 65520, and 65519.99 lies just below it.
  static const std::array<NumberArgument, 60> numbers = {{
      {I{0}},
      {I{1}},
      {I{-1}},
      {I{2}},
      {I{127}},
      {I{128}},
      {I{-128}},
      {I{-129}},
      {I{255}},
      {I{256}},
      {I{32767}},
      {I{32768}},
      {I{-32769}},
      {I{65535}},
      {I{65536}},
      {I{2147483647}},
      {I{2147483648}},
      {I{-2147483649}},
      {I{4294967295}},
      {I{4294967296}},
      {int64_max},
      {int64_min},
      {I{65520}},
      {I{464}},
      {I{465}},
      {0.0},
      {-0.0},
      {1.0},
      {0.5},
      {-1.5},
      {255.0},
      {256.0},
      {-128.0},
      {4294967296.0},
      {0x1p63},
      {-0x1p63},
      {0x1p64},
      {-0x1p64},
      {nan},
      {-nan},
      {infinity},
      {-infinity},
      {448.0},
      {464.0},
      {464.0000001},
      {-464.0},
      {57344.0},
      {61440.0},
      {61439.99},
      {65504.0},
      {65519.99},
      {65520.0},
      {0x1.fffffep127},
      {0x1.ffffffp127},
      {0x1.fffffe8p127},
      {0x1.fep127},
      {0x1.ffp127},
      {1e308},
      {5e-324},
      {0x1p53 + 2},
  }};
  return numbers;
}

}  // namespace graph::model
