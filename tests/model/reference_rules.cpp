/*
 * Derives the result shapes of broadcasts, views, matrix products and attention, giving extents or
 * a refusal text. reference_broadcast is the common base: the matrix and attention rules set the
 * last two axes aside, broadcast the remaining batch axes through it, then append their own two.
 * Both test for rank two first, because batch_of and the reads from the end are undefined on
 * shorter lists.
 */
#include "model/reference_rules.hpp"

#include <algorithm>
#include <variant>

namespace graph::model {

namespace {

std::unexpected<std::string> refuse(std::string message) {
  return std::unexpected(std::move(message));
}

// `extents` with 1s put in front until it has `rank` axes.
Extents padded(const Extents& extents, std::size_t rank) {
  // `rank` must not be below the list's size, or the unsigned subtraction wraps. [3, 4] at rank 4
  // becomes [1, 1, 3, 4].
  Extents result(rank - extents.size(), 1U);
  result.insert(result.end(), extents.begin(), extents.end());
  return result;
}

// All but the last two axes.
Extents batch_of(const Extents& extents) { return {extents.begin(), extents.end() - 2}; }

// The product of the extents, or nothing once a running product leaves
// 64 bits (even if a later extent is 0).
std::optional<std::uint64_t> element_count(const Extents& extents) {
  // Starting from 1 gives a scalar one element.
  std::uint64_t count = 1;
  for (const std::uint32_t extent : extents) {
    // Order matters: three extents of 4294967295 overflow before a trailing 0 is reached, whereas
    // a leading 0 holds the product at 0.
    if (__builtin_mul_overflow(count, std::uint64_t{extent}, &count)) {
      return std::nullopt;
    }
  }
  return count;
}

}  // namespace

RuleAnswer reference_broadcast(const Extents& left, const Extents& right) {
  const std::size_t rank = std::max(left.size(), right.size());
  const Extents l = padded(left, rank);
  const Extents r = padded(right, rank);
  Extents result;
  for (std::size_t axis = 0; axis < rank; ++axis) {
    // [2, 1, 4] with [3, 1] gives [2, 3, 4], and 0 against 1 gives 0. The leftmost clash is the
    // one reported, its left extent first.
    if (l[axis] == r[axis] || r[axis] == 1) {
      result.push_back(l[axis]);
    } else if (l[axis] == 1) {
      result.push_back(r[axis]);
    } else {
      return refuse("dimensions " + std::to_string(l[axis]) + " and " + std::to_string(r[axis]) +
                    " cannot be broadcast");
    }
  }
  return result;
}

RuleAnswer reference_view(const Extents& input, const Extents& target) {
  const auto input_count = element_count(input);
  const auto target_count = element_count(target);
  if (!input_count || !target_count) {
    return refuse("view element count exceeds 64 bits");
  }
  if (*input_count != *target_count) {
    return refuse("view must preserve element count");
  }
  // The counts agree by now, so a zero here means the input is empty too: [0, 2] to [0] stops
  // here, [6] to [0] above.
  if (std::ranges::count(target, 0U) > 0) {
    return refuse("view dimensions must be nonzero");
  }
  return target;
}

RuleAnswer reference_gemm(const Extents& left, const Extents& right, GemmOptions options) {
  if (left.size() < 2 || right.size() < 2) {
    return refuse("GEMM inputs must have rank at least two");
  }
  const std::uint32_t left_second_last = left[left.size() - 2];
  const std::uint32_t left_last = left[left.size() - 1];
  const std::uint32_t right_second_last = right[right.size() - 2];
  const std::uint32_t right_last = right[right.size() - 1];
  // Transposing only swaps which extent plays which role. Left [5, 2, 3] transposed with right [2,
  // 4] has rows 3, inner 2 and columns 4, giving [5, 3, 4].
  const std::uint32_t rows = options.transpose_left ? left_last : left_second_last;
  const std::uint32_t left_inner = options.transpose_left ? left_second_last : left_last;
  const std::uint32_t right_inner = options.transpose_right ? right_last : right_second_last;
  const std::uint32_t columns = options.transpose_right ? right_second_last : right_last;
  if (left_inner != right_inner) {
    return refuse("GEMM inner dimensions do not match");
  }
  RuleAnswer result = reference_broadcast(batch_of(left), batch_of(right));
  if (result) {
    result->push_back(rows);
    result->push_back(columns);
  }
  return result;
}

bool finite_positive_bits(std::uint32_t bits) noexcept {
  const std::uint32_t sign = bits >> 31U;
  const std::uint32_t exponent = (bits >> 23U) & 0xFFU;
  const std::uint32_t fraction = bits & 0x7FFFFFU;
  // An all-ones exponent marks infinity or NaN; exponent and fraction both 0 mark zero. A zero
  // exponent with a fraction is a subnormal and passes.
  return sign == 0 && exponent != 0xFF && (exponent != 0 || fraction != 0);
}

RuleAnswer reference_attention(const Extents& query, const Extents& key, const Extents& value,
                               const AttentionScale& scale) {
  if (query.size() < 2 || key.size() < 2 || value.size() < 2) {
    return refuse("FlashAttention inputs must have rank at least two");
  }
  const auto width = [](const Extents& e) { return e[e.size() - 1]; };
  const auto rows = [](const Extents& e) { return e[e.size() - 2]; };
  if (width(query) != width(key) || rows(key) != rows(value)) {
    return refuse("FlashAttention head or sequence dimensions do not match");
  }
  // Only the ValueBits form carries a number to test; any other form passes.
  if (const auto* bits = std::get_if<AttentionScale::ValueBits>(&scale.form());
      bits != nullptr && !finite_positive_bits(bits->bits)) {
    return refuse("attention scale must be finite and positive");
  }
  // Key and value are broadcast first, so their clash is reported before one with the query.
  const RuleAnswer key_value_batch = reference_broadcast(batch_of(key), batch_of(value));
  if (!key_value_batch) {
    return key_value_batch;
  }
  // Query [2, 5, 8], key [7, 8] and value [7, 6] give [2, 5, 6].
  RuleAnswer result = reference_broadcast(batch_of(query), *key_value_batch);
  if (result) {
    result->push_back(rows(query));
    result->push_back(width(value));
  }
  return result;
}

RuleAnswer reference_add(const Extents& left, const Extents& right) {
  return reference_broadcast(left, right);
}

}  // namespace graph::model
