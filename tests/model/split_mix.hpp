#pragma once

// SplitMix64: a tiny seeded generator whose output is fixed by its seed
// alone, on every compiler and standard library (unlike the distributions
// of <random>), so that a seed printed by a failing run reproduces it
// anywhere.
//
//   SplitMix64 random(42);
//   random.below(10);      // 0 to 9
//   random.percent(25);    // true about one time in four

#include <cstdint>

namespace graph::model {

class SplitMix64 {
 public:
  explicit SplitMix64(std::uint64_t seed) noexcept : state_(seed) {}

  std::uint64_t next() noexcept {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27U)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31U);
  }

  // 0 to bound - 1 (0 when bound is 0). The slight modulo bias is harmless
  // for choosing test cases.
  std::uint64_t below(std::uint64_t bound) noexcept { return bound == 0 ? 0 : next() % bound; }

  std::uint32_t u32() noexcept { return static_cast<std::uint32_t>(next() >> 32U); }

  bool percent(std::uint64_t chance) noexcept { return below(100) < chance; }

 private:
  std::uint64_t state_;
};

}  // namespace graph::model
