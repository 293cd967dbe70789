#pragma once

// The shape rules as the reference model states them: written out afresh,
// as plainly as possible, and sharing no code with the library's rules, so
// that each can catch a fault in the other.
//
//   reference_gemm({2, 1, 3, 4}, {5, 4, 6}, {});   // [2, 5, 3, 6]
//   reference_view({6}, {4});                      // "view must preserve element count"
//
// An answer is the result's extents or the message of the InvalidShape
// refusal. Arity is never wrong here: every builder call passes the number
// of inputs its kind needs.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "graph/graph.hpp"

namespace graph::model {

using Extents = std::vector<std::uint32_t>;
using RuleAnswer = std::expected<Extents, std::string>;

// Axes aligned at the right, missing ones taken as 1; per axis equal extents
// pass, a 1 takes the other extent (0 included), anything else is refused
// naming the outermost clash, left extent first.
[[nodiscard]] RuleAnswer reference_broadcast(const Extents& left, const Extents& right);

// Same element count (counted without overflow, else refused), then no zero
// in the target.
[[nodiscard]] RuleAnswer reference_view(const Extents& input, const Extents& target);

// Both ranks >= 2, the contracted extents equal, batch axes broadcast;
// result is batch, rows, columns.
[[nodiscard]] RuleAnswer reference_gemm(const Extents& left, const Extents& right,
                                        GemmOptions options);

// Ranks >= 2, query width = key width, key rows = value rows, an explicit
// scale finite and > 0, then key/value batch, then query batch, broadcast.
[[nodiscard]] RuleAnswer reference_attention(const Extents& query, const Extents& key,
                                             const Extents& value, const AttentionScale& scale);

// Element-wise add: the broadcast of the two shapes.
[[nodiscard]] RuleAnswer reference_add(const Extents& left, const Extents& right);

// Whether a float with these bits is finite and greater than zero, decided
// from the IEEE-754 fields alone: sign clear, exponent not all ones, not
// both exponent and fraction zero.
[[nodiscard]] bool finite_positive_bits(std::uint32_t bits) noexcept;

}  // namespace graph::model
