#pragma once

// The words of the text form (text_form.hpp) that its writer and its reader
// share: the header, the kinds' keywords and the names of the enumerators
// that options hold. Element types are written by their names
// (vocabulary/element_type.hpp). Not part of the public interface.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graph/op/op_kind.hpp"

namespace graph::detail {

// The first line of a text is `shapegraph-text 1`.
inline constexpr std::string_view text_form_name = "shapegraph-text";
inline constexpr std::uint32_t text_form_version = 1;

// Each kind's keyword, in Tag order.
inline constexpr std::array<std::string_view, op::Kinds::size> kind_keywords{
    "gemm",     "gelu",   "add",     "view",       "flash_attention", "repeat",  "permute",
    "binary",   "unary",  "softmax", "layer_norm", "rms_norm",        "reduce",  "slice",
    "concat",   "gather", "expand",  "cast",       "compare",         "logical", "where",
    "constant", "full",   "iota",    "convolution", "transposed_convolution", "pool",
    "batch_norm", "group_norm"};

inline constexpr std::array<std::string_view, 6> binary_op_words{"subtract", "multiply", "divide",
                                                                 "maximum",  "minimum",  "power"};
inline constexpr std::array<std::string_view, 11> unary_op_words{
    "relu", "silu", "sigmoid", "tanh", "exp", "log", "sqrt", "rsqrt", "negate", "erf", "not"};
inline constexpr std::array<std::string_view, 4> reduce_op_words{"sum", "mean", "max", "min"};
inline constexpr std::array<std::string_view, 1> broadcast_mode_words{"numpy"};
inline constexpr std::array<std::string_view, 6> compare_op_words{
    "equal", "not_equal", "less", "less_equal", "greater", "greater_equal"};
inline constexpr std::array<std::string_view, 3> logical_op_words{"and", "or", "xor"};
inline constexpr std::array<std::string_view, 2> pool_op_words{"max", "average"};

// Whether a table has exactly one word per enumerator of E: its last index
// is an enumerator and the next one is not.
template <class E, std::size_t N>
consteval bool one_word_each(const std::array<std::string_view, N>& /*words*/) {
  return op::is_known(static_cast<E>(N - 1)) && !op::is_known(static_cast<E>(N));
}
static_assert(one_word_each<BinaryOp>(binary_op_words));
static_assert(one_word_each<UnaryOp>(unary_op_words));
static_assert(one_word_each<ReduceOp>(reduce_op_words));
static_assert(one_word_each<BroadcastMode>(broadcast_mode_words));
static_assert(one_word_each<CompareOp>(compare_op_words));
static_assert(one_word_each<LogicalOp>(logical_op_words));
static_assert(one_word_each<PoolOp>(pool_op_words));

// Whether `keyword` is `name` in snake case: FlashAttention, flash_attention.
consteval bool snake_case_of(std::string_view name, std::string_view keyword) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    const bool upper = c >= 'A' && c <= 'Z';
    if (upper && i > 0 && (at >= keyword.size() || keyword[at++] != '_')) {
      return false;
    }
    const char lower = upper ? static_cast<char>(c - 'A' + 'a') : c;
    if (at >= keyword.size() || keyword[at++] != lower) {
      return false;
    }
  }
  return at == keyword.size();
}
consteval bool keywords_follow_kind_names() {
  for (std::size_t i = 0; i < kind_keywords.size(); ++i) {
    if (!snake_case_of(op::Kinds::names[i], kind_keywords[i])) {
      return false;
    }
  }
  return true;
}
static_assert(keywords_follow_kind_names(), "each keyword is its kind's name in snake case");

// The word for `value` in `words`, or an empty view for a value outside the
// table.
template <class E, std::size_t N>
[[nodiscard]] constexpr std::string_view word_of(const std::array<std::string_view, N>& words,
                                                 E value) noexcept {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? words[index] : std::string_view{};
}

}  // namespace graph::detail
