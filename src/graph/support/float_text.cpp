#include "graph/support/float_text.hpp"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <string_view>

namespace graph {

void write_float(std::ostream& out, float value) {
  // Long enough for the shortest round-trip form of any float, such as
  // -1.17549435e-38.
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  out << std::string_view(text.data(), error == std::errc{} ? end : text.data());
}

void write_float_bits(std::ostream& out, float value) {
  // Eight hexadecimal digits hold any 32-bit pattern.
  std::array<char, 8> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                          std::bit_cast<std::uint32_t>(value), 16);
  out << "ValueBits(0x"
      << std::string_view(digits.data(), error == std::errc{} ? end : digits.data()) << ')';
}

void write_exact_float(std::ostream& out, float value) {
  if (std::isnan(value)) {
    write_float_bits(out, value);
  } else {
    write_float(out, value);
  }
}

void write_double(std::ostream& out, double value) {
  // Long enough for the shortest round-trip form of any double, such as
  // -2.2250738585072014e-308.
  std::array<char, 32> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  out << std::string_view(text.data(), error == std::errc{} ? end : text.data());
}

void write_double_bits(std::ostream& out, double value) {
  // Sixteen hexadecimal digits hold any 64-bit pattern.
  std::array<char, 16> digits{};
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(),
                                          std::bit_cast<std::uint64_t>(value), 16);
  out << "ValueBits(0x"
      << std::string_view(digits.data(), error == std::errc{} ? end : digits.data()) << ')';
}

void write_exact_double(std::ostream& out, double value) {
  if (std::isnan(value)) {
    write_double_bits(out, value);
  } else {
    write_double(out, value);
  }
}

}  // namespace graph
