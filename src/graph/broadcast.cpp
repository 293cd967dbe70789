#include "graph/broadcast.hpp"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <utility>

namespace graph {

namespace {

// `extent` in decimal, written into `digits`.
std::string_view decimal(std::span<char, 10> digits, std::uint32_t extent) {
  const char* const end = std::to_chars(digits.data(), digits.data() + digits.size(), extent).ptr;
  return {digits.data(), static_cast<std::size_t>(end - digits.data())};
}

}  // namespace

// The refusal. Its message is one string, allocated once at its exact
// length and written in place, where joining temporaries allocates several
// times. A refused append should cost no more than an accepted one.
std::unexpected<GraphError> detail::cannot_broadcast(std::uint32_t left, std::uint32_t right) {
  constexpr std::string_view before = "dimensions ";
  constexpr std::string_view between = " and ";
  constexpr std::string_view after = " cannot be broadcast";
  char left_digits[10];
  char right_digits[10];
  const std::string_view left_text = decimal(left_digits, left);
  const std::string_view right_text = decimal(right_digits, right);
  const std::size_t length =
      before.size() + left_text.size() + between.size() + right_text.size() + after.size();
  std::string message;
  message.resize_and_overwrite(length, [&](char* out, std::size_t) {
    for (const std::string_view part : {before, left_text, between, right_text, after}) {
      out = std::copy(part.begin(), part.end(), out);
    }
    return length;
  });
  return invalid_shape(std::move(message));
}

Result<Dimensions> broadcast(std::span<const std::uint32_t> left,
                             std::span<const std::uint32_t> right) {
  // Built in the returned value itself (one return statement), so that the
  // extents are not moved once more on the way out.
  Result<Dimensions> output(std::in_place);
  if (auto written = broadcast_into(left, right, *output); !written) {
    output = std::unexpected(std::move(written).error());
  }
  return output;
}

}  // namespace graph
