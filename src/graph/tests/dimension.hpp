#pragma once

// tests::dimension: the one draw of a tensor extent that the attention and
// batched GEMM checks share, so that every extent they build lies between 1
// and 128: never 0, which no matrix axis may be, and small enough that the
// products of up to six axes stay far from 64 bits.
//
// Example:
//
//   auto random = graph::tests::RandomSource::from_seed(1);
//   std::uint32_t rows = graph::tests::dimension(random);   // 1 to 128

#include <cstdint>

#include "graph/tests/random_source.hpp"

namespace graph::tests {

// One draw of random.uniform_u32(1, 128).
inline std::uint32_t dimension(RandomSource& random) { return random.uniform_u32(1, 128); }

}  // namespace graph::tests
