#include "graph/op/broadcast.hpp"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace graph {

// InvalidShape("dimensions L and R cannot be broadcast"). Its message is
// one string, allocated once and written in place in a single pass: the
// numbers go straight into it, where joining temporaries allocates several
// times. A refused append should cost little more than the allocation it
// cannot avoid.
Result<void> detail::cannot_broadcast(std::uint32_t left, std::uint32_t right) {
  constexpr std::string_view before = "dimensions ";
  constexpr std::string_view between = " and ";
  constexpr std::string_view after = " cannot be broadcast";
  constexpr std::size_t most_digits = 10;  // 4294967295
  constexpr std::size_t longest =
      before.size() + most_digits + between.size() + most_digits + after.size();
  std::string message;
  message.resize_and_overwrite(longest, [&](char* const start, std::size_t) {
    char* out = std::copy(before.begin(), before.end(), start);
    out = std::to_chars(out, out + most_digits, left).ptr;
    out = std::copy(between.begin(), between.end(), out);
    out = std::to_chars(out, out + most_digits, right).ptr;
    out = std::copy(after.begin(), after.end(), out);
    return static_cast<std::size_t>(out - start);
  });
  return detail::shape_refusal(std::move(message));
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
