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

// A kind's keyword is its name in snake case: FlashAttention,
// flash_attention; TopK, top_k.
consteval std::size_t snake_case_size(std::string_view name) {
  std::size_t size = name.size();
  for (std::size_t i = 1; i < name.size(); ++i) {
    size += name[i] >= 'A' && name[i] <= 'Z' ? 1 : 0;
  }
  return size;
}

// Every kind's keyword, one after the other, and where each starts.
template <std::size_t Chars>
struct KeywordTable {
  std::array<char, Chars> chars{};
  std::array<std::size_t, op::Kinds::size + 1> starts{};
};

consteval std::size_t keyword_chars() {
  std::size_t chars = 0;
  for (const std::string_view name : op::kind_names) {
    chars += snake_case_size(name);
  }
  return chars;
}

consteval KeywordTable<keyword_chars()> make_keywords() {
  KeywordTable<keyword_chars()> table;
  std::size_t at = 0;
  for (std::size_t kind = 0; kind < op::kind_names.size(); ++kind) {
    table.starts[kind] = at;
    const std::string_view name = op::kind_names[kind];
    for (std::size_t i = 0; i < name.size(); ++i) {
      const char c = name[i];
      const bool upper = c >= 'A' && c <= 'Z';
      if (upper && i > 0) {
        table.chars[at++] = '_';
      }
      table.chars[at++] = upper ? static_cast<char>(c - 'A' + 'a') : c;
    }
  }
  table.starts[op::kind_names.size()] = at;
  return table;
}
inline constexpr auto keyword_table = make_keywords();

consteval std::array<std::string_view, op::Kinds::size> keywords_of_table() {
  std::array<std::string_view, op::Kinds::size> keywords{};
  for (std::size_t kind = 0; kind < keywords.size(); ++kind) {
    keywords[kind] = std::string_view(keyword_table.chars.data() + keyword_table.starts[kind],
                                      keyword_table.starts[kind + 1] - keyword_table.starts[kind]);
  }
  return keywords;
}

// Each kind's keyword, in tag order.
inline constexpr std::array<std::string_view, op::Kinds::size> kind_keywords = keywords_of_table();

inline constexpr std::array<std::string_view, 6> binary_op_words{"subtract", "multiply", "divide",
                                                                 "maximum",  "minimum",  "power"};
inline constexpr std::array<std::string_view, 25> unary_op_words{
    "relu",         "silu",       "sigmoid",    "tanh",  "exp",  "log",        "sqrt",
    "rsqrt",        "negate",     "erf",        "not",   "abs",  "reciprocal", "sin",
    "cos",          "floor",      "ceil",       "round", "sign", "softplus",   "gelu_tanh",
    "hard_sigmoid", "hard_swish", "leaky_relu", "elu"};
inline constexpr std::array<std::string_view, 9> reduce_op_words{
    "sum", "mean", "max", "min", "prod", "l1", "l2", "log_sum_exp", "sum_square"};
inline constexpr std::array<std::string_view, 1> broadcast_mode_words{"numpy"};
inline constexpr std::array<std::string_view, 6> compare_op_words{
    "equal", "not_equal", "less", "less_equal", "greater", "greater_equal"};
inline constexpr std::array<std::string_view, 3> logical_op_words{"and", "or", "xor"};
inline constexpr std::array<std::string_view, 2> pool_op_words{"max", "average"};
inline constexpr std::array<std::string_view, 2> arg_op_words{"max", "min"};
inline constexpr std::array<std::string_view, 3> pad_mode_words{"constant", "reflect", "edge"};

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
static_assert(one_word_each<ArgOp>(arg_op_words));
static_assert(one_word_each<PadMode>(pad_mode_words));

// The word for `value` in `words`, or an empty view for a value outside the
// table.
template <class E, std::size_t N>
[[nodiscard]] constexpr std::string_view word_of(const std::array<std::string_view, N>& words,
                                                 E value) noexcept {
  const auto index = static_cast<std::size_t>(value);
  return index < N ? words[index] : std::string_view{};
}

}  // namespace graph::detail
