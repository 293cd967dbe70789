/*
 * Builds refusal results directly, with no graph involved. Each function constructs the error in
 * place inside the result through std::unexpect. The shape errors carry an owned std::string made
 * on every call, so a caller that repeats a call pays for the message each time.
 */
#include "refusal_errors.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace bench {

graph::Result<graph::ValueId> unknown_value_error(graph::ValueId value) {
  return graph::Result<graph::ValueId>(std::unexpect, graph::GraphError::UnknownValue{value});
}

graph::Result<graph::ValueId> view_count_error() {
  constexpr std::string_view message = "view must preserve element count";
  return graph::Result<graph::ValueId>(std::unexpect,
                                       graph::GraphError::InvalidShape{std::string(message)});
}

graph::Result<graph::ValueId> attention_width_error() {
  constexpr std::string_view message = "FlashAttention head or sequence dimensions do not match";
  return graph::Result<graph::ValueId>(std::unexpect,
                                       graph::GraphError::InvalidShape{std::string(message)});
}

graph::Result<graph::ValueId> broadcast_error(std::uint32_t left, std::uint32_t right) {
  constexpr std::string_view before = "dimensions ";
  constexpr std::string_view between = " and ";
  constexpr std::string_view after = " cannot be broadcast";
  constexpr std::size_t most_digits = 10;  // 4294967295
  std::string message;
  // Asks for the longest possible text, 11 + 10 + 5 + 10 + 20 = 56 characters, so neither number
  // can run out of room and the to_chars error codes need no check. The callback returns the
  // length really written, which becomes the string's size: extents 4 and 3 give 38.
  message.resize_and_overwrite(
      before.size() + most_digits + between.size() + most_digits + after.size(),
      [&](char* const start, std::size_t room) {
        char* out = std::copy(before.begin(), before.end(), start);
        out = std::to_chars(out, start + room, left).ptr;
        out = std::copy(between.begin(), between.end(), out);
        out = std::to_chars(out, start + room, right).ptr;
        out = std::copy(after.begin(), after.end(), out);
        return static_cast<std::size_t>(out - start);
      });
  return graph::Result<graph::ValueId>(std::unexpect,
                                       graph::GraphError::InvalidShape{std::move(message)});
}

}  // namespace bench
