#pragma once

// RandomSource: the seeded pseudo-random generator that each randomized
// check owns and draws all of its cases from.
//
// One seed gives one sequence of draws, on every compiler and standard
// library, so every run of shapegraph-checks exercises the same cases and a
// failing case is reproduced by running its check again.
//
// How the draws are made, and why this way:
//
//   - The engine is std::mt19937_64 seeded with the 64-bit seed. The C++
//     standard fixes that engine's output sequence bit for bit, unlike the
//     std::uniform_*_distribution adapters, whose algorithms differ between
//     standard libraries. So the engine is standard and every mapping from
//     its 64-bit outputs to a range is written here.
//   - A range of n values (uniform_u32, uniform_count, uniform_u8) takes one
//     64-bit output x and returns low + x % n, after rejecting the few
//     outputs below 2^64 mod n and drawing again. The accepted outputs then
//     number an exact multiple of n, so every value of the range is equally
//     likely. A rejection happens with a probability below n / 2^64, that
//     is practically never for the ranges the checks use, but it keeps the
//     draw exactly uniform. A range covering all 2^64 values returns x as is.
//   - coin takes the top bit of one output.
//   - unit_float takes the top 24 bits of one output, the precision of a
//     float, and scales them by 2^-24: every result is an exact float k/2^24
//     with k from 0 to 2^24 - 1, so 0 can occur and 1 never does.
//
// Every draw but from_seed advances the engine, even a range of one value.
// Asking for an empty range is a broken invariant of the caller and throws
// graph::InvariantFailure.
//
// Example:
//
//   auto random = graph::tests::RandomSource::from_seed(0x76696577);
//   std::uint32_t extent = random.uniform_u32(1, 128);   // 1 to 128
//   std::uint8_t choice = random.uniform_u8(0, 3);       // 0, 1 or 2
//   float u = random.unit_float();                       // [0, 1)

#include <cstdint>
#include <random>

namespace graph::tests {

class RandomSource {
 public:
  // A generator whose draws depend on `seed` alone.
  [[nodiscard]] static RandomSource from_seed(std::uint64_t seed) { return RandomSource(seed); }

  // A value from low to high, both included. Throws InvariantFailure when
  // low is above high.
  std::uint32_t uniform_u32(std::uint32_t low, std::uint32_t high);

  // A count from low to high, both included. Throws InvariantFailure when
  // low is above high.
  std::uint64_t uniform_count(std::uint64_t low, std::uint64_t high);

  // A value from low up to but not including end. Throws InvariantFailure
  // unless low is below end.
  std::uint8_t uniform_u8(std::uint8_t low, std::uint8_t end);

  // True or false, each with probability one half.
  bool coin();

  // A float f with 0 <= f < 1, uniform over the multiples of 2^-24.
  float unit_float();

  // Two generators are equal when every later draw will be equal.
  friend bool operator==(const RandomSource&, const RandomSource&) = default;

 private:
  explicit RandomSource(std::uint64_t seed) : engine_(seed) {}

  // A value from 0 to span - 1, where span 0 stands for all 2^64 values.
  std::uint64_t below(std::uint64_t span);

  std::mt19937_64 engine_;
};

}  // namespace graph::tests
