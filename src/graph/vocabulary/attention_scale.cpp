/*
 * Stores an explicit scale as the bits of its float, whose width is asserted at compile time.
 */
#include "graph/vocabulary/attention_scale.hpp"

#include <bit>

namespace graph {

static_assert(sizeof(float) == sizeof(std::uint32_t), "scales are IEEE-754 single precision");

AttentionScale AttentionScale::value(float scale) noexcept {
  return AttentionScale{ValueBits{std::bit_cast<std::uint32_t>(scale)}};
}

}  // namespace graph
