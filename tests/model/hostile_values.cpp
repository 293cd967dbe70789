#include "model/hostile_values.hpp"

#include <array>
#include <string_view>

namespace graph::model {

std::span<const std::string> hostile_names() {
  using namespace std::string_view_literals;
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
  static constexpr std::array<std::uint32_t, 16> extents = {
      0, 1, 1, 2, 3, 4, 5, 7, 8, 16, 65535, 65536, 65537, 2147483648U, 4294967294U, 4294967295U,
  };
  return extents;
}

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

}  // namespace graph::model
