/*
 * Turns raw 64-bit engine outputs into bounded integers, coin flips and floats. The integer draws
 * test their bounds first, so a refused range leaves the engine where it was, then pass the size
 * of the range to below for an unbiased offset that they add to low. The engine is the only state,
 * so adding, removing or reordering a draw changes what later draws return.
 */
#include "graph/tests/random_source.hpp"

#include <string>

#include "graph/vocabulary/invariant_failure.hpp"

namespace graph::tests {

namespace {

// Renders, for example, "uniform_u8 asked for an empty range: low 3, end 3".
[[noreturn]] void empty_range(const char* draw, std::uint64_t low, const char* bound_name,
                              std::uint64_t bound) {
  throw InvariantFailure(std::string(draw) + " asked for an empty range: low " +
                         std::to_string(low) + ", " + bound_name + " " + std::to_string(bound));
}

}  // namespace

std::uint64_t RandomSource::below(std::uint64_t span) {
  if (span == 0) {
    return engine_();
  }
  // 2^64 mod span, computed in 64 bits: (2^64 - span) mod span.
  const std::uint64_t rejected = (std::uint64_t{0} - span) % span;
  std::uint64_t bits = engine_();
  // For span 10, 2^64 mod 10 is 6, so outputs 0 to 5 are drawn again; a power of two rejects
  // nothing.
  while (bits < rejected) {
    bits = engine_();
  }
  return bits % span;
}

std::uint32_t RandomSource::uniform_u32(std::uint32_t low, std::uint32_t high) {
  if (low > high) {
    empty_range("uniform_u32", low, "high", high);
  }
  // Widened before the subtraction, since the full 32-bit range has 2^32 values and that count
  // would wrap to 0 in 32 bits.
  const std::uint64_t span = std::uint64_t{high} - low + 1;
  return low + static_cast<std::uint32_t>(below(span));
}

std::uint64_t RandomSource::uniform_count(std::uint64_t low, std::uint64_t high) {
  if (low > high) {
    empty_range("uniform_count", low, "high", high);
  }
  // Wraps to 0 exactly when the range covers all 2^64 values.
  return low + below(high - low + 1);
}

std::uint8_t RandomSource::uniform_u8(std::uint8_t low, std::uint8_t end) {
  if (low >= end) {
    empty_range("uniform_u8", low, "end", end);
  }
  // The sum is at most end - 1, so the narrowing loses nothing.
  return static_cast<std::uint8_t>(low + below(std::uint64_t{end} - low));
}

bool RandomSource::coin() { return (engine_() >> 63U) != 0; }

float RandomSource::unit_float() {
  constexpr float two_to_minus_24 = 0x1.0p-24F;
  return static_cast<float>(engine_() >> 40U) * two_to_minus_24;
}

}  // namespace graph::tests
